/*
 * Shows an agenda item's status as a chip and gives administrators a menu of the moves open from
 * that status. A chosen move goes through runMove() to a free coroutine that writes through the
 * AgendaStatusBackend callables and then asks for a reload; the new context comes back through
 * setContext(), which redraws chip and menu. Agreeing takes more steps: the to-do lists are
 * fetched, a dialog asks for member and list, a booking task is created and then linked to the
 * item. The coroutines hold their values themselves, so a move that has started does not depend on
 * the row.
 */
#include "app/features/agenda/screens/agenda_item_status_row.h"

#include "app/features/agenda/screens/agenda_status_chip.h"
#include "app/features/todo/models/todo_status.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/wrap_row.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <memory>

namespace orvello {

// The order of each list is the order in the menu. A proposed item can take all three moves, while
// a cancelled one can only be confirmed.
std::vector<AgendaStatusMenuEntry> agendaStatusMenuEntries(AgendaStatus status)
{
    const AgendaStatusMenuEntry agree {AgendaStatusMove::agree, kAgendaAgreeEntryText};
    const AgendaStatusMenuEntry confirm {AgendaStatusMove::confirm, kAgendaConfirmEntryText};
    const AgendaStatusMenuEntry cancel {AgendaStatusMove::cancel, kAgendaCancelEntryText};
    switch (status) {
    case AgendaStatus::proposed:
        return {agree, confirm, cancel};
    case AgendaStatus::agreedPendingBooking:
        return {confirm, cancel};
    case AgendaStatus::confirmed:
        return {cancel};
    case AgendaStatus::cancelled:
        return {confirm};
    }
    // Reached only for a value outside the cases above, and gives an empty menu.
    return {};
}

// An item "Museum" at "Old Town" gives the title "Book: Museum" and the description "Location: Old
// Town". With a missing or empty location the description is not set.
AgendaBookingTaskText agendaBookingTaskText(const AgendaItem& item)
{
    AgendaBookingTaskText text;
    text.title = QStringLiteral("Book: ") + item.title;
    if (item.locationName && !item.locationName->isEmpty())
        text.description = QStringLiteral("Location: ") + *item.locationName;
    return text;
}

AgendaStatusBackend defaultAgendaStatusBackend(AgendaRepository repository)
{
    // The callables share ownership of the two repositories, so every copy of the backend uses the
    // same pair and keeps it alive for as long as a move holds that copy.
    const auto todo = std::make_shared<TodoRepository>();
    const auto agenda = std::make_shared<AgendaRepository>(std::move(repository));
    AgendaStatusBackend b;
    b.getLists = [todo]() { return todo->getLists(); };
    b.createTask = [todo](QString listId, QString title, std::optional<QString> description, TodoTaskFields fields) {
        return todo->createTask(std::move(listId), std::move(title), std::move(description), std::move(fields));
    };
    // updateTaskStatus() takes the status between the two ids, unlike the other task calls here.
    b.completeTask = [todo](QString listId, QString taskId) {
        return todo->updateTaskStatus(std::move(listId), TodoStatus::completed, std::move(taskId));
    };
    // The task was made a moment ago and nobody has seen it: it goes for
    // good rather than into the list's bin.
    b.deleteTask = [todo](QString listId, QString taskId) {
        return todo->permanentlyDeleteTask(std::move(listId), std::move(taskId));
    };
    b.updateStatus = [agenda](QString itemId, AgendaStatus status) {
        return agenda->updateStatus(std::move(itemId), status);
    };
    b.setAgreedWithTask = [agenda](QString itemId, QString listId, QString taskId) {
        return agenda->setAgreedWithTask(std::move(itemId), std::move(listId), std::move(taskId));
    };
    return b;
}

// The parameters are values because the coroutine outlives the call that starts it. The status is
// written first, so when that write fails the linked task stays open.
QCoro::Task<> agendaConfirmItem(AgendaStatusBackend backend, AgendaItem item)
{
    co_await backend.updateStatus(item.id, AgendaStatus::confirmed);
    // A task can only be addressed by its list and its own id together; with either one missing
    // there is nothing to complete.
    if (item.linkedTaskId && item.linkedTaskListId)
        co_await backend.completeTask(*item.linkedTaskListId, *item.linkedTaskId);
}

// Writes the status alone; a linked booking task is left as it is.
QCoro::Task<> agendaCancelItem(AgendaStatusBackend backend, AgendaItem item)
{
    co_await backend.updateStatus(item.id, AgendaStatus::cancelled);
}

// The task has to come first, because the item is linked by the new task's id. If creating it
// fails, the item has not been touched. If the linking fails, the task is deleted again and the
// caller gets the linking error.
QCoro::Task<> agendaAgreeItem(AgendaStatusBackend backend, QString groupId, AgendaItem item, AgendaAgreeChoice choice)
{
    const AgendaBookingTaskText text = agendaBookingTaskText(item);
    TodoTaskFields fields;
    fields.assignedTo = choice.assigneeId;
    // The link runs both ways: the task carries the group and item ids here, and the item gets the
    // list and task ids from setAgreedWithTask().
    fields.linkedAgendaGroupId = groupId;
    fields.linkedAgendaItemId = item.id;
    const QString taskId = co_await backend.createTask(choice.listId, text.title, text.description, fields);
    // The error is stored because co_await is not allowed inside a catch block, and the deletion
    // below has to be awaited.
    std::exception_ptr failure;
    try {
        co_await backend.setAgreedWithTask(item.id, choice.listId, taskId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Left in its list, the task would confirm an item nobody agreed once
    // someone completed it.
    try {
        co_await backend.deleteTask(choice.listId, taskId);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        // Only logged, so that a failed clean-up does not replace the error that caused it.
        log::logFailure(log::ui(), u"agendaAgreeItem", e);
    }
    std::rethrow_exception(failure);
}

// ---- the agree dialog --------------------------------------------------------

namespace {

// Falls back to the email when the display name is missing or empty, as an empty string would
// leave a blank chip.
QString agendaAgreeMemberLabel(const User& member)
{
    if (member.displayName && !member.displayName->isEmpty())
        return *member.displayName;
    return member.email;
}

QLabel* agendaAgreeBoldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::titleSmall);
    // Read after setTextStyle(), so that only the weight differs from the font the label has by
    // then.
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// Chips follow the order of members_ and drop-down rows the order of lists_; choice() relies on
// both, using the positions as indexes into the two vectors.
AgendaAgreeForm::AgendaAgreeForm(std::vector<User> members, QList<TodoListSummary> lists, QWidget* parent)
    : QWidget(parent)
    , members_(std::move(members))
    , lists_(std::move(lists))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(agendaAgreeBoldLabel(QStringLiteral("Assign booking task to:"), this));
    auto* chips = new WrapRow(8, this);
    chips->setObjectName(QStringLiteral("agendaAgreeMembers"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < static_cast<int>(members_.size()); ++i) {
        auto* chip = new ChoiceChip(agendaAgreeMemberLabel(members_[i]));
        chip->setObjectName(QStringLiteral("agendaAgreeMember_") + members_[i].id);
        group->addButton(chip, i);
        chips->add(chip);
        chips_.push_back(chip);
        // An exclusive group keeps a checked chip checked when clicked
        // again, so once a member is chosen one stays chosen.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    }
    layout->addWidget(chips);
    layout->addSpacing(8);
    layout->addWidget(agendaAgreeBoldLabel(QStringLiteral("Add task to list:"), this));
    listBox_ = new QComboBox(this);
    listBox_->setObjectName(QStringLiteral("agendaAgreeList"));
    for (const TodoListSummary& list : lists_)
        listBox_->addItem(list.name, list.id);
    layout->addWidget(listBox_);
    // The first member is chosen from the start, and the drop-down selects its own first row, so
    // the form can be confirmed without a click. With no members nobody is chosen.
    if (!chips_.empty())
        choose(0);
}

// An index outside the chips is ignored: with three chips only 0, 1 and 2 change anything.
void AgendaAgreeForm::choose(int index)
{
    if (index < 0 || index >= static_cast<int>(chips_.size()))
        return;
    chosen_ = index;
    chips_[index]->setSelected(true);
}

// A part with nothing chosen keeps its default value, so a form without members still gives the
// list, and one without lists still gives the member.
AgendaAgreeChoice AgendaAgreeForm::choice() const
{
    AgendaAgreeChoice c;
    if (chosen_ >= 0)
        c.assigneeId = members_[chosen_].id;
    const int list = listBox_->currentIndex();
    if (list >= 0 && list < lists_.size())
        c.listId = lists_[list].id;
    return c;
}

// Gives the choice only when "Create Task" was pressed, else none. Without a parent the dialog
// opens with no window behind it as owner.
QCoro::Task<std::optional<AgendaAgreeChoice>> askAgendaAgreeChoice(
    QPointer<QWidget> parent, std::vector<User> members, QList<TodoListSummary> lists)
{
    // Over the whole window, as every dialog of the app.
    auto* dialog = new AppDialog(kAgendaAgreeDialogTitle, parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("agendaAgreeDialog"));
    auto* form = new AgendaAgreeForm(std::move(members), std::move(lists));
    dialog->setBody(form);
    dialog->addResultButton(kAgendaCancelEntryText, ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    // The choice is read from the form when "Create Task" is pressed, while
    // the dialog still stands.
    const auto chosen = std::make_shared<std::optional<AgendaAgreeChoice>>();
    dialog->addButton(kAgendaCreateTaskText, ButtonVariant::filled, [dialog, form, chosen] {
        *chosen = form->choice();
        // Finishing comes after the choice is stored, as it lets the waiting coroutine go on to
        // read it.
        dialog->finishWith(true);
    })->setObjectName(QStringLiteral("confirmButton"));
    const std::optional<bool> pressed = co_await showAppDialog<bool>(dialog);
    if (!pressed)
        co_return std::nullopt;
    std::optional<AgendaAgreeChoice> result = *chosen;
    co_return result;
}

// ---- the row ---------------------------------------------------------------

namespace {

// Coroutines of their own rather than coroutine lambdas: their values live
// in their frames, not in a callable the busy runner may drop before they
// end.
QCoro::Task<> agendaStatusConfirmThenReload(AgendaStatusBackend backend, AgendaItem item, std::function<void()> reload)
{
    // An error from the move leaves the coroutine here, so the reload is skipped and the error
    // goes to whoever runs the action. The cancel and agree versions below work the same way.
    co_await agendaConfirmItem(std::move(backend), std::move(item));
    if (reload)
        reload();
}

QCoro::Task<> agendaStatusCancelThenReload(AgendaStatusBackend backend, AgendaItem item, std::function<void()> reload)
{
    co_await agendaCancelItem(std::move(backend), std::move(item));
    if (reload)
        reload();
}

QCoro::Task<> agendaStatusAgreeThenReload(AgendaStatusBackend backend, QString groupId, AgendaItem item,
    AgendaAgreeChoice choice, std::function<void()> reload)
{
    co_await agendaAgreeItem(std::move(backend), std::move(groupId), std::move(item), std::move(choice));
    if (reload)
        reload();
}

} // namespace

// The context is copied into the first argument, not moved: the second reads its repository, and
// the order in which arguments are evaluated is not fixed.
AgendaItemStatusRow::AgendaItemStatusRow(AgendaItemSectionContext context, QWidget* parent)
    : AgendaItemStatusRow(context, defaultAgendaStatusBackend(context.repository), parent)
{
}

AgendaItemStatusRow::AgendaItemStatusRow(
    AgendaItemSectionContext context, AgendaStatusBackend backend, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , backend_(std::move(backend))
{
    setObjectName(QStringLiteral("agendaItemStatusRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chip_ = new AgendaStatusChip(context_.item.status, this);
    layout->addWidget(chip_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("agendaSetStatusButton"));
    menuButton_->setIcon(icon(QStringLiteral("more_vert")));
    menuButton_->setAutoRaise(true);
    menuButton_->setToolTip(kAgendaSetStatusTooltip);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // setMenu() does not take ownership, so the button is made the parent. The menu is created
    // once, and rebuild() only refills it.
    menuButton_->setMenu(new QMenu(menuButton_));
    layout->addWidget(menuButton_, 0, Qt::AlignVCenter);
    rebuild();
}

// Replaces the whole context. A move already under way keeps the copy it took and still works on
// the item it was started for.
void AgendaItemStatusRow::setContext(AgendaItemSectionContext context)
{
    context_ = std::move(context);
    rebuild();
}

void AgendaItemStatusRow::rebuild()
{
    chip_->setStatus(context_.item.status);
    menuButton_->setVisible(context_.isAdmin);
    QMenu* menu = menuButton_->menu();
    // Cleared before the check for administrators, so someone who has lost that role keeps no old
    // entries.
    menu->clear();
    if (!context_.isAdmin)
        return;
    for (const AgendaStatusMenuEntry& entry : agendaStatusMenuEntries(context_.item.status)) {
        QAction* action = menu->addAction(entry.text);
        // Copied because `entry` belongs to a temporary list that is gone by the time the action
        // is triggered.
        const AgendaStatusMove move = entry.move;
        connect(action, &QAction::triggered, this,
            [this, move] { runInBackground(runMove(move), QStringLiteral("AgendaItemStatusRow.runMove")); });
    }
}

QStringList AgendaItemStatusRow::menuTexts() const
{
    QStringList texts;
    if (!context_.isAdmin)
        return texts;
    for (const QAction* action : menuButton_->menu()->actions())
        texts << action->text();
    return texts;
}

// Confirm and cancel go straight to the busy runner. Agree first needs the lists and the dialog,
// and turns the screen busy only once the choice is made.
QCoro::Task<> AgendaItemStatusRow::runMove(AgendaStatusMove move)
{
    // The status menu is the administrators'; a member confirms by
    // completing the booking task in its list.
    if (!context_.isAdmin)
        co_return;
    QPointer<AgendaItemStatusRow> self(this);
    // Copies, because during the waits below the row can be destroyed or be given a new context.
    const AgendaStatusBackend backend = backend_;
    const AgendaItemSectionContext context = context_;
    const std::function<void()> reload = context.reload;
    // Without a runner the action is dropped and nothing is written.
    const auto busy = [&context](AgendaItemSectionContext::BusyAction action) {
        if (context.runBusy)
            context.runBusy(std::move(action));
    };
    switch (move) {
    case AgendaStatusMove::confirm:
        // Everything is captured by value, since the runner may still need it after this coroutine
        // has returned.
        busy([backend, item = context.item, reload]() { return agendaStatusConfirmThenReload(backend, item, reload); });
        co_return;
    case AgendaStatusMove::cancel:
        busy([backend, item = context.item, reload]() { return agendaStatusCancelThenReload(backend, item, reload); });
        co_return;
    case AgendaStatusMove::agree:
        break;
    }

    QList<TodoListSummary> lists;
    try {
        lists = co_await backend.getLists();
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        // When the lists cannot be read, the move ends before the dialog and the item keeps its
        // status.
        log::logFailure(log::ui(), u"AgendaItemStatusRow.runMove", e);
        co_return;
    }
    if (!self)
        co_return;
    // The task needs a list to go in, so without one the move stops at a banner and nothing is
    // written.
    if (lists.isEmpty()) {
        BannerQueue::instance().show(kAgendaNoTodoListsText, std::chrono::milliseconds(kAgendaNoTodoListsMs));
        co_return;
    }
    const std::optional<AgendaAgreeChoice> choice =
        co_await askAgendaAgreeChoice(QPointer<QWidget>(self.data()), context.members, lists);
    // Ends here when the dialog was dismissed or the row went away meanwhile; up to this point
    // nothing has been written.
    if (!self || !choice)
        co_return;
    busy([backend, groupId = context.groupId, item = context.item, chosen = *choice, reload]() {
        return agendaStatusAgreeThenReload(backend, groupId, item, chosen, reload);
    });
}

} // namespace orvello
