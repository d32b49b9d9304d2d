// The claim report detail screen: its rules per status, its opening reads,
// the workflow, rename, notes, item deletion and the PDF export over a real
// local store, and what a person sees of them.
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/screens/expense_report_detail_screen.h"
#include "app/features/expense_claims/screens/expense_report_detail_state.h"
#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/shared/utils/clock.h"
#include "app/features/expense_claims/widgets/claim_item_dialog.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/floating_action_button.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_report_detail_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// The moment the clock is held at for each fixture test. The items in these tests are dated from 2
// to 15 March 2026, all before it.
const QDateTime kDetailNow(QDate(2026, 3, 20), QTime(14, 0));

// `day` is a day of March 2026. Leaving the description empty matters to several tests, because
// the item is then titled by its category.
claims::ExpenseItem detailItem(const char* category, int day, double amount, const char* description = "")
{
    claims::ExpenseItem item;
    item.categoryId = s(category);
    item.description = s(description);
    item.date = QDateTime(QDate(2026, 3, day), QTime(9, 0));
    item.amount = amount;
    return item;
}

// Built in memory only, for rules that need no store. The submitted and paid times stay unset, so
// a test can show a status both with and without its date.
ExpenseReport detailReport(ExpenseReportStatus status)
{
    ExpenseReport report;
    report.id = u"r1"_s;
    report.title = u"March"_s;
    report.year = 2026;
    report.month = 3;
    report.status = status;
    return report;
}

// Reduces the entries to their values, so one comparison covers both which entries there are and
// their order.
QStringList detailValues(const std::vector<ExpenseReportMenuEntry>& entries)
{
    QStringList values;
    for (const ExpenseReportMenuEntry& entry : entries)
        values << entry.value;
    return values;
}

// The person's answers, and what the screen asked and said.
struct DetailPerson {
    // Answers the status question and the item deletion alike.
    bool confirms = true;
    // Answers both the rename and the notes prompt. Unset, it stands for a prompt left without an
    // answer.
    std::optional<QString> typed;
    // Three answers are possible: with receipts, without them, or unset, which calls the export
    // off.
    std::optional<bool> receipts;
    // Each question is noted before it is answered, so `last()` is the latest one and an empty
    // list proves that nothing was asked. Banners are kept apart.
    QStringList asked;
    QStringList banners;

    // The prompts hold `this` and read the answers when they are called. A test can therefore
    // change an answer after handing them over, but this object must outlive the state or screen
    // that uses them.
    ExpenseReportDetailPrompts prompts()
    {
        ExpenseReportDetailPrompts p;
        p.confirmStatus = [this](QString title, QString message) -> QCoro::Task<bool> {
            asked << title + u" | "_s + message;
            co_return confirms;
        };
        p.rename = [this](QString title) -> QCoro::Task<std::optional<QString>> {
            asked << u"rename "_s + title;
            // A copy: co_return moves from what it names.
            std::optional<QString> answer = typed;
            co_return answer;
        };
        p.editNotes = [this](QString notes) -> QCoro::Task<std::optional<QString>> {
            asked << u"notes "_s + notes;
            std::optional<QString> answer = typed;
            co_return answer;
        };
        p.confirmDeleteItem = [this](QString message) -> QCoro::Task<bool> {
            asked << message;
            co_return confirms;
        };
        p.askIncludeReceipts = [this]() -> QCoro::Task<std::optional<bool>> {
            asked << u"receipts?"_s;
            std::optional<bool> answer = receipts;
            co_return answer;
        };
        p.showBanner = [this](BannerRequest request) { banners << request.text; };
        return p;
    }
};

// What the export handed on.
struct DetailExport {
    // Counts finished PDFs only, since a failing export throws before the count goes up.
    int generated = 0;
    bool includeReceipts = false;
    QString fileName;
    bool fails = false;
};

