// The to-do calendar: which open tasks it reads, the four counts, the
// agenda's sections around today and its 30-day edge, the month grid with
// its dots, the selection, and a failed load that leaves Refresh usable.
#include "app/features/todo/screens/todo_calendar_screen.h"
#include "app/features/todo/screens/todo_calendar_state.h"
#include "app/shared/utils/clock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QToolButton>

#include <stdexcept>

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;

namespace {

// Thursday 6 March 2025, mid-morning.
const QDateTime kCalendarNow(QDate(2025, 3, 6), QTime(10, 30));
// Defined after kCalendarNow on purpose: within one source file such constants are initialised
// from top to bottom.
const QDate kToday = kCalendarNow.date();

// What the fake backend answers from. The test keeps a pointer to it, so changing it between two
// loads changes what the next load reads.
struct CalendarWorld {
    QList<TodoListSummary> lists;
    QHash<QString, QList<TodoTask>> tasks;
    bool fails = false;
    int listReads = 0;
};

// Both methods finish without suspending, so no timing is involved on the backend's side. They
// look at the shared world on each call and keep nothing from an earlier load.
class CalendarFakeBackend : public TodoCalendarBackend {
public:
    explicit CalendarFakeBackend(std::shared_ptr<CalendarWorld> w)
        : w_(std::move(w))
    {
    }
    QCoro::Task<QList<TodoListSummary>> myLists() override
    {
        // Fails while reading the lists, which is before any task could have been read. The
        // exception reaches the state where it awaits the result.
        if (w_->fails)
            throw std::runtime_error("unavailable");
        auto answer = w_->lists;
        co_return answer;
    }
    QCoro::Task<QList<TodoTask>> tasksForList(QString listId) override
    {
        ++w_->listReads;
        // An id without an entry gives an empty list and does not add one to the hash.
        auto answer = w_->tasks.value(listId);
        co_return answer;
    }

private:
    std::shared_ptr<CalendarWorld> w_;
};

// An open task due on `dueIn` days from today at 09:00 (none: undated).
TodoTask calendarTask(const char* id, std::optional<int> dueIn, TodoStatus status = TodoStatus::notStarted)
{
    // Priority and both flags keep their defaults, so such a task counts as open and takes its dot
    // colour from its list.
    TodoTask t;
    t.id = QString::fromLatin1(id);
    t.title = QString::fromLatin1(id);
    t.status = status;
    if (dueIn)
        t.completeByDate = QDateTime(kToday.addDays(*dueIn), QTime(9, 0));
    return t;
}

// Keeps the order of the entries, so the tests check order and content in one comparison.
QStringList calendarIds(const QList<CalendarEntry>& entries)
{
    QStringList ids;
    for (const CalendarEntry& e : entries)
        ids << e.task.id;
    return ids;
}

class CalendarStateTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kCalendarNow); }
    void TearDown() override { Clock::reset(); }

    // Two lists, the second a template, each read in its own order.
    void giveLists(QList<TodoTask> first, QList<TodoTask> second = {})
    {
        // The ids here must equal the hash keys below, since the backend looks up tasks by list
        // id. The two colours differ so that a test can tell which list an entry came from.
        world->lists = {{0xFF4CAF50, u"home"_s, u"Home"_s}, {0xFF9C27B0, u"tpl"_s, u"Weekly template"_s}};
        world->tasks[u"home"_s] = std::move(first);
        world->tasks[u"tpl"_s] = std::move(second);
    }
    // Builds a new state and finishes one load before returning. The reference is valid until the
    // next call or the end of the test, as the fixture owns the state.
    TodoCalendarState& loaded()
    {
        state = std::make_unique<TodoCalendarState>(std::make_unique<CalendarFakeBackend>(world));
        // Set before the load so that an error in the very first one would be caught too.
        state->setBannerHandler([this](QString text) { banners << text; });
        await(state->load());
        return *state;
    }

    std::shared_ptr<CalendarWorld> world = std::make_shared<CalendarWorld>();
    std::unique_ptr<TodoCalendarState> state;
    QStringList banners;
};

