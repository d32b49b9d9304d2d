/*
 * Exercises the task side of the repository on a store: creating, editing, timing, binning,
 * moving, repeating and commenting, with the rights to do so. Documents are mostly put in place
 * directly, a repository acting for a chosen user makes the change, and the raw document is read
 * back, so that missing keys and null values can be told apart. Lists carry the membership on
 * which rights depend, tasks lie beneath their list and comments beneath their task. Positions,
 * comment counts and tracked time are derived from what is stored, which is why the cases set up
 * those values with care.
 */
#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace todo_repository_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Plain user ids without accounts behind them; as() hands one to a repository as the current user.
const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");
const QString kEve = QStringLiteral("eve");

// Alice's lists "home" (Alice and Bob) and "work" (Alice alone); Bob's
// list "bobs" is shared with Alice. Eve is in none.
class TodoTasksTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        putList("home", kAlice, {kAlice, kBob});
        putList("work", kAlice, {kAlice});
        putList("bobs", kBob, {kBob, kAlice});
    }
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }

    // The repository asks this function who the user is. The id is captured by value, so it
    // outlives the argument; an empty id stands for nobody signed in.
    TodoRepository as(const QString& uid) const
    {
        return TodoRepository{[uid] { return uid; }};
    }

    void putList(const char* id, const QString& owner, const QStringList& members)
    {
        docstore::Array ids;
        for (const QString& m : members)
            ids.emplace_back(m);
        put(QStringLiteral("todoLists/") + QString::fromLatin1(id),
            {{QStringLiteral("name"), QString::fromLatin1(id)}, {QStringLiteral("createdBy"), owner},
                {QStringLiteral("members"), ids}});
    }
    static QString taskPath(const char* list, const QString& id)
    {
        return QStringLiteral("todoLists/%1/tasks/%2").arg(QString::fromLatin1(list), id);
    }
    // Writes the title and whatever the case adds, nothing else, so most tasks here lack keys such
    // as the status or the position. The title is set last and replaces one given in the extras.
    void putTask(const char* list, const QString& id, docstore::Map extra = {})
    {
        extra[QStringLiteral("title")] = QStringLiteral("task ") + id;
        put(taskPath(list, id), std::move(extra));
    }
    docstore::Map task(const char* list, const QString& id) { return read(taskPath(list, id)); }
    // Counts the stored documents themselves, so archived, deleted and damaged ones are included.
    int taskCount(const char* list)
    {
        const docstore::CollectionReference tasks
            = store().collection(QStringLiteral("todoLists/%1/tasks").arg(QString::fromLatin1(list)));
        return await(tasks.get()).size();
    }

    // Initialised before SetUp() runs, which works because as() uses nothing but its argument.
    TodoRepository alice = as(kAlice);
};

docstore::Value at(const QDateTime& t) { return docstore::Timestamp::fromDateTime(t); }

