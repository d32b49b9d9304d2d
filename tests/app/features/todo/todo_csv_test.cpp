// Tasks written to CSV and read back: the quoting that keeps commas, quotes
// and line feeds inside their value, the all-lists file read by its header,
// the lenient column readers, and the files handed to the share and picker
// stand-ins.
#include "app/features/todo/services/todo_io_service.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/file_share.h"

#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::await;

namespace {

// The title doubles as the id, so tasks in one test need different titles to have different ids.
// Status, priority, dates and minutes keep their defaults, which is what lets a bare task come out
// as "Not started" with empty columns after it.
TodoTask csvTask(const QString& title, qint64 order)
{
    TodoTask t;
    t.id = title;
    t.title = title;
    t.sortOrder = order;
    return t;
}

TodoSubtask csvSubtask(const QString& title)
{
    TodoSubtask s;
    s.id = title;
    s.title = title;
    return s;
}

// Cuts at every line feed, even one inside quotes, so it only suits output whose values hold none.
// A closing line feed would show up as an extra empty entry.
QStringList csvLines(const QByteArray& csv) { return QString::fromUtf8(csv).split(QLatin1Char('\n')); }

TodoImportResult parsedCsv(const QString& text) { return TodoIoService::parseCsv(text.toUtf8(), QStringLiteral("t.csv")); }

QString importErrorOf(const QByteArray& content)
{
    try {
        static_cast<void>(TodoIoService::parseCsv(content, QStringLiteral("x.csv")));
    } catch (const TodoImportError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST(TodoCsvTest, SafeNamesKeepAsciiLettersDigitsUnderscoresAndHyphens)
{
    // In the first row the ampersand, dot and brackets vanish, and the two spaces left around the
    // ampersand become a single underscore. Outer spaces are trimmed, a hyphen stays, and an
    // accented letter is dropped rather than turned into its plain form, so "Café" loses its last
    // letter. Dots and slashes go too, which keeps a title from naming another folder.
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"Groceries & Co. (2024)", "Groceries_Co_2024"},
        {"  Spring   clean-up ", "Spring_clean-up"},
        {"Café list", "Caf_list"},
        {"../../etc/passwd", "etcpasswd"},
        {"&&&", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TodoIoService::safeName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
    // A title with nothing usable in it still yields a file name, because the suffix is added to
    // the empty safe name.
    EXPECT_EQ(TodoIoService::fileNameFor(QStringLiteral("&&&"), QStringLiteral("csv")), QStringLiteral("_tasks.csv"));
    EXPECT_EQ(TodoIoService::fileNameFor(QStringLiteral("Home jobs"), QStringLiteral("pdf")), QStringLiteral("Home_jobs_tasks.pdf"));
}

TEST(TodoCsvTest, QuotingWrapsOnlyCommasQuotesAndLineFeeds)
{
    // An inner quote is doubled and the whole value is then wrapped, so a value ending in a quote
    // closes with three in a row. Leading spaces and a lone carriage return do not trigger
    // quoting, and an empty value stays an empty cell rather than a pair of quotes.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"Buy milk, eggs", "\"Buy milk, eggs\""},
        {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {" leading space", " leading space"},
        {"carriage\rreturn", "carriage\rreturn"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TodoIoService::quoted(QString::fromUtf8(c.value)), QString::fromUtf8(c.written)) << c.value;
}

TEST(TodoCsvTest, ExportWritesTheKeptTasksBySortOrderWithTheirLabels)
{
    // The archived and deleted tasks hold the lowest orders, so they would head the file if they
    // were not filtered out. The two kept tasks are passed in as 9 then 2, so the expected rows
    // also depend on sorting.
    TodoTask archived = csvTask(QStringLiteral("Archived"), 0);
    archived.archived = true;
    TodoTask deleted = csvTask(QStringLiteral("Deleted"), 1);
    deleted.deleted = true;
    TodoTask later = csvTask(QStringLiteral("Later"), 9);
    TodoTask first = csvTask(QStringLiteral("First"), 2);
    first.status = TodoStatus::inProgress;
    first.priority = TodoPriority::makeItQuick;
    // The 23:30 is there to be lost: the column holds the date alone, and reading it back gives
    // midnight.
    first.completeByDate = QDateTime(QDate(2025, 3, 14), QTime(23, 30));
    first.startByDate = QDateTime(QDate(2025, 3, 1), QTime(0, 0));
    first.estimatedMinutes = 90;
    // Titles are joined with "; " into one cell. The comma in the second title then makes the
    // whole cell need quotes, not just that title.
    first.subtasks = {csvSubtask(QStringLiteral("Peel")), csvSubtask(QStringLiteral("Chop, fine"))};

    const QByteArray csv = TodoIoService::listCsv({archived, later, deleted, first});
    EXPECT_FALSE(csv.endsWith('\n'));
    EXPECT_FALSE(csv.startsWith("\xEF\xBB\xBF"));
    // Each row has eight columns, so a task with only a title and a status still carries seven
    // commas. Dropping the trailing ones would change the row's shape.
    EXPECT_EQ(csvLines(csv),
        QStringList({QStringLiteral("Title,Description,Status,Priority,Due Date,Start Date,Estimated Minutes,Subtasks"),
            QStringLiteral("First,,In progress,Make it Quick,2025-03-14,2025-03-01,90,\"Peel; Chop, fine\""),
            QStringLiteral("Later,,Not started,,,,,")}));

    // The subtask titles come back apart, the comma kept.
    const TodoImportResult back = TodoIoService::parseCsv(csv, QStringLiteral("x.csv"));
    // An ASSERT stops the test here, since the lines below index into the list and would read past
    // its end if a row were missing.
    ASSERT_EQ(back.tasks.size(), 2);
    EXPECT_EQ(back.tasks[0].subtaskTitles, QStringList({QStringLiteral("Peel"), QStringLiteral("Chop, fine")}));
    EXPECT_EQ(back.tasks[0].priority, TodoPriority::makeItQuick);
    EXPECT_EQ(back.tasks[0].dueDate, QDateTime(QDate(2025, 3, 14), QTime(0, 0)));
    EXPECT_EQ(back.tasks[0].estimatedMinutes, 90);
}

TEST(TodoCsvTest, MultiLineValuesSurviveTheRoundTrip)
{
    // Every character that forces quoting appears here, in the title, the description and the
    // subtasks. The description also holds an empty line, which must count as part of the value
    // and not as a blank record to be skipped.
    TodoTask a = csvTask(QStringLiteral("Plan, then \"do\""), 0);
    a.description = QStringLiteral("Line one, with a comma\nLine \"two\"\n\nLine four");
    a.subtasks = {csvSubtask(QStringLiteral("Call \"Bob\"")), csvSubtask(QStringLiteral("Write it, up"))};
    TodoTask b = csvTask(QStringLiteral("Second"), 1);
    b.description = QStringLiteral("plain");
    TodoTask c = csvTask(QStringLiteral("Third"), 2);
    c.subtasks = {csvSubtask(QStringLiteral("only"))};

    const TodoImportResult back = TodoIoService::parseCsv(TodoIoService::listCsv({a, b, c}), QStringLiteral("x.csv"));
    ASSERT_EQ(back.tasks.size(), 3);
    EXPECT_EQ(back.tasks[0].title, a.title);
    EXPECT_EQ(back.tasks[0].description, a.description);
    EXPECT_EQ(back.tasks[0].subtaskTitles, QStringList({QStringLiteral("Call \"Bob\""), QStringLiteral("Write it, up")}));
    EXPECT_EQ(back.tasks[1].title, QStringLiteral("Second"));
    EXPECT_EQ(back.tasks[1].description, QStringLiteral("plain"));
    EXPECT_EQ(back.tasks[2].title, QStringLiteral("Third"));
    // An empty cell comes back as no description at all, not as an empty string.
    EXPECT_FALSE(back.tasks[2].description.has_value());
    EXPECT_EQ(back.tasks[2].subtaskTitles, QStringList({QStringLiteral("only")}));
}

TEST(TodoCsvTest, AnAllListsFileIsReadByItsHeaderWithoutShiftingFields)
{
    // Both the list name and the description contain commas, and the description a line feed as
    // well, so a reader that split without regard to quotes would shift every later column.
    TodoTask a = csvTask(QStringLiteral("Bins"), 0);
    a.description = QStringLiteral("Tuesday,\nearly");
    a.priority = TodoPriority::asap;
    TodoTask b = csvTask(QStringLiteral("Post"), 0);
    b.estimatedMinutes = 5;
    const QByteArray csv = TodoIoService::allListsCsv({{QStringLiteral("Home, jobs"), {a}}, {QStringLiteral("Town"), {b}}});
    EXPECT_TRUE(csv.startsWith("List Name,Title,Description,"));
    EXPECT_TRUE(csv.contains("\n\"Home, jobs\",Bins,"));

    // The list name comes first in this layout. Read by fixed position, "Home, jobs" would become
    // the title and "Bins" the description, so the columns have to be found through the header.
    const TodoImportResult back = TodoIoService::parseCsv(csv, QStringLiteral("all_todo_tasks.csv"));
    ASSERT_EQ(back.tasks.size(), 2);
    EXPECT_EQ(back.tasks[0].title, QStringLiteral("Bins"));
    EXPECT_EQ(back.tasks[0].description, QStringLiteral("Tuesday,\nearly"));
    EXPECT_EQ(back.tasks[0].priority, TodoPriority::asap);
    EXPECT_EQ(back.tasks[1].title, QStringLiteral("Post"));
    EXPECT_EQ(back.tasks[1].estimatedMinutes, 5);
}

TEST(TodoCsvTest, RecordsEndAtLineFeedsOrCrlfOutsideQuotesOnly)
{
    // The CRLF inside quotes stays in the value but becomes a plain line feed, while the one after
    // d ends the record. In the second record the doubled quotes collapse to one each, and the two
    // commas after it give two empty fields.
    const QList<QStringList> records = TodoIoService::parseRecords(
        QStringLiteral("a,\"b\r\nc\",d\r\n\"x \"\"y\"\"\",,\r\nlast,\"open"));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], QStringList({QStringLiteral("a"), QStringLiteral("b\nc"), QStringLiteral("d")}));
    EXPECT_EQ(records[1], QStringList({QStringLiteral("x \"y\""), QString(), QString()}));
    // An unclosed quote keeps the rest of the text rather than losing it.
    EXPECT_EQ(records[2], QStringList({QStringLiteral("last"), QStringLiteral("open")}));

    // A file saved on Windows, with blank lines and a byte order mark.
    const TodoImportResult windows = TodoIoService::parseCsv(
        QByteArray("\xEF\xBB\xBFTitle,Description\r\n\r\nDust , shelves \r\n   \r\nMop\r\n"), QStringLiteral("w.csv"));
    // Neither the empty line nor the line of spaces makes a task, and the spaces around "Dust" and
    // "shelves" are trimmed. The byte order mark does not spoil the header.
    ASSERT_EQ(windows.tasks.size(), 2);
    EXPECT_EQ(windows.tasks[0].title, QStringLiteral("Dust"));
    EXPECT_EQ(windows.tasks[0].description, QStringLiteral("shelves"));
    EXPECT_EQ(windows.tasks[1].title, QStringLiteral("Mop"));
    EXPECT_EQ(windows.fileName, QStringLiteral("w.csv"));
}

TEST(TodoCsvTest, ColumnsThatCannotBeReadGiveNothingAndOnlyTheTitleIsRequired)
{
    // Outer spaces and letter case are ignored, but the rest must match the label: "ASAP!" fails
    // for its extra mark, and the stored form with underscores is not a label.
    const struct {
        const char* priority;
        std::optional<TodoPriority> expected;
    } priorities[] = {
        {"  asap ", TodoPriority::asap},
        {"ASAP!", std::nullopt},
        {"Unlikely but hey!", TodoPriority::unlikelyButHey},
        {"make_it_quick", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : priorities)
        EXPECT_EQ(TodoIoService::parsePriority(QString::fromUtf8(c.priority)), c.expected) << c.priority;

    // A time is optional and may follow a space or a T; without one the result is midnight.
    // Day-first dates and impossible ones such as 30 February give nothing instead of being
    // shifted to a nearby day.
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } dates[] = {
        {"2025-03-14", QDateTime(QDate(2025, 3, 14), QTime(0, 0))},
        {" 2025-03-14 09:30 ", QDateTime(QDate(2025, 3, 14), QTime(9, 30))},
        {"2025-03-14T09:30:15", QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15))},
        {"14/03/2025", std::nullopt},
        {"2025-02-30", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : dates)
        EXPECT_EQ(TodoIoService::parseDate(QString::fromUtf8(c.text)), c.expected) << c.text;

    // Only a whole, non-negative number counts. The twenty nines exceed what a qint64 can hold,
    // and the result is nothing rather than a clamped or wrapped value.
    const struct {
        const char* text;
        std::optional<qint64> expected;
    } minutes[] = {
        {"90", 90}, {" 15 ", 15}, {"1.5", std::nullopt}, {"90 min", std::nullopt}, {"-5", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : minutes)
        EXPECT_EQ(TodoIoService::parseMinutes(QString::fromUtf8(c.text)), c.expected) << c.text;

    // The first line is skipped though it names no known column, and the fields are then taken by
    // position. Of the five rows after it, the two without a title are dropped; the last row's two
    // surplus fields are ignored.
    const TodoImportResult result = parsedCsv(QStringLiteral(
        "header\na,b\n,no title\n   ,\nc,,Completed,,,,,; ;x;\nd,desc,Done,when i can,bad,2025-01-02,7,s1;s2,extra,more"));
    ASSERT_EQ(result.tasks.size(), 3);
    // Comparing the whole struct shows that a row with two fields leaves everything else as a
    // fresh task has it.
    TodoImportTask onlyTwo;
    onlyTwo.title = QStringLiteral("a");
    onlyTwo.description = QStringLiteral("b");
    EXPECT_EQ(result.tasks[0], onlyTwo);
    // The cell "; ;x;" splits into four pieces, and the empty and blank ones are thrown away.
    EXPECT_EQ(result.tasks[1].subtaskTitles, QStringList({QStringLiteral("x")}));
    const TodoImportTask& d = result.tasks[2];
    EXPECT_EQ(d.priority, TodoPriority::whenICan);
    // The unreadable due date costs only its own column; the start date and minutes beside it are
    // still read.
    EXPECT_FALSE(d.dueDate.has_value());
    EXPECT_EQ(d.startDate, QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    EXPECT_EQ(d.estimatedMinutes, 7);
    EXPECT_EQ(d.subtaskTitles, QStringList({QStringLiteral("s1"), QStringLiteral("s2")}));
}

TEST(TodoCsvTest, EmptyFilesAndTextThatIsNotUtf8AreRefusedClearly)
{
    EXPECT_EQ(importErrorOf(QByteArray()), QStringLiteral("The selected file is empty."));
    EXPECT_EQ(importErrorOf(QByteArray(" \r\n\n\t\n")), QStringLiteral("The selected file is empty."));
    // The lone E9 byte is followed by a line feed, so it cannot start a valid UTF-8 sequence.
    EXPECT_TRUE(importErrorOf(QByteArray("Title\nCaf\xE9\n")).contains(QStringLiteral("not UTF-8")));
    // Only the header: no tasks, and no failure.
    EXPECT_TRUE(parsedCsv(QStringLiteral("Title,Description\n")).tasks.isEmpty());
}

TEST(TodoCsvTest, ImportedSubtasksGetTimeStampedIdsInTheirOrder)
{
    // Subtask ids are built from the current time, so the clock has to stand still for the exact
    // ids below to hold.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1741946400123));
    TodoImportTask task;
    task.title = QStringLiteral("Pack");
    task.priority = TodoPriority::yesterday;
    task.dueDate = QDateTime(QDate(2025, 4, 1), QTime(0, 0));
    task.startDate = QDateTime(QDate(2025, 3, 30), QTime(0, 0));
    task.estimatedMinutes = 20;
    task.subtaskTitles = {QStringLiteral("Socks"), QStringLiteral("Shoes")};
    const TodoTaskFields fields = todoImportTaskFields(task);
    // Reset straight after the call, so a failing ASSERT further down cannot leave later tests
    // with a frozen clock.
    Clock::reset();
    EXPECT_EQ(fields.priority, TodoPriority::yesterday);
    EXPECT_EQ(fields.completeByDate, task.dueDate);
    EXPECT_EQ(fields.startByDate, task.startDate);
    EXPECT_EQ(fields.estimatedMinutes, 20);
    EXPECT_FALSE(fields.assignedTo.has_value());
    ASSERT_EQ(fields.subtasks.size(), 2);
    // The fixed 1741946400123 milliseconds appear as microseconds, hence the three zeros. Both
    // subtasks share that stamp, and only the index after the underscore keeps their ids apart.
    EXPECT_EQ(fields.subtasks[0].id, QStringLiteral("1741946400123000_0"));
    EXPECT_EQ(fields.subtasks[1].id, QStringLiteral("1741946400123000_1"));
    EXPECT_EQ(fields.subtasks[1].title, QStringLiteral("Shoes"));
    EXPECT_EQ(fields.subtasks[1].sortOrder, 1);
    EXPECT_FALSE(fields.subtasks[1].completed);
}

// The share and picker stand-ins, restored after each test.
class TodoCsvFilesTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early. The handlers capture the test's local
    // variables by reference, so they must not stay installed once the test is over.
    void TearDown() override
    {
        setShareHandler({});
        setPickHandler({});
    }
};

TEST_F(TodoCsvFilesTest, ExportsShareTheWrittenFileUnderItsName)
{
    QList<ShareRequest> shared;
    QByteArray content;
    // The file is read while the share call is still running, so the checks below do not depend on
    // how long it stays on disk.
    setShareHandler([&](const ShareRequest& request) {
        shared << request;
        QFile file(request.path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        return true;
    });
    await(TodoIoService::exportToCsv(QStringLiteral("Groceries & Co. (2024)"), {csvTask(QStringLiteral("Milk"), 0)}));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].subject, QStringLiteral("Groceries_Co_2024_tasks.csv"));
    EXPECT_EQ(shared[0].mimeType, QStringLiteral("text/csv"));
    EXPECT_TRUE(shared[0].path.endsWith(QStringLiteral("/Groceries_Co_2024_tasks.csv")));
    // The task row ends the file without a line feed, and its empty columns are still written.
    EXPECT_TRUE(content.endsWith("\nMilk,,Not started,,,,,"));

    await(TodoIoService::exportAllToCsv({{QStringLiteral("A"), {csvTask(QStringLiteral("x"), 0)}}}));
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared[1].subject, QStringLiteral("all_todo_tasks.csv"));
    EXPECT_TRUE(content.startsWith("List Name,"));

