/*
 * Keeps the data and actions of one to-do list screen and feeds its task cards. A stream from the
 * backend delivers snapshots, which are filtered, ordered and put in visible_; tasksChanged then
 * makes the list model rebuild its rows from shownTasks(), while chromeChanged covers what
 * surrounds the cards. Reordering is shown locally at once, but other task writes go only to the
 * backend and show up when a later snapshot brings them. Actions are coroutines that hold the
 * backend by shared_ptr and check a QPointer to the state after waiting, because the screen can
 * close in between. start() has to be called once to open the stream and load members and mutes.
 */
#include "app/features/todo/screens/todo_list_detail_state.h"

#include "app/features/todo/services/todo_mute_service.h"
#include "app/features/todo/services/todo_notification_service.h"
#include "app/features/todo/widgets/task_card_delegate.h"
#include "app/shared/services/agenda_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvello {

namespace {

QString quoted(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

// Works only inside a catch block, since std::current_exception() is null elsewhere. Callers store
// the text there and show it after the block, once they know the state still exists.
QString failureText() { return log::describe(std::current_exception()); }

// The app's backend: the repository, the user's profile and the reminder
// services, the real ones behind the screen.
class AppTodoListDetailBackend : public TodoListDetailBackend {
public:
    QString currentUserId() const override { return signedInUserId(); }
    docstore::ListenerRegistration streamTasks(QString listId, TodoRepository::TasksHandler onTasks) override
    {
        // A failed query keeps the last list on screen; the log says why.
        return repository_.streamTasks(std::move(listId), std::move(onTasks), [](const docstore::StoreError& error) {
            log::logFailure(log::ui(), u"TodoListDetailState.streamTasks", error);
        });
    }
    // Like most of the forwarders below, this is not a coroutine itself: it passes its arguments
    // on and returns the repository's own task for the caller to await.
    QCoro::Task<std::optional<TodoList>> getList(QString listId) override
    {
        return repository_.getList(std::move(listId));
    }
    // Reads the "members" array of the group's document. A missing document or a missing field
    // gives an empty list instead of an error, and entries that are not strings are skipped. The
    // id is checked before a document reference is built from it.
    QCoro::Task<QStringList> groupMemberIds(QString groupId) override
    {
        checkId(groupId);
        const docstore::DocumentReference doc = ledger::group(groupId);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        QStringList ids;
        if (!snapshot.exists())
            co_return ids;
        const docstore::Map data = snapshot.data();
        const auto members = data.find(QStringLiteral("members"));
        if (members == data.end())
            co_return ids;
        for (const docstore::Value& value : members->second.toArray())
            if (value.isString())
                ids.append(value.toString());
        co_return ids;
    }
    QCoro::Task<std::vector<User>> usersByIds(QStringList ids) override
    {
        return users_.getUsersByIds(std::move(ids));
    }
    QCoro::Task<std::optional<QDateTime>> storedTaskMuteEnd(QString taskId) override
    {
        return users_.getTodoTaskMuteEnd(std::move(taskId));
    }
    QCoro::Task<std::optional<QDateTime>> globalMuteEnd() override { return TodoMuteService::globalMuteEnd(); }
    QCoro::Task<> requestPermissions() override { return TodoNotificationService::instance().requestPermissions(); }

    QCoro::Task<> updateTaskStatus(QString listId, TodoStatus status, QString taskId) override
    {
        return repository_.updateTaskStatus(std::move(listId), status, std::move(taskId));
    }
    QCoro::Task<> startTimer(QString listId, QString taskId) override
    {
        return repository_.startTimer(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> stopTimer(qint64 seconds, QString listId, QString taskId) override
    {
        return repository_.stopTimer(seconds, std::move(listId), std::move(taskId));
    }
    QCoro::Task<> reorderTasks(QString listId, QStringList taskIds) override
    {
        return repository_.reorderTasks(std::move(listId), std::move(taskIds));
    }
    QCoro::Task<> updateSubtasks(QString listId, QList<TodoSubtask> subtasks, QString taskId) override
    {
        return repository_.updateSubtasks(std::move(listId), std::move(subtasks), std::move(taskId));
    }
    QCoro::Task<QString> createTask(
        QString listId, QString title, std::optional<QString> description, TodoTaskFields fields) override
    {
        return repository_.createTask(std::move(listId), std::move(title), std::move(description), std::move(fields));
    }
    QCoro::Task<QList<TodoListSummary>> getLists() override { return repository_.getLists(); }
    QCoro::Task<> moveTask(QString sourceListId, QString taskId, QString targetListId) override
    {
        return repository_.moveTask(std::move(sourceListId), std::move(taskId), std::move(targetListId));
    }
    QCoro::Task<> archiveTask(QString listId, QString taskId) override
    {
        return repository_.archiveTask(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> unarchiveTask(QString listId, QString taskId) override
    {
        return repository_.unarchiveTask(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> deleteTask(QString listId, QString taskId) override
    {
        return repository_.deleteTask(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> scheduleNextRecurrence(QString listId, TodoTask completed) override
    {
        return repository_.scheduleNextRecurrence(std::move(listId), std::move(completed));
    }
    // This one has to be a coroutine: the agenda repository is a local object, and awaiting here
    // keeps it alive in the coroutine frame until the update has finished.
    QCoro::Task<> confirmAgendaItem(QString groupId, QString itemId) override
    {
        const AgendaRepository agenda(std::move(groupId));
        co_await agenda.updateStatus(std::move(itemId), AgendaStatus::confirmed);
    }

    QCoro::Task<> scheduleForTask(TodoTask task) override
    {
        return TodoNotificationService::instance().scheduleForTask(std::move(task));
    }
    QCoro::Task<> cancelForTask(QString taskId) override
    {
        return TodoNotificationService::instance().cancelForTask(std::move(taskId));
    }
    QCoro::Task<> replanAll() override { return TodoNotificationService::instance().replanAll(); }
    QCoro::Task<> muteTask(QString taskId, std::chrono::seconds duration) override
    {
        return TodoMuteService::muteTask(std::move(taskId), duration);
    }
    QCoro::Task<> unmuteTask(QString taskId) override { return TodoMuteService::unmuteTask(std::move(taskId)); }
    QCoro::Task<std::optional<QDateTime>> taskMuteEnd(QString taskId) override
    {
        return TodoMuteService::taskMuteEnd(std::move(taskId));
    }
    QCoro::Task<> muteGlobally(std::chrono::seconds duration) override
    {
        return TodoMuteService::muteGlobally(duration);
    }
    QCoro::Task<> unmuteGlobally() override { return TodoMuteService::unmuteGlobally(); }

private:
    // Tasks returned by the methods above may still be using these two members while they run, so
    // the backend must outlive them. That is why the state's coroutines keep their own shared_ptr
    // to it.
    TodoRepository repository_;
    UserRepository users_;
};

// Dated tasks first, by date; undated ones after them, in any order.
bool earlierDate(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    // Two undated tasks compare false both ways, so they count as equal and a stable sort leaves
    // them in the order they had. Dropping the has_value checks would also break the strict
    // ordering std::stable_sort requires.
    if (a && b)
        return *a < *b;
    return a.has_value() && !b.has_value();
}

// A task without a priority ranks 6, which puts it after every priority whose enum value is lower.
// Renumbering or extending the enum means checking this number again.
int priorityRank(const TodoTask& task) { return task.priority ? static_cast<int>(*task.priority) : 6; }

} // namespace

std::unique_ptr<TodoListDetailBackend> makeTodoListDetailBackend()
{
    return std::make_unique<AppTodoListDetailBackend>();
}

QString taskSortModeLabel(TaskSortMode mode)
{
    switch (mode) {
    case TaskSortMode::startDate:
        return QStringLiteral("Start date");
    case TaskSortMode::dueDate:
        return QStringLiteral("Due date");
    case TaskSortMode::priority:
        return QStringLiteral("Priority");
    case TaskSortMode::status:
        return QStringLiteral("Status");
    case TaskSortMode::defaultOrder:
        break;
    }
    // The default order leaves the switch and ends here, as would a value outside the enum, so a
    // label is returned in each case. With no default branch in the switch, compilers that warn
    // about unhandled enumerators can point here when a mode is added.
    return QStringLiteral("Default order");
}

QString taskSortModeIcon(TaskSortMode mode)
{
    switch (mode) {
    case TaskSortMode::startDate:
        return QStringLiteral("play_circle");
    case TaskSortMode::dueDate:
        return QStringLiteral("event");
    case TaskSortMode::priority:
        return QStringLiteral("priority_high");
    case TaskSortMode::status:
        return QStringLiteral("flag");
    case TaskSortMode::defaultOrder:
        break;
    }
    return QStringLiteral("format_list_numbered");
}

const std::vector<MuteChoice>& muteChoices()
{
    using std::chrono::seconds;
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The last choice is a finite mute as well: 315360000 seconds is 3650 days of
    // 86400 seconds, so it needs no special case in the mute code.
    static const std::vector<MuteChoice> choices = {
        {seconds(3600), QStringLiteral("1 hour")},
        {seconds(14400), QStringLiteral("4 hours")},
        {seconds(28800), QStringLiteral("8 hours")},
        {seconds(86400), QStringLiteral("1 day")},
        {seconds(259200), QStringLiteral("3 days")},
        {seconds(604800), QStringLiteral("1 week")},
        {seconds(315360000), QStringLiteral("Until further notice")},
    };
    return choices;
}

TodoListDetailState::TodoListDetailState(QString listId, QString listName, qint64 listColor,
    std::unique_ptr<TodoListDetailBackend> backend, QObject* parent)
    : QObject(parent)
    , listId_(std::move(listId))
    , listName_(std::move(listName))
    , listColor_(listColor)
    , backend_(std::move(backend))
{
    // The timer closes the short wait after a drag. Until it fires, or moveTask() ends the wait
    // earlier, dragging_ stays true and new snapshots are parked in held_.
    dropTimer_.setSingleShot(true);
    dropTimer_.setInterval(kDropSettleMs);
    connect(&dropTimer_, &QTimer::timeout, this, [this] {
        dragging_ = false;
        if (held_) {
            // The list is taken out and held_ emptied before anything is shown, because
            // showVisible() emits signals. Moving from the value alone would leave the optional
            // engaged, and the same snapshot slot would look full next time.
            QList<TodoTask> tasks = std::move(*held_);
            held_.reset();
            showVisible(std::move(tasks));
        }
    });
}

// Removing the listener ends the stream. The callback's own QPointer check covers a snapshot that
// is delivered after this object is gone.
TodoListDetailState::~TodoListDetailState()
{
    dropTimer_.stop();
    tasksListener_.remove();
}

// Safe to call again: started_ lets only the first call through, so there is a single listener and
// one round of loading. Members, global mute and permissions load independently, and the task list
// waits for none of them.
void TodoListDetailState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(loadMembers(), QStringLiteral("TodoListDetailState.loadMembers"));
    QPointer<TodoListDetailState> self(this);
    try {
        tasksListener_ = backend_->streamTasks(listId_, [self](const QList<TodoTask>& tasks) {
            if (self)
                self->applySnapshot(tasks);
        });
    } catch (const std::exception& e) {
        // Signed out, or a list id the store refuses: the screen stays empty
        // rather than taking the app down.
        log::logFailure(log::ui(), u"TodoListDetailState.start", e);
    }
    runInBackground(loadGlobalMute(), QStringLiteral("TodoListDetailState.loadGlobalMute"));
    runInBackground(backend_->requestPermissions(), QStringLiteral("TodoListDetailState.requestPermissions"));
}

// Drops archived and deleted tasks, then sorts by sortOrder; tasks with equal sortOrder keep the
// order of the snapshot. The result is the default order that the sort modes and row moves build
// on.
void TodoListDetailState::applySnapshot(const QList<TodoTask>& tasks)
{
    QList<TodoTask> kept;
    kept.reserve(tasks.size());
    for (const TodoTask& task : tasks)
        if (!task.archived && !task.deleted)
            kept.append(task);
    std::stable_sort(
        kept.begin(), kept.end(), [](const TodoTask& a, const TodoTask& b) { return a.sortOrder < b.sortOrder; });
    // Applied after the frame in progress, and never under a dragged card.
    QTimer::singleShot(0, this, [this, kept = std::move(kept)]() mutable {
        // Checked when the queued call runs, not when the snapshot arrives, so a drag that began
        // in between counts too. Each further snapshot overwrites held_, so only the newest one is
        // shown after the drag.
        if (dragging_) {
            held_ = std::move(kept);
            return;
        }
        showVisible(std::move(kept));
    });
}

void TodoListDetailState::showVisible(QList<TodoTask> tasks)
{
    // The new list must be in place before the signals go out, because the model reads it back
    // through shownTasks() while tasksChanged is being emitted.
    visible_ = std::move(tasks);
    loadNewTaskMutes();
    emit tasksChanged();
    emit chromeChanged();
}

// Asks once per task for its stored mute. The id goes into lookedUp_ before the answer is there,
// so another snapshot arriving meanwhile does not start a second lookup. Archiving and deleting
// remove the id from both containers, so a task that returns is asked about again.
void TodoListDetailState::loadNewTaskMutes()
{
    for (const TodoTask& task : std::as_const(visible_)) {
        if (taskMutes_.contains(task.id) || lookedUp_.contains(task.id))
            continue;
        lookedUp_.insert(task.id);
        runInBackground(lookUpMute(task.id), QStringLiteral("TodoListDetailState.lookUpMute"));
    }
}

QCoro::Task<> TodoListDetailState::lookUpMute(QString taskId)
{
    QPointer<TodoListDetailState> self(this);
    // The local shared_ptr keeps the backend alive while the call is pending, even if the state is
    // destroyed. After the wait no member may be touched until self has been checked.
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    std::optional<QDateTime> end;
    try {
        end = co_await backend->storedTaskMuteEnd(taskId);
    } catch (...) {
        end.reset(); // a mute that cannot be read is none
    }
    if (!self)
        co_return;
    // A stored mute whose end has been reached counts as no mute, so an old entry does not mark
    // the card as muted.
    if (end && *end <= Clock::now())
        end.reset();
    // The old answer must be read before the insert for the comparison below to mean anything. An
    // empty end is stored too, which records that the task was looked up and is not muted. Under a
    // global mute both answers are true, so no redraw is asked for.
    const bool wasMuted = isEffectivelyMuted(taskId);
    taskMutes_.insert(taskId, end);
    // Thousands of answers arrive together on opening: one redraw for all.
    if (isEffectivelyMuted(taskId) != wasMuted && !redrawPending_) {
        redrawPending_ = true;
        QTimer::singleShot(0, this, [this] {
            redrawPending_ = false;
            emit tasksChanged();
        });
    }
}

// A global mute that cannot be read counts as none. Unlike the lookups per task, this emits
// directly, since it runs once and may change the muted flag of every row.
QCoro::Task<> TodoListDetailState::loadGlobalMute()
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    std::optional<QDateTime> end;
    try {
        end = co_await backend->globalMuteEnd();
    } catch (...) {
        end.reset();
    }
    if (!self)
        co_return;
    globalMuteEnd_ = end;
    emit tasksChanged();
    emit chromeChanged();
}

// Collects ids from the list first and then from its linked group, each id once: list members a, b
// and group members b, c give a, b, c. The labels stay as they were if the list is not found or
// has no members at all. A failure in getList or usersByIds is not caught here and ends the
// coroutine before the labels change.
QCoro::Task<> TodoListDetailState::loadMembers()
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const std::optional<TodoList> list = co_await backend->getList(listId_);
    if (!self || !list)
        co_return;
    QStringList ids;
    for (const QString& id : list->members)
        if (!ids.contains(id))
            ids.append(id);
    if (list->linkedGroupId) {
        try {
            const QStringList groupIds = co_await backend->groupMemberIds(*list->linkedGroupId);
            for (const QString& id : groupIds)
                if (!ids.contains(id))
                    ids.append(id);
        } catch (...) {
            // Only the group's members are lost; the list's own stay.
        }
        if (!self)
            co_return;
    }
    if (ids.isEmpty())
        co_return;
    const std::vector<User> users = co_await backend->usersByIds(ids);
    if (!self)
        co_return;
    memberLabels_ = buildMemberLabels(users, backend->currentUserId());
    emit memberLabelsChanged();
    emit tasksChanged();
}

// Picks the display name, then the email, then the id, so each label has something to show as long
// as the id does. A name made of spaces only is passed over, but a usable name is kept untrimmed.
// An empty current user id marks nobody as "(You)".
TodoMemberLabels TodoListDetailState::buildMemberLabels(const std::vector<User>& users, const QString& currentUserId)
{
    TodoMemberLabels labels;
    for (const User& user : users) {
        QString label = user.id;
        if (user.displayName && !user.displayName->trimmed().isEmpty())
            label = *user.displayName;
        else if (!user.email.isEmpty())
            label = user.email;
        if (!currentUserId.isEmpty() && user.id == currentUserId)
            label += QStringLiteral(" (You)");
        labels.append({user.id, label});
    }
    return labels;
}

// Works on its own copy, so visible_ keeps the default order whatever mode is chosen. The sorts
// are stable: two tasks due at the same time, or with the same status, stay in default order
// between themselves. Priority and status follow the numeric order of their enums.
QList<TodoTask> TodoListDetailState::sortedTasks(QList<TodoTask> tasks, TaskSortMode mode)
{
    switch (mode) {
    case TaskSortMode::defaultOrder:
        break;
    case TaskSortMode::startDate:
        std::stable_sort(tasks.begin(), tasks.end(),
            [](const TodoTask& a, const TodoTask& b) { return earlierDate(a.startByDate, b.startByDate); });
        break;
    case TaskSortMode::dueDate:
        std::stable_sort(tasks.begin(), tasks.end(),
            [](const TodoTask& a, const TodoTask& b) { return earlierDate(a.completeByDate, b.completeByDate); });
        break;
    case TaskSortMode::priority:
        std::stable_sort(tasks.begin(), tasks.end(),
            [](const TodoTask& a, const TodoTask& b) { return priorityRank(a) < priorityRank(b); });
        break;
    case TaskSortMode::status:
        std::stable_sort(tasks.begin(), tasks.end(), [](const TodoTask& a, const TodoTask& b) {
            return static_cast<int>(a.status) < static_cast<int>(b.status);
        });
        break;
    }
    return tasks;
}

QList<TodoTask> TodoListDetailState::filteredTasks(QList<TodoTask> tasks, std::optional<TodoStatus> filter)
{
    if (!filter)
        return tasks;
    tasks.removeIf([&](const TodoTask& task) { return task.status != *filter; });
    return tasks;
}

// Computed afresh on each call, with no cache to keep in step. The model's row numbers are
// positions in this list, which matches visible_ only while reorderOffered() is true.
QList<TodoTask> TodoListDetailState::shownTasks() const { return filteredTasks(sortedTasks(visible_, sortMode_), filter_); }

// The global mute wins over anything stored for the task. An entry without a value means "looked
// up, not muted", so finding the key is not enough and has_value() is needed as well.
bool TodoListDetailState::isEffectivelyMuted(const QString& taskId) const
{
    if (globalMuteEnd_)
        return true;
    const auto it = taskMutes_.constFind(taskId);
    return it != taskMutes_.cend() && it->has_value();
}

// True only while the shown rows are exactly visible_ in its own order. moveTask() and movesAt()
// depend on this, since they use a row number directly as an index into visible_; with a sort or a
// filter on, the same number could mean another task.
bool TodoListDetailState::reorderOffered() const
{
    return !selectionMode_ && sortMode_ == TaskSortMode::defaultOrder && !filter_;
}

// Returns a set of flags for the moves a card can offer, or 0 for none. With three tasks, row 0
// gets down and bottom, row 1 gets all four, and row 2 gets top and up; a lone task gets 0.
int TodoListDetailState::movesAt(int row) const
{
    if (!reorderOffered() || row < 0 || row >= visible_.size())
        return 0;
    int moves = 0;
    if (row > 0)
        moves |= TaskMove::moveTop | TaskMove::moveUp;
    if (row < visible_.size() - 1)
        moves |= TaskMove::moveDown | TaskMove::moveBottom;
    return moves;
}

// The counts come from visible_, before the filter, so choosing one chip does not change the
// numbers on the others. "All" is the chip without a status and is the chosen one while no filter
// is set.
QList<StatusFilterChip> TodoListDetailState::filterChips() const
{
    const auto count = [this](TodoStatus status) {
        return static_cast<int>(std::count_if(
            visible_.cbegin(), visible_.cend(), [status](const TodoTask& task) { return task.status == status; }));
    };
    QList<StatusFilterChip> chips;
    chips.append({QStringLiteral("All"), std::nullopt, static_cast<int>(visible_.size()), !filter_});
    const std::array<std::pair<QString, TodoStatus>, 3> entries = {{
        {QStringLiteral("Not started"), TodoStatus::notStarted},
        {QStringLiteral("In progress"), TodoStatus::inProgress},
        {QStringLiteral("Completed"), TodoStatus::completed},
    }};
    for (const auto& [label, status] : entries)
        chips.append({label, status, count(status), filter_ == status});
    return chips;
}

// An empty string means there are cards to show. With tasks present but none matching, the text is
// built from the chosen chip: an "In progress" filter gives "No in progress tasks". The check on
// chip.status skips "All", which has no status to match.
QString TodoListDetailState::emptyTitle() const
{
    if (visible_.isEmpty())
        return QStringLiteral("No tasks yet");
    if (!shownTasks().isEmpty())
        return {};
    for (const StatusFilterChip& chip : filterChips())
        if (chip.status && chip.status == filter_)
            return QStringLiteral("No ") + chip.label.toLower() + QStringLiteral(" tasks");
    return {};
}

QString TodoListDetailState::headerTitle() const
{
    if (!selectionMode_)
        return listName_;
    if (selected_.isEmpty())
        return QStringLiteral("Select tasks");
    return QString::number(selected_.size()) + QStringLiteral(" selected");
}

void TodoListDetailState::setSortMode(TaskSortMode mode)
{
    if (sortMode_ == mode)
        return;
    sortMode_ = mode;
    emit tasksChanged();
    emit chromeChanged();
}

// Tapping the chosen status again clears the filter, and tapping "All", which passes no status,
// clears it as well. With Completed set, a tap on Completed shows everything, while a tap on Not
// started switches over.
void TodoListDetailState::tapFilter(std::optional<TodoStatus> status)
{
    filter_ = (status && filter_ == status) ? std::nullopt : status;
    emit tasksChanged();
    emit chromeChanged();
}

void TodoListDetailState::enterSelectMode()
{
    selectionMode_ = true;
    emit tasksChanged();
    emit chromeChanged();
}

// Leaving select mode also forgets the selection, so the next time starts without earlier picks.
// It is also how a successful move to another list ends.
void TodoListDetailState::exitSelectMode()
{
    selectionMode_ = false;
    selected_.clear();
    emit tasksChanged();
    emit chromeChanged();
}

void TodoListDetailState::toggleTaskSelection(const QString& taskId)
{
    // removeOne() reports whether the id was there, so one call both tests and removes. An id is
    // therefore in the list at most once, which headerTitle() relies on when it shows the size as
    // the count.
    if (!selected_.removeOne(taskId))
        selected_.append(taskId);
    emit tasksChanged();
    emit chromeChanged();
}

void TodoListDetailState::dragStarted() { dragging_ = true; }

// The drag does not count as over yet: dragging_ stays true until the timer fires, so a snapshot
// in that gap cannot replace the rows before the drop is handled. Calling this again restarts the
// full wait.
void TodoListDetailState::dragEnded()
{
    dropTimer_.stop();
    dropTimer_.start();
}

// Sends the ids of the whole list, not just the moved task, because the position in the list is
// the order being stored. Callers must pass all of visible_ rearranged, never a filtered part of
// it.
void TodoListDetailState::writeOrder(const QList<TodoTask>& tasks)
{
    QStringList ids;
    ids.reserve(tasks.size());
    for (const TodoTask& task : tasks)
        ids.append(task.id);
    // Not awaited: the next snapshot shows whichever order was written last.
    runInBackground(backend_->reorderTasks(listId_, std::move(ids)), QStringLiteral("TodoListDetailState.writeOrder"));
}

void TodoListDetailState::banner(
    const QString& text, std::chrono::milliseconds duration, std::optional<BannerAction> action)
{
    BannerRequest request{text, duration, std::move(action)};
    // A showBanner prompt takes the request when one is set; otherwise it goes to the shared
    // queue. Actions report through here, so replacing the prompt is enough to catch their
    // messages.
    if (prompts_.showBanner)
        prompts_.showBanner(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

void TodoListDetailState::moveTask(int from, int to)
{
    // A drop where reordering is not offered changes nothing; the drop timer
    // still settles what arrived meanwhile.
    if (!reorderOffered() || from < 0 || from >= visible_.size())
        return;
    // The drop ends the wait itself, so snapshots arriving from now on are shown directly and the
    // timer has nothing left to settle.
    dropTimer_.stop();
    dragging_ = false;
    QList<TodoTask> order = moved(visible_, from, to);
    writeOrder(order);
    // Shown in a later turn of the event loop, so the model does not change its rows inside the
    // caller's drop handling. A snapshot held back during the drag is newer data than the local
    // list and takes its place; otherwise the rearranged list is shown.
    QTimer::singleShot(0, this, [this, order = std::move(order)]() mutable {
        if (held_) {
            QList<TodoTask> tasks = std::move(*held_);
            held_.reset();
            showVisible(std::move(tasks));
            return;
        }
        showVisible(std::move(order));
    });
}

// Finds the task by id in visible_ and does not ask reorderOffered(). An unknown id, or a task
// already first, writes nothing and emits nothing.
void TodoListDetailState::moveToTop(const QString& taskId)
{
    const auto it = std::find_if(
        visible_.cbegin(), visible_.cend(), [&](const TodoTask& task) { return task.id == taskId; });
    if (it == visible_.cend() || it == visible_.cbegin())
        return;
    QList<TodoTask> order = moved(visible_, static_cast<int>(it - visible_.cbegin()), 0);
    writeOrder(order);
    showVisible(std::move(order));
}

void TodoListDetailState::moveToBottom(const QString& taskId)
{
    const auto it = std::find_if(
        visible_.cbegin(), visible_.cend(), [&](const TodoTask& task) { return task.id == taskId; });
    if (it == visible_.cend() || it == visible_.cend() - 1)
        return;
    // The target is size(), not size() - 1, because positions are counted before the moved task is
    // taken out. In A, B, C, moving A to 3 gives B, C, A, while 2 would give B, A, C.
    QList<TodoTask> order = moved(visible_, static_cast<int>(it - visible_.cbegin()), static_cast<int>(visible_.size()));
    writeOrder(order);
    showVisible(std::move(order));
}

// Open tasks first, then completed ones, then the task just completed, each group in its present
// order. With A open, B completed and C open, completing A gives C, B, A. The task is left out by
// id, so the result is the same whether or not its new status has already reached the list.
QStringList TodoListDetailState::completionOrder(const QList<TodoTask>& visible, const QString& taskId)
{
    QStringList open;
    QStringList done;
    for (const TodoTask& task : visible) {
        if (task.id == taskId)
            continue;
        (task.status == TodoStatus::completed ? done : open).append(task.id);
    }
    return open + done + QStringList{taskId};
}

qint64 TodoListDetailState::timerSeconds(const QDateTime& startedAt, const QDateTime& now)
{
    // A clock behind the stored start adds nothing rather than taking time
    // away; a timer left running for days adds one day at most.
    const qint64 seconds = startedAt.msecsTo(now) / 1000;
    return std::clamp<qint64>(seconds, 0, kMaxTimerStopSeconds);
}

// The copies need ids of their own, made from the given time and the index: micros 5000 with two
// subtasks gives "5000_0" and "5000_1". The index keeps them apart within one copy. Titles, order
// and assignees carry over, but each copy starts unticked.
QList<TodoSubtask> TodoListDetailState::copiedSubtasks(const QList<TodoSubtask>& subtasks, qint64 micros)
{
    QList<TodoSubtask> copies;
    copies.reserve(subtasks.size());
    for (qsizetype i = 0; i < subtasks.size(); ++i) {
        TodoSubtask copy;
        copy.id = QString::number(micros) + QStringLiteral("_") + QString::number(i);
        copy.title = subtasks[i].title;
        copy.sortOrder = subtasks[i].sortOrder;
        copy.assignedTo = subtasks[i].assignedTo;
        copy.completed = false;
        copies.append(std::move(copy));
    }
    return copies;
}

QString TodoListDetailState::moveBannerText(int count, const QString& targetName)
{
    if (count == 1)
        return QStringLiteral("Task moved to ") + quoted(targetName);
    return QString::number(count) + QStringLiteral(" tasks moved to ") + quoted(targetName);
}

// The awaited steps run one after another, and a failure in one skips those after it. The task is
// a copy from before the change, so its timer, links and recurrence stay readable although the
// store has moved on.
QCoro::Task<> TodoListDetailState::changeStatus(TodoTask task, TodoStatus status)
{
    QPointer<TodoListDetailState> self(this);
    // Held here so the writes that follow a completion still finish when
    // the screen closes meanwhile.
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const QString listId = listId_;
    const bool completing = status == TodoStatus::completed;
    if (completing && task.timerStartedAt) {
        const qint64 seconds = timerSeconds(*task.timerStartedAt, Clock::now());
        co_await backend->stopTimer(seconds, listId, task.id);
    }
    co_await backend->updateTaskStatus(listId, status, task.id);
    // The new order is built from visible_, so it is written only while the state still exists.
    // The remaining steps use the local backend and ids and need no such check.
    if (completing && self) {
        const QStringList order = completionOrder(self->visible_, task.id);
        runInBackground(backend->reorderTasks(listId, order), QStringLiteral("TodoListDetailState.changeStatus"));
    }
    if (completing && task.linkedAgendaGroupId && task.linkedAgendaItemId)
        co_await backend->confirmAgendaItem(*task.linkedAgendaGroupId, *task.linkedAgendaItemId);
    if (completing && task.recurrence)
        co_await backend->scheduleNextRecurrence(listId, task);
    if (completing) {
        co_await backend->cancelForTask(task.id);
    } else {
        // The task passed in still holds its old status, so the reminder planner gets a copy with
        // the new one. A completed task takes the other branch and has its reminders cancelled.
        TodoTask planned = task;
        planned.status = status;
        co_await backend->scheduleForTask(std::move(planned));
    }
}

// Starts or stops depending on the timer in the task as passed, which is not read again from the
// store. Stopping hands over the elapsed seconds within the limits of timerSeconds().
QCoro::Task<> TodoListDetailState::toggleTimer(TodoTask task)
{
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const QString listId = listId_;
    if (!task.timerStartedAt) {
        co_await backend->startTimer(listId, task.id);
        co_return;
    }
    const qint64 seconds = timerSeconds(*task.timerStartedAt, Clock::now());
    co_await backend->stopTimer(seconds, listId, task.id);
}

QCoro::Task<> TodoListDetailState::reorderSubtasks(TodoTask task, int from, int to)
{
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    QList<TodoSubtask> subtasks = moved(task.subtasks, from, to);
    // Every subtask is renumbered from 0 after the move, so the stored sortOrder has no gaps or
    // duplicates and matches the new sequence. The whole list is written, not only the moved
    // entry.
    for (qsizetype i = 0; i < subtasks.size(); ++i)
        subtasks[i].sortOrder = i;
    co_await backend->updateSubtasks(listId_, std::move(subtasks), task.id);
}

QCoro::Task<> TodoListDetailState::toggleSubtask(TodoTask task, QString subtaskId)
{
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    QList<TodoSubtask> subtasks = toggledSubtasks(task.subtasks, subtaskId);
    co_await backend->updateSubtasks(listId_, std::move(subtasks), task.id);
}

// Carries over the fields set below, the title with " (copy)" added, and the description.
// Recurrence, the agenda link and a running timer are not passed on. A failed create leaves the
// coroutine before the banner, so the message appears only after success.
QCoro::Task<> TodoListDetailState::copyTask(TodoTask task)
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const qint64 micros = Clock::now().toMSecsSinceEpoch() * 1000;
    TodoTaskFields fields;
    fields.priority = task.priority;
    fields.startByDate = task.startByDate;
    fields.completeByDate = task.completeByDate;
    fields.estimatedMinutes = task.estimatedMinutes;
    fields.assignedTo = task.assignedTo;
    fields.subtasks = copiedSubtasks(task.subtasks, micros);
    const QString title = task.title + QStringLiteral(" (copy)");
    static_cast<void>(co_await backend->createTask(listId_, title, task.description, std::move(fields)));
    if (!self)
        co_return;
    banner(quoted(task.title) + QStringLiteral(" copied"));
}

QCoro::Task<> TodoListDetailState::showMoveDialog(QStringList taskIds)
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const QString listId = listId_;
    QList<TodoListSummary> lists;
    QString failure;
    try {
        lists = co_await backend->getLists();
    } catch (...) {
        failure = failureText();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        banner(QStringLiteral("Could not load lists: ") + failure);
        co_return;
    }
    // The list the tasks are in is no target. If it was the only one, a banner says so and the
    // picker is not opened.
    lists.removeIf([&](const TodoListSummary& list) { return list.id == listId; });
    if (lists.isEmpty()) {
        banner(QStringLiteral("No other lists to move tasks to."), std::chrono::seconds(4));
        co_return;
    }
    if (!prompts_.pickMoveTarget)
        co_return;
    // The prompt is copied to a local so the callable, and whatever it captured, stays alive while
    // its coroutine is waiting. Calling the member directly would leave it dangling if the state
    // were destroyed meanwhile.
    const auto pick = prompts_.pickMoveTarget;
    const std::optional<QString> targetId = co_await pick(lists);
    if (!targetId || !self)
        co_return;
    QString targetName;
    for (const TodoListSummary& list : std::as_const(lists))
        if (list.id == *targetId)
            targetName = list.name;
    // Tasks are moved one at a time and the first failure stops the loop. If the second of three
    // fails, the third is not tried, the failure banner shows and select mode stays on with the
    // selection intact.
    try {
        for (const QString& taskId : std::as_const(taskIds))
            co_await backend->moveTask(listId, taskId, *targetId);
    } catch (...) {
        failure = failureText();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        banner(QStringLiteral("Failed to move: ") + failure);
        co_return;
    }
    exitSelectMode();
    banner(moveBannerText(static_cast<int>(taskIds.size()), targetName));
}

QCoro::Task<> TodoListDetailState::archiveTask(TodoTask task)
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const QString listId = listId_;
    co_await backend->archiveTask(listId, task.id);
    co_await backend->cancelForTask(task.id);
    if (!self)
        co_return;
    // Forgetting both entries lets loadNewTaskMutes() ask for the stored mute again if Undo brings
    // the task back in a later snapshot.
    taskMutes_.remove(task.id);
    lookedUp_.remove(task.id);
    // Undo captures the backend, list id and task id by value and not the state, so it still works
    // when the banner outlives the screen.
    const QString taskId = task.id;
    // Undo brings the task back and nothing else: its reminders stay off.
    BannerAction undo{QStringLiteral("Undo"), [backend, listId, taskId] {
                          runInBackground(backend->unarchiveTask(listId, taskId),
                              QStringLiteral("TodoListDetailState.unarchiveTask"));
                      }};
    banner(quoted(task.title) + QStringLiteral(" archived"), std::chrono::seconds(4), std::move(undo));
    emit tasksChanged();
}

QCoro::Task<> TodoListDetailState::deleteTaskDialog(TodoTask task)
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    if (!prompts_.confirmDelete)
        co_return;
    const auto confirm = prompts_.confirmDelete;
    const std::optional<bool> answer = co_await confirm(task);
    // A dismissed dialog gives no value and a refusal gives false; both leave the task alone. Only
    // an explicit yes, with the state still there, goes on to delete.
    if (!answer || !*answer || !self)
        co_return;
    QString failure;
    try {
        co_await backend->deleteTask(listId_, task.id);
        co_await backend->cancelForTask(task.id);
        co_await backend->unmuteTask(task.id);
    } catch (...) {
        failure = failureText();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        banner(QStringLiteral("Error deleting task: ") + failure);
        co_return;
    }
    taskMutes_.remove(task.id);
    lookedUp_.remove(task.id);
    emit tasksChanged();
}

QCoro::Task<> TodoListDetailState::taskMuteAction(TodoTask task)
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    const auto it = taskMutes_.constFind(task.id);
    // Looks at the task's own mute, not isEffectivelyMuted(). Under a global mute, a task without
    // its own mute therefore still gets the duration picker instead of being unmuted.
    const bool ownMute = it != taskMutes_.cend() && it->has_value();
    if (ownMute) {
        co_await backend->unmuteTask(task.id);
        co_await backend->scheduleForTask(task);
        if (!self)
            co_return;
        // An empty value is stored rather than the key removed, so the task still counts as looked
        // up and its card turns unmuted at once.
        taskMutes_.insert(task.id, std::nullopt);
        emit tasksChanged();
        co_return;
    }
    if (!prompts_.pickMute)
        co_return;
    const auto pick = prompts_.pickMute;
    const std::optional<std::chrono::seconds> duration = co_await pick();
    if (!duration || !self)
        co_return;
    co_await backend->muteTask(task.id, *duration);
    co_await backend->cancelForTask(task.id);
    // The end is read back from the service instead of being worked out from the duration, so the
    // card shows what is really in force. If no end comes back, the card shows as not muted.
    const std::optional<QDateTime> end = co_await backend->taskMuteEnd(task.id);
    if (!self)
        co_return;
    taskMutes_.insert(task.id, end);
    emit tasksChanged();
}

// Works as a switch: without a global mute it asks for a duration and sets one, otherwise it asks
// for confirmation and lifts it. globalMuteEnd_ changes only after the backend calls have
// succeeded, so a failure on the way leaves the shown state as it was.
QCoro::Task<> TodoListDetailState::globalMuteAction()
{
    QPointer<TodoListDetailState> self(this);
    const std::shared_ptr<TodoListDetailBackend> backend = backend_;
    if (!globalMuteEnd_) {
        if (!prompts_.pickMute)
            co_return;
        const auto pick = prompts_.pickMute;
        const std::optional<std::chrono::seconds> duration = co_await pick();
        if (!duration || !self)
            co_return;
        // The loop below waits between tasks, and a snapshot may replace visible_ in that time, or
        // the state may be gone. Iterating over this copy avoids both. It holds the filtered-out
        // tasks too, not only the shown ones.
        const QList<TodoTask> tasks = visible_;
        co_await backend->muteGlobally(*duration);
        for (const TodoTask& task : tasks)
            co_await backend->cancelForTask(task.id);
        // The other lists' reminders go too: a global mute is for every task.
        co_await backend->replanAll();
        const std::optional<QDateTime> end = co_await backend->globalMuteEnd();
        if (!self)
            co_return;
        globalMuteEnd_ = end;
        emit tasksChanged();
        emit chromeChanged();
        co_return;
    }
    if (!prompts_.confirmUnmuteAll)
        co_return;
    const auto confirm = prompts_.confirmUnmuteAll;
    // Copied out before the wait, so the dialog gets a fixed end time even if the member changes
    // while it is open.
    const QDateTime end = *globalMuteEnd_;
    const std::optional<bool> answer = co_await confirm(end);
    if (!answer || !*answer || !self)
        co_return;
    const QList<TodoTask> tasks = visible_;
    co_await backend->unmuteGlobally();
    for (const TodoTask& task : tasks)
        co_await backend->scheduleForTask(task);
    // Every list's reminders come back, not only this one's.
    co_await backend->replanAll();
    if (!self)
        co_return;
    globalMuteEnd_.reset();
    emit tasksChanged();
    emit chromeChanged();
}

// ---- The model ----

TodoTaskListModel::TodoTaskListModel(TodoListDetailState* state, QObject* parent)
    : QAbstractListModel(parent)
    , state_(state)
{
    // The rows are filled directly, without reset signals, because no view can be attached during
    // construction. Later changes arrive through refresh().
    rows_ = rowsNow();
    selectionMode_ = state_ && state_->selectionMode();
    connect(state, &TodoListDetailState::tasksChanged, this, &TodoTaskListModel::refresh);
}

// Takes everything a card needs from the state in one pass, so data() never has to call the state.
// The index i can go to movesAt() because that returns 0 whenever the shown rows differ from
// visible_.
QList<TodoTaskListModel::Row> TodoTaskListModel::rowsNow() const
{
    QList<Row> rows;
    if (!state_)
        return rows;
    const QList<TodoTask> shown = state_->shownTasks();
    rows.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString& id = shown[i].id;
        rows.append(Row{shown[i], state_->isEffectivelyMuted(id), state_->isSelected(id),
            state_->movesAt(static_cast<int>(i))});
    }
    return rows;
}

// Chooses the smallest update that is still correct. Different ids, or the same ids in another
// order, need a full reset; a change of select mode redraws all rows; anything else redraws only
// the rows that differ. Ticking one of 500 tasks thus sends a single dataChanged, and views keep
// their scroll position.
void TodoTaskListModel::refresh()
{
    QList<Row> rows = rowsNow();
    const bool selectionMode = state_ && state_->selectionMode();
    bool sameIds = rows.size() == rows_.size();
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].task.id == rows_[i].task.id;
    if (!sameIds) {
        beginResetModel();
        rows_ = std::move(rows);
        selectionMode_ = selectionMode;
        endResetModel();
        return;
    }
    if (selectionMode != selectionMode_) {
        // Every card changes its look at once.
        selectionMode_ = selectionMode;
        rows_ = std::move(rows);
        // An empty list has no first or last row to name, so nothing is emitted for it.
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i])
            continue;
        // The row is replaced before the signal, since views may call data() from within it and
        // must find the new values.
        rows_[i] = std::move(rows[i]);
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
}

int TodoTaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The pointer leads into rows_ and is valid only until the next refresh(). Copy the task before
// waiting on anything or triggering a change.
const TodoTask* TodoTaskListModel::taskAt(int row) const
{
    if (row < 0 || row >= rows_.size())
        return nullptr;
    return &rows_[row].task;
}

QVariant TodoTaskListModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before a reset can point past the end, and it gets an empty value like an
    // invalid one.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.task.title;
    case TaskRoles::Task:
        return QVariant::fromValue(row.task);
    case TaskRoles::Muted:
        return row.muted;
    case TaskRoles::SelectionMode:
        // Select mode is the same for all cards, so it is kept once on the model and not in each
        // row. That is why refresh() has to compare it separately.
        return selectionMode_;
    case TaskRoles::Selected:
        return row.selected;
    case TaskRoles::Moves:
        return row.moves;
    default:
        return {};
    }
}

} // namespace orvello
