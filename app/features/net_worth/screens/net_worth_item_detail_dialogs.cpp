/*
 * Builds the value, edit and overpayment dialogs of the net-worth item screen and turns what each
 * one closes with into a typed answer. A builder only lays out its dialog; the matching prompt
 * shows it, waits, and passes the result to the reader function. Between the two travels a list
 * read by position, so a builder's save lambda and its reader must change together. Texts leave as
 * typed, with no parsing here. The other prompts link the screen to confirm dialogs, detail
 * sheets, banners and navigation.
 */
#include "app/features/net_worth/screens/net_worth_item_detail_dialogs.h"

#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_sheet.h"
#include "app/features/net_worth/widgets/net_worth_loan_details_sheet.h"
#include "app/features/net_worth/widgets/net_worth_loan_schedule_card.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

namespace {

QLabel* netWorthDetailFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// Hands the layout back through column, so callers can add rows to the page directly. The layout
// belongs to the returned widget.
QWidget* netWorthDetailDialogBody(QWidget* parent, QVBoxLayout*& column)
{
    auto* body = new QWidget(parent);
    column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    body->setMinimumWidth(380);
    return body;
}

// A plain text box about `lines` lines high that takes no tab and no wheel.
QPlainTextEdit* netWorthDetailNotesBox(const QString& text, int lines, QWidget* parent)
{
    auto* box = new QPlainTextEdit(text, parent);
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the box.
    box->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(box->font()).lineSpacing();
    // The 18 extra pixels are added once, whatever the number of lines: with a line spacing of 16,
    // two lines give 16 * 2 + 18 = 50.
    box->setFixedHeight(lineHeight * lines + 18);
    return box;
}

// Borrowed pointers to the two inputs; the widgets belong to the dialog body they were created
// under.
struct NetWorthDetailAmountAndNote {
    QLineEdit* amount = nullptr;
    QLineEdit* note = nullptr;
};

// The "£" amount field and the optional note under it, as the value and
// the overpayment dialogs both ask for them.
NetWorthDetailAmountAndNote netWorthDetailAmountAndNote(QVBoxLayout* column, QWidget* body, const QString& amountLabel,
    const QString& amountText, const QString& notePlaceholder)
{
    NetWorthDetailAmountAndNote fields;
    column->addWidget(netWorthDetailFieldLabel(amountLabel, body));
    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(4);
    // The pound sign is a label beside the input, not part of its text, so the amount is handed on
    // without it.
    amountRow->addWidget(new QLabel(QStringLiteral("£ "), body));
    fields.amount = new QLineEdit(amountText, body);
    fields.amount->setObjectName(QStringLiteral("amountField"));
    fields.amount->setAccessibleName(amountLabel);
    fields.amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountRow->addWidget(fields.amount, 1);
    column->addLayout(amountRow);

    column->addSpacing(6);
    const QString noteLabel = QStringLiteral("Note (optional)");
    column->addWidget(netWorthDetailFieldLabel(noteLabel, body));
    fields.note = new QLineEdit(body);
    fields.note->setObjectName(QStringLiteral("noteField"));
    fields.note->setAccessibleName(noteLabel);
    fields.note->setPlaceholderText(notePlaceholder);
    column->addWidget(fields.note);
    return fields;
}

} // namespace

// Returns the dialog built but not yet shown; askValue shows it and awaits its result.
AppDialog* buildNetWorthValueDialog(const NetWorthValueDialogInput& input, QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Update value"), parent);
    dialog->setObjectName(QStringLiteral("netWorthValueDialog"));
    QVBoxLayout* column = nullptr;
    QWidget* body = netWorthDetailDialogBody(dialog, column);

    const NetWorthDetailAmountAndNote fields = netWorthDetailAmountAndNote(
        column, body, input.amountLabel, input.amountText, QStringLiteral("e.g. Revalued after market update"));
    QLineEdit* amount = fields.amount;
    QLineEdit* note = fields.note;
    dialog->setBody(body);

    // Runs after this function has returned, so it captures the widget pointers by value. Amount,
    // then note is the order netWorthValueAnswerOf reads. An empty amount is passed on like any
    // other text.
    const auto save = [dialog, amount, note] {
        dialog->finishWith(QStringList{amount->text(), note->text()});
    };
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    dialog->addButton(QStringLiteral("Save"), ButtonVariant::filled, save)->setObjectName(QStringLiteral("saveButton"));
    QObject::connect(amount, &QLineEdit::returnPressed, dialog, save);
    QObject::connect(note, &QLineEdit::returnPressed, dialog, save);
    amount->setFocus();
    // With the stored amount selected, the first key typed replaces it rather than adding to it.
    amount->selectAll();
    return dialog;
}