// Each test starts signed in, with one draft report in a local store. Tests write items straight
// through `repo_`, then open a state or a screen on the same report through `backend()`, and read
// the outcome from the screen's side, from `person_` and `export_`, or from the stored documents.
class ExpenseReportDetailTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kDetailNow);
        signUp(s("me@example.com"));
        // The colon, the ampersand and the spaces in this title are there for the PDF file name,
        // which has to be built without the first two.
        report_ = await(repo_.createReport(u"Trip: London & Paris"_s, 2026, 3));
    }
    void TearDown() override
    {
        // The fixed time is set through a static call and would otherwise stay in force for later
        // tests in the same binary.
        Clock::reset();
        AppFixture::TearDown();
    }

    // Returns once the item is written, with its new id, which a test needs to find the stored
    // document.
    QString add(claims::ExpenseItem item) { return await(repo_.addItem(report_, std::move(item))); }

    ExpenseReportDetailBackend backend()
    {
        // Starts from the real backend and replaces only the making and sharing of the PDF, so
        // reads, writes and listeners go through the actual repository code.
        ExpenseReportDetailBackend b = defaultExpenseReportDetailBackend();
        b.generatePdf = [this](std::vector<ExpenseCategory>, std::vector<claims::ExpenseItem>, ExpenseReport,
                            bool include) -> QCoro::Task<QByteArray> {
            // Inside a coroutine this does not leave the call itself: the error comes out where
            // the task is awaited, as a real failure in generating would.
            if (export_.fails)
                throw std::runtime_error("no fonts");
            ++export_.generated;
            export_.includeReceipts = include;
            co_return QByteArray("%PDF-1.4");
        };
        b.sharePdf = [this](QByteArray, QString fileName) -> QCoro::Task<bool> {
            export_.fileName = fileName;
            co_return true;
        };
        return b;
    }

    // A started state with the report read and `items` items listed.
    std::unique_ptr<ExpenseReportDetailState> opened(size_t items = 0)
    {
        // `items` must be the number already added. The report and its item list arrive
        // separately, so both are waited for. With a wrong count the wait runs out and the test is
        // marked failed, but the state is still returned.
        auto state = std::make_unique<ExpenseReportDetailState>(report_, ExpenseCategory::builtIn(), backend());
        state->setPrompts(person_.prompts());
        state->start();
        EXPECT_TRUE(waitUntil([&] { return !state->isLoading() && state->items().size() == items; }));
        return state;
    }

    // The tests' own way to the store, apart from the state's backend. What is written here
    // reaches an open screen only because that screen listens.
    ExpenseRepository repo_;
    QString report_;
    DetailPerson person_;
    DetailExport export_;
};

} // namespace

TEST(ExpenseReportDetailRules, TheMenuOffersOnlyTheWorkflowsNextStepsAndAlwaysTheRest)
{
    // These four follow the status moves in this order, so a submitted report gives paid, draft,
    // rename, notes, exportPdf, emailReport.
    const QStringList always {u"rename"_s, u"notes"_s, u"exportPdf"_s, u"emailReport"_s};
    const struct {
        ExpenseReportStatus status;
        QStringList moves;
    } cases[] = {
        {ExpenseReportStatus::draft, {u"submit"_s}},
        {ExpenseReportStatus::submitted, {u"paid"_s, u"draft"_s}},
        {ExpenseReportStatus::paid, {u"draft"_s}},
    };
    for (const auto& c : cases) {
        const std::vector<ExpenseReportMenuEntry> entries = ExpenseReportDetailState::menuEntries(c.status);
        EXPECT_EQ(detailValues(entries), c.moves + always) << expenseReportStatusName(c.status).toStdString();
        // The divider stands before the export, whatever comes first.
        const auto pdf = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.dividerBefore; });
        // Has to stop the test when no entry has a divider, because the next line dereferences the
        // iterator.
        ASSERT_NE(pdf, entries.end());
        EXPECT_EQ(pdf->value, u"exportPdf"_s);
    }
    const std::vector<ExpenseReportMenuEntry> submitted
        = ExpenseReportDetailState::menuEntries(ExpenseReportStatus::submitted);
    EXPECT_EQ(submitted[0].text, u"Mark as Paid"_s);
    EXPECT_EQ(submitted[1].text, u"Revert to Draft"_s);
    EXPECT_EQ(ExpenseReportDetailState::menuEntries(ExpenseReportStatus::draft)[0].text, u"Mark as Submitted"_s);
}

