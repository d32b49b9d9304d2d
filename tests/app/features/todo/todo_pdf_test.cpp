// The to-do report read back as a viewer reads it: its groups and their
// order, the detail line, the ballot boxes, footers on every page and a task
// too tall for one page going on over the next.
#include "app/features/todo/services/todo_pdf_service.h"
#include "app/shared/utils/clock.h"

#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace orvello;
using testing_support::PdfText;

namespace {

// Makes a task with the title doubling as its id, so tasks given the same title share an id too.
TodoTask pdfTask(const QString& title, TodoStatus status = TodoStatus::notStarted, qint64 order = 0)
{
    TodoTask t;
    t.id = title;
    t.title = title;
    t.status = status;
    t.sortOrder = order;
    return t;
}

// Reduces a group to its titles, so that a failed comparison prints the order that came out.
QStringList pdfTitles(const QList<TodoTask>& tasks)
{
    QStringList titles;
    for (const TodoTask& t : tasks)
        titles << t.title;
    return titles;
}

// Holds the clock at 6 March 2025, because the report prints the day it was generated and the
// tests compare that text.
class TodoPdfTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2025, 3, 6), QTime(10, 0))); }
    // The fixed time belongs to the process and not to the fixture, so without the reset it would
    // leak into later tests.
    void TearDown() override { Clock::reset(); }
};

// The rules under test: archived and deleted tasks fall out, and open groups run by ascending sort
// order. Completed tasks with a date come first, latest first, with ties broken by sort order;
// those without a date follow by sort order.
TEST_F(TodoPdfTest, GroupsKeepOpenTasksBySortOrderAndCompletedOnesDatedLatestFirst)
{
    TodoTask archived = pdfTask(QStringLiteral("archived"));
    archived.archived = true;
    // Marked completed as well, so it would turn up in the completed group if the deleted flag
    // were not looked at.
    TodoTask deleted = pdfTask(QStringLiteral("deleted"), TodoStatus::completed);
    deleted.deleted = true;
    const QDateTime base(QDate(2025, 3, 1), QTime(8, 0));
    QList<TodoTask> tasks{archived, deleted, pdfTask(QStringLiteral("n2"), TodoStatus::notStarted, 2),
        pdfTask(QStringLiteral("n1"), TodoStatus::notStarted, 1), pdfTask(QStringLiteral("p1"), TodoStatus::inProgress, 5)};
    // Undated ones with sort orders that fall between the dated ones: the
    // Part's comparison would rank them inconsistently.
    const struct {
        const char* title;
        qint64 order;
        // Hours after the base of 1 March 08:00, so 5 means 13:00.
        int hoursLater; // -1: no completedAt
    } completed[] = {{"u3", 3, -1}, {"d-early", 9, 0}, {"u0", 0, -1}, {"d-late", 1, 5}, {"d-mid-a", 4, 2}, {"d-mid-b", 2, 2},
        {"u8", 8, -1}};
    for (const auto& c : completed) {
        TodoTask t = pdfTask(QString::fromLatin1(c.title), TodoStatus::completed, c.order);
        if (c.hoursLater >= 0)
            t.completedAt = base.addSecs(3600 * c.hoursLater);
        tasks << t;
    }
    // d-late is from 13:00. d-mid-b and d-mid-a are both from 10:00, so sort order 2 goes before
    // 4. d-early, from 08:00, closes the dated ones, and the undated follow as 0, 3, 8.
    const QStringList expectedCompleted{QStringLiteral("d-late"), QStringLiteral("d-mid-b"), QStringLiteral("d-mid-a"),
        QStringLiteral("d-early"), QStringLiteral("u0"), QStringLiteral("u3"), QStringLiteral("u8")};
    // The same order whatever order the tasks arrive in.
    std::mt19937 shuffle(7);
    // One arrangement could come out right by luck even with an inconsistent comparison, so twenty
    // are tried. The seed is fixed, which lets a failing round be repeated.
    for (int round = 0; round < 20; ++round) {
        std::shuffle(tasks.begin(), tasks.end(), shuffle);
        const TodoPdfService::Groups groups = TodoPdfService::groupsOf(tasks);
        EXPECT_EQ(pdfTitles(groups.notStarted), QStringList({QStringLiteral("n1"), QStringLiteral("n2")}));
        EXPECT_EQ(pdfTitles(groups.inProgress), QStringList({QStringLiteral("p1")}));
        EXPECT_EQ(pdfTitles(groups.completed), expectedCompleted) << round;
    }
}