TEST_F(CalendarStateTest, OnlyOpenTasksOfEveryListAreRead)
{
    // All six tasks are due today, so a completed, archived or deleted one that slipped through
    // would also push the count for today above three.
    TodoTask archived = calendarTask("archived", 0);
    archived.archived = true;
    TodoTask binned = calendarTask("binned", 0);
    binned.deleted = true;
    giveLists({calendarTask("a", 0), calendarTask("done", 0, TodoStatus::completed), archived, binned,
                  calendarTask("b", 0, TodoStatus::inProgress)},
        {calendarTask("fromTemplate", 0)});

    const TodoCalendarState& s = loaded();
    EXPECT_FALSE(s.isLoading());
    // Lists in their order, each list's tasks in the order read.
    EXPECT_EQ(calendarIds(s.entries()), (QStringList{u"a"_s, u"b"_s, u"fromTemplate"_s}));
    // The entry carries the name and colour of its list, which the agenda and the dots need later
    // without going back to the lists.
    EXPECT_EQ(s.entries().last().listName, u"Weekly template"_s);
    EXPECT_EQ(s.entries().last().listColor, 0xFF9C27B0);
    EXPECT_EQ(s.todayCount(), 3);
}

TEST_F(CalendarStateTest, ATaskSitsOnItsDueDateElseItsStartDate)
{
    // Starts on 7 March and is due on 9 March; the due date wins.
    TodoTask both = calendarTask("both", 3);
    both.startByDate = QDateTime(kToday.addDays(1), QTime(9, 0));
    TodoTask startOnly = calendarTask("start", std::nullopt);
    startOnly.startByDate = QDateTime(kToday.addDays(2), QTime(18, 0));
    const TodoTask neither = calendarTask("neither", std::nullopt);
    EXPECT_EQ(TodoCalendarState::taskDate(both), kToday.addDays(3));
    EXPECT_EQ(TodoCalendarState::taskDate(startOnly), kToday.addDays(2));
    EXPECT_EQ(TodoCalendarState::taskDate(neither), std::nullopt);

    giveLists({both, startOnly, neither});
    const TodoCalendarState& s = loaded();
    EXPECT_EQ(calendarIds(s.tasksForDay(kToday.addDays(3))), QStringList{u"both"_s});
    // The start day stays empty: a task sits on one day and is not spread over its span.
    EXPECT_TRUE(s.tasksForDay(kToday.addDays(1)).isEmpty());
    // Only the task with neither date counts as undated; a start date is enough to place the other
    // one.
    EXPECT_EQ(s.undatedCount(), 1);
}

// One task on each side of every edge: yesterday and today, seven and eight days ahead, thirty and
// thirty-one days ahead.
TEST_F(CalendarStateTest, CountsAndSectionsAroundToday)
{
    giveLists({calendarTask("lastWeek", -7), calendarTask("yesterday", -1), calendarTask("today", 0),
        calendarTask("tomorrow", 1), calendarTask("inSeven", 7), calendarTask("inEight", 8),
        calendarTask("inThirty", 30), calendarTask("inThirtyOne", 31), calendarTask("undated", std::nullopt)});
    const TodoCalendarState& s = loaded();

    // Both past tasks count, however long ago they were due.
    EXPECT_EQ(s.overdueCount(), 2);
    EXPECT_EQ(s.todayCount(), 1);
    // Tomorrow up to today + 7: today's own task is not in it.
    EXPECT_EQ(s.thisWeekCount(), 2);
    EXPECT_EQ(s.undatedCount(), 1);

    // Past tasks share one section, each later day with tasks gets its own, and undated ones come
    // last. Days without tasks are left out. Thirty days after 6 March is 5 April, the last day
    // the agenda lists.
    const QList<CalendarSection> sections = s.sections();
    QStringList labels;
    for (const CalendarSection& section : sections)
        labels << section.label;
    // The 31st day after today is in no section; it shows only in the grid.
    EXPECT_EQ(labels, (QStringList{u"Overdue"_s, u"Today \u2014 6 Mar"_s, u"Tomorrow \u2014 7 Mar"_s,
                          u"Thursday 13 March"_s, u"Friday 14 March"_s, u"Saturday 5 April"_s, u"No due date"_s}));
    // Stops here if the list is empty, since first() and the index below need elements.
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_TRUE(sections.first().overdue);
    // Earliest first, whatever the load order.
    EXPECT_EQ(calendarIds(sections.first().entries), (QStringList{u"lastWeek"_s, u"yesterday"_s}));
    EXPECT_FALSE(sections[1].overdue);
    // 6 April: too far ahead for the agenda, but still found when asked for by day.
    EXPECT_EQ(s.tasksForDay(kToday.addDays(31)).size(), 1);
}