// Undoes the packing of the value dialog's save lambda. A missing result and a list of the wrong
// length both give no answer, so a caller has a single case to treat as nothing to save.
std::optional<NetWorthValueDialogAnswer> netWorthValueAnswerOf(const std::optional<QVariant>& result)
{
    if (!result)
        return std::nullopt;
    const QStringList fields = result->toStringList();
    // at() requires a valid index, so the length is checked before either field is read.
    if (fields.size() != 2)
        return std::nullopt;
    NetWorthValueDialogAnswer answer;
    answer.amountText = fields.at(0);
    answer.noteText = fields.at(1);
    return answer;
}

AppDialog* buildNetWorthEditDialog(const NetWorthEditDialogInput& input, QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Edit item"), parent);
    dialog->setObjectName(QStringLiteral("netWorthEditDialog"));
    QVBoxLayout* column = nullptr;
    QWidget* body = netWorthDetailDialogBody(dialog, column);

    column->addWidget(netWorthDetailFieldLabel(QStringLiteral("Name *"), body));
    auto* name = new QLineEdit(input.name, body);
    name->setObjectName(QStringLiteral("nameField"));
    name->setAccessibleName(QStringLiteral("Name"));
    column->addWidget(name);

    column->addSpacing(6);
    column->addWidget(netWorthDetailFieldLabel(QStringLiteral("Type"), body));
    auto* type = new QComboBox(body);
    type->setObjectName(QStringLiteral("typeField"));
    type->setAccessibleName(QStringLiteral("Type"));
    const QColor iconGrey(0xFF757575);
    for (const NetWorthItemType option : input.types) {
        // The enum value travels as the entry's data, so the saved type does not depend on where
        // the entry stands in the list.
        type->addItem(icon(netWorthItemTypeIcon(option), iconGrey), netWorthItemTypeLabel(option),
            static_cast<int>(option));
        if (option == input.type)
            type->setCurrentIndex(type->count() - 1);
    }
    column->addWidget(type);

    column->addSpacing(6);
    column->addWidget(netWorthDetailFieldLabel(QStringLiteral("Notes (optional)"), body));
    QPlainTextEdit* notes = netWorthDetailNotesBox(input.notes, 2, body);
    notes->setObjectName(QStringLiteral("notesField"));
    notes->setAccessibleName(QStringLiteral("Notes (optional)"));
    column->addWidget(notes);
    dialog->setBody(body);

    // Kept for a list without entries: currentData is then invalid, and toInt would turn it into
    // 0, which the reader would take for the first type. It is a copy because input is a reference
    // that need not outlive this call.
    const NetWorthItemType fallback = input.type;
    const auto save = [dialog, name, type, notes, fallback] {
        const QVariant chosen = type->currentData();
        const int typeIndex = chosen.isValid() ? chosen.toInt() : static_cast<int>(fallback);
        dialog->finishWith(QVariantList{name->text(), typeIndex, notes->toPlainText()});
    };
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    dialog->addButton(QStringLiteral("Save"), ButtonVariant::filled, save)->setObjectName(QStringLiteral("saveButton"));
    // Return saves from the name field only; in the notes box it starts a new line.
    QObject::connect(name, &QLineEdit::returnPressed, dialog, save);
    name->setFocus();
    return dialog;
}

std::optional<NetWorthEditDialogAnswer> netWorthEditAnswerOf(const std::optional<QVariant>& result)
{
    if (!result)
        return std::nullopt;
    const QVariantList fields = result->toList();
    if (fields.size() != 3)
        return std::nullopt;
    const int typeIndex = fields.at(1).toInt();
    const auto& types = allNetWorthItemTypes();
    // The number saved is an enum value, yet here it serves as a position, so allNetWorthItemTypes
    // must list the types in enum order, counting from 0. With n types, 0 to n - 1 are accepted,
    // while -1 or n gives no answer.
    if (typeIndex < 0 || typeIndex >= static_cast<int>(types.size()))
        return std::nullopt;
    NetWorthEditDialogAnswer answer;
    answer.nameText = fields.at(0).toString();
    answer.type = types[static_cast<size_t>(typeIndex)];
    answer.notesText = fields.at(2).toString();
    return answer;
}

