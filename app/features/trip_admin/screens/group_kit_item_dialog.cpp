/*
 * Builds the form for adding or editing a kit item and wraps it, and the removal question, in
 * coroutines that can be awaited. What was typed travels through a shared draft: the submit step
 * fills it and then closes the dialog, and the awaiting coroutine reads it afterwards. The
 * assignee ticks work on a shared selection in the same way, read only on submit. Cancelling or
 * dismissing either dialog comes out as "nothing" or false, so callers need no separate case for
 * it.
 */
#include "app/features/trip_admin/screens/group_kit_item_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Beyond any group's needs, and narrow enough for a short field.
constexpr int kGroupKitMaxQuantity = 99999;

QLabel* groupKitDialogCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

// Fixes the field's height to two text lines plus the document margin above and below, the frame
// and 4 spare pixels. With a line spacing of 16, a document margin of 4 and a frame of 1 on each
// side that is 32 + 8 + 2 + 4 = 46. Longer notes scroll inside the field.
void groupKitFitTwoLines(QPlainTextEdit* field)
{
    const QMargins frame = field->contentsMargins();
    field->setFixedHeight(2 * field->fontMetrics().lineSpacing() + int(2 * field->document()->documentMargin())
        + frame.top() + frame.bottom() + 4);
}

} // namespace

AppDialog* buildGroupKitItemDialog(QWidget* parent, const std::optional<GroupKitItem>& item,
    const GroupKitMembers& members, std::shared_ptr<std::optional<GroupKitItemDraft>> draft)
{
    // One flag decides title, starting values and button text; item is only dereferenced where it
    // is true.
    const bool editing = item.has_value();
    auto* dialog = new AppDialog(editing ? u"Edit Kit Item"_s : u"Add Kit Item"_s, defaultDialogParent(parent));
    dialog->setObjectName(u"groupKitItemDialog"_s);
    dialog->setMinimumWidth(420);

    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(groupKitDialogCaption(u"Item name *"_s, body));
    auto* name = new QLineEdit(editing ? item->title : QString(), body);
    name->setObjectName(u"kitItemNameField"_s);
    name->setAccessibleName(u"Item name *"_s);
    column->addWidget(name);

    column->addWidget(groupKitDialogCaption(u"Quantity"_s, body));
    // The app's wheel guard keeps the wheel from changing it in passing.
    auto* quantity = new QSpinBox(body);
    quantity->setObjectName(u"kitItemQuantityField"_s);
    quantity->setAccessibleName(u"Quantity"_s);
    // A stored quantity below 1 is shown as 1, the lowest the field takes.
    const int stored = editing ? std::max(1, item->quantity) : 1;
    // The range must come before the value, as a spin box starts with 0 to 99 and would cut 500
    // down to 99. It also grows with the stored value: an item with 120000 gets a range up to
    // 120000, so opening and saving it does not lower the number.
    quantity->setRange(1, std::max(kGroupKitMaxQuantity, stored));
    quantity->setValue(stored);
    quantity->setMaximumWidth(140);
    column->addWidget(quantity);

    column->addWidget(groupKitDialogCaption(u"Notes (optional)"_s, body));
    auto* notes = new QPlainTextEdit(editing ? item->notes.value_or(QString()) : QString(), body);
    notes->setObjectName(u"kitItemNotesField"_s);
    notes->setAccessibleName(u"Notes (optional)"_s);
    // Tab moves on to the next field instead of typing a tab into the notes.
    notes->setTabChangesFocus(true);
    groupKitFitTwoLines(notes);
    column->addWidget(notes);

    // Starts from every stored assignee, including ids that get no tick below. The tick handlers
    // and the submit step each hold a share, so it lives as long as one of them does.
    const auto selection
        = std::make_shared<GroupKitAssigneeSelection>(editing ? item->assignedTo : QStringList());
    if (!members.ids.isEmpty()) {
        column->addSpacing(4);
        column->addWidget(groupKitDialogCaption(u"Assigned to"_s, body));
        for (const QString& uid : members.ids) {
            const auto named = members.names.find(uid);
            // A member whose name is not known is listed by id rather than left out.
            auto* tick = new QCheckBox(named == members.names.end() ? uid : named->second, body);
            tick->setObjectName(u"kitItemAssignee_"_s + uid);
            // Set before the connection below, so the starting state does not count as a change by
            // the user.
            tick->setChecked(selection->contains(uid));
            QObject::connect(tick, &QCheckBox::toggled, body, [selection, uid](bool on) { selection->set(uid, on); });
            column->addWidget(tick);
        }
    }
    dialog->setBody(body);

    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    // The field pointers belong to the dialog's body, so they may only be read after the check
    // that the dialog still exists.
    const auto submit = [d = QPointer<AppDialog>(dialog), name, quantity, notes, selection, draft] {
        if (!d)
            return;
        // The quantity is passed on as text and the name as typed: trimming only serves the blank
        // check, so " Tent " keeps its spaces in the draft.
        GroupKitItemDraft typed {name->text(), quantity->cleanText(), notes->toPlainText(), selection->ids()};
        // A blank name keeps the dialog open, with no message.
        if (typed.title.trimmed().isEmpty())
            return;
        *draft = std::move(typed);
        // Comes after the draft is filled, because closing lets the awaiting coroutine go on and
        // read it.
        d->finishWith(true);
    };
    QPushButton* confirm = dialog->addButton(editing ? u"Save"_s : u"Add"_s, ButtonVariant::filled, submit);
    confirm->setObjectName(u"kitItemSubmitButton"_s);
    QObject::connect(name, &QLineEdit::returnPressed, dialog, submit);
    name->setFocus();
    return dialog;
}

QCoro::Task<std::optional<GroupKitItemDraft>> runGroupKitItemDialog(
    QPointer<QWidget> over, std::optional<GroupKitItem> item, GroupKitMembers members)
{
    const auto draft = std::make_shared<std::optional<GroupKitItemDraft>>();
    // The widget may be gone by the time this runs; the dialog is then built without a window to
    // belong to.
    AppDialog* dialog = buildGroupKitItemDialog(over ? over->window() : nullptr, item, members, draft);
    const std::optional<QVariant> closed = co_await dialog->showAndWait();
    // Cancel carries no value, so it ends here and the draft is not looked at.
    if (!closed)
        co_return std::nullopt;
    std::optional<GroupKitItemDraft> typed = *draft;
    co_return typed;
}

QCoro::Task<bool> confirmGroupKitItemRemoval(QPointer<QWidget> over, GroupKitItem item)
{
    ConfirmDialogOptions options;
    options.title = u"Remove item?"_s;
    options.message = u"\""_s + item.title + u"\" will be removed from the kit list."_s;
    options.confirmText = u"Remove"_s;
    options.destructive = true;
    options.parent = over ? over->window() : nullptr;
    const std::optional<bool> answer = co_await showConfirmDialog(std::move(options));
    // A question closed without an answer counts as "no", so nothing is removed by dismissing it.
    co_return answer.value_or(false);
}

} // namespace orvello
