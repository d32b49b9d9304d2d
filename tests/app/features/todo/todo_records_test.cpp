/*
 * Checks how to-do records are read from and written to docstore maps, and the date and time sums
 * made from them. The readers for tasks and comments return an optional that is empty for a
 * damaged document, while the recurrence reader returns a rule and falls back to defaults. Small
 * helpers build valid maps, and the tests spoil one key at a time. The next-date test needs a zone
 * whose clocks change, so its fixture sets the process's time zone and has to put it back
 * afterwards.
 */
#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_task.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace orvello;

namespace {

// Runs with the machine's zone set to Berlin, which changes its clocks on
// 30 March 2025 (02:00 -> 03:00) and 26 October 2025 (03:00 -> 02:00).
class TodoRecurrenceInBerlin : public ::testing::Test {
protected:
    // Saves the old zone before overwriting it. Dates made with local() depend on this having run,
    // so they must be built inside the test body and not as statics.
    void SetUp() override
    {
        previous_ = qgetenv("TZ");
        hadPrevious_ = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        // Changing the variable is not enough: tzset makes the C library read TZ again.
        tzset();
    }
    // Restores the state exactly: a zone that was not set is removed again, since an empty TZ does
    // not mean the same as none.
    void TearDown() override
    {
        if (hadPrevious_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

    // A QDateTime made without a zone is in local time, which here is Berlin's, with the offset in
    // force on that date.
    static QDateTime local(int y, int m, int d, int h = 0, int min = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min));
    }

private:
    QByteArray previous_;
    // qgetenv returns an empty array both for an unset variable and for an empty one, so the
    // difference is kept here.
    bool hadPrevious_ = false;
};

// The smallest map the task reader accepts: the title is the one key it can't do without.
docstore::Map titled(const char* title = "Bins")
{
    return {{QStringLiteral("title"), QString::fromLatin1(title)}};
}

// Leaves out the completed and assignee keys, so the reader has to fill those in itself.
docstore::Map subtaskMap(const char* id, qint64 sortOrder)
{
    return {{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("title"), QStringLiteral("step")},
        {QStringLiteral("sortOrder"), sortOrder}};
}

// The stored names are what lies in existing documents, so changing one would make old priorities
// unreadable. Labels, colours and icons are pinned next to them.
TEST(TodoPriorityNames, TableValuesAndOnlyStoredNamesRead)
{
    struct Row {
        TodoPriority priority;
        const char* stored;
        const char* label;
        std::uint32_t color;
        const char* icon;
    };
    const Row rows[] = {
        {TodoPriority::yesterday, "yesterday", "Yesterday", 0xFFF44336u, "priority_high"},
        {TodoPriority::asap, "asap", "ASAP", 0xFFFF5722u, "bolt"},
        {TodoPriority::makeItQuick, "make_it_quick", "Make it Quick", 0xFFFFA000u, "speed"},
        {TodoPriority::whenICan, "when_i_can", "When I can", 0xFF2196F3u, "schedule"},
        {TodoPriority::ifICanBeBothered, "if_i_can_be_bothered", "If I can be bothered", 0xFF009688u, "low_priority"},
        {TodoPriority::unlikelyButHey, "unlikely_but_hey", "Unlikely but hey!", 0xFF9E9E9Eu, "sentiment_dissatisfied"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(todoPriorityStoredName(row.priority), QString::fromLatin1(row.stored));
        EXPECT_EQ(todoPriorityLabel(row.priority), QString::fromLatin1(row.label));
        EXPECT_EQ(todoPriorityColor(row.priority), row.color) << row.stored;
        EXPECT_EQ(todoPriorityIcon(row.priority), QString::fromLatin1(row.icon));
        // Reading the stored name back gives the same priority, so the two functions stay each
        // other's inverse.
        EXPECT_EQ(todoPriorityFromStored(QString::fromLatin1(row.stored)), row.priority);
    }
    // The match is exact: "ASAP" is a label and not the stored "asap", and spaces do not stand in
    // for underscores.
    for (const char* other : {"ASAP", "Yesterday", "", "urgent", "make it quick"})
        EXPECT_FALSE(todoPriorityFromStored(QString::fromLatin1(other)).has_value()) << other;
}

// Spells out what a task gets when the document has nothing but a title.
TEST(TodoTaskReader, DefaultsForAMinimalDocument)
{
    const std::optional<TodoTask> task = TodoTask::fromJson(QStringLiteral("t1"), titled());
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->id, QStringLiteral("t1"));
    EXPECT_EQ(task->status, TodoStatus::notStarted);
    EXPECT_FALSE(task->priority.has_value());
    EXPECT_EQ(task->sortOrder, 0);
    EXPECT_EQ(task->trackedSeconds, 0);
    EXPECT_EQ(task->commentCount, 0);
    EXPECT_FALSE(task->archived);
    EXPECT_FALSE(task->deleted);
    EXPECT_TRUE(task->subtasks.isEmpty());
    EXPECT_FALSE(task->recurrence.has_value());
    EXPECT_FALSE(task->timerStartedAt.has_value());
    EXPECT_FALSE(task->listId.has_value());
    // The map holds no creation time, yet the task gets a valid one, so callers can sort and print
    // without a check.
    EXPECT_TRUE(task->createdAt.isValid());

    // The list id comes from the caller's third argument and not from the document.
    EXPECT_EQ(TodoTask::fromJson(QStringLiteral("t1"), titled(), QStringLiteral("l9"))->listId, QStringLiteral("l9"));
}

// Text that is not a known name is tolerated, and null counts as missing. A value of the wrong
// type is another matter, and the next test covers it.
TEST(TodoTaskReader, StoredNamesAndNullsAndSubtaskOrder)
{
    docstore::Map data = titled();
    // "done" is not a stored status, so the task falls back to not started; likewise the label
    // "ASAP" leaves it without a priority.
    data[QStringLiteral("status")] = QStringLiteral("done");
    data[QStringLiteral("priority")] = QStringLiteral("ASAP");
    data[QStringLiteral("description")] = nullptr;
    data[QStringLiteral("completeByDate")] = nullptr;
    data[QStringLiteral("recurrence")] = nullptr;
    // Stored as c, a, b with sort orders 2, 0, 1; the reader sorts them, giving a, b, c.
    data[QStringLiteral("subtasks")] = docstore::Array{subtaskMap("c", 2), subtaskMap("a", 0), subtaskMap("b", 1)};
    const std::optional<TodoTask> task = TodoTask::fromJson(QStringLiteral("t1"), data);
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->status, TodoStatus::notStarted);
    EXPECT_FALSE(task->priority.has_value());
    EXPECT_FALSE(task->description.has_value());
    EXPECT_FALSE(task->completeByDate.has_value());
    EXPECT_FALSE(task->recurrence.has_value());
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(task->subtasks.size(), 3);
    EXPECT_EQ(task->subtasks[0].id, QStringLiteral("a"));
    EXPECT_EQ(task->subtasks[1].id, QStringLiteral("b"));
    EXPECT_EQ(task->subtasks[2].id, QStringLiteral("c"));