// Durations count whole minutes, rounded down, and leave out a zero part beside the hours: 7500 s
// is 2 * 3600 + 5 * 60, so "2h 5m", and 3600 s is "1h". Zero and negative values give no text,
// while 59 s still gives "0m".
TEST_F(TodoPdfTest, DurationsAndTheDetailLine)
{
    const struct {
        qint64 seconds;
        const char* text;
    } durations[] = {{0, ""}, {-5, ""}, {30, "0m"}, {59, "0m"}, {60, "1m"}, {3600, "1h"}, {3900, "1h 5m"}, {7500, "2h 5m"}};
    for (const auto& d : durations)
        EXPECT_EQ(TodoPdfService::durationText(d.seconds), QString::fromLatin1(d.text)) << d.seconds;

    TodoTask bare = pdfTask(QStringLiteral("bare"));
    // With nothing set the line is empty, without stray separators. QString compares null and
    // empty as equal, so either passes.
    EXPECT_EQ(TodoPdfService::detailLine(bare, {}), QString());

    TodoTask full = pdfTask(QStringLiteral("full"));
    full.priority = TodoPriority::ifICanBeBothered;
    full.assignedTo = QStringLiteral("u-bob");
    full.startByDate = QDateTime(QDate(2025, 3, 6), QTime(9, 0));
    full.completeByDate = QDateTime(QDate(2025, 12, 24), QTime(18, 0));
    // The estimate is in minutes but the tracked time is in seconds: 45 prints as "45m" and 3900
    // as "1h 5m".
    full.estimatedMinutes = 45;
    full.trackedSeconds = 3900;
    // Pins the order of the parts as well as their wording: priority, assignee, start, due,
    // estimate, tracked.
    EXPECT_EQ(TodoPdfService::detailLine(full, {{QStringLiteral("u-bob"), QStringLiteral("Bob")}}),
        QStringLiteral("If I can be bothered  \u00B7  Assigned: Bob  \u00B7  Start: 6 Mar 2025  \u00B7  Due: 24 Dec 2025  "
                       "\u00B7  Est: 45m  \u00B7  Tracked: 1h 5m"));
    // Without a name for the assignee, the id is printed.
    full.priority.reset();
    // Fields that are reset take their separator with them, so the two parts left are joined by a
    // single dot.
    full.startByDate.reset();
    full.completeByDate.reset();
    full.estimatedMinutes.reset();
    // Less than a minute is still more than zero, so the part is printed, as "0m".
    full.trackedSeconds = 30;
    EXPECT_EQ(TodoPdfService::detailLine(full, {}), QStringLiteral("Assigned: u-bob  \u00B7  Tracked: 0m"));
}

// Covers the whole page of a small list: one task in each group, and subtasks that are done,
// assigned to an unknown person, and not assigned.
TEST_F(TodoPdfTest, OneListPrintsItsHeaderGroupsBallotsAndFooterInNimbusSans)
{
    TodoTask open = pdfTask(QStringLiteral("Mow the lawn"), TodoStatus::notStarted, 0);
    open.description = QStringLiteral("Front and back");
    TodoSubtask done{QStringLiteral("s1"), QStringLiteral("Fill the tank"), true, 0, QStringLiteral("u-ann")};
    // This id is missing from the name map given to build, which is what the u-ghost check below
    // relies on.
    TodoSubtask todo1{QStringLiteral("s2"), QStringLiteral("Edge the beds"), false, 1, QStringLiteral("u-ghost")};
    TodoSubtask todo2{QStringLiteral("s3"), QStringLiteral("Sweep"), false, 2, std::nullopt};
    open.subtasks = {done, todo1, todo2};
    TodoTask started = pdfTask(QStringLiteral("Paint the shed"), TodoStatus::inProgress, 1);
    TodoTask finished = pdfTask(QStringLiteral("Buy seeds"), TodoStatus::completed, 2);
    // The names passed here are the only source for printing people; just u-ann has one.
    const QByteArray bytes = TodoPdfService::build(QStringLiteral("Garden"), {{QStringLiteral("u-ann"), QStringLiteral("Ann")}},
        {open, started, finished});

    const PdfText pdf(bytes);
    // Fatal, since the page checks mean nothing if the file can't be read back.
    ASSERT_TRUE(pdf.loaded());
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.metaTitle(), QStringLiteral("Garden \u2013 Task List"));
    const QString page = pdf.page(0);
    // Some expected strings join pieces that stand apart on the page: "Mow the lawn1/3" is the
    // title followed by its count of one done subtask out of three. In the summary, 3 tasks less 1
    // completed leaves 2 remaining.
    for (const QString& expected : {QStringLiteral("Task List  \u00B7  Generated 6 Mar 2025"),
             QStringLiteral("3 tasks  \u00B7  1 completed  \u00B7  2 remaining"), QStringLiteral("Not Started (1)"),
             QStringLiteral("In Progress (1)"), QStringLiteral("Completed (1)"), QStringLiteral("Mow the lawn1/3"),
             QStringLiteral("Front and back"), QStringLiteral("\u2611Fill the tankAnn"), QStringLiteral("\u2610Edge the beds"),
             QStringLiteral("\u2610Sweep"), QStringLiteral("Page 1 of 1")})
        EXPECT_TRUE(pdf.has(0, expected)) << expected.toStdString() << "\n" << page.toStdString();
    // The loop above looks for the headings; these two lines add that they stand in the right
    // order.
    EXPECT_LT(pdf.indexOn(0, QStringLiteral("Not Started (1)")), pdf.indexOn(0, QStringLiteral("In Progress (1)")));
    EXPECT_LT(pdf.indexOn(0, QStringLiteral("In Progress (1)")), pdf.indexOn(0, QStringLiteral("Completed (1)")));
    // A subtask assignee without a name is left out, not printed by id.
    EXPECT_FALSE(pdf.hasAnywhere(QStringLiteral("u-ghost")));
    // Font names belong to the file's own objects and not to the text on the page, so the raw
    // bytes are searched.
    EXPECT_TRUE(bytes.contains("NimbusSans-Bold")) << "the report is set in Helvetica's metric twin";
    EXPECT_TRUE(bytes.contains("NotoSansSymbols2")) << "the boxes come from a font that has them";
}

