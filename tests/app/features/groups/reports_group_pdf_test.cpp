/*
 * Builds reports with GroupPdfService::build() from hand-made GroupReportInput values and reads
 * the resulting PDF back as text and, for receipts, as pixels. Most cases start from the fixture's
 * sample(), change the few fields they are about and look for whole table rows, so that a value in
 * the wrong column is noticed as well. The rows cover sections per mode, balances, share statuses,
 * currency conversion, receipt labels and page breaks. The clock is fixed around each test because
 * the header prints the day of generation.
 */
#include "app/features/groups/reports/group_pdf_service.h"
#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/utils/clock.h"

#include "tests/support/pdf_text.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace reports_group_pdf_test {

using namespace orvello;
using testing_support::PdfText;

namespace {

// The page text must already be compact, since only the expected text is compacted here. Joining
// the cells of a row into one string also checks their order.
bool has(const QString& compactText, const QString& text)
{
    return compactText.contains(PdfText::compact(text));
}

const QString kAna = QStringLiteral("ana");
const QString kBob = QStringLiteral("bob");
const QString kCai = QStringLiteral("cai");

QDateTime day(int d)
{
    return QDateTime(QDate(2025, 3, d), QTime(12, 0));
}

// PNG is lossless and RGB32 has no transparency, so the colour given here is the one a reader gets
// back. The default size serves tests that only need some valid picture.
QByteArray png(QColor colour, QSize size = QSize(120, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Without a currency the expense is in pounds, and without a rate it carries none of its own,
// which leaves conversion to the report's exchangeRates. The fixed category is the one printed as
// "Food & Drink > Dining Out" in the rows below.
Expense expense(const QString& id, const QString& title, double amount, const QString& payer, int d,
    const QString& currency = QStringLiteral("GBP"), std::optional<double> rate = std::nullopt)
{
    return Expense(id, QStringLiteral("g1"), title, amount, payer, day(d), RoundingPolicy::payer, currency, rate,
        QStringLiteral("FOOD_DINING"));
}

class GroupPdfTest : public ::testing::Test {
protected:
    // Gives the "Generated 20 Mar 2025" of the header; without it the expected text would change
    // daily.
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2025, 3, 20), QTime(9, 0))); }
    void TearDown() override { Clock::reset(); }

    // Ana (the viewer) paid a dinner of 30 shared by three; Bob paid a taxi of
    // 20 shared with Ana; Bob paid Ana 10 towards the dinner.
    static GroupReportInput sample(PdfExportMode mode)
    {
        // Balances are left unset, so the service has to work them out unless a test supplies
        // them.
        GroupReportInput in;
        in.groupName = QStringLiteral("Ski Trip");
        in.mode = mode;
        in.viewer = kAna;
        in.userNames = {{kAna, QStringLiteral("Ana")}, {kBob, QStringLiteral("Bob")}, {kCai, QStringLiteral("Cai")}};
        // The later expense comes first on purpose: the header's period must run from 5 to 7 March
        // whatever the order of the list.
        in.expenses = {expense(QStringLiteral("e2"), QStringLiteral("Taxi"), 20, kBob, 7), expense(QStringLiteral("e1"), QStringLiteral("Dinner"), 30, kAna, 5)};
        in.splits = {ExpenseSplit(QStringLiteral("s1"), QStringLiteral("e1"), kAna, 10), ExpenseSplit(QStringLiteral("s2"), QStringLiteral("e1"), kBob, 10),
            ExpenseSplit(QStringLiteral("s3"), QStringLiteral("e1"), kCai, 10), ExpenseSplit(QStringLiteral("s4"), QStringLiteral("e2"), kAna, 10),
            ExpenseSplit(QStringLiteral("s5"), QStringLiteral("e2"), kBob, 10)};
        // Bob's 10 is allocated to the dinner and equals his share of it, so Cai's 10 is the only
        // share of e1 still open.
        in.payments = {Payment(QStringLiteral("p1"), QStringLiteral("g1"), kBob, kAna, 10, day(8), {{QStringLiteral("e1"), 10}})};
        in.activities = {GroupActivity(QStringLiteral("a1"), ActivityType::expenseAdded, kAna, QStringLiteral("Dinner"), day(5))};
        return in;
    }
};