TEST_F(CalendarStateTest, NothingOpenGivesFourZerosAndNoSections)
{
    // A completed task due today is dropped while loading, so it reaches neither the counts nor
    // the sections.
    giveLists({calendarTask("done", 0, TodoStatus::completed)});
    const TodoCalendarState& s = loaded();
    EXPECT_EQ(s.overdueCount() + s.todayCount() + s.thisWeekCount() + s.undatedCount(), 0);
    EXPECT_TRUE(s.sections().isEmpty());
}

// Two days with four and three tasks, to check both sides of the limit.
TEST_F(CalendarStateTest, DotsFollowPriorityElseTheListAndStopAtThree)
{
    TodoTask urgent = calendarTask("urgent", 2);
    urgent.priority = TodoPriority::yesterday;
    TodoTask teal = calendarTask("teal", 2);
    teal.priority = TodoPriority::ifICanBeBothered;
    giveLists({urgent, teal, calendarTask("plain", 2), calendarTask("fourth", 2), calendarTask("one", 3),
        calendarTask("two", 3), calendarTask("three", 3)});
    const TodoCalendarState& s = loaded();

    const QList<CalendarEntry> four = s.tasksForDay(kToday.addDays(2));
    // The first two colours come from the tasks' priorities and the third is the colour of the
    // list. The fourth task gets no dot and is reported by hasMoreDots instead.
    EXPECT_EQ(TodoCalendarState::dotColors(four, false),
        (QList<QColor>{QColor(0xFFF44336), QColor(0xFF009688), QColor(0xFF4CAF50)}));
    EXPECT_TRUE(TodoCalendarState::hasMoreDots(four));
    // With the second argument true the dots turn white, whatever the priority or the list; the
    // limit of three still holds.
    EXPECT_EQ(TodoCalendarState::dotColors(four, true), QList<QColor>(3, QColor(Qt::white)));
    const QList<CalendarEntry> three = s.tasksForDay(kToday.addDays(3));
    EXPECT_EQ(TodoCalendarState::dotColors(three, false).size(), 3);
    // Exactly three tasks fit, so there is nothing more to announce.
    EXPECT_FALSE(TodoCalendarState::hasMoreDots(three));
}