    data[QStringLiteral("status")] = QStringLiteral("in_progress");
    data[QStringLiteral("priority")] = QStringLiteral("make_it_quick");
    // An empty map is not the same as null: it is a rule with its defaults, daily with interval 1,
    // whereas null means no recurrence.
    data[QStringLiteral("recurrence")] = docstore::Map{};
    const std::optional<TodoTask> open = TodoTask::fromJson(QStringLiteral("t1"), data);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->status, TodoStatus::inProgress);
    EXPECT_EQ(open->priority, TodoPriority::makeItQuick);
    ASSERT_TRUE(open->recurrence.has_value());
    EXPECT_EQ(open->recurrence->type, RecurrenceType::daily);
    EXPECT_EQ(open->recurrence->interval, 1);
}

// A damaged document gives nothing, so a live query can skip it and show
// the rest.
TEST(TodoTaskReader, MissingOrMistypedKeysGiveNothing)
{
    struct Case {
        const char* what;
        const char* key;
        docstore::Value value;
    };
    // In each row one key has the wrong type or shape. A single bad subtask is enough to refuse
    // the whole task, and a due date is refused as text even when it is a well-formed ISO date.
    const Case cases[] = {
        {"title a number", "title", docstore::Value(qint64(7))},
        {"status a number", "status", docstore::Value(qint64(1))},
        {"priority a map", "priority", docstore::Value(docstore::Map{})},
        {"due date as text", "completeByDate", docstore::Value(QStringLiteral("2025-03-10"))},
        {"sortOrder as text", "sortOrder", docstore::Value(QStringLiteral("3"))},
        {"archived as text", "archived", docstore::Value(QStringLiteral("yes"))},
        {"subtasks a map", "subtasks", docstore::Value(docstore::Map{})},
        {"a subtask without id", "subtasks",
            docstore::Value(docstore::Array{docstore::Map{{QStringLiteral("title"), QStringLiteral("x")}}})},
        {"a subtask with a numeric title", "subtasks",
            docstore::Value(docstore::Array{docstore::Map{
                {QStringLiteral("id"), QStringLiteral("s")}, {QStringLiteral("title"), qint64(2)}}})},
        {"a subtask that is text", "subtasks", docstore::Value(docstore::Array{docstore::Value(QStringLiteral("x"))})},
        {"commentCount as text", "commentCount", docstore::Value(QStringLiteral("2"))},
    };
    for (const Case& c : cases) {
        // Starts from a valid map each time, so the one replaced key is the sole reason for the
        // refusal.
        docstore::Map data = titled();
        data[QString::fromLatin1(c.key)] = c.value;
        EXPECT_FALSE(TodoTask::fromJson(QStringLiteral("t"), data).has_value()) << c.what;
    }
    // A missing title refuses the task, and so does a null one; the other keys tried with null
    // above merely read as absent.
    EXPECT_FALSE(TodoTask::fromJson(QStringLiteral("t"), docstore::Map{}).has_value());
    docstore::Map nullTitle = titled();
    nullTitle[QStringLiteral("title")] = nullptr;
    EXPECT_FALSE(TodoTask::fromJson(QStringLiteral("t"), nullTitle).has_value());
}