TEST(ExpenseReportDetailRules, TheBannerSaysTheStatusAndItsDateInTheStatusColour)
{
    // A day below ten, to show that the date is written without a leading zero: "5 Mar 2025".
    const QDateTime day(QDate(2025, 3, 5), QTime(10, 0));
    const struct {
        ExpenseReportStatus status;
        bool dated;
        const char* text;
        QColor colour;
    } cases[] = {
        {ExpenseReportStatus::draft, true, "Draft — add expenses and submit when ready", QColor(0xFF9800)},
        {ExpenseReportStatus::submitted, true, "Submitted 5 Mar 2025", QColor(0x2196F3)},
        {ExpenseReportStatus::submitted, false, "Submitted", QColor(0x2196F3)},
        {ExpenseReportStatus::paid, true, "Paid 5 Mar 2025", QColor(0x4CAF50)},
        {ExpenseReportStatus::paid, false, "Paid", QColor(0x4CAF50)},
    };
    for (const auto& c : cases) {
        ExpenseReport report = detailReport(c.status);
        // The draft case is dated too, and its text must still carry no date. An undated submitted
        // or paid report shows the bare status word.
        if (c.dated) {
            report.submittedAt = day;
            report.paidAt = day;
        }
        const ExpenseReportStatusBanner banner = ExpenseReportDetailState::statusBanner(report);
        EXPECT_EQ(banner.text, s(c.text));
        EXPECT_EQ(banner.colour, c.colour) << c.text;
    }
    EXPECT_EQ(ExpenseReportDetailState::statusQuestion(ExpenseReportStatus::submitted),
        s("Change this report status to \"Submitted\"?"));
    EXPECT_EQ(ExpenseReportDetailState::helpSections().size(), 7u);
}

TEST_F(ExpenseReportDetailTest, TheSummaryCountsTheItemsAndSplitsByCategoryInTheOrderTheyFirstCome)
{
    // Added out of date order on purpose. The list is sorted by date, so the train of 2 March
    // comes before both food items, and the category split begins with the train as well.
    add(detailItem("food", 12, 20, "Dinner"));
    add(detailItem("train", 2, 1200.5));
    add(detailItem("food", 8, 14.5));
    // This category is not among the built-in ones the state is given, and the item is the only
    // one with a mileage, which its subtitle must show.
    claims::ExpenseItem odd = detailItem("gone_category", 15, 3);
    odd.mileage = 12.5;
    add(odd);
    const auto state = opened(4);

    EXPECT_EQ(claimItemCount(int(state->items().size())), u"4 items"_s);
    // 20 + 1200.5 + 14.5 + 3 = 1238.
    EXPECT_DOUBLE_EQ(state->total(), 1238);
    ASSERT_TRUE(state->showsCategoryTotals());
    const auto totals = state->categoryTotals();
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0], std::make_pair(u"train"_s, 1200.5));
    // The dinner of 20 and the unnamed food item of 14.5 fall into one entry. Both numbers and
    // their sum are exact in binary, so plain equality is enough.
    EXPECT_EQ(totals[1], std::make_pair(u"food"_s, 34.5));
    EXPECT_EQ(totals[2].first, u"gone_category"_s);

    // Sorted by date: the train, the empty food line, the dinner, the odd one.
    const std::vector<claims::ExpenseItem>& items = state->items();
    // An item without a description takes its category's name as title, while the dinner below
    // keeps its own.
    EXPECT_EQ(state->itemTitle(items[1]), u"Food"_s);
    EXPECT_EQ(state->itemTitle(items[2]), u"Dinner"_s);
    EXPECT_EQ(state->itemSubtitle(items[0]), u"Train · 2 Mar 2026"_s);
    // A category the list no longer has shows its id, and the receipt icon.
    EXPECT_EQ(state->itemSubtitle(items[3]), u"gone_category · 15 Mar 2026 · 12.5 mi"_s);
    EXPECT_EQ(ExpenseCategory::iconFor(items[3].categoryId), u"receipt_long"_s);
}

TEST_F(ExpenseReportDetailTest, ItemsOfOneCategoryShowOnlyTheTotal)
{
    // 9 and 11 make 20. With a single category the split would only repeat that total, so it is
    // not offered.
    add(detailItem("taxi", 3, 9));
    add(detailItem("taxi", 4, 11));
    const auto state = opened(2);
    EXPECT_FALSE(state->showsCategoryTotals());
    EXPECT_DOUBLE_EQ(state->total(), 20);
}