TEST_F(TodoTasksTest, CreateTaskGoesToTheBottomAndWritesEveryKey)
{
    // Five tasks, one of them archived and one deleted, none with a position of its own.
    putTask("home", QStringLiteral("a"));
    putTask("home", QStringLiteral("b"), {{QStringLiteral("archived"), true}});
    putTask("home", QStringLiteral("c"), {{QStringLiteral("deleted"), true}});
    putTask("home", QStringLiteral("d"));
    putTask("home", QStringLiteral("e"));

    const QString id = await(alice.createTask(QStringLiteral("home"), QStringLiteral("Bins"), std::nullopt));
    const docstore::Map doc = task("home", id);
    // The position is the number of documents already in the list, hidden ones included: five are
    // there, at 0 to 4 so to speak, and the new one gets 5.
    EXPECT_EQ(doc.at(QStringLiteral("sortOrder")).toInteger(), 5);
    EXPECT_EQ(doc.at(QStringLiteral("status")).toString(), QStringLiteral("not_started"));
    EXPECT_EQ(doc.at(QStringLiteral("trackedSeconds")).toInteger(), 0);
    ASSERT_TRUE(doc.at(QStringLiteral("subtasks")).isArray());
    EXPECT_TRUE(doc.at(QStringLiteral("subtasks")).toArray().empty());
    for (const char* key : {"description", "priority", "recurrence", "assignedTo", "startByDate", "completeByDate",
             "estimatedMinutes", "linkedAgendaGroupId", "linkedAgendaItemId"}) {
        // The key must exist and hold null, which is not the same as being left out. The count is
        // asserted first because at() has nothing to return for a missing key.
        ASSERT_EQ(doc.count(QString::fromLatin1(key)), 1u) << key;
        EXPECT_TRUE(doc.at(QString::fromLatin1(key)).isNull()) << key;
    }

    TodoTaskFields fields;
    fields.priority = TodoPriority::asap;
    fields.completeByDate = QDateTime(QDate(2025, 3, 10), QTime(18, 0));
    fields.recurrence = TodoRecurrence{RecurrenceType::weekly, 1, {5}};
    fields.subtasks = {TodoSubtask{QStringLiteral("s1"), QStringLiteral("Bags"), false, 0, kBob}};
    const QString full = await(alice.createTask(QStringLiteral("home"), QStringLiteral("Shop"), QStringLiteral("Saturday"), fields));
    // Goes through the model's own parser, so writing and reading are checked to agree on the form
    // of dates, recurrence and subtasks.
    const std::optional<TodoTask> back = TodoTask::fromJson(full, task("home", full));
    ASSERT_TRUE(back.has_value());
    // The task created above now counts too, so this one comes sixth after 0 to 5.
    EXPECT_EQ(back->sortOrder, 6);
    EXPECT_EQ(back->priority, TodoPriority::asap);
    EXPECT_EQ(back->completeByDate, fields.completeByDate);
    EXPECT_EQ(back->recurrence, fields.recurrence);
    EXPECT_EQ(back->subtasks, fields.subtasks);
    EXPECT_EQ(back->description, QStringLiteral("Saturday"));
}

TEST_F(TodoTasksTest, StatusChangesStampCompletionButWholeEditsLeaveIt)
{
    putTask("home", QStringLiteral("t"));
    await(alice.updateTaskStatus(QStringLiteral("home"), TodoStatus::completed, QStringLiteral("t")));
    EXPECT_TRUE(task("home", QStringLiteral("t")).at(QStringLiteral("completedAt")).asTimestamp().has_value());

    // An edit carries the whole form, and what it leaves unset is written as null: the stored task
    // had no priority key before, and has a null one afterwards.
    TodoTaskEdit edit;
    edit.title = QStringLiteral("Renamed");
    edit.status = TodoStatus::completed;
    await(alice.updateTask(QStringLiteral("home"), QStringLiteral("t"), edit));
    docstore::Map doc = task("home", QStringLiteral("t"));
    EXPECT_EQ(doc.at(QStringLiteral("title")).toString(), QStringLiteral("Renamed"));
    // The stamp set by the status change is still there, although the edit wrote the status as
    // well.
    EXPECT_TRUE(doc.at(QStringLiteral("completedAt")).asTimestamp().has_value());
    EXPECT_TRUE(doc.at(QStringLiteral("priority")).isNull());

    await(alice.updateTaskStatus(QStringLiteral("home"), TodoStatus::inProgress, QStringLiteral("t")));
    doc = task("home", QStringLiteral("t"));
    EXPECT_EQ(doc.at(QStringLiteral("status")).toString(), QStringLiteral("in_progress"));
    // Leaving the completed state empties the stamp but keeps its key.
    ASSERT_EQ(doc.count(QStringLiteral("completedAt")), 1u);
    EXPECT_TRUE(doc.at(QStringLiteral("completedAt")).isNull());

    // A task deleted for good by someone else is not brought back.
    EXPECT_EQ(errorCodeOf(alice.updateTaskStatus(QStringLiteral("home"), TodoStatus::completed, QStringLiteral("gone"))),
        QStringLiteral("not-found"));
    EXPECT_FALSE(exists(taskPath("home", QStringLiteral("gone"))));
}