TEST_F(CalendarStateTest, SelectingADayMonthsAndTheStripChips)
{
    giveLists({calendarTask("soon", 2), calendarTask("undated", std::nullopt)});
    TodoCalendarState& s = loaded();
    // The month is represented by its first day, not by today's date.
    EXPECT_EQ(s.focusedMonth(), QDate(2025, 3, 1));

    // A day without tasks still has its own header, alone.
    s.tapDay(QDate(2025, 3, 20));
    // With a day chosen, the agenda narrows to that one section, and the undated section goes too.
    ASSERT_EQ(s.sections().size(), 1);
    EXPECT_EQ(s.sections().first().label, u"Thursday 20 March"_s);
    EXPECT_TRUE(s.sections().first().entries.isEmpty());
    s.tapDay(kToday.addDays(2));
    EXPECT_EQ(calendarIds(s.sections().first().entries), QStringList{u"soon"_s});
    // The same day again clears the choice.
    s.tapDay(kToday.addDays(2));
    EXPECT_EQ(s.selectedDay(), std::nullopt);
    // Back to the full agenda: 8 March and the undated section.
    EXPECT_EQ(s.sections().size(), 2);

    s.tapDay(kToday);
    s.nextMonth();
    EXPECT_EQ(s.focusedMonth(), QDate(2025, 4, 1));
    // Moving to another month drops the chosen day, which would otherwise filter the agenda from a
    // month that is no longer in view.
    EXPECT_EQ(s.selectedDay(), std::nullopt);
    // The one chip that moves the grid: it returns to the current month and chooses today.
    s.tapFilter(CalendarFilter::today);
    EXPECT_EQ(s.focusedMonth(), QDate(2025, 3, 1));
    EXPECT_EQ(s.selectedDay(), kToday);

    // In the first pass today is still chosen, so the first tap clears it; in later passes it
    // chooses it. Either way 10 February is the chosen day when the chip is tapped, so there is
    // something to clear.
    for (CalendarFilter other : {CalendarFilter::overdue, CalendarFilter::thisWeek, CalendarFilter::undated}) {
        s.tapDay(kToday);
        s.previousMonth();
        s.tapDay(QDate(2025, 2, 10));
        s.tapFilter(other);
        EXPECT_EQ(s.selectedDay(), std::nullopt);
        // The grid stays where it is.
        EXPECT_EQ(s.focusedMonth(), QDate(2025, 2, 1));
        // Returns to March, so the next pass again reaches February with one step back.
        s.nextMonth();
    }
}

// The blanks are the days from Monday to the first of the month, and the rows are blanks plus
// days, divided by seven and rounded up. March 2025 has 5 + 31 = 36 cells and needs 6 rows; April
// has 1 + 30 = 31 and needs 5. February 2021 fills exactly 4.
TEST(CalendarGrid, MonthsStartOnMondayAndWrapAcrossYears)
{
    const struct {
        QDate month;
        int blanks;
        int rows;
    } cases[] = {
        {QDate(2021, 2, 1), 0, 4},  // starts on a Monday, 28 days
        {QDate(2025, 3, 1), 5, 6},  // a Saturday
        {QDate(2024, 9, 1), 6, 6},  // a Sunday
        {QDate(2025, 4, 1), 1, 5},  // a Tuesday
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TodoCalendarState::leadingBlanks(c.month), c.blanks) << c.month.toString().toStdString();
        EXPECT_EQ(TodoCalendarState::weekRows(c.month), c.rows) << c.month.toString().toStdString();
    }
    // Set before the state is built, because the starting month comes from the clock and no load
    // follows here.
    Clock::setFixed(QDateTime(QDate(2025, 12, 15), QTime(8, 0)));
    TodoCalendarState december(std::make_unique<CalendarFakeBackend>(std::make_shared<CalendarWorld>()));
    december.nextMonth();
    EXPECT_EQ(december.focusedMonth(), QDate(2026, 1, 1));
    // Two steps back from January 2026 cross the year's edge in the other direction and end in
    // November 2025.
    december.previousMonth();
    december.previousMonth();
    EXPECT_EQ(december.focusedMonth(), QDate(2025, 11, 1));
    EXPECT_EQ(TodoCalendarState::monthLabel(QDate(2025, 3, 1)), u"March 2025"_s);
    // There is no fixture to do this, and later tests would otherwise run in December.
    Clock::reset();
}