// Works like the value dialog with a date added. The button only shows the date as text; the value
// itself is the QDateTime behind chosen, which the picker rewrites and Add sends. It starts at
// openedAt, or at the current time if that is invalid.
AppDialog* buildNetWorthOverpaymentDialog(const NetWorthOverpaymentDialogInput& input, QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Add overpayment"), parent);
    dialog->setObjectName(QStringLiteral("netWorthOverpaymentDialog"));
    QVBoxLayout* column = nullptr;
    QWidget* body = netWorthDetailDialogBody(dialog, column);

    // Shared with the picker's coroutine, which may outlive the dialog.
    auto chosen = std::make_shared<QDateTime>(input.openedAt.isValid() ? input.openedAt : Clock::now());
    column->addWidget(netWorthDetailFieldLabel(QStringLiteral("Date"), body));
    auto* dateLine = new QPushButton(icon(QStringLiteral("calendar_today"), QColor(0xFF757575)),
        netWorthDayText(*chosen), body);
    dateLine->setObjectName(QStringLiteral("dateButton"));
    dateLine->setAccessibleName(QStringLiteral("Date"));
    setButtonVariant(dateLine, ButtonVariant::outlined);
    // Read as a field's line, not as a command.
    dateLine->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
    column->addWidget(dateLine);

    column->addSpacing(6);
    const NetWorthDetailAmountAndNote fields
        = netWorthDetailAmountAndNote(column, body, QStringLiteral("Amount (£) *"), QString(), QString());
    QLineEdit* amount = fields.amount;
    QLineEdit* note = fields.note;
    dialog->setBody(body);

    // The picker can still be open when the dialog goes away. These pointers turn null then, where
    // plain ones would dangle.
    QPointer<AppDialog> guard(dialog);
    QPointer<QPushButton> dateGuard(dateLine);
    QObject::connect(dateLine, &QPushButton::clicked, dialog, [guard, dateGuard, chosen] {
        // The inner lambda captures nothing and takes its state as parameters, because parameters
        // are copied into the coroutine frame, while captures would die with the temporary lambda
        // at the end of this statement, before the picker answers.
        runInBackground(
            [](QPointer<AppDialog> owner, QPointer<QPushButton> line,
                std::shared_ptr<QDateTime> date) -> QCoro::Task<> {
                DatePickerOptions options;
                options.initial = date->toLocalTime().date();
                options.first = QDate(1970, 1, 1);
                // Read at each click, so a dialog left open past midnight offers the new day too.
                options.last = Clock::now().toLocalTime().date();
                options.parent = owner.data();
                const std::optional<QDate> picked = co_await showAppDatePicker(options);
                // The dialog may have been deleted during the wait, so both pointers are tested
                // again before use. A dismissed picker leaves the earlier date standing.
                if (!picked || !owner || !line)
                    co_return;
                // A picked day keeps the time of day the dialog opened with.
                *date = QDateTime(*picked, date->toLocalTime().time());
                line->setText(netWorthDayText(*date));
            }(guard, dateGuard, chosen),
            QStringLiteral("NetWorthItemDetailScreen.pickOverpaymentDate"));
    });

    // Reads the date at the moment of adding, so the last day picked counts. Date, amount, note is
    // the order netWorthOverpaymentAnswerOf expects.
    const auto add = [dialog, amount, note, chosen] {
        dialog->finishWith(QVariantList{*chosen, amount->text(), note->text()});
    };
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    dialog->addButton(QStringLiteral("Add"), ButtonVariant::filled, add)->setObjectName(QStringLiteral("addButton"));
    QObject::connect(amount, &QLineEdit::returnPressed, dialog, add);
    QObject::connect(note, &QLineEdit::returnPressed, dialog, add);
    amount->setFocus();
    return dialog;
}

std::optional<NetWorthOverpaymentDialogAnswer> netWorthOverpaymentAnswerOf(const std::optional<QVariant>& result)
{
    if (!result)
        return std::nullopt;
    const QVariantList fields = result->toList();
    if (fields.size() != 3)
        return std::nullopt;
    NetWorthOverpaymentDialogAnswer answer;
    answer.date = fields.at(0).toDateTime();
    answer.amountText = fields.at(1).toString();
    answer.noteText = fields.at(2).toString();
    return answer;
}