// The seconds handed in are held between 0 and 86,400 before they are added, so a clock that
// jumped back or a timer left running for days cannot spoil the total.
TEST_F(TodoTasksTest, StoppingATimerAddsZeroToOneDay)
{
    struct Case {
        qint64 given;
        qint64 total;
    };
    // Each total starts from the 60 seconds stored below: 125 gives 185, -500 counts as 0 and
    // leaves 60, and three days, 259,200 seconds, count as one and give 86,460.
    const Case cases[] = {{125, 185}, {0, 60}, {-500, 60}, {86'400, 86'460}, {3 * 86'400, 86'460}};
    for (const Case& c : cases) {
        // Writes the task anew for each row, so the total of the row before does not add up with
        // this one.
        putTask("home", QStringLiteral("t"), {{QStringLiteral("trackedSeconds"), qint64(60)}});
        await(alice.startTimer(QStringLiteral("home"), QStringLiteral("t")));
        EXPECT_TRUE(task("home", QStringLiteral("t")).count(QStringLiteral("timerStartedAt")));
        await(alice.stopTimer(c.given, QStringLiteral("home"), QStringLiteral("t")));
        const docstore::Map doc = task("home", QStringLiteral("t"));
        EXPECT_EQ(doc.at(QStringLiteral("trackedSeconds")).toInteger(), c.total) << c.given;
        // The start is removed as a key, not set to null; a stopped timer leaves no trace of it.
        EXPECT_EQ(doc.count(QStringLiteral("timerStartedAt")), 0u);
    }
}

TEST_F(TodoTasksTest, RecycleBinAndArchiveFlagsComeAndGo)
{
    Clock::setFixed(QDateTime(QDate(2025, 3, 1), QTime(10, 0)));
    putTask("home", QStringLiteral("t"));
    await(alice.deleteTask(QStringLiteral("home"), QStringLiteral("t")));
    docstore::Map doc = task("home", QStringLiteral("t"));
    EXPECT_TRUE(doc.at(QStringLiteral("deleted")).toBool());
    EXPECT_TRUE(doc.count(QStringLiteral("deletedAt")));
    // 1,209,600 seconds are 14 days, counted from the pinned clock and not from the time of the
    // machine.
    EXPECT_EQ(doc.at(QStringLiteral("expiresAt")).asTimestamp()->toDateTime(),
        QDateTime(QDate(2025, 3, 1), QTime(10, 0)).addSecs(1'209'600));
    await(alice.restoreDeletedTask(QStringLiteral("home"), QStringLiteral("t")));
    doc = task("home", QStringLiteral("t"));
    EXPECT_FALSE(doc.at(QStringLiteral("deleted")).toBool());
    // The two counts add up to 0 only if both keys are gone, so no old end stays behind on a
    // restored task.
    EXPECT_EQ(doc.count(QStringLiteral("deletedAt")) + doc.count(QStringLiteral("expiresAt")), 0u);

    await(alice.archiveTask(QStringLiteral("home"), QStringLiteral("t")));
    EXPECT_TRUE(task("home", QStringLiteral("t")).at(QStringLiteral("archived")).toBool());
    await(alice.unarchiveTask(QStringLiteral("home"), QStringLiteral("t")));
    doc = task("home", QStringLiteral("t"));
    // The flag stays as false while its time is removed, the same pattern as in the bin above.
    EXPECT_FALSE(doc.at(QStringLiteral("archived")).toBool());
    EXPECT_EQ(doc.count(QStringLiteral("archivedAt")), 0u);

    // The task is neither archived nor in the bin at this point: deleting for good does not need
    // the bin first.
    await(alice.permanentlyDeleteTask(QStringLiteral("home"), QStringLiteral("t")));
    EXPECT_FALSE(exists(taskPath("home", QStringLiteral("t"))));
}