TEST_F(ExpenseReportDetailTest, TheReportMovesThroughItsStatusesAndCancellingChangesNothing)
{
    const auto state = opened();
    ASSERT_EQ(state->phase(), ExpenseReportDetailPhase::shown);
    EXPECT_TRUE(state->isEditable());

    // The question must still be put, and the "no" must leave the status as it was.
    person_.confirms = false;
    await(state->runMenu(u"submit"_s));
    EXPECT_EQ(person_.asked.last(), s("Mark as Submitted | Change this report status to \"Submitted\"?"));
    EXPECT_EQ(state->report()->status, ExpenseReportStatus::draft);

    person_.confirms = true;
    await(state->runMenu(u"submit"_s));
    ASSERT_EQ(state->report()->status, ExpenseReportStatus::submitted);
    EXPECT_FALSE(state->isEditable());
    ASSERT_TRUE(state->report()->submittedAt);
    // Kept for the end of the test, where the report is a draft again and must still carry this
    // very time.
    const QDateTime submitted = *state->report()->submittedAt;
    EXPECT_EQ(state->statusBanner().text, u"Submitted "_s + claimDate(submitted));
    // Only the first two entries are compared, because the status moves come before the fixed
    // ones.
    EXPECT_EQ(detailValues(state->menuEntries()).mid(0, 2), (QStringList {u"paid"_s, u"draft"_s}));

    await(state->runMenu(u"paid"_s));
    EXPECT_EQ(person_.asked.last(), s("Mark as Paid | Change this report status to \"Paid\"?"));
    ASSERT_EQ(state->report()->status, ExpenseReportStatus::paid);
    // Paid cannot go back to submitted, only to draft.
    person_.asked.clear();
    // Called directly, since the menu of a paid report has no entry for this move. Nothing may be
    // asked, which shows that the step is turned down before the question and not by the answer.
    await(state->changeStatus(ExpenseReportStatus::submitted));
    EXPECT_TRUE(person_.asked.isEmpty());

    await(state->runMenu(u"draft"_s));
    EXPECT_EQ(person_.asked.last(), s("Revert to Draft | Change this report status to \"Draft\"?"));
    EXPECT_EQ(state->report()->status, ExpenseReportStatus::draft);
    EXPECT_TRUE(state->isEditable());
    EXPECT_EQ(state->statusBanner().text, u"Draft — add expenses and submit when ready"_s);
    // The old times stay on the way back.
    EXPECT_EQ(state->report()->submittedAt, submitted);
    EXPECT_TRUE(state->report()->paidAt);
}

TEST_F(ExpenseReportDetailTest, ABlankTitleKeepsTheOldOneAndBlankNotesRemoveThem)
{
    const auto state = opened();
    // Only spaces: after trimming nothing is left, and a report cannot lose its title this way.
    person_.typed = u"   "_s;
    await(state->rename());
    EXPECT_EQ(person_.asked.last(), u"rename Trip: London & Paris"_s);
    EXPECT_EQ(state->report()->title, u"Trip: London & Paris"_s);

    person_.typed = u"  Trip: Lyon "_s;
    await(state->rename());
    EXPECT_EQ(state->report()->title, u"Trip: Lyon"_s);
    EXPECT_EQ(state->title(), u"Trip: Lyon"_s);

    person_.typed = u" Project 7, approved by Sam \n"_s;
    await(state->editNotes());
    EXPECT_EQ(state->report()->notes, u"Project 7, approved by Sam"_s);

    // Blank input means the opposite here: the notes are removed, where a blank title was ignored.
    person_.typed = u" \n "_s;
    await(state->editNotes());
    EXPECT_EQ(person_.asked.last(), u"notes Project 7, approved by Sam"_s);
    EXPECT_FALSE(state->report()->notes);
    // Looks past the state at the stored document, where the notes must read as null and not as an
    // empty text.
    EXPECT_TRUE(read(u"expenseClaims/"_s + report_).at(u"notes"_s).isNull());
}

