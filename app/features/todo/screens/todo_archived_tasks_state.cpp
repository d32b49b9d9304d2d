/*
 * Keeps one list's archived and deleted tasks current and carries out the actions on them, with
 * the store and the reminder services behind a backend. start() opens two streams, whose snapshots
 * go through the apply methods to be filtered, sorted and announced to the view. The four actions
 * are coroutines that write through the backend and then adjust reminders or mutes. They leave
 * both lists alone, so a change shows when the next snapshot arrives. The object can be destroyed
 * while an action is suspended, so each copies what it needs first and checks a QPointer before
 * using members again.
 */
#include "app/features/todo/screens/todo_archived_tasks_state.h"

#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/services/todo_mute_service.h"
#include "app/features/todo/services/todo_notification_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

QString quoted(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

// Call it inside a catch block: outside one, current_exception() is null and there is nothing to
// describe.
QString failureText() { return log::describe(std::current_exception()); }

// Stream errors end here in the log. The state isn't told, so a tab keeps what it was showing.
void logStreamFailure(QStringView where, const docstore::StoreError& error) { log::logFailure(log::ui(), where, error); }

// Forwards to the repository and the two services, adding error logging to the streams. The
// repository lives as long as the backend, and the actions hold a shared pointer to that until
// they finish.
class AppTodoArchiveBackend : public TodoArchiveBackend {
public:
    docstore::ListenerRegistration streamArchivedTasks(QString listId, TodoRepository::TasksHandler onTasks) override
    {
        return repository_.streamArchivedTasks(std::move(listId), std::move(onTasks),
            [](const docstore::StoreError& e) { logStreamFailure(u"TodoArchivedTasksState.streamArchivedTasks", e); });
    }
    docstore::ListenerRegistration streamDeletedTasks(QString listId, TodoRepository::TasksHandler onTasks) override
    {
        return repository_.streamDeletedTasks(std::move(listId), std::move(onTasks),
            [](const docstore::StoreError& e) { logStreamFailure(u"TodoArchivedTasksState.streamDeletedTasks", e); });
    }
    QCoro::Task<> unarchiveTask(QString listId, QString taskId) override
    {
        return repository_.unarchiveTask(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> deleteTask(QString listId, QString taskId) override
    {
        return repository_.deleteTask(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> restoreDeletedTask(QString listId, QString taskId) override
    {
        return repository_.restoreDeletedTask(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> permanentlyDeleteTask(QString listId, QString taskId) override
    {
        return repository_.permanentlyDeleteTask(std::move(listId), std::move(taskId));
    }
    QCoro::Task<> scheduleForTask(TodoTask task) override
    {
        return TodoNotificationService::instance().scheduleForTask(std::move(task));
    }
    QCoro::Task<> cancelForTask(QString taskId) override
    {
        return TodoNotificationService::instance().cancelForTask(std::move(taskId));
    }
    QCoro::Task<> unmuteTask(QString taskId) override { return TodoMuteService::unmuteTask(std::move(taskId)); }

private:
    TodoRepository repository_;
};

} // namespace

std::unique_ptr<TodoArchiveBackend> makeTodoArchiveBackend() { return std::make_unique<AppTodoArchiveBackend>(); }

TodoArchivedTasksState::TodoArchivedTasksState(
    QString listId, QString listName, std::unique_ptr<TodoArchiveBackend> backend, QObject* parent)
    : QObject(parent)
    , listId_(std::move(listId))
    , listName_(std::move(listName))
    , backend_(std::move(backend))
{
}

TodoArchivedTasksState::~TodoArchivedTasksState() = default;

void TodoArchivedTasksState::start()
{
    // A second call would open both queries again.
    if (started_)
        return;
    started_ = true;
    // A callback may arrive after the state has gone, so both hold this guarded pointer and drop
    // the snapshot once it is null.
    const QPointer<TodoArchivedTasksState> self(this);
    // A query that cannot start (a bad id) leaves its tab on the spinner,
    // as one that fails later does.
    try {
        archivedListener_ = backend_->streamArchivedTasks(listId_, [self](const QList<TodoTask>& tasks) {
            if (self)
                self->applyArchivedSnapshot(tasks);
        });
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TodoArchivedTasksState.start", e);
    }
    // A separate try, so a failure to start the archived query doesn't keep this one from
    // starting.
    try {
        deletedListener_ = backend_->streamDeletedTasks(listId_, [self](const QList<TodoTask>& tasks) {
            if (self)
                self->applyDeletedSnapshot(tasks);
        });
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TodoArchivedTasksState.start", e);
    }
}

QList<TodoTask> TodoArchivedTasksState::archivedTabTasks(QList<TodoTask> tasks)
{
    // A task with both flags set is dropped here and kept by deletedTabTasks, so it shows in one
    // tab.
    tasks.removeIf([](const TodoTask& t) { return t.deleted || !t.archived; });
    // Stable, so tasks with the same creation time keep the order the snapshot gave them.
    std::stable_sort(
        tasks.begin(), tasks.end(), [](const TodoTask& a, const TodoTask& b) { return a.createdAt > b.createdAt; });
    return tasks;
}

QList<TodoTask> TodoArchivedTasksState::deletedTabTasks(QList<TodoTask> tasks)
{
    tasks.removeIf([](const TodoTask& t) { return !t.deleted; });
    // Presence is compared before the times, so the dereference happens with both set. Two tasks
    // without a time compare as equal and keep their order.
    std::stable_sort(tasks.begin(), tasks.end(), [](const TodoTask& a, const TodoTask& b) {
        if (a.deletedAt.has_value() != b.deletedAt.has_value())
            return a.deletedAt.has_value();
        return a.deletedAt && *a.deletedAt > *b.deletedAt;
    });
    return tasks;
}

// Adds the 14 days (1,209,600 seconds) to the deletion time and counts what is left. Deleted 3
// days and 1 hour ago leaves 946,800 seconds, about 10.96 days, shown as "10 days left". Exactly
// 86,400 seconds gives "1 day left", one second fewer "Expiring soon".
std::optional<QString> TodoArchivedTasksState::countdownText(
    const std::optional<QDateTime>& deletedAt, const QDateTime& now)
{
    if (!deletedAt)
        return std::nullopt;
    // Whole days, truncated toward zero: a time already past gives 0 or less.
    const qint64 days = now.secsTo(deletedAt->addSecs(kRecycleBinSeconds)) / 86'400;
    if (days < 1)
        return QStringLiteral("Expiring soon");
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" left");
}

// Either date is enough; a completed task needs none even with both.
bool TodoArchivedTasksState::needsReminders(const TodoTask& task)
{
    return task.status != TodoStatus::completed && (task.startByDate || task.completeByDate);
}

// The list and the flag are set before the signal, so a slot reading them sees the new snapshot.
// An empty snapshot counts as loaded too.
void TodoArchivedTasksState::applyArchivedSnapshot(const QList<TodoTask>& tasks)
{
    archived_ = archivedTabTasks(tasks);
    archivedLoaded_ = true;
    emit archivedChanged();
}

void TodoArchivedTasksState::applyDeletedSnapshot(const QList<TodoTask>& tasks)
{
    deleted_ = deletedTabTasks(tasks);
    deletedLoaded_ = true;
    emit deletedChanged();
}

// Without a handler the text is dropped. This reads a member, so a coroutine must check its
// QPointer before calling it.
void TodoArchivedTasksState::banner(const QString& text)
{
    if (prompts_.showBanner)
        prompts_.showBanner(text);
}

// Reminders are scheduled after the write has succeeded, so a failed one schedules nothing. The
// task comes by value because a reference could dangle once the coroutine suspends.
QCoro::Task<> TodoArchivedTasksState::unarchiveTask(TodoTask task)
{
    const QPointer<TodoArchivedTasksState> self(this);
    const std::shared_ptr<TodoArchiveBackend> backend = backend_;
    const QString listId = listId_;
    // Empty means nothing was thrown. The text waits here until the QPointer check, since the
    // banner needs a live object.
    QString failure;
    try {
        co_await backend->unarchiveTask(listId, task.id);
        if (needsReminders(task)) {
            // `task` was taken before the write and may still say archived, so the flag is cleared
            // on a copy for the scheduler.
            TodoTask back = task;
            back.archived = false;
            co_await backend->scheduleForTask(back);
        }
    } catch (...) {
        failure = failureText();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        banner(QStringLiteral("Error restoring task: ") + failure);
        co_return;
    }
    banner(quoted(task.title) + QStringLiteral(" restored to task list"));
}

QCoro::Task<> TodoArchivedTasksState::softDeleteArchivedTask(TodoTask task)
{
    const QPointer<TodoArchivedTasksState> self(this);
    const std::shared_ptr<TodoArchiveBackend> backend = backend_;
    const QString listId = listId_;
    // With no way to ask, nothing is deleted.
    if (!prompts_.confirmSoftDelete)
        co_return;
    // A copy, because the callable's captures must outlast the wait for an answer, and prompts_
    // may be gone by then.
    const auto confirm = prompts_.confirmSoftDelete;
    const std::optional<bool> answer = co_await confirm(task);
    // A dialog closed without an answer counts as a no, and nothing is written if the screen went
    // while it was open.
    if (!answer || !*answer || !self)
        co_return;
    QString failure;
    try {
        // The delete goes first: if it throws, the reminders and the mute stay as they were. From
        // here on the calls use locals, so they go on even if the screen closes.
        co_await backend->deleteTask(listId, task.id);
        co_await backend->cancelForTask(task.id);
        co_await backend->unmuteTask(task.id);
    } catch (...) {
        failure = failureText();
    }
    if (self && !failure.isEmpty())
        banner(QStringLiteral("Error deleting task: ") + failure);
}

QCoro::Task<> TodoArchivedTasksState::restoreDeletedTask(TodoTask task)
{
    const QPointer<TodoArchivedTasksState> self(this);
    const std::shared_ptr<TodoArchiveBackend> backend = backend_;
    const QString listId = listId_;
    QString failure;
    try {
        co_await backend->restoreDeletedTask(listId, task.id);
        // Back in the list, a dated open task needs the reminders its
        // deletion cancelled; one going back to the archive stays quiet.
        if (!task.archived && needsReminders(task)) {
            // Both marks of the deletion are cleared on the copy, so the scheduler gets the task
            // as one back in the list.
            TodoTask back = task;
            back.deleted = false;
            back.deletedAt.reset();
            co_await backend->scheduleForTask(back);
        }
    } catch (...) {
        failure = failureText();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        banner(QStringLiteral("Error restoring task: ") + failure);
        co_return;
    }
    banner(quoted(task.title) + QStringLiteral(" restored to task list"));
}

// Takes the same steps as softDeleteArchivedTask, with its own question and the permanent write.
QCoro::Task<> TodoArchivedTasksState::permanentDeleteDialog(TodoTask task)
{
    const QPointer<TodoArchivedTasksState> self(this);
    const std::shared_ptr<TodoArchiveBackend> backend = backend_;
    const QString listId = listId_;
    if (!prompts_.confirmPermanentDelete)
        co_return;
    const auto confirm = prompts_.confirmPermanentDelete;
    const std::optional<bool> answer = co_await confirm(task);
    if (!answer || !*answer || !self)
        co_return;
    QString failure;
    try {
        co_await backend->permanentlyDeleteTask(listId, task.id);
        co_await backend->cancelForTask(task.id);
        co_await backend->unmuteTask(task.id);
    } catch (...) {
        failure = failureText();
    }
    // Success shows no banner here, unlike the two restoring actions.
    if (self && !failure.isEmpty())
        banner(QStringLiteral("Error deleting task: ") + failure);
}

} // namespace orvello