// Unlike a task, a comment has no required key: an empty map reads as a comment with an empty
// author and a valid creation time.
TEST(TodoCommentReader, DefaultsAndWrongShapes)
{
    const std::optional<TodoComment> bare = TodoComment::fromJson(QStringLiteral("c1"), docstore::Map{});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->createdBy, QString());
    EXPECT_FALSE(bare->isVoiceNote);
    EXPECT_TRUE(bare->createdAt.isValid());

    // A voice note may come without text, and its address is kept whole, including the part after
    // the question mark.
    const docstore::Map voice = {{QStringLiteral("isVoiceNote"), true},
        {QStringLiteral("audioUrl"), QStringLiteral("file:///x.m4a?v=1")}, {QStringLiteral("createdBy"), QStringLiteral("u")}};
    const std::optional<TodoComment> note = TodoComment::fromJson(QStringLiteral("c2"), voice);
    ASSERT_TRUE(note.has_value());
    EXPECT_TRUE(note->isVoiceNote);
    EXPECT_EQ(note->audioUrl, QStringLiteral("file:///x.m4a?v=1"));
    EXPECT_FALSE(note->text.has_value());

    // An array is the wrong type for each of these keys, so one value serves for all four.
    for (const char* key : {"text", "createdBy", "isVoiceNote", "createdAt"}) {
        docstore::Map bad = {{QString::fromLatin1(key), docstore::Value(docstore::Array{})}};
        EXPECT_FALSE(TodoComment::fromJson(QStringLiteral("c"), bad).has_value()) << key;
    }
}