// One mode with its exact page count, texts that must be found and texts that must not. The first
// entry of shown has to be a text of the first page, because the test looks for it there, while
// the others may be on any page.
struct ModeCase {
    PdfExportMode mode;
    int pages;
    QStringList shown;
    QStringList absent;
};

TEST_F(GroupPdfTest, EachModeBuildsItsSectionsUnderTheHeaderWithTheFooter)
{
    const QStringList header{QStringLiteral("Ski Trip"), QStringLiteral("Expense Report · Generated 20 Mar 2025"),
        QStringLiteral("Members: Ana, Bob, Cai"), QStringLiteral("Period: 5 Mar 2025 - 7 Mar 2025")};
    const std::vector<ModeCase> cases{
        {PdfExportMode::full, 2,
            {QStringLiteral("Summary"), QStringLiteral("By Category"), QStringLiteral("By Member (allocated)"), QStringLiteral("Financial Summary"),
                QStringLiteral("Expenses (2)"), QStringLiteral("Payments (1)"), QStringLiteral("Audit Log (1)")},
            {QStringLiteral("Trip Total")}},
        {PdfExportMode::expenses, 1,
            {QStringLiteral("Trip Total"), QStringLiteral("My Total"), QStringLiteral("My Liability"), QStringLiteral("Total paid by member"),
                QStringLiteral("Total expense by member"), QStringLiteral("Expenses (2)")},
            {QStringLiteral("Financial Summary"), QStringLiteral("Payments ("), QStringLiteral("Audit Log")}},
        {PdfExportMode::balances, 1, {QStringLiteral("Financial Summary"), QStringLiteral("Member Balance Is Owed Owes")},
            {QStringLiteral("Payments ("), QStringLiteral("Expenses ("), QStringLiteral("Summary By")}},
        {PdfExportMode::settlements, 1, {QStringLiteral("Financial Summary"), QStringLiteral("Payments (1)"), QStringLiteral("From ->To")},
            {QStringLiteral("Expenses ("), QStringLiteral("Audit Log")}},
        {PdfExportMode::audit, 1, {QStringLiteral("Audit Log (1)"), QStringLiteral("Expense added: Dinner")},
            {QStringLiteral("Financial Summary"), QStringLiteral("Payments (")}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(toString(c.mode).toStdString());
        // Each mode gets a fresh sample with the same ledger, so differences between the reports
        // come from the mode alone.
        const QByteArray bytes = GroupPdfService::build(sample(c.mode));
        PdfText pdf(bytes);
        ASSERT_TRUE(pdf.loaded());
        ASSERT_EQ(pdf.pageCount(), c.pages);
        EXPECT_EQ(pdf.metaTitle(), QStringLiteral("Ski Trip - Expense Report"));
        const QString first = pdf.page(0);
        for (const QString& text : header)
            EXPECT_TRUE(has(first, text)) << text.toStdString() << "\n" << first.toStdString();
        // Guards against a section being pushed whole to page two, leaving a first page with
        // nothing but the header.
        EXPECT_TRUE(has(first, c.shown.first())) << "the first section starts on the first page";
        for (const QString& text : c.shown)
            EXPECT_TRUE(pdf.hasAnywhere(text)) << text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(pdf.hasAnywhere(text)) << text.toStdString();
        // The footer needs the total page count on every page, the first included, so it is
        // checked page by page against the expected number.
        for (int p = 0; p < pdf.pageCount(); ++p)
            EXPECT_TRUE(has(pdf.page(p), QStringLiteral("Ski Trip Page %1 of %2").arg(p + 1).arg(c.pages))) << p;
        EXPECT_FALSE(pdf.hasAnywhere(QStringLiteral("Suggested"))) << "no mode shows suggested settlements";
    }
}

TEST_F(GroupPdfTest, TheFinancialSummaryPutsTheViewerFirstAndTreatsTinyBalancesAsSettled)
{
    GroupReportInput in = sample(PdfExportMode::balances);
    // The viewer is put last in the input yet must be printed first. Cai's 0.004 is less than half
    // a penny and must read "Settled" with dashes, not as an amount of £0.00.
    in.balances = std::vector<Balance>{Balance(kBob, 40), Balance(kCai, 0.004), Balance(kAna, -12.3)};
    const QString page = PdfText(GroupPdfService::build(in)).page(0);
    // The sign decides the column: -12.30 leaves "Is Owed" as a dash and fills "Owes", while Bob's
    // +40 does the opposite. The positions found are kept so that the order of rows can be
    // compared.
    const int you = page.indexOf(PdfText::compact(QStringLiteral("You -£12.30 - £12.30")));
    const int bob = page.indexOf(PdfText::compact(QStringLiteral("Bob +£40.00 £40.00 -")));
    const int cai = page.indexOf(PdfText::compact(QStringLiteral("Cai Settled - -")));
    ASSERT_NE(you, -1) << page.toStdString();
    ASSERT_NE(bob, -1) << page.toStdString();
    ASSERT_NE(cai, -1) << page.toStdString();
    EXPECT_LT(you, bob);
    EXPECT_LT(bob, cai);
}

TEST_F(GroupPdfTest, WithoutBalancesGivenTheyComeFromTheReportedLedger)
{
    const QString page = PdfText(GroupPdfService::build(sample(PdfExportMode::balances))).page(0);
    // Ana: paid 30, owes 20, received 10 → +0; Bob: paid 20, owes 20, paid 10 → +10; Cai owes 10.
    EXPECT_TRUE(has(page, QStringLiteral("You Settled - -"))) << page.toStdString();
    // The three balances add up to zero: Bob's +10 stands against Cai's unpaid dinner share of 10,
    // and Ana is level.
    EXPECT_TRUE(has(page, QStringLiteral("Bob +£10.00 £10.00 -"))) << page.toStdString();
    EXPECT_TRUE(has(page, QStringLiteral("Cai -£10.00 - £10.00"))) << page.toStdString();
}

TEST_F(GroupPdfTest, ShareStatusesFollowThePaymentsAllocatedToTheExpense)
{
    GroupReportInput in;
    in.groupName = QStringLiteral("Flat");
    in.viewer = kAna;
    in.userNames = {{kAna, QStringLiteral("Ana")}, {kBob, QStringLiteral("Bob")}, {kCai, QStringLiteral("Cai")},
        {QStringLiteral("dan"), QStringLiteral("Dan")}, {QStringLiteral("eve"), QStringLiteral("Eve")}};
    // The amount is the sum of the five shares, four of 10 and Eve's 0.004.
    in.expenses = {expense(QStringLiteral("e1"), QStringLiteral("Rent"), 40.004, kAna, 3)};
    in.splits = {ExpenseSplit(QStringLiteral("s1"), QStringLiteral("e1"), kAna, 10), ExpenseSplit(QStringLiteral("s2"), QStringLiteral("e1"), kBob, 10),
        ExpenseSplit(QStringLiteral("s3"), QStringLiteral("e1"), kCai, 10), ExpenseSplit(QStringLiteral("s4"), QStringLiteral("e1"), QStringLiteral("dan"), 10),
        ExpenseSplit(QStringLiteral("s5"), QStringLiteral("e1"), QStringLiteral("eve"), 0.004)};
    // These two payments sit on either side of the limit. Bob is 0.01 short of his 10 and counts
    // as paid, Cai is 0.02 short and stays part paid.
    in.payments = {Payment(QStringLiteral("p1"), QStringLiteral("g1"), kBob, kAna, 9.99, day(4), {{QStringLiteral("e1"), 9.99}}),
        Payment(QStringLiteral("p2"), QStringLiteral("g1"), kCai, kAna, 9.98, day(4), {{QStringLiteral("e1"), 9.98}})};
    const QString page = PdfText(GroupPdfService::build(in)).page(0);
    // The rows cover all the outcomes in turn: Ana paid the bill herself, Dan has no payment at
    // all, and Eve's share rounds to £0.00, so there is nothing for her to pay.
    for (const char* row : {"You (payer) £10.00 PAYER", "Bob £10.00 PAID", "Cai £10.00 PART PAID", "Dan £10.00 UNPAID", "Eve £0.00 N/A"})
        EXPECT_TRUE(has(page, QString::fromUtf8(row))) << row << "\n" << page.toStdString();
}

TEST_F(GroupPdfTest, AForeignExpenseShowsItsOwnAmountBelowTheConvertedOne)
{
    GroupReportInput in = sample(PdfExportMode::full);
    // Neither the expense nor the report has a rate for EUR, so the amount is carried over one to
    // one and 12 euros appear as £12.00 with the original below.
    in.expenses = {expense(QStringLiteral("e9"), QStringLiteral("Crêpes"), 12, kBob, 9, QStringLiteral("EUR")), };
    in.splits.clear();
    // The allocation names an expense that is not in the report, and the payment is therefore
    // listed as unallocated instead of being dropped.
    in.payments = {Payment(QStringLiteral("p1"), QStringLiteral("g1"), kBob, kAna, 5, day(9), {{QStringLiteral("gone"), 5}})};
    in.expenses.front().notes = QStringLiteral("Street stand");
    const QString page = PdfText(GroupPdfService::build(in)).page(0);
    EXPECT_TRUE(has(page, QStringLiteral("£12.00 EUR 12.00"))) << page.toStdString();
    EXPECT_TRUE(has(page, QStringLiteral("Notes Street stand")));
    // With the splits cleared the expense still gets its block, with this line in place of the
    // table of shares.
    EXPECT_TRUE(has(page, QStringLiteral("No split data.")));
    EXPECT_TRUE(has(page, QStringLiteral("Bob ->Ana £5.00 (unallocated)"))) << page.toStdString();
}

TEST_F(GroupPdfTest, AFullReportWithoutExpensesHasNoPeriodNoSummaryAndSaysSo)
{
    GroupReportInput in = sample(PdfExportMode::full);
    in.expenses.clear();
    in.splits.clear();
    in.activities.clear();
    // The names run against the ids: by id the viewer "bob" would come first, so "Alice, bob"
    // shows that members are ordered by name.
    in.userNames = {{kAna, QStringLiteral("bob")}, {kBob, QStringLiteral("Alice")}};
    const QString page = PdfText(GroupPdfService::build(in)).page(0);
    EXPECT_TRUE(has(page, QStringLiteral("Members: Alice, bob")));
    EXPECT_FALSE(has(page, QStringLiteral("Period:")));
    // The bare word would also match "Financial Summary", which a full report still has. Joined
    // with "By" it matches only the summary with its breakdowns.
    EXPECT_FALSE(has(page, QStringLiteral("Summary By")));
    EXPECT_TRUE(has(page, QStringLiteral("Expenses (0) No expenses recorded.")));
    EXPECT_TRUE(has(page, QStringLiteral("No activity recorded.")));
    // The payment alone moves the balances.
    EXPECT_TRUE(has(page, QStringLiteral("You -£10.00"))) << page.toStdString();
}

TEST_F(GroupPdfTest, TheExpensesViewAddsUpInTheDisplayCurrencyAndNamesWhoShares)
{
    GroupReportInput in = sample(PdfExportMode::expenses);
    // One euro is 0.85 pounds, so the museum's 10 EUR becomes £8.50, and the trip total is 10 +
    // 8.50 + 1 = £19.50.
    in.exchangeRates = {{QStringLiteral("EUR"), 0.85}};
    in.expenses = {expense(QStringLiteral("e1"), QStringLiteral("Dinner"), 10, kBob, 5),
        expense(QStringLiteral("e2"), QStringLiteral("Museum"), 10, kBob, 6, QStringLiteral("EUR")),
        expense(QStringLiteral("e3"), QStringLiteral("Gift"), 1, kCai, 7)};
    // Three people share the dinner and two the museum, while the gift has no splits. Three
    // sharers are printed as a count, two by name and none as a dash.
    in.splits = {ExpenseSplit(QStringLiteral("s1"), QStringLiteral("e1"), kAna, 4), ExpenseSplit(QStringLiteral("s2"), QStringLiteral("e1"), kBob, 3),
        ExpenseSplit(QStringLiteral("s3"), QStringLiteral("e1"), kCai, 3), ExpenseSplit(QStringLiteral("s4"), QStringLiteral("e2"), kBob, 5),
        ExpenseSplit(QStringLiteral("s5"), QStringLiteral("e2"), kCai, 5)};
    in.receiptImages = {{QStringLiteral("e2"), png(Qt::blue)}};
    const QString page = PdfText(GroupPdfService::build(in)).page(0);
    EXPECT_TRUE(has(page, QStringLiteral("Trip Total £19.50"))) << page.toStdString();
    // Ana paid for nothing, so her total is zero, while her liability is her share of 4 in the
    // dinner. The two figures answer different questions and must not be mixed up.
    EXPECT_TRUE(has(page, QStringLiteral("My Total £0.00")));
    EXPECT_TRUE(has(page, QStringLiteral("My Liability £4.00")));
    EXPECT_TRUE(has(page, QStringLiteral("5 Mar 25 Dinner Food & Drink > Dining Out Bob 3 members - £10.00"))) << page.toStdString();
    EXPECT_TRUE(has(page, QStringLiteral("3 members"))) << page.toStdString();
    // The receipt label stands in its own column before the amount, and it is R1 although e2 is
    // the second expense: only expenses with a picture are numbered.
    EXPECT_TRUE(has(page, QStringLiteral("Bob, Cai R1 £8.50"))) << page.toStdString();
    EXPECT_TRUE(has(page, QStringLiteral("Cai - - £1.00"))) << "no shares, no receipt\n" << page.toStdString();
    const PdfText withReceipts(GroupPdfService::build(in));
    EXPECT_TRUE(withReceipts.hasAnywhere(QStringLiteral("Receipts (1)")));
    EXPECT_TRUE(withReceipts.hasAnywhere(QStringLiteral("R1 · 6 Mar 25 · Museum")));

    in.receiptImages.clear();
    const QString plain = PdfText(GroupPdfService::build(in)).page(0);
    // Looks for the bare word, so the table's receipt column has to go as well, not only the
    // section at the end.
    EXPECT_FALSE(has(plain, QStringLiteral("Receipt")));
}

TEST_F(GroupPdfTest, ReceiptLabelsRunInDateOrder)
{
    GroupReportInput in = sample(PdfExportMode::expenses);
    in.expenses.clear();
    in.splits.clear();
    // Item i costs i pounds and falls on day 10 + i, so Item 2 is dated 12 March and Item 5 is
    // dated 15 March.
    for (int i = 1; i <= 5; ++i)
        in.expenses.push_back(expense(QStringLiteral("e%1").arg(i), QStringLiteral("Item %1").arg(i), i, kAna, 10 + i));
    // The later receipt is written first, so R1 for e2 and R2 for e5 can only follow from the
    // dates.
    in.receiptImages = {{QStringLiteral("e5"), png(Qt::red)}, {QStringLiteral("e2"), png(Qt::green)}};
    const PdfText pdf(GroupPdfService::build(in));
    const QString all = pdf.all();
    EXPECT_TRUE(has(all, QStringLiteral("Receipts (2)")));
    EXPECT_TRUE(has(all, QStringLiteral("R1 · 12 Mar 25 · Item 2")));
    EXPECT_TRUE(has(all, QStringLiteral("R2 · 15 Mar 25 · Item 5")));
    // Once some expense has a receipt the column exists for each row, and one without a picture
    // shows a dash there: first the dash for no shares, then the one for no receipt.
    EXPECT_TRUE(has(all, QStringLiteral("Item 1 Food & Drink > Dining Out Ana - - £1.00"))) << all.toStdString();
    EXPECT_TRUE(has(all, QStringLiteral("Item 2 Food & Drink > Dining Out Ana - R1 £2.00"))) << all.toStdString();
}

TEST_F(GroupPdfTest, ManyExpensesContinueOnFurtherPagesEachWithItsFooter)
{
    GroupReportInput in = sample(PdfExportMode::expenses);
    in.expenses.clear();
    in.splits.clear();
    // The remainder by 28 keeps all days within March. 150 coffees of 2.50 make the £375.00
    // checked at the end, so no row may be lost from the sum where a page breaks.
    for (int i = 0; i < 150; ++i)
        in.expenses.push_back(expense(QStringLiteral("x%1").arg(i), QStringLiteral("Coffee %1").arg(i), 2.5, kAna, 1 + i % 28));
    PdfText pdf(GroupPdfService::build(in));
    // Only a minimum is asked for, as the exact number depends on row heights. The footers are
    // then compared with the count the document really has.
    ASSERT_GE(pdf.pageCount(), 3);
    for (int p = 0; p < pdf.pageCount(); ++p) {
        EXPECT_TRUE(has(pdf.page(p), QStringLiteral("Ski Trip")));
        EXPECT_TRUE(has(pdf.page(p), QStringLiteral("Page %1 of %2").arg(p + 1).arg(pdf.pageCount()))) << p;
        EXPECT_TRUE(has(pdf.page(p), QStringLiteral("Date Title Category Paid by Allocated to Amount"))) << "header row on page " << p;
    }
    EXPECT_TRUE(has(pdf.page(0), QStringLiteral("Trip Total £375.00")));
}

TEST_F(GroupPdfTest, AFullReportEmbedsAReceiptUnderItsExpense)
{
    GroupReportInput in = sample(PdfExportMode::full);
    in.receiptImages = {{QStringLiteral("e1"), png(Qt::red, QSize(400, 300))}};
    PdfText pdf(GroupPdfService::build(in));
    // The text only shows that there is a receipt block; whether its picture was drawn needs the
    // pixel search below.
    ASSERT_TRUE(has(pdf.all(), QStringLiteral("Receipt")));
    bool red = false;
    for (int p = 0; p < pdf.pageCount() && !red; ++p) {
        // The size is half of A4 in points, 595 by 842. Looking at each third pixel both ways is
        // enough for a picture far larger than that, and the search ends at the first hit.
        const QImage page = pdf.document().render(p, QSize(298, 421));
        for (int y = 0; y < page.height() && !red; y += 3)
            for (int x = 0; x < page.width() && !red; x += 3) {
                const QColor c = page.pixelColor(x, y);
                // The limits leave room for slight changes from scaling but still demand a strong
                // red.
                red = c.red() > 220 && c.green() < 40 && c.blue() < 40;
            }
    }
    EXPECT_TRUE(red) << "the receipt's picture is painted";
}

TEST_F(GroupPdfTest, AReceiptThatIsNoPictureFailsTheReportWithAReason)
{
    GroupReportInput in = sample(PdfExportMode::full);
    in.receiptImages = {{QStringLiteral("e1"), QByteArray("not a picture")}};
    // The whole build fails instead of skipping the receipt. Callers must expect this exception,
    // since receipt bytes are not known to be a picture until the report is built.
    EXPECT_THROW((void)GroupPdfService::build(in), pdf::PdfReportError);
}

} // namespace

} // namespace reports_group_pdf_test