TEST_F(TodoTasksTest, ReorderWritesPositionsInOneBatch)
{
    // All three start at position 7, so the 0, 1 and 2 found below can come only from the reorder.
    for (const char* id : {"a", "b", "c"})
        putTask("home", QString::fromLatin1(id), {{QStringLiteral("sortOrder"), qint64(7)}});
    await(alice.reorderTasks(QStringLiteral("home"), {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(task("home", QStringLiteral("c")).at(QStringLiteral("sortOrder")).toInteger(), 0);
    EXPECT_EQ(task("home", QStringLiteral("a")).at(QStringLiteral("sortOrder")).toInteger(), 1);
    EXPECT_EQ(task("home", QStringLiteral("b")).at(QStringLiteral("sortOrder")).toInteger(), 2);

    // One id that no longer exists fails the batch, so nothing moves.
    EXPECT_EQ(errorCodeOf(alice.reorderTasks(QStringLiteral("home"), {QStringLiteral("a"), QStringLiteral("gone")})),
        QStringLiteral("not-found"));
    // A batch applied in part would have put this task at 0, its place in the failed call; it
    // still has the 1 from before.
    EXPECT_EQ(task("home", QStringLiteral("a")).at(QStringLiteral("sortOrder")).toInteger(), 1);
}

TEST_F(TodoTasksTest, MoveTakesTheTaskAndItsCommentsUnderTheSameIds)
{
    // The fields with values of their own show that the document is carried over whole; the
    // position 9 is the one that must not survive.
    putTask("home", QStringLiteral("m"),
        {{QStringLiteral("commentCount"), qint64(3)}, {QStringLiteral("assignedTo"), kBob},
            {QStringLiteral("archived"), true}, {QStringLiteral("sortOrder"), qint64(9)}});
    for (const char* c : {"c1", "c2", "c3"})
        put(taskPath("home", QStringLiteral("m")) + QStringLiteral("/comments/") + QString::fromLatin1(c),
            {{QStringLiteral("text"), QString::fromLatin1(c)}, {QStringLiteral("createdBy"), kBob}});
    for (const char* t : {"w1", "w2", "w3", "w4"})
        putTask("work", QString::fromLatin1(t));

    await(alice.moveTask(QStringLiteral("home"), QStringLiteral("m"), QStringLiteral("work")));
    const docstore::Map moved = task("work", QStringLiteral("m"));
    // The task goes to the bottom of its new list: four tasks are there, so it gets 4.
    EXPECT_EQ(moved.at(QStringLiteral("sortOrder")).toInteger(), 4);
    EXPECT_EQ(moved.at(QStringLiteral("commentCount")).toInteger(), 3);
    EXPECT_EQ(moved.at(QStringLiteral("assignedTo")).toString(), kBob);
    EXPECT_TRUE(moved.at(QStringLiteral("archived")).toBool());
    EXPECT_TRUE(moved.count(QStringLiteral("updatedAt")));
    // Each comment must be found below the new task and be gone below the old one, since it lies
    // under a path that contains the list.
    for (const char* c : {"c1", "c2", "c3"}) {
        const QString suffix = QStringLiteral("/comments/") + QString::fromLatin1(c);
        EXPECT_EQ(read(taskPath("work", QStringLiteral("m")) + suffix).at(QStringLiteral("text")).toString(),
            QString::fromLatin1(c));
        EXPECT_FALSE(exists(taskPath("home", QStringLiteral("m")) + suffix));
    }
    EXPECT_FALSE(exists(taskPath("home", QStringLiteral("m"))));

    // Moving a task that is gone is no failure and writes nothing.
    await(alice.moveTask(QStringLiteral("home"), QStringLiteral("m"), QStringLiteral("work")));
    // Four tasks plus the moved one. The target still holds "m" here, yet no "already-exists"
    // comes back, so a missing source decides before the target is looked at.
    EXPECT_EQ(taskCount("work"), 5);
}

// Moving keeps the id, so a task of the same id in the target would be overwritten. The move is
// refused instead, and both descriptions show that neither side changed.
TEST_F(TodoTasksTest, MoveRefusesATargetThatHoldsTheId)
{
    putTask("home", QStringLiteral("x"), {{QStringLiteral("description"), QStringLiteral("home's")}});
    putTask("work", QStringLiteral("x"), {{QStringLiteral("description"), QStringLiteral("work's")}});
    EXPECT_EQ(errorCodeOf(alice.moveTask(QStringLiteral("home"), QStringLiteral("x"), QStringLiteral("work"))),
        QStringLiteral("already-exists"));
    EXPECT_EQ(task("work", QStringLiteral("x")).at(QStringLiteral("description")).toString(), QStringLiteral("work's"));
    EXPECT_EQ(task("home", QStringLiteral("x")).at(QStringLiteral("description")).toString(), QStringLiteral("home's"));

    // Within one list the target always holds it: the task stays.
    EXPECT_EQ(errorCodeOf(alice.moveTask(QStringLiteral("home"), QStringLiteral("x"), QStringLiteral("home"))),
        QStringLiteral("already-exists"));
    EXPECT_TRUE(exists(taskPath("home", QStringLiteral("x"))));
}

TEST_F(TodoTasksTest, NextOccurrenceFollowsTheDueDateWithEverythingUnticked)
{
    putTask("home", QStringLiteral("old"));
    // The finished task is passed in as a value; the stored "old" is there just to take a place in
    // the list, and so position 0.
    TodoTask done;
    done.id = QStringLiteral("old");
    done.title = QStringLiteral("Water plants");
    done.description = QStringLiteral("all of them");
    done.priority = TodoPriority::whenICan;
    done.status = TodoStatus::completed;
    done.completeByDate = QDateTime(QDate(2025, 3, 10), QTime(18, 0));
    done.estimatedMinutes = 15;
    done.trackedSeconds = 900;
    done.assignedTo = kBob;
    done.commentCount = 2;
    // The default recurrence is daily, as the step from 10 to 11 March below shows.
    done.recurrence = TodoRecurrence{};
    // Given in the wrong order on purpose: the subtask with order 1 comes first, and the new task
    // must have them sorted.
    done.subtasks = {TodoSubtask{QStringLiteral("s2"), QStringLiteral("Balcony"), true, 1, kBob},
        TodoSubtask{QStringLiteral("s1"), QStringLiteral("Kitchen"), true, 0, std::nullopt}};
    // Two days after the due date, to tell apart counting from the due date and counting from
    // today.
    Clock::setFixed(QDateTime(QDate(2025, 3, 12), QTime(9, 0)));

    await(alice.scheduleNextRecurrence(QStringLiteral("home"), done));
    const QList<TodoTask> tasks = await(alice.getTasksForList(QStringLiteral("home")));
    ASSERT_EQ(tasks.size(), 2);
    // Picks the new task by elimination, as its id is generated and the order of the two is not
    // what is tested.
    const TodoTask next = tasks[0].id == QStringLiteral("old") ? tasks[1] : tasks[0];
    EXPECT_EQ(next.title, done.title);
    EXPECT_EQ(next.description, done.description);
    EXPECT_EQ(next.priority, done.priority);
    EXPECT_EQ(next.status, TodoStatus::notStarted);
    // One day after the old due date at the same time, even though that already lies before the
    // pinned 12 March.
    EXPECT_EQ(next.completeByDate, QDateTime(QDate(2025, 3, 11), QTime(18, 0)));
    EXPECT_FALSE(next.startByDate.has_value());
    EXPECT_EQ(next.sortOrder, 1);
    EXPECT_EQ(next.estimatedMinutes, 15);
    // What belongs to the finished round starts afresh: tracked time, comments and the person
    // assigned are not carried over, whereas the estimate is.
    EXPECT_EQ(next.trackedSeconds, 0);
    EXPECT_EQ(next.commentCount, 0);
    EXPECT_FALSE(next.assignedTo.has_value());
    EXPECT_EQ(next.recurrence, done.recurrence);
    ASSERT_EQ(next.subtasks.size(), 2);
    // The indices cross because of the sorting: the first new subtask is the second one given.
    // Each equals the old one with its tick taken off, so Bob remains on "s2" although the task
    // itself has lost him.
    EXPECT_EQ(next.subtasks[0], done.subtasks[1].copyWith(std::nullopt, false));
    EXPECT_EQ(next.subtasks[1], done.subtasks[0].copyWith(std::nullopt, false));

    // Monthly without a due date: midnight of today's day next month.
    done.completeByDate.reset();
    done.recurrence = TodoRecurrence{RecurrenceType::monthly, 1, {}};
    await(alice.scheduleNextRecurrence(QStringLiteral("work"), done));
    const QList<TodoTask> work = await(alice.getTasksForList(QStringLiteral("work")));
    ASSERT_EQ(work.size(), 1);
    // Without a due date the count starts from the clock's day: 12 March becomes 12 April, at the
    // start of that day.
    EXPECT_EQ(work[0].completeByDate, QDate(2025, 4, 12).startOfDay());

    done.recurrence.reset();
    // A task without a recurrence is accepted and ignored, so the list still holds the single task
    // from before.
    await(alice.scheduleNextRecurrence(QStringLiteral("work"), done));
    EXPECT_EQ(taskCount("work"), 1);
}

TEST_F(TodoTasksTest, HistoryTakesThirtyPerOwnListNewestFirst)
{
    // Forty tasks one minute apart, h00 to h39. The newest thirty are h10 to h39, and leaving out
    // the binned h38 and h39 makes 28.
    const QDateTime base(QDate(2025, 1, 1), QTime(12, 0));
    for (int i = 0; i < 40; ++i) {
        docstore::Map extra = {{QStringLiteral("createdAt"), at(base.addSecs(i * 60))}};
        // The newest two are in the bin: they take their place in the 30
        // and are then left out.
        if (i >= 38)
            extra[QStringLiteral("deleted")] = true;
        putTask("home", QStringLiteral("h%1").arg(i, 2, 10, QLatin1Char('0')), std::move(extra));
    }
    // Placed half a minute off the others so that no two times are equal: w0 is at 30 seconds, w1
    // at 15.5 minutes and w2 at 30.5, in between the tasks of "home".
    for (int i = 0; i < 3; ++i)
        putTask("work", QStringLiteral("w%1").arg(i), {{QStringLiteral("createdAt"), at(base.addSecs(i * 60 * 15 + 30))}});
    // The newest task of all, in a list that Alice is a member of but did not create. It would
    // head the history if shared lists counted.
    putTask("bobs", QStringLiteral("b0"), {{QStringLiteral("createdAt"), at(base.addDays(1))}});
    // A damaged task is skipped, not a failure of the whole history.
    put(taskPath("work", QStringLiteral("bad")), {{QStringLiteral("title"), qint64(3)}});

    const QList<TodoTask> history = await(alice.fetchTaskHistory());
    ASSERT_EQ(history.size(), 28 + 3);
    // The lists are fetched one by one but must come out as a single sequence by time, with w1 and
    // w2 in among the tasks of "home".
    for (qsizetype i = 1; i < history.size(); ++i)
        EXPECT_GE(history[i - 1].createdAt, history[i].createdAt);
    EXPECT_EQ(history.front().id, QStringLiteral("h37"));
    EXPECT_EQ(history.front().listId, QStringLiteral("home"));
    // The oldest of the 30 kept is h10; w0 is older still.
    EXPECT_EQ(history.back().id, QStringLiteral("w0"));
    // h10, at ten minutes, is the last of its thirty; w0 follows because the limit holds per list,
    // and "work" is far below it.
    EXPECT_EQ(history[history.size() - 2].id, QStringLiteral("h10"));
    qsizetype work = 0;
    for (const TodoTask& t : history) {
        EXPECT_NE(t.listId, QStringLiteral("bobs"));
        work += t.listId == QStringLiteral("work") ? 1 : 0;
    }
    EXPECT_EQ(work, 3);

    EXPECT_EQ(errorCodeOf(as(QString()).fetchTaskHistory()), QStringLiteral("unauthenticated"));
}

TEST_F(TodoTasksTest, CommentsCountUpAndNeverBelowZero)
{
    putTask("home", QStringLiteral("t"));
    const QString text = await(as(kBob).addTextComment(QStringLiteral("home"), QStringLiteral("t"), QStringLiteral("Done?")));
    const QString voice = await(alice.addVoiceNoteComment(
        QStringLiteral("file:///notes/1.m4a?v=1"), QStringLiteral("home"), QStringLiteral("t")));
    // The task was stored without a count, so a missing one is taken as 0 and the two comments
    // make 2.
    EXPECT_EQ(task("home", QStringLiteral("t")).at(QStringLiteral("commentCount")).toInteger(), 2);
    const docstore::Map note = read(taskPath("home", QStringLiteral("t")) + QStringLiteral("/comments/") + voice);
    EXPECT_TRUE(note.at(QStringLiteral("isVoiceNote")).toBool());
    // A voice note has no text key at all, which also sets it apart from a comment with an empty
    // text.
    EXPECT_EQ(note.count(QStringLiteral("text")), 0u);
    EXPECT_EQ(note.at(QStringLiteral("createdBy")).toString(), kAlice);

    // Declared before the registration, so it is destroyed after it; the callback writes into this
    // list by reference.
    QList<TodoComment> seen;
    const docstore::ListenerRegistration live = alice.streamComments(
        QStringLiteral("home"), QStringLiteral("t"), [&](const QList<TodoComment>& c) { seen = c; });
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 2; }));

    // A comment is its author's to delete.
    EXPECT_EQ(errorCodeOf(alice.deleteComment(text, QStringLiteral("home"), QStringLiteral("t"))),
        QStringLiteral("permission-denied"));
    EXPECT_EQ(task("home", QStringLiteral("t")).at(QStringLiteral("commentCount")).toInteger(), 2);
    await(as(kBob).deleteComment(text, QStringLiteral("home"), QStringLiteral("t")));
    EXPECT_EQ(task("home", QStringLiteral("t")).at(QStringLiteral("commentCount")).toInteger(), 1);
    // Deleting it again finds nothing to count.
    await(as(kBob).deleteComment(text, QStringLiteral("home"), QStringLiteral("t")));
    // Without a look at whether the comment exists, the second deletion would have taken the count
    // to 0.
    EXPECT_EQ(task("home", QStringLiteral("t")).at(QStringLiteral("commentCount")).toInteger(), 1);

    // A count already at 0 (an older client's drift) stays at 0.
    putTask("home", QStringLiteral("z"), {{QStringLiteral("commentCount"), qint64(0)}});
    put(taskPath("home", QStringLiteral("z")) + QStringLiteral("/comments/c"),
        {{QStringLiteral("text"), QStringLiteral("x")}, {QStringLiteral("createdBy"), kAlice}});
    // The comment exists and is Alice's own, so this deletion does reach the counting, where 0
    // less 1 must stay 0.
    await(alice.deleteComment(QStringLiteral("c"), QStringLiteral("home"), QStringLiteral("z")));
    EXPECT_EQ(task("home", QStringLiteral("z")).at(QStringLiteral("commentCount")).toInteger(), 0);

    // A comment on a task that is gone is written nowhere.
    EXPECT_EQ(errorCodeOf(alice.addTextComment(QStringLiteral("home"), QStringLiteral("gone"), QStringLiteral("?"))),
        QStringLiteral("not-found"));
    // Raising the count must not create the task as a side effect, which would leave a task with
    // nothing but a count.
    EXPECT_FALSE(exists(taskPath("home", QStringLiteral("gone"))));
}

