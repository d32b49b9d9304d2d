/*
 * Lets a list screen run with no store, notifications or timers behind it. Reads give a fixed,
 * empty or unset value, and changes finish at once without being kept, so a read after a change
 * gives the same answer as before. None of the coroutines awaits anything, so they run straight
 * through, and the class holds no state between calls.
 */
#pragma once

// A list screen's backend that answers everything with nothing, for the
// benchmark and the screenshots, which hand the screen its tasks themselves.

#include "app/features/todo/screens/todo_list_detail_state.h"

namespace testing_support {

using namespace orvello;

class QuietTodoListBackend : public TodoListDetailBackend {
public:
    QString currentUserId() const override { return QStringLiteral("bench"); }
    // The handler is dropped without a call, so no list of tasks, not even an empty one, arrives
    // through the stream to replace those the screen was given.
    docstore::ListenerRegistration streamTasks(QString, TodoRepository::TasksHandler) override { return {}; }
    QCoro::Task<std::optional<TodoList>> getList(QString) override { co_return std::nullopt; }
    QCoro::Task<QStringList> groupMemberIds(QString) override { co_return QStringList(); }
    QCoro::Task<std::vector<User>> usersByIds(QStringList) override { co_return std::vector<User>(); }
    QCoro::Task<std::optional<QDateTime>> storedTaskMuteEnd(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QDateTime>> globalMuteEnd() override { co_return std::nullopt; }
    // The bare co_return makes the body a coroutine; with empty braces the function would end
    // without returning its Task, which is undefined behaviour.
    QCoro::Task<> requestPermissions() override { co_return; }
    QCoro::Task<> updateTaskStatus(QString, TodoStatus, QString) override { co_return; }
    QCoro::Task<> startTimer(QString, QString) override { co_return; }
    QCoro::Task<> stopTimer(qint64, QString, QString) override { co_return; }
    QCoro::Task<> reorderTasks(QString, QStringList) override { co_return; }
    QCoro::Task<> updateSubtasks(QString, QList<TodoSubtask>, QString) override { co_return; }
    QCoro::Task<QString> createTask(QString, QString, std::optional<QString>, TodoTaskFields) override
    {
        // An empty id and no error: the caller sees a call that succeeded, though no task exists
        // under it.
        co_return QString();
    }
    QCoro::Task<QList<TodoListSummary>> getLists() override { co_return QList<TodoListSummary>(); }
    QCoro::Task<> moveTask(QString, QString, QString) override { co_return; }
    QCoro::Task<> archiveTask(QString, QString) override { co_return; }
    QCoro::Task<> unarchiveTask(QString, QString) override { co_return; }
    QCoro::Task<> deleteTask(QString, QString) override { co_return; }
    QCoro::Task<> scheduleNextRecurrence(QString, TodoTask) override { co_return; }
    QCoro::Task<> confirmAgendaItem(QString, QString) override { co_return; }
    QCoro::Task<> scheduleForTask(TodoTask) override { co_return; }
    QCoro::Task<> cancelForTask(QString) override { co_return; }
    QCoro::Task<> replanAll() override { co_return; }
    QCoro::Task<> muteTask(QString, std::chrono::seconds) override { co_return; }
    QCoro::Task<> unmuteTask(QString) override { co_return; }
    QCoro::Task<std::optional<QDateTime>> taskMuteEnd(QString) override { co_return std::nullopt; }
    QCoro::Task<> muteGlobally(std::chrono::seconds) override { co_return; }
    QCoro::Task<> unmuteGlobally() override { co_return; }
};

} // namespace testing_support