// An archived task counts as nothing: the totals are zero and the placeholder line takes the place
// of the groups.
TEST_F(TodoPdfTest, AListWithNothingToPrintSaysSo)
{
    TodoTask archived = pdfTask(QStringLiteral("Hidden"));
    archived.archived = true;
    const PdfText pdf(TodoPdfService::build(QStringLiteral("Empty"), {}, {archived}));
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.has(0, QStringLiteral("0 tasks  \u00B7  0 completed  \u00B7  0 remaining")));
    EXPECT_TRUE(pdf.has(0, QStringLiteral("No tasks in this list.")));
    EXPECT_FALSE(pdf.hasAnywhere(QStringLiteral("Hidden")));
    // Stops at the bracket so that a heading with whatever count would be caught.
    EXPECT_FALSE(pdf.hasAnywhere(QStringLiteral("Not Started (")));

    TodoTask one = pdfTask(QStringLiteral("Only"));
    // A single task takes the singular, "1 task".
    EXPECT_TRUE(PdfText(TodoPdfService::build(QStringLiteral("One"), {}, {one})).has(0, QStringLiteral("1 task  \u00B7  0 completed")));
}

// Forty short tasks fill the first pages, then one task taller than a page has to be split. The
// checks look for both lost and doubled text, since a faulty page break can cause either.
TEST_F(TodoPdfTest, ManyTasksRunOverPagesEachWithItsFooterAndATallTaskContinues)
{
    QList<TodoTask> tasks;
    // Padded to two digits because the text is counted by searching: a plain "Task 1" would also
    // be found inside "Task 10".
    for (int i = 0; i < 40; ++i)
        tasks << pdfTask(QStringLiteral("Task %1").arg(i, 2, 10, QLatin1Char('0')), TodoStatus::notStarted, i);
    // Taller than a page: a long description and sixty subtasks.
    TodoTask tall = pdfTask(QStringLiteral("Move house"), TodoStatus::inProgress, 100);
    QStringList paragraphs;
    for (int p = 0; p < 30; ++p)
        paragraphs << QStringLiteral("Paragraph %1 of the plan, which goes on for a while so that it wraps onto a second line of the "
                                     "block at this width.")
                          .arg(p);
    tall.description = paragraphs.join(QLatin1Char('\n'));
    // Three digits keep one title from being part of another. Even numbers are completed, so both
    // kinds of box occur throughout.
    for (int s = 0; s < 60; ++s)
        tall.subtasks << TodoSubtask{QStringLiteral("s%1").arg(s), QStringLiteral("Box %1").arg(s, 3, 10, QLatin1Char('0')), s % 2 == 0, s, std::nullopt};
    tasks << tall;

    const PdfText pdf(TodoPdfService::build(QStringLiteral("Big move"), {}, tasks));
    ASSERT_TRUE(pdf.loaded());
    // Just a lower bound, because the exact number of pages depends on the fonts and spacing.
    ASSERT_GE(pdf.pageCount(), 3);
    for (int p = 0; p < pdf.pageCount(); ++p) {
        // The footer names the total, so the number of pages must be settled before the first
        // footer is right.
        EXPECT_TRUE(pdf.has(p, QStringLiteral("Page %1 of %2").arg(p + 1).arg(pdf.pageCount()))) << p;
        EXPECT_TRUE(pdf.has(p, QStringLiteral("Big move"))) << p;
    }
    // Every task, paragraph and subtask once: nothing cut off at a page foot.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(pdf.countAll(QStringLiteral("Task %1").arg(i, 2, 10, QLatin1Char('0'))), 1) << i;
    // Searches for the start of the paragraph, since the rest may wrap. No padding is needed: " of
    // the plan" ends the number, so 1 does not match 11.
    for (int p = 0; p < 30; ++p)
        EXPECT_EQ(pdf.countAll(QStringLiteral("Paragraph %1 of the plan").arg(p)), 1) << p;
    for (int s = 0; s < 60; ++s) {
        // The box comes right before the title, so this also proves its state: "Box 000" is ticked
        // and "Box 001" is not.
        const QString box = (s % 2 == 0 ? QStringLiteral("\u2611") : QStringLiteral("\u2610"))
            + QStringLiteral("Box %1").arg(s, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(pdf.countAll(box), 1) << s;
    }
    // The tall task starts on one page and ends on a later one.
    int first = -1;
    int last = -1;
    // The first match of the title is kept, while the page of the last subtask is overwritten by
    // later matches. Either value stays at -1 if its text is missing, and then the checks below
    // fail.
    for (int p = 0; p < pdf.pageCount(); ++p) {
        if (first < 0 && pdf.has(p, QStringLiteral("Move house")))
            first = p;
        if (pdf.has(p, QStringLiteral("Box 059")))
            last = p;
    }
    ASSERT_GE(first, 0);
    EXPECT_GT(last, first);
}

// The report over several lists is given no names, so a task's assignee appears as the bare id.
TEST_F(TodoPdfTest, AllListsCountEveryListAndPrintAssigneesById)
{
    TodoTask assigned = pdfTask(QStringLiteral("Call the plumber"), TodoStatus::completed, 0);
    assigned.assignedTo = QStringLiteral("u-zoe");
    assigned.subtasks = {TodoSubtask{QStringLiteral("s"), QStringLiteral("Find number"), false, 0, QStringLiteral("u-zoe")}};
    // Used in two of the lists, and counted in both: 2 in House, 0 in Garage and 1 in Car make the
    // 3 tasks of the header.
    TodoTask other = pdfTask(QStringLiteral("Water plants"));
    const PdfText pdf(TodoPdfService::buildAll(
        {{QStringLiteral("House"), {assigned, other}}, {QStringLiteral("Garage"), {}}, {QStringLiteral("Car"), {other}}}));
    ASSERT_TRUE(pdf.loaded());
    EXPECT_EQ(pdf.metaTitle(), QStringLiteral("All To Do Lists"));
    for (const QString& expected : {QStringLiteral("Generated 6 Mar 2025"), QStringLiteral("3 lists  \u00B7  3 tasks"),
             QStringLiteral("House2 tasks  \u00B7  1 completed"), QStringLiteral("Garage0 tasks  \u00B7  0 completed"),
             QStringLiteral("No tasks in this list."), QStringLiteral("Car1 task  \u00B7  0 completed"),
             QStringLiteral("Assigned: u-zoe"), QStringLiteral("All To Do Lists"), QStringLiteral("Page 1 of 1")})
        EXPECT_TRUE(pdf.hasAnywhere(expected)) << expected.toStdString() << "\n" << pdf.all().toStdString();
    // A subtask's assignee has no name here and is not printed.
    EXPECT_EQ(pdf.countAll(QStringLiteral("u-zoe")), 1);
    // The lists keep the order they were given in; sorted by name, Garage would come before House.
    // A plain indexOf is used here, so the search text has to be put through compact first.
    EXPECT_LT(pdf.all().indexOf(PdfText::compact(QStringLiteral("House2 tasks"))),
        pdf.all().indexOf(PdfText::compact(QStringLiteral("Garage0 tasks"))));
}

} // namespace