    // A failure in the handler has to reach whoever awaits the export, rather than end as an
    // apparently finished share.
    setShareHandler([](const ShareRequest&) -> bool { throw std::runtime_error("disk full"); });
    EXPECT_THROW(await(TodoIoService::exportToCsv(QStringLiteral("A"), {})), std::runtime_error);
}

TEST_F(TodoCsvFilesTest, PickingReadsTheFileAndACancelGivesNothing)
{
    QStringList asked;
    setPickHandler([&](const QStringList& extensions) -> std::optional<PickedFile> {
        asked = extensions;
        return std::nullopt;
    });
    // A cancelled pick is an empty optional, not an exception, so callers can tell it from a file
    // that failed to read.
    EXPECT_FALSE(await(TodoIoService::pickAndParseCsv()).has_value());
    EXPECT_EQ(asked, QStringList({QStringLiteral("csv")}));

    // The path is empty and the bytes come with the pick, so the parser has to work from those
    // bytes. The title's comma and line feed pass through this route as well.
    setPickHandler([](const QStringList&) -> std::optional<PickedFile> {
        return PickedFile{QStringLiteral("jobs.csv"), QString(), QByteArray("Title\n\"Fix, the\ngate\"\n")};
    });
    const std::optional<TodoImportResult> picked = await(TodoIoService::pickAndParseCsv());
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->fileName, QStringLiteral("jobs.csv"));
    ASSERT_EQ(picked->tasks.size(), 1);
    EXPECT_EQ(picked->tasks[0].title, QStringLiteral("Fix, the\ngate"));

    // With no bytes supplied, the content must come from the path, which does not exist. That
    // surfaces as an exception, unlike the cancel above.
    setPickHandler([](const QStringList&) -> std::optional<PickedFile> {
        return PickedFile{QStringLiteral("gone.csv"), QStringLiteral("/nonexistent/gone.csv"), std::nullopt};
    });
    EXPECT_THROW(await(TodoIoService::pickAndParseCsv()), std::runtime_error);
}

} // namespace
