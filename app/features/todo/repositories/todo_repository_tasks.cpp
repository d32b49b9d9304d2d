// The task and comment operations of TodoRepository.
#include "app/features/todo/repositories/todo_repository.h"

#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/repositories/todo_paths.h"
#include "app/features/todo/repositories/todo_repository_access.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "platform/core/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/object_storage.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace orvello {

namespace {

// One day (24 × 3600 = 86,400 s), the most a single stopTimer call can add to trackedSeconds.
constexpr qint64 kMaxTimerRunSeconds = 86'400;
// 14 days (14 × 86,400 = 1,209,600 s), added to the current time in deleteTask to give expiresAt.
// The archive screen's texts spell out the same 14 days, so the two have to change together.
constexpr qint64 kRecycleBinSeconds = 1'209'600;
// Applies to each list separately, so the merged history of three lists can hold up to 90 tasks.
constexpr qint64 kHistoryPerList = 30;

// The orNull overloads store an explicit null instead of leaving the key out. In an update that
// clears the field: an edit without a completeByDate overwrites the old date with null rather than
// keeping it.
docstore::Value orNull(const std::optional<QString>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

docstore::Value orNull(const std::optional<QDateTime>& value)
{
    return value ? fields::timestamp(*value) : docstore::Value(nullptr);
}

docstore::Value orNull(const std::optional<qint64>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

docstore::Value priorityValue(const std::optional<TodoPriority>& priority)
{
    return priority ? docstore::Value(todoPriorityStoredName(*priority)) : docstore::Value(nullptr);
}

docstore::Value recurrenceValue(const std::optional<TodoRecurrence>& recurrence)
{
    return recurrence ? docstore::Value(recurrence->toJson()) : docstore::Value(nullptr);
}

docstore::Value subtasksValue(const QList<TodoSubtask>& subtasks)
{
    docstore::Array out;
    out.reserve(std::size_t(subtasks.size()));
    for (const TodoSubtask& subtask : subtasks)
        out.emplace_back(subtask.toJson());
    return out;
}

// Builds the full document of a new task for createTask and, through nextOccurrenceFields, for
// scheduleNextRecurrence, so a field added here reaches both. The keys archived, deleted,
// timerStartedAt and commentCount are not written, so code that reads them has to cope with a
// missing key.
docstore::Map newTaskFields(
    const QString& title, const std::optional<QString>& description, const TodoTaskFields& f, qint64 sortOrder)
{
    // One server timestamp value serves both keys, so createdAt and updatedAt follow the server's
    // clock and not the device's.
    const docstore::Value now = docstore::FieldValue::serverTimestamp();
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("status"), todoStatusStoredName(TodoStatus::notStarted)},
        {QStringLiteral("priority"), priorityValue(f.priority)},
        {QStringLiteral("startByDate"), orNull(f.startByDate)},
        {QStringLiteral("completeByDate"), orNull(f.completeByDate)},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("estimatedMinutes"), orNull(f.estimatedMinutes)},
        {QStringLiteral("trackedSeconds"), qint64(0)},
        {QStringLiteral("subtasks"), subtasksValue(f.subtasks)},
        {QStringLiteral("recurrence"), recurrenceValue(f.recurrence)},
        {QStringLiteral("assignedTo"), orNull(f.assignedTo)},
        {QStringLiteral("linkedAgendaGroupId"), orNull(f.linkedAgendaGroupId)},
        {QStringLiteral("linkedAgendaItemId"), orNull(f.linkedAgendaItemId)},
        {QStringLiteral("createdAt"), now},
        {QStringLiteral("updatedAt"), now},
    };
}