TEST_F(ExpenseReportDetailTest, AFailedWriteKeepsWhatTheScreenShowed)
{
    const auto state = opened();
    // A copy of the working backend in which only the rename fails, so the report still loads as
    // usual.
    ExpenseReportDetailBackend failing = backend();
    failing.renameReport = [](QString, QString) -> QCoro::Task<> {
        throw std::runtime_error("offline");
        // Never reached, but needed: a `co_return` in the body makes this lambda a coroutine, so
        // the error comes from the awaited task and not from the call.
        co_return;
    };
    ExpenseReportDetailState broken(report_, ExpenseCategory::builtIn(), failing);
    broken.setPrompts(person_.prompts());
    broken.start();
    ASSERT_TRUE(waitUntil([&] { return !broken.isLoading(); }));
    person_.typed = u"New name"_s;
    // The error is passed on to whoever called `rename()`, and the title is not changed ahead of
    // the write.
    EXPECT_THROW(await(broken.rename()), std::runtime_error);
    EXPECT_EQ(broken.report()->title, u"Trip: London & Paris"_s);
}

TEST_F(ExpenseReportDetailTest, AMissingReportAndAFailedFirstReadEachSaySo)
{
    // No document has this id. The read itself succeeds and finds nothing, which is a phase of its
    // own, apart from a failed read.
    ExpenseReportDetailState missing(u"nowhere"_s, ExpenseCategory::builtIn(), backend());
    EXPECT_EQ(missing.phase(), ExpenseReportDetailPhase::loading);
    missing.start();
    ASSERT_TRUE(waitUntil([&] { return !missing.isLoading(); }));
    EXPECT_EQ(missing.phase(), ExpenseReportDetailPhase::notFound);
    EXPECT_EQ(missing.title(), u"Expense Report"_s);

    setReadsFail(true);
    ExpenseReportDetailState failed(report_, ExpenseCategory::builtIn(), backend());
    failed.start();
    ASSERT_TRUE(waitUntil([&] { return !failed.isLoading(); }));
    EXPECT_EQ(failed.phase(), ExpenseReportDetailPhase::failed);

    // Reads must work again before the retry. The same state object then goes from failed to
    // shown, with no need to build a new one.
    setReadsFail(false);
    await(failed.retry());
    EXPECT_EQ(failed.phase(), ExpenseReportDetailPhase::shown);
    EXPECT_EQ(failed.report()->title, u"Trip: London & Paris"_s);
}

TEST_F(ExpenseReportDetailTest, TheStoredMileageRateReplacesFortyFiveOnceRead)
{
    await(repo_.saveMileageRate(40));
    ExpenseReportDetailState state(report_, ExpenseCategory::builtIn(), backend());
    // Before `start()` nothing has been read, so the default of 45 holds. The stored rate differs
    // from it, so the wait below can only end through the read.
    EXPECT_EQ(state.mileageRate(), 45.0);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.mileageRate() == 40.0; }));
}

TEST_F(ExpenseReportDetailTest, DeletingAnItemAsksByItsNameAndTheListFollows)
{
    add(detailItem("parking", 4, 6));
    const QString lunch = add(detailItem("food", 5, 11, "Lunch"));
    const auto state = opened(2);

    person_.confirms = false;
    // The parking item of 4 March is first by date. It has no description, so the question names
    // its category instead.
    await(state->deleteItem(state->items()[0]));
    EXPECT_EQ(person_.asked.last(), s("Delete \"Parking\"?"));
    EXPECT_EQ(state->items().size(), 2u);

    person_.confirms = true;
    await(state->deleteItem(state->items()[1]));
    EXPECT_EQ(person_.asked.last(), s("Delete \"Lunch\"?"));
    // The state's list changes when the listener reports the deletion, not necessarily by the time
    // `deleteItem` returns.
    ASSERT_TRUE(waitUntil([&] { return state->items().size() == 1; }));
    EXPECT_FALSE(exists(u"expenseClaims/"_s + report_ + u"/items/"_s + lunch));
}

