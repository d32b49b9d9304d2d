/*
 * Builds the dialog in which a person edits an item's details and wires up its saving. The item
 * type decides which input widgets are created; the pointers of the others stay null, and the code
 * that reads the form or checks the rate tests them first. Pressing save runs a prepare step that
 * checks the rate, reads the widgets into a form, has asset_details::build() turn it into a record
 * and returns the task that stores it. The buttons and the running of that task belong to the
 * shared save helper.
 */
#include "app/features/net_worth/widgets/net_worth_asset_details_sheet.h"

#include "app/features/net_worth/widgets/net_worth_asset_details_card.h"
#include "app/features/net_worth/widgets/net_worth_sheet_save.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/app_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

namespace {

// Every word starts with a capital as it is typed, keeping the cursor.
void assetDetailsSheetCapitaliseWords(QLineEdit* field)
{
    // textEdited is sent for a person's typing and not for setText(), so the correction below does
    // not call this handler again. The field is also the receiver, which ends the connection when
    // the field is destroyed.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        QString changed = text;
        // A letter is raised at the start or after a space: "national savings" becomes "National
        // Savings". A letter after a hyphen or apostrophe stays as typed, and capitals elsewhere
        // are not lowered.
        for (qsizetype i = 0; i < changed.size(); ++i) {
            if (changed.at(i).isLetter() && (i == 0 || changed.at(i - 1).isSpace()))
                changed[i] = changed.at(i).toUpper();
        }
        if (changed != text) {
            // setText() moves the cursor to the end, so without putting it back, typing in the
            // middle of a name would jump after the first corrected letter.
            const int cursor = field->cursorPosition();
            field->setText(changed);
            field->setCursorPosition(cursor);
        }
    });
}

void assetDetailsSheetCapitaliseAll(QLineEdit* field)
{
    // Works like the word version above but raises the whole text, so the field already shows the
    // capitals that build() will store.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = field->cursorPosition();
            field->setText(upper);
            field->setCursorPosition(cursor);
        }
    });
}

QLineEdit* assetDetailsSheetField(QVBoxLayout* column, QWidget* body, const QString& label, const QString& text,
    const QString& objectName)
{
    auto* caption = new QLabel(label, body);
    caption->setTextFormat(Qt::PlainText);
    caption->setProperty("role", QStringLiteral("fieldLabel"));
    column->addWidget(caption);
    auto* field = new QLineEdit(text, body);
    field->setObjectName(objectName);
    // The caption is a separate label with no link to the field, so the field carries the same
    // words for screen readers.
    field->setAccessibleName(label);
    column->addWidget(field);
    column->addSpacing(4);
    return field;
}

} // namespace

