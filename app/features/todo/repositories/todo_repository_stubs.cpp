// Operations not yet built: each fails, so a caller sees it at once.
#include "app/features/todo/repositories/todo_repository.h"

#include <stdexcept>

namespace orvello {

QCoro::Task<QList<TodoListSummary>> TodoRepository::getLists() const
{
    throw std::logic_error("TodoRepository.getLists: not built");
    // Never reached, yet needed: a co_return in the body is what makes this function a coroutine.
    // Without it the throw would leave the call itself instead of being kept in the task and
    // rethrown at co_await. A task that is dropped without being awaited therefore hides the
    // error.
    co_return {};
}

QCoro::Task<QList<TodoList>> TodoRepository::getTemplateLists() const
{
    throw std::logic_error("TodoRepository.getTemplateLists: not built");
    co_return {};
}

docstore::ListenerRegistration TodoRepository::streamMyLists(ListsHandler, ErrorHandler) const
{
    // No coroutine here, so the exception leaves the call directly and no registration comes back.
    // The error handler is not called, so a caller that relies on onError alone misses this; a try
    // block has to enclose the call.
    throw std::logic_error("TodoRepository.streamMyLists: not built");
}

docstore::ListenerRegistration TodoRepository::streamSharedLists(ListsHandler, ErrorHandler) const
{
    throw std::logic_error("TodoRepository.streamSharedLists: not built");
}

docstore::ListenerRegistration TodoRepository::streamHouseholdLists(QString, ListsHandler, ErrorHandler) const
{
    throw std::logic_error("TodoRepository.streamHouseholdLists: not built");
}

QCoro::Task<std::optional<TodoList>> TodoRepository::getList(QString) const
{
    throw std::logic_error("TodoRepository.getList: not built");
    // The braces would give an empty optional, which the header defines as a list that does not
    // exist or cannot be read. Throwing first keeps the two cases apart.
    co_return {};
}

QCoro::Task<> TodoRepository::updateList(QString, QString, std::optional<QString>, qint64, bool) const
{
    throw std::logic_error("TodoRepository.updateList: not built");
    // Task<> carries no value, so a bare co_return is enough to make the body a coroutine.
    co_return;
}

QCoro::Task<> TodoRepository::reorderLists(QStringList) const
{
    throw std::logic_error("TodoRepository.reorderLists: not built");
    co_return;
}

QCoro::Task<> TodoRepository::deleteList(QString) const
{
    throw std::logic_error("TodoRepository.deleteList: not built");
    co_return;
}

QCoro::Task<> TodoRepository::linkGroup(QString, QString, QStringList) const
{
    throw std::logic_error("TodoRepository.linkGroup: not built");
    co_return;
}

QCoro::Task<> TodoRepository::unlinkGroup(QString, QString) const
{
    throw std::logic_error("TodoRepository.unlinkGroup: not built");
    co_return;
}

QCoro::Task<> TodoRepository::addMember(QString, QString) const
{
    throw std::logic_error("TodoRepository.addMember: not built");
    co_return;
}

QCoro::Task<> TodoRepository::removeMember(QString, QString) const
{
    throw std::logic_error("TodoRepository.removeMember: not built");
    co_return;
}

QCoro::Task<> TodoRepository::syncMembersFromGroup(QString, QStringList) const
{
    throw std::logic_error("TodoRepository.syncMembersFromGroup: not built");
    co_return;
}

QCoro::Task<> TodoRepository::syncHouseholdListMembers(QString, QStringList) const
{
    throw std::logic_error("TodoRepository.syncHouseholdListMembers: not built");
    co_return;
}

QCoro::Task<QString> TodoRepository::createTask(QString, QString, std::optional<QString>, TodoTaskFields) const
{
    throw std::logic_error("TodoRepository.createTask: not built");
    // An empty QString would look like the new task's id; the throw ensures that no caller gets to
    // store or use one.
    co_return {};
}

QCoro::Task<> TodoRepository::updateTask(QString, QString, TodoTaskEdit) const
{
    throw std::logic_error("TodoRepository.updateTask: not built");
    co_return;
}

QCoro::Task<> TodoRepository::updateTaskStatus(QString, TodoStatus, QString) const
{
    throw std::logic_error("TodoRepository.updateTaskStatus: not built");
    co_return;
}

QCoro::Task<> TodoRepository::updateSubtasks(QString, QList<TodoSubtask>, QString) const
{
    throw std::logic_error("TodoRepository.updateSubtasks: not built");
    co_return;
}

QCoro::Task<> TodoRepository::reorderTasks(QString, QStringList) const
{
    throw std::logic_error("TodoRepository.reorderTasks: not built");
    co_return;
}

QCoro::Task<> TodoRepository::startTimer(QString, QString) const
{
    throw std::logic_error("TodoRepository.startTimer: not built");
    co_return;
}

QCoro::Task<> TodoRepository::stopTimer(qint64, QString, QString) const
{
    throw std::logic_error("TodoRepository.stopTimer: not built");
    co_return;
}

QCoro::Task<> TodoRepository::archiveTask(QString, QString) const
{
    throw std::logic_error("TodoRepository.archiveTask: not built");
    co_return;
}

QCoro::Task<> TodoRepository::unarchiveTask(QString, QString) const
{
    throw std::logic_error("TodoRepository.unarchiveTask: not built");
    co_return;
}

QCoro::Task<> TodoRepository::deleteTask(QString, QString) const
{
    throw std::logic_error("TodoRepository.deleteTask: not built");
    co_return;
}

QCoro::Task<> TodoRepository::restoreDeletedTask(QString, QString) const
{
    throw std::logic_error("TodoRepository.restoreDeletedTask: not built");
    co_return;
}

QCoro::Task<> TodoRepository::permanentlyDeleteTask(QString, QString) const
{
    throw std::logic_error("TodoRepository.permanentlyDeleteTask: not built");
    co_return;
}

QCoro::Task<> TodoRepository::moveTask(QString, QString, QString) const
{
    throw std::logic_error("TodoRepository.moveTask: not built");
    // The throw comes before either list is read, so the task stays whole in its source list.
    co_return;
}

QCoro::Task<> TodoRepository::scheduleNextRecurrence(QString, TodoTask) const
{
    throw std::logic_error("TodoRepository.scheduleNextRecurrence: not built");
    co_return;
}

QCoro::Task<QList<TodoTask>> TodoRepository::fetchTaskHistory() const
{
    throw std::logic_error("TodoRepository.fetchTaskHistory: not built");
    co_return {};
}

QCoro::Task<QList<TodoTask>> TodoRepository::getTasksForList(QString) const
{
    throw std::logic_error("TodoRepository.getTasksForList: not built");
    // An empty result would be indistinguishable from a list without tasks.
    co_return {};
}

docstore::ListenerRegistration TodoRepository::streamTasks(QString, TasksHandler, ErrorHandler) const
{
    throw std::logic_error("TodoRepository.streamTasks: not built");
}

docstore::ListenerRegistration TodoRepository::streamArchivedTasks(QString, TasksHandler, ErrorHandler) const
{
    throw std::logic_error("TodoRepository.streamArchivedTasks: not built");
}

docstore::ListenerRegistration TodoRepository::streamDeletedTasks(QString, TasksHandler, ErrorHandler) const
{
    throw std::logic_error("TodoRepository.streamDeletedTasks: not built");
}

QCoro::Task<QString> TodoRepository::addTextComment(QString, QString, QString) const
{
    throw std::logic_error("TodoRepository.addTextComment: not built");
    co_return {};
}

QCoro::Task<QString> TodoRepository::addVoiceNoteComment(QString, QString, QString) const
{
    throw std::logic_error("TodoRepository.addVoiceNoteComment: not built");
    co_return {};
}

QCoro::Task<> TodoRepository::deleteComment(QString, QString, QString) const
{
    throw std::logic_error("TodoRepository.deleteComment: not built");
    co_return;
}

docstore::ListenerRegistration TodoRepository::streamComments(QString, QString, CommentsHandler, ErrorHandler) const
{
    // Thrown during the call, as in the other stream methods, so neither handler ever runs.
    throw std::logic_error("TodoRepository.streamComments: not built");
}

} // namespace orvello