TEST_F(ExpenseReportDetailTest, ThePdfAsksAboutReceiptsOnlyWhenThereAreSome)
{
    {
        // Held in a block of its own, so this state is gone before an item is added and the next
        // state is opened.
        const auto empty = opened();
        await(empty->exportPdf());
        EXPECT_EQ(person_.banners, QStringList {u"No expenses to export"_s});
        EXPECT_EQ(export_.generated, 0);
    }

    add(detailItem("hotel", 9, 140));
    {
        const auto state = opened(1);
        await(state->exportPdf());
        EXPECT_FALSE(person_.asked.contains(u"receipts?"_s));
        EXPECT_EQ(export_.generated, 1);
        EXPECT_FALSE(export_.includeReceipts);
        // The colon and the ampersand are dropped and each space becomes an underscore. The two
        // spaces around the ampersand therefore leave a double one, and the month is padded to two
        // digits.
        EXPECT_EQ(export_.fileName, u"Trip_London__Paris_2026_03.pdf"_s);
    }

    claims::ExpenseItem receipted = detailItem("food", 10, 12);
    // One item with a receipt out of two is enough for the question to be asked.
    receipted.receiptUrls = {u"https://files.example/r1.jpg"_s};
    add(receipted);
    const auto state = opened(2);
    // No answer ends the export: the count below stays at the 1 left by the earlier block.
    person_.receipts.reset();
    await(state->exportPdf());
    EXPECT_TRUE(person_.asked.contains(u"receipts?"_s));
    EXPECT_EQ(export_.generated, 1);

    person_.receipts = true;
    await(state->exportPdf());
    EXPECT_EQ(export_.generated, 2);
    EXPECT_TRUE(export_.includeReceipts);

    export_.fails = true;
    // Still holds "No expenses to export" from the first block, and the comparison below covers
    // the whole list.
    person_.banners.clear();
    // The error from generating does not reach the caller here. It ends up as a banner.
    await(state->exportPdf());
    EXPECT_EQ(person_.banners, QStringList {u"Could not export the PDF"_s});
}

TEST_F(ExpenseReportDetailTest, TheScreenShowsWhatTheStatusAllows)
{
    add(detailItem("food", 5, 11, "Lunch"));
    add(detailItem("train", 6, 1234.5));
    ExpenseReportDetailScreen screen(report_, ExpenseCategory::builtIn(), backend());
    screen.resize(1000, 700);
    // Set on the screen's own state before it is shown, so each question goes to `person_`.
    screen.state()->setPrompts(person_.prompts());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.itemTiles().size() == 2; }));
    ASSERT_TRUE(screen.header());
    EXPECT_EQ(screen.header()->titleLabel()->text(), u"Trip: London & Paris"_s);
    EXPECT_EQ(screen.viewButton()->toolTip(), u"View full report"_s);
    EXPECT_TRUE(screen.addButton()->isVisible());
    EXPECT_EQ(screen.findChild<QLabel*>(u"expenseReportItemCount"_s)->text(), u"2 items"_s);
    // 11 + 1234.50 = 1245.50, written with a pound sign and a thousands separator.
    EXPECT_EQ(screen.findChild<QLabel*>(u"expenseReportTotal"_s)->text(), u"£1,245.50"_s);
    QStringList perCategory;
    for (QLabel* entry : screen.findChildren<QLabel*>(u"expenseReportCategoryTotal"_s))
        perCategory << entry->text();
    EXPECT_EQ(perCategory, (QStringList {u"Food: £11.00"_s, u"Train: £1,234.50"_s}));
    EXPECT_EQ(screen.itemTiles()[0]->findChildren<QToolButton*>(u"expenseItemDelete"_s).size(), 1);

    // A click on a tile edits its item; "+" adds one; the bin asks first.
    QStringList dialogs;
    // Closes each app dialog as it comes up, so none stays open waiting for a person. Only item
    // dialogs are noted, as title, a space and the description, which is why the new item's entry
    // ends in a space.
    setAppDialogResponder([&dialogs](AppDialog& dialog) {
        if (auto* item = qobject_cast<ClaimItemDialog*>(&dialog))
            dialogs << item->title() + u" "_s + item->descriptionField()->text();
        dialog.dismiss();
    });
    Card* lunchCard = screen.itemTiles()[0]->findChild<Card*>();
    QTest::mouseClick(lunchCard, Qt::LeftButton, {}, QPoint(20, 20));
    screen.addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialogs.size() == 2; }));
    EXPECT_EQ(dialogs, (QStringList {u"Edit Expense Lunch"_s, u"Add Expense "_s}));
    // With "no" as the answer the lunch stays, and the tile count of 2 further down relies on
    // that.
    person_.confirms = false;
    screen.itemTiles()[0]->findChild<QToolButton*>(u"expenseItemDelete"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !person_.asked.isEmpty(); }));
    EXPECT_EQ(person_.asked.last(), s("Delete \"Lunch\"?"));
    person_.confirms = true;

    await(screen.state()->changeStatus(ExpenseReportStatus::submitted));
    // The new status reaches the widgets after the write, so the wait covers both the tiles and
    // the hidden add button.
    ASSERT_TRUE(waitUntil([&] { return screen.itemTiles().size() == 2 && !screen.addButton()->isVisible(); }));
    EXPECT_TRUE(screen.itemTiles()[0]->findChildren<QToolButton*>(u"expenseItemDelete"_s).isEmpty());
    // Both ways into the item dialog are tried on a submitted report: the click on a tile and a
    // direct call asking for a new item.
    QTest::mouseClick(screen.itemTiles()[0]->findChild<Card*>(), Qt::LeftButton, {}, QPoint(20, 20));
    screen.openItem(std::nullopt);
    // Gives a dialog that was only queued the chance to open before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.size(), 2);
    // The responder refers to the local `dialogs` and must not outlive this test.
    setAppDialogResponder({});
    EXPECT_TRUE(screen.findChild<QLabel*>(u"expenseReportStatusText"_s)->text().startsWith(u"Submitted "_s));

    // The per-category line follows the items as they come.
    add(detailItem("parking", 7, 4));
    // The item was written straight to the store, so the screen takes it in even though a
    // submitted report offers no way to add one.
    ASSERT_TRUE(waitUntil([&] { return screen.itemTiles().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] {
        return screen.findChildren<QLabel*>(u"expenseReportCategoryTotal"_s).size() == 3;
    }));
    EXPECT_EQ(screen.findChild<QLabel*>(u"expenseReportItemCount"_s)->text(), u"3 items"_s);
}