// Each edit writes all of these keys, with null for what the edit leaves empty, so the caller
// passes the complete state and not only what changed. Keys such as sortOrder, trackedSeconds and
// createdAt are absent here and keep their stored values.
docstore::Map editFields(const TodoTaskEdit& e)
{
    return {
        {QStringLiteral("title"), e.title},
        {QStringLiteral("description"), orNull(e.description)},
        {QStringLiteral("status"), todoStatusStoredName(e.status)},
        {QStringLiteral("priority"), priorityValue(e.priority)},
        {QStringLiteral("startByDate"), orNull(e.startByDate)},
        {QStringLiteral("completeByDate"), orNull(e.completeByDate)},
        {QStringLiteral("estimatedMinutes"), orNull(e.estimatedMinutes)},
        {QStringLiteral("subtasks"), subtasksValue(e.subtasks)},
        {QStringLiteral("recurrence"), recurrenceValue(e.recurrence)},
        {QStringLiteral("assignedTo"), orNull(e.assignedTo)},
        {QStringLiteral("updatedAt"), docstore::FieldValue::serverTimestamp()},
    };
}

// The next task of a series: the completed one's content, due at the next
// date, with every subtask unticked and nothing of the old task's history.
docstore::Map nextOccurrenceFields(const TodoTask& done, const QDateTime& due, qint64 sortOrder)
{
    // startByDate, assignedTo and the agenda links are not copied, so newTaskFields stores null
    // for them. The recurrence is copied, which lets the series go on when the new task is
    // completed in turn.
    TodoTaskFields f;
    f.priority = done.priority;
    f.completeByDate = due;
    f.estimatedMinutes = done.estimatedMinutes;
    f.recurrence = done.recurrence;
    for (const TodoSubtask& subtask : done.subtasks)
        f.subtasks << subtask.copyWith(std::nullopt, false);
    return newTaskFields(done.title, done.description, f, sortOrder);
}

// completedAt is written with each status: the server's time for completed, null for the others.
// Moving a task from completed back to inProgress therefore clears its old completion time.
docstore::Map statusFields(TodoStatus status)
{
    const docstore::Value now = docstore::FieldValue::serverTimestamp();
    return {
        {QStringLiteral("status"), todoStatusStoredName(status)},
        {QStringLiteral("completedAt"), status == TodoStatus::completed ? now : docstore::Value(nullptr)},
        {QStringLiteral("updatedAt"), now},
    };
}

// isVoiceNote is derived from whether audioUrl has a value, so the flag and the address agree when
// a comment is created. The callers pass either text or audioUrl and std::nullopt for the other.
docstore::Map commentFields(const QString& uid, const std::optional<QString>& text, const std::optional<QString>& audioUrl)
{
    docstore::Map map = {
        {QStringLiteral("isVoiceNote"), audioUrl.has_value()},
        {QStringLiteral("createdBy"), uid},
        {QStringLiteral("createdAt"), docstore::FieldValue::serverTimestamp()},
    };
    fields::put(map, "text", text);
    fields::put(map, "audioUrl", audioUrl);
    return map;
}

// The store applies an increment to the number it holds, so two members commenting at once both
// count: 4 becomes 6, where writing back a number read earlier could leave 5.
docstore::Map countChange(qint64 by)
{
    return {{QStringLiteral("commentCount"), docstore::FieldValue::increment(by)}};
}

// `where` is kept as a bare pointer inside the listener, which lives on after this call, so it
// must point to something permanent, like the string literals passed by the streams below. The
// handlers are moved into the listener for the same reason.
docstore::ListenerRegistration streamTaskQuery(const docstore::Query& query, const char* where,
    TodoRepository::TasksHandler onTasks, TodoRepository::ErrorHandler onError)
{
    return query.listen(
        [where, onTasks = std::move(onTasks)](const docstore::QuerySnapshot& snapshot) {
            onTasks(todo::tasksFrom(snapshot, QString::fromLatin1(where)));
        },
        std::move(onError));
}

docstore::Array openStatusNames()
{
    return {docstore::Value(todoStatusStoredName(TodoStatus::notStarted)),
        docstore::Value(todoStatusStoredName(TodoStatus::inProgress))};
}