// In copyWith a nullopt means "keep what is there", so it can't also mean "remove the assignee";
// the last argument is a separate flag for that.
TEST(TodoSubtaskRecord, WritesAssigneeOnlyWhenThereIsOneAndCopiesClearIt)
{
    TodoSubtask subtask;
    subtask.id = QStringLiteral("s1");
    subtask.title = QStringLiteral("Buy bags");
    subtask.sortOrder = 3;
    subtask.assignedTo = QStringLiteral("bob");

    // Passes both a new assignee and the clear flag: the flag wins.
    const TodoSubtask cleared = subtask.copyWith(std::nullopt, true, std::nullopt, QStringLiteral("carol"), true);
    EXPECT_FALSE(cleared.assignedTo.has_value());
    EXPECT_TRUE(cleared.completed);
    // The key is left out altogether and not written as null.
    EXPECT_EQ(cleared.toJson().count(QStringLiteral("assignedTo")), 0u);
    EXPECT_EQ(TodoSubtask::fromJson(cleared.toJson()), cleared);

    // Changing just the title keeps bob.
    EXPECT_EQ(subtask.copyWith(QStringLiteral("Renamed")).assignedTo, QStringLiteral("bob"));
    EXPECT_EQ(subtask.copyWith(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("carol")).assignedTo,
        QStringLiteral("carol"));
    EXPECT_EQ(TodoSubtask::fromJson(subtask.toJson()), subtask);
}

TEST(TodoRecurrenceRecord, MapRoundTripAndDefaults)
{
    const TodoRecurrence bare = TodoRecurrence::fromJson(docstore::Map{});
    EXPECT_EQ(bare.type, RecurrenceType::daily);
    EXPECT_EQ(bare.interval, 1);
    EXPECT_TRUE(bare.weekdays.isEmpty());
    // An unknown type reads as daily and does not refuse the rule.
    EXPECT_EQ(TodoRecurrence::fromJson({{QStringLiteral("type"), QStringLiteral("fortnightly")}}).type,
        RecurrenceType::daily);

    TodoRecurrence weekly;
    weekly.type = RecurrenceType::weekly;
    // A weekly rule without chosen days writes no weekdays key, and the reader turns the missing
    // key back into an empty list.
    EXPECT_EQ(weekly.toJson().count(QStringLiteral("weekdays")), 0u);
    weekly.weekdays = {5, 1};
    weekly.interval = 2;
    EXPECT_EQ(TodoRecurrence::fromJson(weekly.toJson()), weekly);
    EXPECT_EQ(weekly.toJson().at(QStringLiteral("type")).toString(), QStringLiteral("weekly"));
}

// Another member's client may store any integer: one past the bound reads
// as the default, so the next date stays a real one.
TEST(TodoRecurrenceRecord, AnIntervalPastTheBoundReadsAsOne)
{
    // 10000 is still accepted, and 10001 reads as 1 and is not cut down to 10000. The last value,
    // 2^40, has 32 zero low bits, so it would turn into 0 if it were narrowed to 32 bits before
    // the check.
    const struct {
        qint64 stored;
        qint64 read;
    } cases[] = {
        {10000, 10000},
        {10001, 1},
        {std::numeric_limits<qint64>::max(), 1},
        {qint64(1) << 40, 1},
    };
    const QDateTime start(QDate(2025, 4, 7), QTime(9, 0));
    for (const auto& c : cases) {
        // The kinds of rule step through the calendar differently, so the largest interval is
        // tried on each: 10000 years from 2025 is still a valid date.
        for (const char* type : {"daily", "weekly", "monthly", "yearly"}) {
            const TodoRecurrence rule = TodoRecurrence::fromJson(
                {{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("interval"), c.stored}});
            EXPECT_EQ(rule.interval, c.read) << c.stored << " " << type;
            const QDateTime next = rule.nextOccurrence(start);
            EXPECT_TRUE(next.isValid()) << c.stored << " " << type;
            // The next date must lie ahead, or a repeating task would never move on.
            EXPECT_GT(next, start) << c.stored << " " << type;
        }
    }
}

