/*
 * Builds the form for a list's name, description, colour and group, and the dialog around it.
 * Colour and group go to the shared ListDialogState as soon as they are picked, while the two
 * texts stay in their fields until confirmListDialogForm() reads them. buildListDialog() ties the
 * parts together: it gives the state to the dialog, has the caller make the form, and connects the
 * confirm button. The dialog finishes with true only after the state reports a successful write.
 */
#include "app/shared/widgets/list_dialog_form.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/list_color_picker.h"
#include "app/shared/widgets/list_dialog_state.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The parameters are taken by value so that they live in the coroutine while it waits. The dialog
// and form may be destroyed in that time, which the QPointers show, and `busy` is shared by all
// presses of one dialog.
QCoro::Task<> confirmListDialogForm(
    QPointer<AppDialog> dialog, QPointer<ListDialogForm> form, std::shared_ptr<bool> busy)
{
    if (!dialog || !form || !form->listState() || *busy)
        co_return;
    *busy = true; // a second press while the writes run would write twice
    // All that is needed from the form is copied before the wait; after it, the form is not
    // touched again.
    const QPointer<ListDialogState> state(form->listState());
    const QString where = form->logName() + u".confirm"_s;
    const QString name = form->nameField()->text();
    const QString description = form->descriptionField()->text();
    bool written = false;
    try {
        written = co_await state->confirm(name, description);
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed; the person may retry.
        log::logFailure(log::ui(), where, e);
    }
    *busy = false;
    // A write that returns false leaves the dialog open, just as an exception does, and `busy` is
    // already released for another try.
    if (written && dialog)
        dialog->finishWith(true);
}

} // namespace

ListDialogForm::ListDialogForm(
    ListDialogState* state, const QString& name, const QString& description, QString logName, QWidget* parent)
    : QWidget(parent)
    , listState_(state)
    , logName_(std::move(logName))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);

    column_->addWidget(caption(u"List name *"_s));
    name_ = new QLineEdit(name, this);
    name_->setObjectName(u"listNameField"_s);
    name_->setAccessibleName(u"List name *"_s);
    column_->addWidget(name_);
    column_->addWidget(caption(u"Description (optional)"_s));
    description_ = new QLineEdit(description, this);
    description_->setObjectName(u"listDescriptionField"_s);
    description_->setAccessibleName(u"Description (optional)"_s);
    column_->addWidget(description_);
}

QLabel* ListDialogForm::caption(const QString& text)
{
    auto* label = new QLabel(text, this);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

// Only later clicks reach the state. The colour the picker starts with is not sent, so the state
// must already hold it.
void ListDialogForm::addColorSection(ListColorPicker* picker)
{
    column_->addSpacing(4);
    column_->addWidget(caption(u"Colour"_s));
    connect(picker, &ListColorPicker::picked, listState_, &ListDialogState::setColor);
    column_->addWidget(picker);
}

// Adds a button to pick a group and a chip that shows the picked one; updateGroup() shows one or
// the other. An empty `pick` falls back to showGroupPickerDialog().
void ListDialogForm::addGroupSection(GroupPicker pick)
{
    column_->addWidget(caption(u"Group (optional)"_s));
    selectGroup_ = new QPushButton(icon(u"group_add"_s), u"Select group"_s, this);
    selectGroup_->setObjectName(u"selectGroupButton"_s);
    setButtonVariant(selectGroup_, ButtonVariant::outlined);
    column_->addWidget(selectGroup_, 0, Qt::AlignLeft);
    connect(selectGroup_, &QPushButton::clicked, this, [this, pick = std::move(pick)] {
        // The inner lambda captures nothing and gets the form and picker as arguments: a coroutine
        // keeps its parameters across a wait, but captures would go with the temporary lambda
        // object.
        runInBackground(
            [](QPointer<ListDialogForm> f, GroupPicker picker) -> QCoro::Task<> {
                if (!f)
                    co_return;
                QWidget* over = f->window();
                std::optional<PickedGroup> group;
                if (picker)
                    group = co_await picker(over);
                else
                    group = co_await showGroupPickerDialog(over);
                // The form may have gone while the picker was open. The answer is passed on as it
                // came, an empty one included.
                if (f)
                    f->listState_->pickGroup(group);
            }(QPointer<ListDialogForm>(this), pick),
            logName_ + u".pickGroup"_s);
    });

    chip_ = new QFrame(this);
    chip_->setObjectName(u"groupChip"_s);
    const ColorScheme& colors = AppThemes::current().colors;
    // The #groupChip selector keeps the border off the label and button inside the chip.
    chip_->setStyleSheet(u"#groupChip { border: 1px solid %1; border-radius: 8px; background: %2; }"_s.arg(
        colors.outlineVariant.name(), colors.secondaryContainer.name()));
    auto* chipLine = new QHBoxLayout(chip_);
    chipLine->setContentsMargins(8, 4, 4, 4);
    chipLine->setSpacing(6);
    chipLine->addWidget(iconLabel(u"group"_s, 18, colors.onSecondaryContainer, chip_));
    chipLabel_ = new QLabel(chip_);
    chipLabel_->setObjectName(u"groupChipLabel"_s);
    chipLine->addWidget(chipLabel_);
    auto* close = new QToolButton(chip_);
    close->setObjectName(u"groupChipClose"_s);
    close->setIcon(icon(u"close"_s, colors.onSecondaryContainer));
    close->setIconSize(QSize(16, 16));
    close->setAutoRaise(true);
    close->setToolTip(u"Remove group"_s);
    connect(close, &QToolButton::clicked, listState_, &ListDialogState::clearGroup);
    chipLine->addWidget(close);
    chipClose_ = close;
    column_->addWidget(chip_, 0, Qt::AlignLeft);
    // Connected last, since updateGroup() needs both the button and the chip. The direct call
    // below covers a group the state already holds, for which no signal would come.
    connect(listState_, &ListDialogState::changed, this, &ListDialogForm::updateGroup);
    updateGroup();
}

void ListDialogForm::updateGroup()
{
    const bool chosen = listState_->groupId().has_value();
    selectGroup_->setVisible(!chosen);
    chip_->setVisible(chosen);
    chipLabel_->setText(listState_->groupChipText());
}

// Returns the dialog without showing it. The state becomes the dialog's child and is destroyed
// with it, so the caller must not delete it or use it afterwards.
AppDialog* buildListDialog(ListDialogState* state, const QString& title, const QString& objectName, QWidget* parent,
    const std::function<ListDialogForm*(AppDialog* dialog)>& makeForm)
{
    auto* dialog = new AppDialog(title, defaultDialogParent(parent));
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(420);
    state->setParent(dialog);
    ListDialogForm* form = makeForm(dialog);
    dialog->setBody(form);
    // Cancel yields an empty result, which sets it apart from the true of a finished write.
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    // No action is given here because the click has to start a coroutine, connected below, that
    // decides whether the dialog closes.
    QPushButton* confirm = dialog->addButton(state->confirmText(), ButtonVariant::filled, {});
    confirm->setObjectName(u"confirmButton"_s);
    const auto busy = std::make_shared<bool>(false);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), f = QPointer<ListDialogForm>(form), busy] {
            if (f)
                runInBackground(confirmListDialogForm(d, f, busy), f->logName() + u".confirm"_s);
        });
    // Enter in the name field takes the same path as the button, so the `busy` check covers it
    // too.
    QObject::connect(form->nameField(), &QLineEdit::returnPressed, confirm, &QPushButton::click);
    if (!state->isEdit())
        form->nameField()->setFocus();
    return dialog;
}

} // namespace orvello