TEST_F(TodoTasksTest, LiveTasksSkipADamagedDocument)
{
    putTask("home", QStringLiteral("ok"));
    // The date is a string where a timestamp belongs, so this document cannot be read as a task.
    put(taskPath("home", QStringLiteral("bad")),
        {{QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("completeByDate"), QStringLiteral("tomorrow")}});
    putTask("home", QStringLiteral("arch"), {{QStringLiteral("archived"), true}});
    QList<TodoTask> all;
    QList<TodoTask> archived;
    bool failed = false;
    // The three variables above are filled by reference. The error callback is there to show that
    // a damaged document is dropped quietly and does not end the stream.
    const docstore::ListenerRegistration a = alice.streamTasks(
        QStringLiteral("home"), [&](const QList<TodoTask>& t) { all = t; }, [&](const docstore::StoreError&) { failed = true; });
    const docstore::ListenerRegistration b
        = alice.streamArchivedTasks(QStringLiteral("home"), [&](const QList<TodoTask>& t) { archived = t; });
    // Both streams are waited for together. The first must show two tasks, "ok" and "arch":
    // archived ones are part of it, and sorting them out is not its job.
    ASSERT_TRUE(testing_support::waitUntil([&] { return all.size() == 2 && archived.size() == 1; }));
    EXPECT_FALSE(failed);
    EXPECT_EQ(archived[0].id, QStringLiteral("arch"));
}