// The last 30 tasks created in one list, soft-deleted ones left out after
// the limit.
QCoro::Task<QList<TodoTask>> recentTasks(QString listId)
{
    const docstore::Query recent = todo::tasks(listId)
                                       .orderBy(QStringLiteral("createdAt"), docstore::Direction::Descending)
                                       .limit(kHistoryPerList);
    const docstore::QuerySnapshot snapshot = co_await recent.get();
    QList<TodoTask> tasks = todo::tasksFrom(snapshot, u"TodoRepository.fetchTaskHistory", listId);
    // With 5 soft-deleted tasks among the newest 30 the result has 25; older tasks are not fetched
    // to fill the gap.
    tasks.removeIf([](const TodoTask& t) { return t.deleted; });
    co_return tasks;
}

} // namespace

// The checks run from cheap to costly: sign-in and id first, then the membership lookup, then the
// write. The result of requireListMember is discarded, so it can only stop the method by throwing,
// which happens before anything is written. The other writing methods open in the same order.
QCoro::Task<QString> TodoRepository::createTask(
    QString listId, QString title, std::optional<QString> description, TodoTaskFields fields) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.createTask", currentUserId_);
    checkId(listId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::CollectionReference tasks = todo::tasks(listId);
    // The count becomes the position after the existing tasks: with three tasks numbered 0, 1 and
    // 2, the new one gets 3. No filter is set, so archived and soft-deleted tasks are counted too.
    const qint64 count = co_await tasks.count();
    const docstore::DocumentReference doc = tasks.doc();
    const docstore::Map data = newTaskFields(title, description, fields, count);
    co_await doc.set(data);
    co_return doc.id();
}

QCoro::Task<> TodoRepository::updateTask(QString listId, QString taskId, TodoTaskEdit edit) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.updateTask", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Map data = editFields(edit);
    co_await doc.update(data);
}

QCoro::Task<> TodoRepository::updateTaskStatus(QString listId, TodoStatus status, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.updateTaskStatus", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Map data = statusFields(status);
    co_await doc.update(data);
}

// Replaces the complete subtask array, so the caller passes the unchanged subtasks too; one that
// is left out is gone from the task.
QCoro::Task<> TodoRepository::updateSubtasks(QString listId, QList<TodoSubtask> subtasks, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.updateSubtasks", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Map data = fieldsOf(QStringLiteral("subtasks"), subtasksValue(subtasks), QStringLiteral("updatedAt"),
        docstore::FieldValue::serverTimestamp());
    co_await doc.update(data);
}

QCoro::Task<> TodoRepository::reorderTasks(QString listId, QStringList taskIds) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.reorderTasks", currentUserId_);
    checkId(listId);
    // All ids are checked before the first await, so one bad id stops the reorder with nothing
    // written.
    for (const QString& id : taskIds)
        checkId(id);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    const docstore::CollectionReference tasks = todo::tasks(listId);
    // The place in taskIds becomes the sortOrder: for the ids b, c, a the values are b = 0, c = 1,
    // a = 2. Tasks missing from taskIds keep their old numbers, so the caller passes the full
    // order.
    for (qsizetype i = 0; i < taskIds.size(); ++i)
        batch.update(tasks.doc(taskIds[i]), fieldsOf(QStringLiteral("sortOrder"), qint64(i)));
    co_await batch.commit();
}

// A running timer is just a timerStartedAt key on the document; nothing ticks here. Starting again
// overwrites the start time, so stopTimer comes first if the earlier run is to count.
QCoro::Task<> TodoRepository::startTimer(QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.startTimer", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Value now = docstore::FieldValue::serverTimestamp();
    const docstore::Map data = fieldsOf(QStringLiteral("timerStartedAt"), now, QStringLiteral("updatedAt"), now);
    co_await doc.update(data);
}