TEST_F(ExpenseReportDetailTest, AnEmptyReportAndAMissingOneShowTheirTexts)
{
    ExpenseReportDetailScreen screen(report_, ExpenseCategory::builtIn(), backend());
    screen.show();
    // The header exists only once loading is over, so it serves as the sign that the screen is
    // built.
    ASSERT_TRUE(waitUntil([&] { return screen.header() != nullptr; }));
    EXPECT_TRUE(screen.findChild<QWidget*>(u"expenseReportEmpty"_s)->isVisible());
    EXPECT_FALSE(screen.findChild<QWidget*>(u"expenseReportSummary"_s)->isVisible());
    {
        // Both the icon and the text are drawn in the theme's grey.
        const QString sheet = qApp->styleSheet();
        // Applying a theme changes the style sheet of the whole application. The old one was saved
        // just before and is put back at the end of the block.
        AppThemes::apply(AppThemeMode::light);
        QWidget* empty = screen.findChild<QWidget*>(u"expenseReportEmpty"_s);
        for (QLabel* label : {empty->findChild<QLabel*>(u"expenseReportEmptyText"_s), empty->findChild<QLabel*>(u"icon_receipt_long"_s)}) {
            ASSERT_NE(label, nullptr);
            // Checks the colour the label really ends up with, so a style rule that does not reach
            // it would show.
            EXPECT_EQ(label->palette().color(QPalette::WindowText), AppThemes::current().colors.onSurfaceVariant)
                << label->objectName().toStdString();
        }
        qApp->setStyleSheet(sheet);
    }

    ExpenseReportDetailScreen missing(u"nowhere"_s, ExpenseCategory::builtIn(), backend());
    missing.show();
    ASSERT_TRUE(waitUntil([&] { return missing.header() != nullptr; }));
    EXPECT_EQ(missing.header()->titleLabel()->text(), u"Expense Report"_s);
    EXPECT_EQ(missing.findChild<QLabel*>(u"expenseReportMessage"_s)->text(), u"Report not found"_s);
    // Trying again is for a failed read. For a report that is not there the button stays hidden.
    EXPECT_FALSE(missing.retryButton()->isVisible());
}

} // namespace expense_report_detail_test