// Once weekdays are chosen, the text names them in stored order and drops the interval: interval 4
// with {5, 1} is "Weekly on Fri, Mon". Numbers outside 1 to 7 are pulled to the nearest end here,
// so {0, 9} reads as Mon, Sun.
TEST(TodoRecurrenceRecord, Descriptions)
{
    struct Case {
        RecurrenceType type;
        qint64 interval;
        QList<int> weekdays;
        const char* text;
    };
    const Case cases[] = {
        {RecurrenceType::daily, 1, {}, "Daily"},
        {RecurrenceType::daily, 3, {}, "Every 3 days"},
        {RecurrenceType::weekly, 1, {}, "Weekly"},
        {RecurrenceType::weekly, 2, {}, "Every 2 weeks"},
        {RecurrenceType::weekly, 4, {5, 1}, "Weekly on Fri, Mon"},
        {RecurrenceType::weekly, 1, {0, 9}, "Weekly on Mon, Sun"},
        {RecurrenceType::monthly, 1, {}, "Monthly"},
        {RecurrenceType::monthly, 6, {}, "Every 6 months"},
        {RecurrenceType::yearly, 1, {}, "Yearly"},
        {RecurrenceType::yearly, 2, {}, "Every 2 years"},
    };
    for (const Case& c : cases) {
        TodoRecurrence rule;
        rule.type = c.type;
        rule.interval = c.interval;
        rule.weekdays = c.weekdays;
        EXPECT_EQ(rule.description(), QString::fromLatin1(c.text));
    }
}

