#pragma once

#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/models/todo_task.h"
#include "app/shared/services/store_access.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

// What TodoRepository::createList takes beyond its positional values.
struct TodoListOptions {
    std::optional<QString> description;
    std::optional<QString> householdId;
    bool isTemplate = false;
};

// The short record of one of the user's own lists (the move sheet, the
// assistant, the agenda's task creation).
struct TodoListSummary {
    qint64 colorValue = TodoList::kDefaultColorValue;
    QString id;
    QString name;
    friend bool operator==(const TodoListSummary&, const TodoListSummary&) = default;
};

// What createTask takes beyond the list, title and description.
struct TodoTaskFields {
    std::optional<QString> assignedTo;
    std::optional<QDateTime> completeByDate;
    std::optional<qint64> estimatedMinutes;
    std::optional<QString> linkedAgendaGroupId;
    std::optional<QString> linkedAgendaItemId;
    std::optional<TodoPriority> priority;
    std::optional<TodoRecurrence> recurrence;
    std::optional<QDateTime> startByDate;
    QList<TodoSubtask> subtasks;
};

// What updateTask writes; every absent value is written as null.
struct TodoTaskEdit {
    QString title;
    std::optional<QString> description;
    TodoStatus status = TodoStatus::notStarted;
    std::optional<TodoPriority> priority;
    std::optional<QDateTime> startByDate;
    std::optional<QDateTime> completeByDate;
    std::optional<qint64> estimatedMinutes;
    QList<TodoSubtask> subtasks;
    std::optional<TodoRecurrence> recurrence;
    std::optional<QString> assignedTo;
};

// The one gateway to todoLists and everything below it. Cheap: whoever
// needs one makes their own. Nothing is caught here: every failure,
// "unauthenticated" when nobody is signed in included, reaches the caller.
// Every write to a list, its tasks or its comments first checks that the
// signed-in user is among the list's `members` ("Not authorised to modify
// this list", permission-denied, nothing written); the server's rules
// check the same.
class TodoRepository {
public:
    using ListsHandler = std::function<void(const QList<TodoList>&)>;
    using TasksHandler = std::function<void(const QList<TodoTask>&)>;
    using CommentsHandler = std::function<void(const QList<TodoComment>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    explicit TodoRepository(CurrentUserId currentUserId = {});

    // ---- Lists and members ----

    // The user's own lists by sortOrder ("Untitled" for a nameless one).
    QCoro::Task<QList<TodoListSummary>> getLists() const;
    QCoro::Task<QList<TodoList>> getTemplateLists() const;
    // Live; documents that cannot be read are logged and left out.
    docstore::ListenerRegistration streamMyLists(ListsHandler onLists, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamSharedLists(ListsHandler onLists, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamHouseholdLists(
        QString householdId, ListsHandler onLists, ErrorHandler onError = {}) const;
    // None when the document does not exist or cannot be read.
    QCoro::Task<std::optional<TodoList>> getList(QString listId) const;

    // A new list owned by the signed-in user, after the lists they already
    // own. Without `memberIds`, or with an empty list, the owner is its only
    // member; given ids are taken as they are, so a caller that wants the
    // owner in passes them too. Every key is written, absent ones as null.
    // Returns the new id.
    QCoro::Task<QString> createList(QString name, qint64 colorValue, std::optional<QStringList> memberIds = std::nullopt,
        std::optional<QString> linkedGroupId = std::nullopt, TodoListOptions options = {}) const;
    QCoro::Task<> updateList(
        QString listId, QString name, std::optional<QString> description, qint64 colorValue, bool isTemplate) const;
    QCoro::Task<> reorderLists(QStringList listIds) const;
    // Tasks, their comments and voice notes, then the list.
    QCoro::Task<> deleteList(QString listId) const;
    // The list's creator stays among the members of a list they are in:
    // linking, unlinking and syncing keep them, and removing them is refused
    // ("The list's creator cannot be removed", permission-denied).
    QCoro::Task<> linkGroup(QString listId, QString groupId, QStringList memberIds) const;
    QCoro::Task<> unlinkGroup(QString listId, QString userId) const;
    QCoro::Task<> addMember(QString listId, QString userId) const;
    QCoro::Task<> removeMember(QString listId, QString userId) const;
    // The members become the given ids and the creator, whom a group sync
    // never drops.
    QCoro::Task<> syncMembersFromGroup(QString listId, QStringList memberIds) const;
    QCoro::Task<> syncHouseholdListMembers(QString householdId, QStringList memberIds) const;

    // ---- Tasks ----

    QCoro::Task<QString> createTask(
        QString listId, QString title, std::optional<QString> description, TodoTaskFields fields = {}) const;
    QCoro::Task<> updateTask(QString listId, QString taskId, TodoTaskEdit edit) const;
    QCoro::Task<> updateTaskStatus(QString listId, TodoStatus status, QString taskId) const;
    QCoro::Task<> updateSubtasks(QString listId, QList<TodoSubtask> subtasks, QString taskId) const;
    QCoro::Task<> reorderTasks(QString listId, QStringList taskIds) const;
    QCoro::Task<> startTimer(QString listId, QString taskId) const;
    // Adds 0 to 86,400 s, whatever it is given.
    QCoro::Task<> stopTimer(qint64 secondsToAdd, QString listId, QString taskId) const;
    QCoro::Task<> archiveTask(QString listId, QString taskId) const;
    QCoro::Task<> unarchiveTask(QString listId, QString taskId) const;
    QCoro::Task<> deleteTask(QString listId, QString taskId) const;
    QCoro::Task<> restoreDeletedTask(QString listId, QString taskId) const;
    QCoro::Task<> permanentlyDeleteTask(QString listId, QString taskId) const;
    // Removes, with their comments, the soft-deleted tasks past `expiresAt`
    // in the lists the user shares; returns how many went.
    QCoro::Task<int> purgeExpiredTasks() const;
    // Refused when the target already holds a task of that id.
    QCoro::Task<> moveTask(QString sourceListId, QString taskId, QString targetListId) const;
    QCoro::Task<> scheduleNextRecurrence(QString listId, TodoTask completed) const;
    QCoro::Task<QList<TodoTask>> fetchTaskHistory() const;
    QCoro::Task<QList<TodoTask>> getTasksForList(QString listId) const;
    // Not started or in progress, archived ones included, soft-deleted ones
    // left out; counted by the store without reading them.
    QCoro::Task<int> getOpenTaskCount(QString listId) const;
    docstore::ListenerRegistration streamTasks(QString listId, TasksHandler onTasks, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamArchivedTasks(
        QString listId, TasksHandler onTasks, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamDeletedTasks(
        QString listId, TasksHandler onTasks, ErrorHandler onError = {}) const;

    // ---- Comments ----

    QCoro::Task<QString> addTextComment(QString listId, QString taskId, QString text) const;
    QCoro::Task<QString> addVoiceNoteComment(QString audioUrl, QString listId, QString taskId) const;
    // Only the comment's author may ("permission-denied" for anyone else).
    // The count never goes below 0; a voice note's recording of this list is
    // removed with it (a failure to remove it is logged).
    QCoro::Task<> deleteComment(QString commentId, QString listId, QString taskId) const;
    docstore::ListenerRegistration streamComments(
        QString listId, QString taskId, CommentsHandler onComments, ErrorHandler onError = {}) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