// Adds the seconds and removes timerStartedAt in a single update, so the time is not booked while
// the timer still runs. The caller measures the run; this method only bounds it.
QCoro::Task<> TodoRepository::stopTimer(qint64 secondsToAdd, QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.stopTimer", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    // A clock set back, or a timer forgotten over a weekend, must not
    // subtract time or book days of work.
    const qint64 added = std::clamp<qint64>(secondsToAdd, 0, kMaxTimerRunSeconds);
    // By now -120 has become 0 and 200,000 has become 86,400. A stop with 0 seconds is still
    // written, because the timerStartedAt key has to go in any case.
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Map data = fieldsOf(QStringLiteral("trackedSeconds"), docstore::FieldValue::increment(added),
        QStringLiteral("timerStartedAt"), docstore::FieldValue::deleteField(), QStringLiteral("updatedAt"),
        docstore::FieldValue::serverTimestamp());
    co_await doc.update(data);
}

QCoro::Task<> TodoRepository::archiveTask(QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.archiveTask", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Map data
        = fieldsOf(QStringLiteral("archived"), true, QStringLiteral("archivedAt"), docstore::FieldValue::serverTimestamp());
    co_await doc.update(data);
}

// Writes false rather than removing the key, so a task that is not archived has the key either
// missing or false. Neither matches the filter of streamArchivedTasks.
QCoro::Task<> TodoRepository::unarchiveTask(QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.unarchiveTask", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Map data
        = fieldsOf(QStringLiteral("archived"), false, QStringLiteral("archivedAt"), docstore::FieldValue::deleteField());
    co_await doc.update(data);
}

// A soft delete: the document stays in its list and restoreDeletedTask can undo it. The archived
// flag is not touched, so a task archived before is still archived after a restore.
QCoro::Task<> TodoRepository::deleteTask(QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.deleteTask", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    // deletedAt comes from the server, but that timestamp is a placeholder with no value here to
    // add to, so expiresAt is worked out from Clock::now(). A deletion on 1 March gets 15 March.
    const QDateTime expires = Clock::now().addSecs(kRecycleBinSeconds);
    const docstore::Map data = fieldsOf(QStringLiteral("deleted"), true, QStringLiteral("deletedAt"),
        docstore::FieldValue::serverTimestamp(), QStringLiteral("expiresAt"), fields::timestamp(expires));
    co_await doc.update(data);
}

// Removes deletedAt and expiresAt along with the flag; an expiresAt left behind would still give
// the restored task an end date.
QCoro::Task<> TodoRepository::restoreDeletedTask(QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.restoreDeletedTask", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    const docstore::Map data = fieldsOf(QStringLiteral("deleted"), false, QStringLiteral("deletedAt"),
        docstore::FieldValue::deleteField(), QStringLiteral("expiresAt"), docstore::FieldValue::deleteField());
    co_await doc.update(data);
}

// Removes the document itself instead of marking it, so restoreDeletedTask has nothing to bring
// back afterwards.
QCoro::Task<> TodoRepository::permanentlyDeleteTask(QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.permanentlyDeleteTask", currentUserId_);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference doc = todo::tasks(listId).doc(taskId);
    co_await doc.remove();
}