// Ties the prompts that need the screen to it through a guarded pointer, so one called after the
// screen is gone sees null instead of a dangling address.
NetWorthItemDetailPrompts defaultNetWorthItemDetailPrompts(QWidget* screen)
{
    NetWorthItemDetailPrompts prompts;
    QPointer<QWidget> owner(screen);
    // In these coroutine lambdas owner is read only before the co_await. A capture lives in the
    // stored lambda and not in the coroutine frame, so using it after the wait would require the
    // prompts object to be still there. Parameters taken by value, such as input, are kept in the
    // frame.
    prompts.askValue = [owner](NetWorthValueDialogInput input) -> QCoro::Task<std::optional<NetWorthValueDialogAnswer>> {
        AppDialog* dialog = buildNetWorthValueDialog(input, defaultDialogParent(owner.data()));
        const std::optional<QVariant> result = co_await dialog->showAndWait();
        co_return netWorthValueAnswerOf(result);
    };
    prompts.askEdit = [owner](NetWorthEditDialogInput input) -> QCoro::Task<std::optional<NetWorthEditDialogAnswer>> {
        AppDialog* dialog = buildNetWorthEditDialog(input, defaultDialogParent(owner.data()));
        const std::optional<QVariant> result = co_await dialog->showAndWait();
        co_return netWorthEditAnswerOf(result);
    };
    prompts.confirmDelete = [owner](QString message) -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Delete item");
        options.message = std::move(message);
        options.confirmText = QStringLiteral("Delete");
        options.destructive = true;
        options.parent = owner.data();
        const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
        // A confirm dialog that closes without an answer counts as no, so dismissing it does not
        // delete the item.
        co_return confirmed.value_or(false);
    };
    // Unlike the ask prompts this one returns no answer: the task ends when the sheet closes, and
    // the sheet's result is dropped.
    prompts.editAssetDetails = [owner](NetWorthAssetDetailsSheetInput input) -> QCoro::Task<> {
        AppDialog* sheet = buildNetWorthAssetDetailsSheet(std::move(input), defaultDialogParent(owner.data()));
        co_await sheet->showAndWait();
    };
    prompts.confirmRemoveAssetDetails = [owner]() -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Remove details");
        options.message = QStringLiteral("Remove the recorded details? The item value will be kept.");
        options.confirmText = QStringLiteral("Remove");
        options.destructive = true;
        options.parent = owner.data();
        const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
        co_return confirmed.value_or(false);
    };
    prompts.editLoanDetails = [owner](NetWorthLoanDetailsSheetInput input) -> QCoro::Task<> {
        AppDialog* sheet = buildNetWorthLoanDetailsSheet(std::move(input), defaultDialogParent(owner.data()));
        // The builder may return no sheet; the prompt then ends at once, which looks to the caller
        // like a sheet that was closed.
        if (!sheet)
            co_return;
        co_await sheet->showAndWait();
    };
    prompts.confirmRemoveLoanDetails = [owner]() -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Remove loan schedule");
        options.message = QStringLiteral(
            "Remove the loan schedule? The stored balance will be kept but auto-calculation will stop.");
        options.confirmText = QStringLiteral("Remove");
        options.destructive = true;
        options.parent = owner.data();
        const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
        co_return confirmed.value_or(false);
    };
    prompts.askOverpayment
        = [owner](NetWorthOverpaymentDialogInput input) -> QCoro::Task<std::optional<NetWorthOverpaymentDialogAnswer>> {
        AppDialog* dialog = buildNetWorthOverpaymentDialog(input, defaultDialogParent(owner.data()));
        const std::optional<QVariant> result = co_await dialog->showAndWait();
        co_return netWorthOverpaymentAnswerOf(result);
    };
    prompts.confirmDeleteOverpayment = [owner]() -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Delete overpayment");
        options.message = QStringLiteral("Remove this overpayment record?");
        options.confirmText = QStringLiteral("Delete");
        options.destructive = true;
        options.parent = owner.data();
        const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
        co_return confirmed.value_or(false);
    };
    // Goes to the app-wide queue and needs no owner, so a banner can still be queued once the
    // screen has closed.
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    prompts.closeScreen = [owner] {
        // The screen may already be deleted when a caller that had been waiting asks to close it.
        if (owner)
            Navigator::instance().close(owner.data());
    };
    return prompts;
}

} // namespace orvello