// Every write to a list's tasks and comments needs the writer among the
// list's members: Eve is in none, and Bob is not in "work".
TEST_F(TodoTasksTest, OutsidersCannotWriteTasksOrComments)
{
    putTask("work", QStringLiteral("t"), {{QStringLiteral("commentCount"), qint64(1)}});
    put(taskPath("work", QStringLiteral("t")) + QStringLiteral("/comments/c"), {{QStringLiteral("text"), QStringLiteral("x")}});
    putTask("home", QStringLiteral("h"));
    // Keeps the whole document, so that the comparison at the end also notices a field that a
    // refused call wrote before it failed.
    const docstore::Map before = task("work", QStringLiteral("t"));
    const QString w = QStringLiteral("work");
    const QString t = QStringLiteral("t");

    using Attempt = std::function<QString(const TodoRepository&)>;
    // Each entry makes one writing call and gives back its error code, so the same table can be
    // run for every outsider. The name in front labels a failure.
    const std::vector<std::pair<const char*, Attempt>> attempts = {
        {"createTask", [&](const TodoRepository& r) { return errorCodeOf(r.createTask(w, QStringLiteral("x"), std::nullopt)); }},
        {"updateTask", [&](const TodoRepository& r) { return errorCodeOf(r.updateTask(w, t, TodoTaskEdit{})); }},
        {"updateTaskStatus", [&](const TodoRepository& r) { return errorCodeOf(r.updateTaskStatus(w, TodoStatus::completed, t)); }},
        {"updateSubtasks", [&](const TodoRepository& r) { return errorCodeOf(r.updateSubtasks(w, {}, t)); }},
        {"reorderTasks", [&](const TodoRepository& r) { return errorCodeOf(r.reorderTasks(w, {t})); }},
        {"startTimer", [&](const TodoRepository& r) { return errorCodeOf(r.startTimer(w, t)); }},
        {"stopTimer", [&](const TodoRepository& r) { return errorCodeOf(r.stopTimer(5, w, t)); }},
        {"archiveTask", [&](const TodoRepository& r) { return errorCodeOf(r.archiveTask(w, t)); }},
        {"unarchiveTask", [&](const TodoRepository& r) { return errorCodeOf(r.unarchiveTask(w, t)); }},
        {"deleteTask", [&](const TodoRepository& r) { return errorCodeOf(r.deleteTask(w, t)); }},
        {"restoreDeletedTask", [&](const TodoRepository& r) { return errorCodeOf(r.restoreDeletedTask(w, t)); }},
        {"permanentlyDeleteTask", [&](const TodoRepository& r) { return errorCodeOf(r.permanentlyDeleteTask(w, t)); }},
        {"moveTask out", [&](const TodoRepository& r) { return errorCodeOf(r.moveTask(w, t, QStringLiteral("home"))); }},
        {"moveTask in", [&](const TodoRepository& r) { return errorCodeOf(r.moveTask(QStringLiteral("home"), QStringLiteral("h"), w)); }},
        {"scheduleNextRecurrence",
            [&](const TodoRepository& r) {
                // A recurrence is needed here: without one the call has nothing to do and would
                // not show whether the user is checked.
                TodoTask done;
                done.title = QStringLiteral("x");
                done.recurrence = TodoRecurrence{};
                return errorCodeOf(r.scheduleNextRecurrence(w, done));
            }},
        {"addTextComment", [&](const TodoRepository& r) { return errorCodeOf(r.addTextComment(w, t, QStringLiteral("x"))); }},
        {"addVoiceNoteComment", [&](const TodoRepository& r) { return errorCodeOf(r.addVoiceNoteComment(QStringLiteral("u"), w, t)); }},
        {"deleteComment", [&](const TodoRepository& r) { return errorCodeOf(r.deleteComment(QStringLiteral("c"), w, t)); }},
        {"a list that does not exist", [&](const TodoRepository& r) { return errorCodeOf(r.createTask(QStringLiteral("nope"), QStringLiteral("x"), std::nullopt)); }},
    };
    // Bob is the telling case, since he is a member of "home". Moving out of "work" has a target
    // open to him and moving into it a source open to him, and both must still be refused.
    for (const QString& outsider : {kBob, kEve}) {
        const TodoRepository repo = as(outsider);
        for (const auto& [what, attempt] : attempts)
            EXPECT_EQ(attempt(repo), QStringLiteral("permission-denied")) << what << " by " << outsider.toStdString();
    }
    EXPECT_EQ(task("work", QStringLiteral("t")), before);
    // Creating, moving in and scheduling would each have added a task; the single one from the
    // start is all there is.
    EXPECT_EQ(taskCount("work"), 1);
    EXPECT_TRUE(exists(taskPath("home", QStringLiteral("h"))));
    EXPECT_TRUE(exists(taskPath("work", QStringLiteral("t")) + QStringLiteral("/comments/c")));

    try {
        // errorCodeOf() gives just the code, so the call is awaited here directly to see the
        // message. Without the failure on the next line, a call that went through would pass
        // unnoticed.
        await(as(kEve).startTimer(w, t));
        ADD_FAILURE() << "an outsider started a timer";
    } catch (const docstore::StoreError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not authorised to modify this list"));
    }
    // Nobody signed in is told apart from a user without rights: the code differs from the one the
    // outsiders got.
    EXPECT_EQ(errorCodeOf(as(QString()).createTask(w, QStringLiteral("x"), std::nullopt)), QStringLiteral("unauthenticated"));
}

} // namespace

} // namespace todo_repository_test