// Copies the task and its comments under the target list and removes the originals, all in one
// batch. The task keeps its id, which is why an id already present in the target is refused. A
// task that no longer exists ends the move without an error.
QCoro::Task<> TodoRepository::moveTask(QString sourceListId, QString taskId, QString targetListId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.moveTask", currentUserId_);
    checkId(sourceListId);
    checkId(taskId);
    checkId(targetListId);
    static_cast<void>(co_await todo::requireListMember(sourceListId, uid));
    static_cast<void>(co_await todo::requireListMember(targetListId, uid));

    const docstore::DocumentReference source = todo::tasks(sourceListId).doc(taskId);
    const docstore::DocumentSnapshot task = co_await source.get();
    if (!task.exists())
        co_return;
    const docstore::CollectionReference targetTasks = todo::tasks(targetListId);
    const docstore::DocumentReference target = targetTasks.doc(taskId);
    const docstore::DocumentSnapshot occupied = co_await target.get();
    // Writing over it would lose the other task and its comments (and a
    // move within one list would delete the task it just wrote).
    if (occupied.exists())
        throw docstore::StoreError::alreadyExists(QStringLiteral("The target list already holds this task"));

    const docstore::CollectionReference sourceComments = todo::comments(sourceListId, taskId);
    const docstore::QuerySnapshot comments = co_await sourceComments.get();
    const qint64 count = co_await targetTasks.count();

    // Starting from the full stored data carries commentCount and createdAt along unchanged. Only
    // the position, now at the end of the target list, and updatedAt are replaced.
    docstore::Map moved = task.data();
    moved[QStringLiteral("sortOrder")] = count;
    moved[QStringLiteral("updatedAt")] = docstore::FieldValue::serverTimestamp();
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    batch.set(target, std::move(moved));
    const docstore::CollectionReference targetComments = todo::comments(targetListId, taskId);
    // Comments are stored under the task's path, so each is copied under its old id and then
    // removed. A task with two comments makes six writes: one set and one remove for the task and
    // for each comment.
    for (const docstore::DocumentSnapshot& comment : comments.docs()) {
        batch.set(targetComments.doc(comment.id()), comment.data());
        batch.remove(comment.reference());
    }
    batch.remove(source);
    co_await batch.commit();
}

