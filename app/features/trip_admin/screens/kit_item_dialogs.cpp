/*
 * Builds the dialogs for adding and editing kit items, personal and suggested, from one shared
 * form and one template. Confirming reads the form into KitItemDialogFields and gives it, with the
 * item being edited, to personalKitItemFrom or suggestedKitItemFrom, which return a finished item
 * or nothing when the name is blank. A finished item goes into a shared result before the dialog
 * closes. The two coroutines at the end show the dialog, wait, and return that result, or nothing
 * after a cancel.
 */
#include "app/features/trip_admin/screens/kit_item_dialogs.h"

#include "app/features/trip_admin/models/kit_categories.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/widgets/app_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Has to be the first entry of the category box: the form takes index 0 to mean no category.
const QString kKitItemNoCategory = u"\u2014 None \u2014"_s;

// Stores empty text as no value. It does not trim, so typed text must be trimmed before it comes
// here.
std::optional<QString> kitItemOptionalText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The form's widgets, owned by the dialog's body. Being plain pointers, they can be copied into
// the confirm button's function, which lives no longer than the dialog.
struct KitItemForm {
    QLineEdit* name = nullptr;
    QComboBox* category = nullptr;
    QPlainTextEdit* notes = nullptr;

    KitItemDialogFields fields() const
    {
        KitItemDialogFields f;
        f.name = name->text();
        // Index 0 is the "None" entry, whose label must not be saved as a category; it gives empty
        // text, which later becomes no value.
        f.category = category->currentIndex() > 0 ? category->currentText() : QString();
        f.notes = notes->toPlainText();
        return f;
    }
};

// Fills the dialog's body with name, category and notes and returns pointers to the three inputs.
// A new item comes with an empty title and no category or notes.
KitItemForm buildKitItemForm(AppDialog* dialog, const QString& title, const std::optional<QString>& category,
    const std::optional<QString>& notes)
{
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto caption = [body](const QString& text) {
        auto* label = new QLabel(text, body);
        setTextStyle(label, TextRole::labelLarge);
        return label;
    };
    KitItemForm form;
    column->addWidget(caption(u"Item name *"_s));
    form.name = new QLineEdit(title, body);
    form.name->setObjectName(u"kitItemNameField"_s);
    form.name->setAccessibleName(u"Item name *"_s);
    column->addWidget(form.name);
    column->addSpacing(6);
    column->addWidget(caption(u"Category"_s));
    form.category = new QComboBox(body);
    form.category->setObjectName(u"kitItemCategoryField"_s);
    form.category->setAccessibleName(u"Category"_s);
    form.category->addItem(kKitItemNoCategory);
    form.category->addItems(kitCategories());
    // A stored category outside the twelve opens as none: saving then
    // clears it, as choosing "— None —" would.
    const qsizetype at = category ? kitCategories().indexOf(*category) : -1;
    // One further on than in kitCategories(), because "None" comes first: the category at position
    // 2 is entry 3 of the box. One not found gives -1 and so selects entry 0.
    form.category->setCurrentIndex(at >= 0 ? int(at) + 1 : 0);
    column->addWidget(form.category);
    column->addSpacing(6);
    column->addWidget(caption(u"Notes (optional)"_s));
    form.notes = new QPlainTextEdit(notes.value_or(QString()), body);
    form.notes->setObjectName(u"kitItemNotesField"_s);
    form.notes->setAccessibleName(u"Notes (optional)"_s);
    // Tab moves on to the next control instead of typing a tab into the notes.
    form.notes->setTabChangesFocus(true);
    // Room for two lines of text and 16 pixels for frame and margins: with a line spacing of 18
    // that is 52.
    form.notes->setFixedHeight(form.notes->fontMetrics().lineSpacing() * 2 + 16);
    column->addWidget(form.notes);
    dialog->setBody(body);
    return form;
}