AppDialog* buildNetWorthAssetDetailsSheet(NetWorthAssetDetailsSheetInput input, QWidget* parent)
{
    // The input is taken by value because its save callback is moved out further down. The type is
    // copied first, as the lambdas need it after this function has returned.
    const NetWorthItemType type = input.type;
    const asset_details::Form form
        = asset_details::prefill(type, input.details, input.numberFormat, input.nsAndIWebAddress);

    auto* dialog = new AppDialog(asset_details::title(type), parent);
    dialog->setObjectName(QStringLiteral("netWorthAssetDetailsSheet"));
    auto* body = new QWidget(dialog);
    body->setMinimumWidth(420);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // Null means that the type has no such field. A new field needs its pointer here, its widget
    // below and a guarded read in readForm().
    QLineEdit* provider = nullptr;
    QLineEdit* website = nullptr;
    QComboBox* isa = nullptr;
    QLineEdit* account = nullptr;
    QLineEdit* rate = nullptr;
    QLineEdit* vrn = nullptr;
    if (asset_details::showProvider(type)) {
        provider = assetDetailsSheetField(
            column, body, asset_details::providerLabel(type), form.provider, QStringLiteral("providerField"));
        // The same name that prefill() writes into an unset provider, visible as a hint once the
        // field is emptied.
        if (type == NetWorthItemType::nsAndI)
            provider->setPlaceholderText(QStringLiteral("National Savings & Investments"));
        assetDetailsSheetCapitaliseWords(provider);
        website = assetDetailsSheetField(
            column, body, QStringLiteral("Website URL"), form.providerUrl, QStringLiteral("websiteField"));
        website->setPlaceholderText(QStringLiteral("https://"));
        website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    }
    if (asset_details::showIsaType(type)) {
        auto* caption = new QLabel(QStringLiteral("ISA type"), body);
        caption->setProperty("role", QStringLiteral("fieldLabel"));
        column->addWidget(caption);
        isa = new QComboBox(body);
        isa->setObjectName(QStringLiteral("isaTypeField"));
        isa->setAccessibleName(QStringLiteral("ISA type"));
        isa->setPlaceholderText(QStringLiteral("Select…"));
        // The person sees the label while the key travels as item data. The key is what gets
        // stored, so a label can be reworded without touching saved records.
        for (const QString& key : asset_details::isaTypeKeys())
            isa->addItem(asset_details::isaTypeLabel(key), key);
        // A stored key the list does not know stays chosen as it is.
        int chosen = -1;
        if (form.isaType) {
            // For a stored key outside the four known ones findData() gives -1; the key is then
            // appended as its own label at index 4 and chosen, so saving the sheet untouched keeps
            // it.
            chosen = isa->findData(*form.isaType);
            if (chosen < 0) {
                isa->addItem(*form.isaType, *form.isaType);
                chosen = isa->count() - 1;
            }
        }
        // An index of -1 leaves nothing chosen: the placeholder shows, and readForm() leaves the
        // ISA type unset.
        isa->setCurrentIndex(chosen);
        column->addWidget(isa);
        column->addSpacing(4);
    }
    if (asset_details::showAccountNumber(type))
        account = assetDetailsSheetField(
            column, body, asset_details::accountLabel(type), form.accountNumber, QStringLiteral("accountField"));
    if (asset_details::showGrowth(type)) {
        auto* caption = new QLabel(asset_details::rateLabel(type), body);
        caption->setProperty("role", QStringLiteral("fieldLabel"));
        column->addWidget(caption);
        // Built by hand instead of through assetDetailsSheetField(), because a percent sign stands
        // beside the input.
        auto* rateRow = new QHBoxLayout;
        rate = new QLineEdit(form.rate, body);
        rate->setObjectName(QStringLiteral("rateField"));
        rate->setAccessibleName(asset_details::rateLabel(type));
        rate->setPlaceholderText(QStringLiteral("0.00"));
        rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        rateRow->addWidget(rate, 1);
        rateRow->addWidget(new QLabel(QStringLiteral("%"), body));
        column->addLayout(rateRow);
        column->addSpacing(4);
    }
    if (asset_details::showRegistration(type)) {
        vrn = assetDetailsSheetField(
            column, body, QStringLiteral("Vehicle Registration (VRN)"), form.vrn, QStringLiteral("vrnField"));
        vrn->setPlaceholderText(QStringLiteral("e.g. AB12 CDE"));
        assetDetailsSheetCapitaliseAll(vrn);
    }
    dialog->setBody(body);

    const QString numberFormat = input.numberFormat;
    // Captures by copy on purpose: the lambda is kept inside the save step and runs after this
    // function's locals are gone. The copied widget pointers are good for as long as the dialog
    // lives.
    const auto readForm = [=] {
        asset_details::Form typed;
        if (provider)
            typed.provider = provider->text();
        if (website)
            typed.providerUrl = website->text();
        if (isa && isa->currentIndex() >= 0)
            typed.isaType = isa->currentData().toString();
        if (account)
            typed.accountNumber = account->text();
        if (rate)
            typed.rate = rate->text();
        if (vrn)
            typed.vrn = vrn->text();
        return asset_details::build(type, typed, numberFormat);
    };
    NetWorthSheetSave save;
    save.spinnerLook = NetWorthSheetSave::SpinnerLook::besideText;
    save.failurePrefix = QStringLiteral("Failed: ");
    save.showError = input.showError;
    save.taskName = QStringLiteral("NetWorthAssetDetailsSheet.save");
    if (input.save) {
        // Shared, so a running save keeps the callback alive by itself and a second attempt after
        // a failure can call the same one.
        auto store = std::make_shared<std::function<QCoro::Task<>(AssetDetails)>>(std::move(input.save));
        save.prepare = [=, tell = input.showError]() -> std::function<QCoro::Task<>()> {
            // A rate that cannot be read would be saved as no rate, losing
            // the stored one: say so and keep the sheet as typed.
            if (rate && !rate->text().trimmed().isEmpty() && !parseAmountInput(rate->text().trimmed(), numberFormat)) {
                // The callback is optional, and calling an empty std::function throws.
                if (tell)
                    tell(QStringLiteral("Failed: the expected growth is not a number"));
                return {};
            }
            // The record is read now, at the time of the click, so typing while the save runs does
            // not change what is stored.
            return [store, details = readForm()] { return (*store)(details); };
        };
    }
    addNetWorthSheetSaveButtons(dialog, std::move(save));
    return dialog;
}

} // namespace orvello