// A daily step adds 24 elapsed hours, so its clock time shifts when the clocks change. A step to a
// chosen weekday keeps the clock time instead: Friday 28 March 08:00 leads to Monday 31 March
// 08:00.
TEST_F(TodoRecurrenceInBerlin, NextOccurrence)
{
    struct Case {
        const char* what;
        RecurrenceType type;
        // Set on the rule directly, past the reader's bound, so nextOccurrence itself has to treat
        // 0 as 1.
        qint64 interval;
        // 1 is Monday and 7 is Sunday. The search begins the day after the start, so {1} from a
        // Monday is a week later. Numbers outside the range are skipped: {0, 8} from Monday 7
        // April falls back to the plain weekly step, 14 April, where pulling 8 to Sunday would
        // have given the 13th.
        QList<int> weekdays;
        QDateTime start;
        // Monthly steps stop at the last day of a short month and drop the time: 31 January 10:30
        // gives 28 February 00:00. Yearly steps drop the time too but roll over, so 29 February
        // 2024 gives 1 March 2025.
        QDateTime next;
    };
    // 7 April 2025 is a Monday.
    const Case cases[] = {
        {"daily", RecurrenceType::daily, 1, {}, local(2025, 3, 10, 18), local(2025, 3, 11, 18)},
        {"every 3 days", RecurrenceType::daily, 3, {}, local(2025, 3, 10, 18), local(2025, 3, 13, 18)},
        // 24 elapsed hours across the spring change: the clock shows 10:30.
        {"daily across spring", RecurrenceType::daily, 1, {}, local(2025, 3, 29, 9, 30), local(2025, 3, 30, 10, 30)},
        {"daily across autumn", RecurrenceType::daily, 1, {}, local(2025, 10, 25, 9, 30), local(2025, 10, 26, 8, 30)},
        {"weekly, no days", RecurrenceType::weekly, 2, {}, local(2025, 4, 7, 9), local(2025, 4, 21, 9)},
        {"Monday from a Monday", RecurrenceType::weekly, 1, {1}, local(2025, 4, 7, 9), local(2025, 4, 14, 9)},
        {"Wed and Fri from a Wednesday", RecurrenceType::weekly, 1, {3, 5}, local(2025, 4, 9, 9), local(2025, 4, 11, 9)},
        {"Sunday from a Saturday, interval ignored", RecurrenceType::weekly, 3, {7}, local(2025, 4, 12, 9),
            local(2025, 4, 13, 9)},
        {"weekday across spring keeps its clock", RecurrenceType::weekly, 1, {1}, local(2025, 3, 28, 8),
            local(2025, 3, 31, 8)},
        {"no real weekday", RecurrenceType::weekly, 1, {0, 8}, local(2025, 4, 7, 9), local(2025, 4, 14, 9)},
        {"31 Jan + 1 month", RecurrenceType::monthly, 1, {}, local(2025, 1, 31, 10, 30), local(2025, 2, 28)},
        {"31 Jan 2024 + 1 month", RecurrenceType::monthly, 1, {}, local(2024, 1, 31, 10, 30), local(2024, 2, 29)},
        {"15 Nov + 2 months", RecurrenceType::monthly, 2, {}, local(2024, 11, 15, 10), local(2025, 1, 15)},
        {"31 Oct + 13 months", RecurrenceType::monthly, 13, {}, local(2024, 10, 31, 10), local(2025, 11, 30)},
        {"29 Feb + 1 year", RecurrenceType::yearly, 1, {}, local(2024, 2, 29, 12), local(2025, 3, 1)},
        {"29 Feb + 4 years", RecurrenceType::yearly, 4, {}, local(2024, 2, 29, 12), local(2028, 2, 29)},
        {"interval 0 counts as 1", RecurrenceType::daily, 0, {}, local(2025, 4, 7, 9), local(2025, 4, 8, 9)},
    };
    for (const Case& c : cases) {
        TodoRecurrence rule;
        rule.type = c.type;
        rule.interval = c.interval;
        rule.weekdays = c.weekdays;
        const QDateTime next = rule.nextOccurrence(c.start);
        EXPECT_EQ(next, c.next) << c.what << ": " << next.toString(Qt::ISODate).toStdString();
    }
    // Elapsed time, not wall-clock days, for the daily step.
    const QDateTime start = local(2025, 3, 29, 9, 30);
    // A rule as constructed is daily with interval 1, so nothing needs to be set.
    TodoRecurrence daily;
    // From 09:30 to 10:30 the next day looks like 25 hours on the clock, but one hour was skipped
    // in the night, which leaves 86,400 seconds.
    EXPECT_EQ(start.secsTo(daily.nextOccurrence(start)), 86'400);
}

// The live total is the stored seconds plus the time since the timer started. The moment is passed
// in, so the result does not depend on the real clock.
TEST(TodoTaskTimer, LiveTrackedSecondsStaysWithinADay)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    TodoTask task;
    task.trackedSeconds = 100;
    EXPECT_EQ(task.liveTrackedSeconds(now), 100);
    task.timerStartedAt = now.addMSecs(-2'999);
    // 2,999 ms count as 2 whole seconds, so 100 + 2 = 102.
    EXPECT_EQ(task.liveTrackedSeconds(now), 102);
    task.timerStartedAt = now.addDays(-2);
    // The cap of one day applies to the running part and not to the total: two days count as
    // 86,400, plus the stored 100.
    EXPECT_EQ(task.liveTrackedSeconds(now), 86'500);
    task.timerStartedAt = now.addSecs(10);
    // A start in the future, as a device with a fast clock could store, adds nothing; it does not
    // take 10 seconds away.
    EXPECT_EQ(task.liveTrackedSeconds(now), 100);
}

} // namespace