// The dialog for either kind of item. `make` turns the old item and the fields into the new item,
// or into nothing to refuse them, so the rules for a valid item stay outside the widgets. `result`
// stays empty unless the dialog is confirmed.
template <typename Item, typename Make>
AppDialog* buildKitItemDialog(QWidget* parent, const QString& title, const QString& confirmText,
    std::optional<Item> item, std::shared_ptr<std::optional<Item>> result, Make make)
{
    auto* dialog = new AppDialog(title, parent);
    dialog->setObjectName(u"kitItemDialog"_s);
    dialog->setMinimumWidth(420);
    // The form copies its starting values out of the item here, before the item is moved into the
    // button's function below.
    const KitItemForm form = item ? buildKitItemForm(dialog, item->title, item->category, item->notes)
                                  : buildKitItemForm(dialog, QString(), std::nullopt, std::nullopt);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"kitItemCancelButton"_s);
    QPushButton* confirm = dialog->addButton(confirmText, ButtonVariant::filled,
        [dialog, form, existing = std::move(item), result, make] {
            // A blank name keeps the dialog open without a word: the empty
            // field marked "*" says what is missing.
            std::optional<Item> made = make(existing, form.fields());
            if (!made)
                return;
            *result = std::move(made);
            // The result is filled before this, because the waiting caller reads it as soon as the
            // dialog has closed.
            dialog->finishWith(true);
        });
    confirm->setObjectName(u"kitItemConfirmButton"_s);
    // Return in the name field presses the button, so it passes the same check for a blank name.
    QObject::connect(form.name, &QLineEdit::returnPressed, confirm, &QPushButton::click);
    form.name->setFocus();
    return dialog;
}

} // namespace

// Starts from the existing item, so whatever the form does not show keeps its value, and a new
// item starts from the defaults. The name " Tent " is stored as "Tent", and notes of blanks alone
// are stored as none.
std::optional<PersonalKitItem> personalKitItemFrom(
    const std::optional<PersonalKitItem>& existing, const KitItemDialogFields& fields)
{
    const QString name = trimBlanks(fields.name);
    if (name.isEmpty())
        return std::nullopt;
    PersonalKitItem item = existing.value_or(PersonalKitItem{});
    item.title = name;
    item.category = kitItemOptionalText(fields.category);
    item.notes = kitItemOptionalText(trimBlanks(fields.notes));
    return item;
}

// Follows the same rules as personalKitItemFrom, for an item of the suggested list.
std::optional<SuggestedKitItem> suggestedKitItemFrom(
    const std::optional<SuggestedKitItem>& existing, const KitItemDialogFields& fields)
{
    const QString name = trimBlanks(fields.name);
    if (name.isEmpty())
        return std::nullopt;
    SuggestedKitItem item = existing.value_or(SuggestedKitItem{});
    item.title = name;
    item.category = kitItemOptionalText(fields.category);
    item.notes = kitItemOptionalText(trimBlanks(fields.notes));
    return item;
}

AppDialog* buildPersonalKitItemDialog(
    QWidget* parent, std::optional<PersonalKitItem> item, std::shared_ptr<std::optional<PersonalKitItem>> result)
{
    // Noted before the item is moved away; it picks both the title and the text of the button.
    const bool creating = !item;
    return buildKitItemDialog<PersonalKitItem>(parent, creating ? u"Add Item"_s : u"Edit Item"_s,
        creating ? u"Add"_s : u"Save"_s, std::move(item), std::move(result), personalKitItemFrom);
}

AppDialog* buildSuggestedKitItemDialog(
    QWidget* parent, std::optional<SuggestedKitItem> item, std::shared_ptr<std::optional<SuggestedKitItem>> result)
{
    const bool creating = !item;
    return buildKitItemDialog<SuggestedKitItem>(parent,
        creating ? u"Add Suggested Item"_s : u"Edit Suggested Item"_s, creating ? u"Add"_s : u"Save"_s,
        std::move(item), std::move(result), suggestedKitItemFrom);
}

// Returns the new or changed item, or nothing after a cancel. It writes nothing to the store; that
// is left to the caller.
QCoro::Task<std::optional<PersonalKitItem>> editPersonalKitItem(QWidget* parent, std::optional<PersonalKitItem> item)
{
    // Held by both this coroutine and the button's function, so the item can still be read once
    // the dialog is gone.
    auto result = std::make_shared<std::optional<PersonalKitItem>>();
    AppDialog* dialog = buildPersonalKitItemDialog(parent, std::move(item), result);
    const std::optional<QVariant> closed = co_await dialog->showAndWait();
    // The closing value only tells confirm from cancel; the item itself comes through the shared
    // result.
    if (!closed)
        co_return std::nullopt;
    std::optional<PersonalKitItem> out = *result;
    co_return out;
}

// Works as editPersonalKitItem does, for the suggested list.
QCoro::Task<std::optional<SuggestedKitItem>> editSuggestedKitItem(
    QWidget* parent, std::optional<SuggestedKitItem> item)
{
    auto result = std::make_shared<std::optional<SuggestedKitItem>>();
    AppDialog* dialog = buildSuggestedKitItemDialog(parent, std::move(item), result);
    const std::optional<QVariant> closed = co_await dialog->showAndWait();
    if (!closed)
        co_return std::nullopt;
    std::optional<SuggestedKitItem> out = *result;
    co_return out;
}

} // namespace orvello
