// The import preview: what a person sees of a picked file before its tasks
// are added, and the answer each button gives.
#include "app/features/todo/dialogs/todo_import_preview_dialog.h"
#include "app/shared/widgets/chip.h"

#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::await;

namespace {

// Checks the import preview dialog on made-up parse results, without a file or a store. The tasks
// are numbered from 1, so a title tells which task the dialog shows and in what order. Two tests
// build the dialog directly and read its widgets; the last one opens it through
// showTodoImportPreview, where a responder presses a button and the awaited answer is compared.
TodoImportResult previewResult(int count, const QString& fileName = QStringLiteral("jobs.csv"))
{
    TodoImportResult result;
    result.fileName = fileName;
    for (int i = 1; i <= count; ++i) {
        TodoImportTask task;
        task.title = QStringLiteral("Job %1").arg(i);
        result.tasks << task;
    }
    return result;
}

class TodoImportPreviewTest : public ::testing::Test {
protected:
    // The responder captures a test's local variables by reference, so it must not stay installed
    // once the test has ended.
    void TearDown() override { setAppDialogResponder({}); }
};

TEST_F(TodoImportPreviewTest, TenTasksListEightTitlesAndHowManyMoreFollow)
{
    TodoImportPreviewDialog dialog(QStringLiteral("Chores"), previewResult(10));
    EXPECT_EQ(dialog.title(), QStringLiteral("Import tasks"));
    EXPECT_EQ(dialog.countChip()->text(), QStringLiteral("10 tasks"));
    EXPECT_EQ(dialog.fileChip()->text(), QStringLiteral("jobs.csv"));
    EXPECT_EQ(dialog.intro()->text(), QStringLiteral("These tasks will be added to \"Chores\":"));
    // At most eight titles are listed, and the rest are only counted: 10 tasks give 8 titles and
    // "+ 2 more…".
    ASSERT_EQ(dialog.titleLabels().size(), 8);
    EXPECT_EQ(dialog.titleLabels().first()->text(), QStringLiteral("Job 1"));
    EXPECT_EQ(dialog.titleLabels().last()->text(), QStringLiteral("Job 8"));
    ASSERT_NE(dialog.moreLabel(), nullptr);
    EXPECT_EQ(dialog.moreLabel()->text(), QStringLiteral("+ 2 more\u2026"));
    EXPECT_EQ(dialog.importButton()->text(), QStringLiteral("Import 10"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
}

TEST_F(TodoImportPreviewTest, CountsAndTheMoreLineFollowTheNumberOfTasks)
{
    // The rows sit around the two limits: 1 takes the singular "task", 8 still fits without a
    // further line, and 9 lists 8 titles and counts 1 more.
    const struct {
        int count;
        const char* chip;
        int titles;
        const char* more;
    } cases[] = {{0, "0 tasks", 0, ""}, {1, "1 task", 1, ""}, {8, "8 tasks", 8, ""}, {9, "9 tasks", 8, "+ 1 more\u2026"}};
    for (const auto& c : cases) {
        TodoImportPreviewDialog dialog(QStringLiteral("L"), previewResult(c.count));
        EXPECT_EQ(dialog.countChip()->text(), QString::fromUtf8(c.chip)) << c.count;
        EXPECT_EQ(dialog.titleLabels().size(), c.titles) << c.count;
        // Without further tasks the label is null, not empty. It is mapped to a null QString,
        // which compares equal to the table's empty text.
        EXPECT_EQ(dialog.moreLabel() ? dialog.moreLabel()->text() : QString(), QString::fromUtf8(c.more)) << c.count;
        EXPECT_EQ(dialog.importButton()->text(), QStringLiteral("Import %1").arg(c.count));
    }
    // A long file name is cut, and the whole of it is in the tooltip.
    const QString longName = QStringLiteral("a-very-long-export-name-from-a-spreadsheet-program-version-2025.csv");
    TodoImportPreviewDialog dialog(QStringLiteral("L"), previewResult(1, longName));
    // The character is the ellipsis that marks the cut.
    EXPECT_TRUE(dialog.fileChip()->text().contains(QChar(0x2026)));
    EXPECT_EQ(dialog.fileChip()->toolTip(), longName);
}

TEST_F(TodoImportPreviewTest, ImportAnswersTrueAndCancelOrClosingFalse)
{
    const struct {
        const char* press; // "import", "cancel" or "dismiss"
        bool answer;
    } cases[] = {{"import", true}, {"cancel", false}, {"dismiss", false}};
    for (const auto& c : cases) {
        const QString press = QString::fromLatin1(c.press);
        QString seenTitle;
        // The assertion inside returns from the responder only, not from the test, so the checks
        // after the call still run.
        setAppDialogResponder([&](AppDialog& shown) {
            auto* preview = qobject_cast<TodoImportPreviewDialog*>(&shown);
            ASSERT_NE(preview, nullptr);
            // value(0) gives a null pointer when there are no labels, where first() would need a
            // non-empty list.
            seenTitle = preview->titleLabels().value(0) ? preview->titleLabels().value(0)->text() : QString();
            if (press == QLatin1String("import"))
                preview->importButton()->click();
            else if (press == QLatin1String("cancel"))
                preview->cancelButton()->click();
            else
                preview->dismiss();
        });
        EXPECT_EQ(await(showTodoImportPreview(nullptr, QStringLiteral("Chores"), previewResult(2))), c.answer) << c.press;
        // Proves that the responder met the dialog: a false answer alone could also come from a
        // preview that was never shown.
        EXPECT_EQ(seenTitle, QStringLiteral("Job 1"));
    }
}

} // namespace