// Only the day counts, not the time. One minute before midnight yesterday is already past, while
// any time today, even 00:00, is still today.
TEST(CalendarDueTone, ComparesTheDueDayWithTheCurrentDate)
{
    EXPECT_EQ(TodoCalendarState::dueTone(QDateTime(kToday.addDays(-1), QTime(23, 59)), kToday), CalendarDueTone::past);
    EXPECT_EQ(TodoCalendarState::dueTone(QDateTime(kToday, QTime(0, 0)), kToday), CalendarDueTone::today);
    EXPECT_EQ(TodoCalendarState::dueTone(QDateTime(kToday, QTime(23, 59)), kToday), CalendarDueTone::today);
    EXPECT_EQ(TodoCalendarState::dueTone(QDateTime(kToday.addDays(1), QTime(0, 0)), kToday), CalendarDueTone::later);
}

TEST_F(CalendarStateTest, AFailedLoadEndsTheSpinnerKeepsWhatWasShownAndSaysWhy)
{
    giveLists({calendarTask("kept", 0)});
    TodoCalendarState& s = loaded();
    // There must be something on show first, or keeping it through a failure would prove nothing.
    ASSERT_EQ(s.entries().size(), 1);
    world->fails = true;
    // The error must not come out of load(): the state turns it into a banner and ends the loading
    // state itself.
    await(s.load());
    EXPECT_FALSE(s.isLoading());
    EXPECT_EQ(calendarIds(s.entries()), QStringList{u"kept"_s});
    EXPECT_EQ(banners, QStringList{u"Could not load tasks: unavailable"_s});

    world->fails = false;
    world->tasks[u"home"_s] = {calendarTask("fresh", 1)};
    await(s.load());
    // A successful load replaces the entries; "kept" does not linger beside the new task.
    EXPECT_EQ(calendarIds(s.entries()), QStringList{u"fresh"_s});
}

// ---- The view ----

class CalendarScreenTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kCalendarNow); }
    void TearDown() override { Clock::reset(); }

    // Builds the screen, checks how it looks before its first load, shows it and waits for that
    // load to end. It uses EXPECT because the ASSERT macros need a function that returns void, so
    // a failed check is reported and the screen is still returned.
    std::unique_ptr<TodoCalendarScreen> shown()
    {
        auto screen = std::make_unique<TodoCalendarScreen>(std::make_unique<CalendarFakeBackend>(world));
        // Installed before show(), because showing the screen starts the load and a failure there
        // must land in banners.
        screen->state()->setBannerHandler([this](QString text) { banners << text; });
        // Nothing is read before the screen shows: the spinner, with
        // Refresh off.
        EXPECT_TRUE(screen->showsSpinner());
        EXPECT_FALSE(screen->refreshButton()->isEnabled());
        screen->resize(420, 900);
        screen->show();
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen->state()->isLoading(); }));
        return screen;
    }
    // Joins each box's label with its dynamic "count" property, as in "Overdue 1", so one
    // comparison covers order, label and number.
    static QStringList counts(const TodoCalendarScreen& screen)
    {
        QStringList out;
        for (QAbstractButton* box : screen.summaryBoxes())
            out << box->text() + u' ' + box->property("count").toString();
        return out;
    }

    std::shared_ptr<CalendarWorld> world = std::make_shared<CalendarWorld>();
    QStringList banners;
};

TEST_F(CalendarScreenTest, NoListsShowFourZerosAndNoUpcomingTasks)
{
    // The world is left empty: having no lists is a normal result and not an error, so Refresh
    // must be usable afterwards.
    const auto screen = shown();
    EXPECT_FALSE(screen->showsSpinner());
    EXPECT_EQ(counts(*screen), (QStringList{u"Overdue 0"_s, u"Today 0"_s, u"This week 0"_s, u"Undated 0"_s}));
    EXPECT_TRUE(screen->showsNoUpcomingTasks());
    EXPECT_EQ(screen->monthLabel()->text(), u"March 2025"_s);
    EXPECT_EQ(screen->refreshButton()->toolTip(), u"Refresh"_s);
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
}