// Each call writes a new document and does not look for an earlier successor, so it is meant to be
// called once per completion. A task without a recurrence is left alone.
QCoro::Task<> TodoRepository::scheduleNextRecurrence(QString listId, TodoTask completed) const
{
    if (!completed.recurrence)
        co_return;
    const QString uid = requireSignedInUser(u"TodoRepository.scheduleNextRecurrence", currentUserId_);
    checkId(listId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    // Counting from the due date keeps the rhythm when a task is done late: due on Monday and
    // finished on Wednesday, the next date is worked out from Monday. Only a task without a due
    // date counts from now.
    const QDateTime from = completed.completeByDate ? *completed.completeByDate : Clock::now();
    const QDateTime due = completed.recurrence->nextOccurrence(from);
    const docstore::CollectionReference tasks = todo::tasks(listId);
    const qint64 count = co_await tasks.count();
    const docstore::DocumentReference doc = tasks.doc();
    const docstore::Map data = nextOccurrenceFields(completed, due, count);
    co_await doc.set(data);
}

QCoro::Task<QList<TodoTask>> TodoRepository::fetchTaskHistory() const
{
    const QString uid = requireSignedInUser(u"TodoRepository.fetchTaskHistory", currentUserId_);
    const docstore::Query mine = todo::lists().where(QStringLiteral("createdBy"), docstore::Op::Equal, uid);
    const docstore::QuerySnapshot lists = co_await mine.get();
    const std::size_t n = lists.docs().size();
    // Sized in full before the reads start, because each read fills its own element; growing the
    // vector later could move the elements while reads still refer to them.
    std::vector<QList<TodoTask>> perList(n);
    std::exception_ptr failure;
    std::vector<QCoro::Task<>> reads;
    reads.reserve(n);
    // A QCoro task starts running when it is created, so making them all first and awaiting them
    // afterwards fetches the lists side by side instead of one after another.
    for (std::size_t i = 0; i < n; ++i)
        reads.push_back(collect(recentTasks(lists.docs()[i].id()), perList[i], failure));
    // All reads are awaited even when one has failed, because they still refer to perList and
    // failure. Rethrowing sooner would destroy both under them. One failed list fails the whole
    // history.
    for (QCoro::Task<>& read : reads)
        co_await std::move(read);
    if (failure)
        std::rethrow_exception(failure);
    QList<TodoTask> merged;
    for (QList<TodoTask>& tasks : perList)
        merged.append(std::move(tasks));
    // Each part is already newest first, but the parts follow one another by list, so the whole
    // has to be sorted. Tasks with equal times keep their list order.
    std::stable_sort(merged.begin(), merged.end(),
        [](const TodoTask& a, const TodoTask& b) { return a.createdAt > b.createdAt; });
    co_return merged;
}

QCoro::Task<QList<TodoTask>> TodoRepository::getTasksForList(QString listId) const
{
    checkId(listId);
    const docstore::CollectionReference tasks = todo::tasks(listId);
    const docstore::QuerySnapshot snapshot = co_await tasks.get();
    QList<TodoTask> out = todo::tasksFrom(snapshot, u"TodoRepository.getTasksForList");
    co_return out;
}

QCoro::Task<int> TodoRepository::getOpenTaskCount(QString listId) const
{
    // Two counts, since a task that was never deleted has no `deleted` key
    // for a "not deleted" filter to match.
    const docstore::Query open = todo::tasks(listId).where(
        QStringLiteral("status"), docstore::Op::In, docstore::Value(openStatusNames()));
    const docstore::Query openDeleted = open.where(QStringLiteral("deleted"), docstore::Op::Equal, true);
    // With 7 tasks of open status, 2 of them deleted, the result is 5. The counts are separate
    // reads, so changes in between can make the second exceed the first; max keeps the result at 0
    // or above. Archived tasks with an open status count too.
    const qint64 all = co_await open.count();
    const qint64 binned = co_await openDeleted.count();
    co_return int(std::max<qint64>(0, all - binned));
}

docstore::ListenerRegistration TodoRepository::streamTasks(QString listId, TasksHandler onTasks, ErrorHandler onError) const
{
    checkId(listId);
    return streamTaskQuery(todo::tasks(listId), "TodoRepository.streamTasks", std::move(onTasks), std::move(onError));
}

docstore::ListenerRegistration TodoRepository::streamArchivedTasks(
    QString listId, TasksHandler onTasks, ErrorHandler onError) const
{
    checkId(listId);
    const docstore::Query archived = todo::tasks(listId).where(QStringLiteral("archived"), docstore::Op::Equal, true);
    return streamTaskQuery(archived, "TodoRepository.streamArchivedTasks", std::move(onTasks), std::move(onError));
}

docstore::ListenerRegistration TodoRepository::streamDeletedTasks(
    QString listId, TasksHandler onTasks, ErrorHandler onError) const
{
    checkId(listId);
    const docstore::Query deleted = todo::tasks(listId).where(QStringLiteral("deleted"), docstore::Op::Equal, true);
    return streamTaskQuery(deleted, "TodoRepository.streamDeletedTasks", std::move(onTasks), std::move(onError));
}

// ---- Comments ----

namespace {

// The shared path of text and voice comments. The comment and the increment of the task's counter
// go into one batch, so commentCount moves together with the comment it counts.
QCoro::Task<QString> addComment(
    QString uid, QString listId, QString taskId, std::optional<QString> text, std::optional<QString> audioUrl)
{
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference comment = todo::comments(listId, taskId).doc();
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    batch.set(comment, commentFields(uid, text, audioUrl));
    batch.update(todo::tasks(listId).doc(taskId), countChange(1));
    co_await batch.commit();
    co_return comment.id();
}

// Removes the comment when `uid` wrote it; its recording's address goes to
// `audioUrl` for the caller to clean up once the batch is in.
QCoro::Task<> removeCommentIn(docstore::Transaction& tx, docstore::DocumentReference task,
    docstore::DocumentReference comment, QString uid, std::optional<QString>* audioUrl)
{
    // Both documents are read before anything is written. The two missing cases end differently: a
    // missing task is an error, while a missing comment counts as done.
    const docstore::DocumentSnapshot taskDoc = co_await tx.get(task);
    const docstore::DocumentSnapshot commentDoc = co_await tx.get(comment);
    if (!taskDoc.exists())
        throw docstore::StoreError::notFound(QStringLiteral("The task no longer exists"));
    if (!commentDoc.exists())
        co_return; // someone else removed it and counted it already
    // Members may all write comments, but each comment is its author's.
    if (fields::optString(commentDoc.data(), "createdBy").value_or(QString()) != uid)
        throw docstore::StoreError(
            QStringLiteral("permission-denied"), QStringLiteral("Only the author can delete this comment"));
    *audioUrl = fields::optString(commentDoc.data(), "audioUrl");
    // A stored 3 becomes 2; 0 or a missing key gives 0. A plain number can be written instead of
    // an increment because it was read in the same transaction.
    const qint64 count = fields::optInteger(taskDoc.data(), "commentCount").value_or(0);
    tx.remove(comment);
    tx.update(task, fieldsOf(QStringLiteral("commentCount"), std::max<qint64>(0, count - 1)));
}

} // namespace

QCoro::Task<QString> TodoRepository::addTextComment(QString listId, QString taskId, QString text) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.addTextComment", currentUserId_);
    QCoro::Task<QString> add = addComment(uid, listId, taskId, text, std::nullopt);
    const QString id = co_await std::move(add);
    co_return id;
}

