#include "app/features/tools/hub_live_counts.h"

#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/utils/async.h"

#include <QPointer>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The default reader. The repository is a local of the coroutine, so it lives in its frame until
// the read has finished.
QCoro::Task<QList<TodoTask>> readTodoTasksFromStore(QString listId)
{
    const TodoRepository todos;
    QList<TodoTask> tasks = co_await todos.getTasksForList(std::move(listId));
    co_return tasks;
}

// A failed read is a list without tasks: the card still counts the others.
QCoro::Task<QList<TodoTask>> readTodoTasksOrNone(TodoTaskRecount::TaskReader reader, QString listId)
{
    // The call to the reader is inside the try as well, so a reader that throws before returning a
    // task is handled like one whose task fails.
    try {
        QList<TodoTask> tasks = co_await reader(listId);
        co_return tasks;
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"TodoLiveCard.recount", e);
    }
    co_return QList<TodoTask>();
}

} // namespace

TodoTaskCounts countTodoTasks(const QList<TodoTask>& tasks)
{
    TodoTaskCounts counts;
    for (const TodoTask& task : tasks) {
        if (task.deleted || task.archived)
            continue;
        // Five tasks, of which two are not started, one in progress, one completed and one
        // archived, give 2, 1 and 1.
        switch (task.status) {
        case TodoStatus::notStarted:
            ++counts.notStarted;
            break;
        case TodoStatus::inProgress:
            ++counts.inProgress;
            break;
        case TodoStatus::completed:
            ++counts.completed;
            break;
        }
    }
    return counts;
}

ContactCounts countContacts(const std::vector<Contact>& contacts)
{
    ContactCounts counts;
    for (const Contact& contact : contacts) {
        // The status is optional, so the empty case must be tested before the dereferences below.
        if (!contact.contactStatus)
            ++counts.local;
        else if (*contact.contactStatus == ContactRequestStatus::accepted)
            ++counts.active;
        else if (*contact.contactStatus == ContactRequestStatus::pending)
            ++counts.pending;
    }
    return counts;
}

TravelCounts countTravel(const std::vector<TravelEntry>& entries)
{
    TravelCounts counts;
    for (const TravelEntry& entry : entries) {
        // One condition for three statuses, so a country both visited and lived in adds 1, not 2.
        // The tests below stand apart: an entry also on the bucket list adds 1 there too.
        if (entry.has(TravelStatus::visited) || entry.has(TravelStatus::livedIn) || entry.has(TravelStatus::workedIn))
            ++counts.visited;
        if (entry.has(TravelStatus::wishList))
            ++counts.wishList;
        if (entry.has(TravelStatus::bucketList))
            ++counts.bucketList;
    }
    return counts;
}

TodoTaskRecount::TodoTaskRecount(TaskReader reader, QObject* parent)
    : QObject(parent)
    , reader_(reader ? std::move(reader) : TaskReader(readTodoTasksFromStore))
{
}

void TodoTaskRecount::setMyLists(QStringList listIds)
{
    myLists_ = std::move(listIds);
    runInBackground(recount(), u"TodoLiveCard.recount"_s);
}

void TodoTaskRecount::setSharedLists(QStringList listIds)
{
    sharedLists_ = std::move(listIds);
    runInBackground(recount(), u"TodoLiveCard.recount"_s);
}

QStringList TodoTaskRecount::listIds() const
{
    QStringList ids;
    // With own lists a, b and shared lists b, c the result is a, b, c.
    for (const QStringList* from : {&myLists_, &sharedLists_}) {
        for (const QString& id : *from) {
            if (!ids.contains(id))
                ids << id;
        }
    }
    return ids;
}

QCoro::Task<> TodoTaskRecount::recount()
{
    // If a second call raises generation_ to 2 while the run holding 1 is suspended, that run
    // finds the mismatch at the end and drops its sums.
    const quint64 generation = ++generation_;
    QPointer<TodoTaskRecount> self(this);
    // Copied because this object may be destroyed while a read is pending; after the first await
    // no member may be touched until self has been checked.
    const TaskReader reader = reader_;
    // Each read starts here, before the first is awaited, so they all run
    // at once.
    const QStringList ids = listIds();
    std::vector<QCoro::Task<QList<TodoTask>>> reads;
    reads.reserve(std::size_t(ids.size()));
    for (const QString& id : ids)
        reads.push_back(readTodoTasksOrNone(reader, id));
    TodoTaskCounts counts;
    for (QCoro::Task<QList<TodoTask>>& read : reads) {
        const QList<TodoTask> tasks = co_await read;
        const TodoTaskCounts one = countTodoTasks(tasks);
        counts.notStarted += one.notStarted;
        counts.inProgress += one.inProgress;
        counts.completed += one.completed;
    }
    // self is tested first, since reading generation_ goes through it.
    if (!self || generation != self->generation_)
        co_return;
    counts_ = counts;
    emit counted();
}

} // namespace orvello