TEST_F(CalendarScreenTest, TheGridTheAgendaAndTheirTaps)
{
    world->lists = {{0xFF4CAF50, u"home"_s, u"Home"_s}};
    TodoTask started = calendarTask("started", std::nullopt);
    // Placed on 7 March by its start date alone, to compare its row with that of a task that has a
    // due date.
    started.startByDate = QDateTime(kToday.addDays(1), QTime(9, 0));
    world->tasks[u"home"_s] = {calendarTask("a", 2), calendarTask("b", 2), calendarTask("c", 2), calendarTask("d", 2),
        calendarTask("late", -1), started};
    const auto screen = shown();

    // This week holds the four tasks of 8 March and the started one of 7 March. The late one
    // counts as overdue only.
    EXPECT_EQ(counts(*screen), (QStringList{u"Overdue 1"_s, u"Today 0"_s, u"This week 5"_s, u"Undated 0"_s}));
    const QList<CalendarDayCell*> cells = screen->dayCells();
    // Only the days of the month are cells; the blanks before 1 March are not among them. That is
    // why index 7 is the 8th.
    ASSERT_EQ(cells.size(), 31);
    CalendarDayCell* eighth = cells[7];
    EXPECT_EQ(eighth->day(), QDate(2025, 3, 8));
    // Four tasks on that day: three dots and the mark for more.
    EXPECT_EQ(eighth->dots().size(), 3);
    EXPECT_TRUE(eighth->showsMore());
    EXPECT_EQ(screen->sectionLabels(),
        (QStringList{u"Overdue"_s, u"Tomorrow \u2014 7 Mar"_s, u"Saturday 8 March"_s}));
    // Rows follow the sections, so the overdue task comes first. The sign before the date tells a
    // due date from a start date.
    EXPECT_EQ(screen->taskRows().first()->detailText(), u"Home \u00B7 \u2691 5 Mar"_s);
    EXPECT_EQ(screen->taskRows()[1]->detailText(), u"Home \u00B7 \u25B6 7 Mar"_s);

    // The cells are asked for again at each step, since their number and days depend on the month
    // in view.
    screen->dayCells()[7]->click();
    EXPECT_EQ(screen->sectionLabels(), QStringList{u"Saturday 8 March"_s});
    EXPECT_EQ(screen->taskRows().size(), 4);
    EXPECT_TRUE(screen->dayCells()[7]->isSelectedDay());
    screen->nextMonthButton()->click();
    EXPECT_EQ(screen->monthLabel()->text(), u"April 2025"_s);
    EXPECT_EQ(screen->dayCells().size(), 30);
    // The chosen day was dropped with the month, so all three sections are back. They still start
    // from today, even with April in the grid.
    EXPECT_EQ(screen->sectionLabels().size(), 3);
    // The second box is Today. It brings March back and chooses the 6th, which has no tasks but
    // still gets its header, written with the weekday like any other chosen day.
    screen->summaryBoxes()[1]->click();
    EXPECT_EQ(screen->monthLabel()->text(), u"March 2025"_s);
    EXPECT_EQ(screen->sectionLabels(), QStringList{u"Thursday 6 March"_s});
}

TEST_F(CalendarScreenTest, AFailedLoadLeavesRefreshEnabledAndABanner)
{
    world->fails = true;
    // The wait inside shown() ends after a failure as well, because the failed load also stops
    // loading.
    const auto screen = shown();
    EXPECT_FALSE(screen->showsSpinner());
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_EQ(banners, QStringList{u"Could not load tasks: unavailable"_s});

    // The screen keeps its backend, and that backend reads the shared world anew, so pressing
    // Refresh is enough to see the repaired answer.
    world->fails = false;
    world->lists = {{0xFF4CAF50, u"home"_s, u"Home"_s}};
    world->tasks[u"home"_s] = {calendarTask("today", 0)};
    screen->refreshButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen->state()->isLoading(); }));
    EXPECT_EQ(screen->sectionLabels(), QStringList{u"Today \u2014 6 Mar"_s});
}

} // namespace