QCoro::Task<QString> TodoRepository::addVoiceNoteComment(QString audioUrl, QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.addVoiceNoteComment", currentUserId_);
    QCoro::Task<QString> add = addComment(uid, listId, taskId, std::nullopt, audioUrl);
    const QString id = co_await std::move(add);
    co_return id;
}

// Works in two stages: the transaction removes the comment and corrects the count, then the
// recording is removed from storage. A failed transaction throws before storage is touched, so a
// comment that stays keeps its recording.
QCoro::Task<> TodoRepository::deleteComment(QString commentId, QString listId, QString taskId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.deleteComment", currentUserId_);
    checkId(commentId);
    checkId(listId);
    checkId(taskId);
    static_cast<void>(co_await todo::requireListMember(listId, uid));
    const docstore::DocumentReference task = todo::tasks(listId).doc(taskId);
    const docstore::DocumentReference comment = todo::comments(listId, taskId).doc(commentId);
    // Read and written together, so the count follows the comments even
    // when two members delete at once, and never drops below 0.
    const std::shared_ptr<std::optional<QString>> audioUrl = std::make_shared<std::optional<QString>>();
    // The shared optional carries the recording's address out of the transaction to the cleanup
    // below. It stays empty for a text comment or one that was already gone, and then storage is
    // not touched.
    const std::function<QCoro::Task<>(docstore::Transaction&)> body = [task, comment, uid, audioUrl](
                                                                          docstore::Transaction& tx) {
        return removeCommentIn(tx, task, comment, uid, audioUrl.get());
    };
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    co_await store->runTransaction<void>(body);

    // A deleted voice note takes its recording with it. The comment is gone
    // already; a recording that cannot be removed only takes space, so it
    // is logged rather than failing the deletion.
    const std::shared_ptr<platform::ObjectStorage> storage
        = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    if (!*audioUrl || !storage)
        co_return;
    const std::optional<QString> object = todo::voiceNoteObject(*storage, **audioUrl, listId);
    if (!object)
        co_return;
    try {
        co_await storage->remove(*object);
    } catch (const std::exception& e) {
        platform::log::logFailure(platform::log::store(), u"TodoRepository.deleteComment", e);
    }
}

// The order rests on createdAt, which commentFields takes from the server, so devices with
// differing clocks do not shuffle the conversation.
docstore::ListenerRegistration TodoRepository::streamComments(
    QString listId, QString taskId, CommentsHandler onComments, ErrorHandler onError) const
{
    checkId(listId);
    checkId(taskId);
    const docstore::Query ordered = todo::comments(listId, taskId).orderBy(QStringLiteral("createdAt"));
    return ordered.listen(
        [onComments = std::move(onComments)](const docstore::QuerySnapshot& snapshot) {
            onComments(todo::commentsFrom(snapshot, u"TodoRepository.streamComments"));
        },
        std::move(onError));
}

} // namespace orvello
