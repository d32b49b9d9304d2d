/*
 * Exercises the way from a group's ledger view to a saved PDF: the file name, the narrowing of the
 * ledger to a report's input, the picture made from a PDF receipt, the picker's choice and the
 * whole export. The plain tests call one function or widget each on data from sampleView(). The
 * GroupExportTest cases run exportGroupPdf() to its end with the save dialog and the external
 * opener replaced by lambdas that record what they are given. They then judge the outcome by the
 * file on disk, the recorded URLs and the banners that were shown. Dialog, opener, clock and
 * banner queue are shared by the whole process, so the fixture sets them up before each case and
 * puts them back after it.
 */
#include "app/features/groups/reports/group_report_export.h"
#include "app/features/groups/reports/pdf_report_picker.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"
#include "tests/support/pdf_text.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace reports_export_test {

using namespace orvello;
using testing_support::await;
using testing_support::PdfText;

namespace {

// Only the text looked for is compacted here, so the first argument must already be compact, as
// the texts taken from PdfText are. Spacing in the expected string then does not have to match the
// page's layout.
bool has(const QString& compactText, const QString& text)
{
    return compactText.contains(PdfText::compact(text));
}

const QString kAna = QStringLiteral("ana");
const QString kBob = QStringLiteral("bob");

// Noon is twelve hours from either midnight, so a small shift in time cannot move an expense to
// another date.
QDateTime day(int d)
{
    return QDateTime(QDate(2025, 3, d), QTime(12, 0));
}

// Page one is red and page two blue, so the colour of a rendered picture tells which page it came
// from.
QByteArray twoPagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends painter and writer, in that order, before bytes is returned. The
        // PDF's closing part is written only when painting ends, so returning from inside the
        // scope would hand out an incomplete document.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        // QPdfWriter starts with A4 at 1200 dpi, about 9900 by 14000 units, so a square of 20000
        // covers the page and the middle pixel is sure to be coloured.
        painter.fillRect(QRect(0, 0, 20000, 20000), Qt::red);
        writer.newPage();
        painter.fillRect(QRect(0, 0, 20000, 20000), Qt::blue);
    }
    return bytes;
}

Expense expense(const QString& id, const QString& title, double amount, const QString& payer, int d, bool isPrivate = false)
{
    Expense e(id, QStringLiteral("g1"), title, amount, payer, day(d));
    e.isPrivate = isPrivate;
    return e;
}

// A view as the group screen builds it, filled by hand: Bob's private
// expense is hidden from Ana, who is no administrator, but counts in the
// balances.
GroupLedgerView sampleView()
{
    GroupLedgerView v;
    v.settings.groupId = QStringLiteral("g1");
    v.settings.groupName = QStringLiteral("Ski Trip 2025");
    v.settings.displayCurrency = QStringLiteral("GBP");
    v.displaySymbol = QStringLiteral("£");
    v.me = kAna;
    v.names = {{kAna, QStringLiteral("Ana")}, {kBob, QStringLiteral("Bob")}};
    // The ledger holds three expenses but the visible lists below hold two: e3 is the private one
    // and reaches a report only through the balances.
    v.data.expenses = {expense(QStringLiteral("e1"), QStringLiteral("Dinner"), 30, kAna, 5), expense(QStringLiteral("e2"), QStringLiteral("Taxi"), 20, kBob, 6),
        expense(QStringLiteral("e3"), QStringLiteral("Secret"), 99, kBob, 7, true)};
    v.visibleExpenses = {v.data.expenses[0], v.data.expenses[1]};
    v.visibleExpenseIds = {QStringLiteral("e1"), QStringLiteral("e2")};
    v.visibleSplits = {ExpenseSplit(QStringLiteral("s1"), QStringLiteral("e1"), kBob, 15), ExpenseSplit(QStringLiteral("s2"), QStringLiteral("e2"), kAna, 10)};
    // Each payment is allocated to a single expense, p1 to e1 and p2 to e2, so a report narrowed
    // to one expense must keep exactly one of them.
    v.data.payments = {Payment(QStringLiteral("p1"), QStringLiteral("g1"), kBob, kAna, 15, day(8), {{QStringLiteral("e1"), 15}}),
        Payment(QStringLiteral("p2"), QStringLiteral("g1"), kAna, kBob, 10, day(9), {{QStringLiteral("e2"), 10}})};
    v.visibleActivities = {GroupActivity(QStringLiteral("a1"), ActivityType::expenseAdded, kAna, QStringLiteral("Dinner"), day(5))};
    // Set by hand to differ from what the visible part gives. There Bob owes 15 for e1 and Ana 10
    // for e2, and p1 and p2 repay just that, which leaves both at zero. A report showing 40 must
    // therefore have taken these figures.
    v.balances = {Balance(kAna, -40), Balance(kBob, 40)};
    return v;
}

// Path separators and leading dots go, while a dot inside the name and accented letters stay. A
// name with nothing left, such as "/", falls back to "group", so the file always has a stem.
TEST(GroupReportFileNameTest, SpacesBecomeUnderscoresAndNothingLeavesTheFolder)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Ski Trip 2025"), QStringLiteral("Ski_Trip_2025_report.pdf")},
        {QStringLiteral("../a/b"), QStringLiteral("ab_report.pdf")},
        {QStringLiteral("..\\..\\x"), QStringLiteral("x_report.pdf")},
        {QStringLiteral("/"), QStringLiteral("group_report.pdf")},
        {QStringLiteral("Café. Crew"), QStringLiteral("Café._Crew_report.pdf")},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(groupReportFileName(name), file) << name.toStdString();
}

TEST(GroupReportInputTest, ExpenseReportsFollowTheListWhileBalanceReportsIgnoreIt)
{
    const GroupLedgerView view = sampleView();
    // The list as the user narrowed it: only e2, the taxi.
    const std::vector<Expense> listed{view.visibleExpenses[1]};

    const GroupReportInput full = groupReportInput(view, PdfExportMode::full, listed);
    ASSERT_EQ(full.expenses.size(), 1u);
    EXPECT_EQ(full.expenses[0].id, QStringLiteral("e2"));
    ASSERT_EQ(full.splits.size(), 1u);
    ASSERT_EQ(full.payments.size(), 1u) << "only the payment that settles the listed expense";
    EXPECT_EQ(full.payments[0].id, QStringLiteral("p2"));
    EXPECT_FALSE(full.balances.has_value()) << "a filtered report shows what the listed expenses make";
    EXPECT_EQ(full.activities.size(), 1u);

    // These modes describe the whole group, so the same narrowed list changes nothing: both
    // visible expenses and both payments return, together with the ready balances.
    for (PdfExportMode mode : {PdfExportMode::balances, PdfExportMode::settlements, PdfExportMode::audit}) {
        const GroupReportInput in = groupReportInput(view, mode, listed);
        EXPECT_EQ(in.expenses.size(), 2u) << toString(mode).toStdString();
        EXPECT_EQ(in.payments.size(), 2u);
        ASSERT_TRUE(in.balances.has_value());
        EXPECT_DOUBLE_EQ(in.balances->at(0).amount, -40) << "the whole ledger's, hidden expense included";
    }

    // Nothing narrowed: every visible expense and every payment.
    const GroupReportInput unfiltered = groupReportInput(view, PdfExportMode::expenses, view.visibleExpenses);
    // A list equal to the visible expenses counts as no filter. The payments are then not cut down
    // by allocation and the view's balances are passed on, unlike in the narrowed report above.
    EXPECT_EQ(unfiltered.expenses.size(), 2u);
    EXPECT_EQ(unfiltered.payments.size(), 2u);
    EXPECT_TRUE(unfiltered.balances.has_value());

    // A list holding an expense the viewer may not see does not print it.
    const std::vector<Expense> leaky{view.data.expenses[2]};
    // e3 is in the ledger but not among the visible ids, and being listed is not enough to get it
    // into the input.
    EXPECT_TRUE(groupReportInput(view, PdfExportMode::expenses, leaky).expenses.empty());
}

TEST(PdfReceiptRenderTest, OnlyTheFirstPageBecomesAPictureAt150Dpi)
{
    const QImage page = QImage::fromData(renderPdfFirstPage(twoPagePdf()));
    ASSERT_FALSE(page.isNull());
    // A4 at 150 dpi.
    EXPECT_NEAR(page.width(), 1240, 2);
    // A4 is 210 by 297 mm, so at 150 dpi the sides are 210 / 25.4 * 150 = 1240 and 297 / 25.4 *
    // 150 = 1754 pixels. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(page.height(), 1754, 2);
    const QColor middle = page.pixelColor(page.width() / 2, page.height() / 2);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.blue(), 60);
    // Unreadable input is reported by an empty result, not by an exception.
    EXPECT_TRUE(renderPdfFirstPage(QByteArray("%PDF- broken")).isEmpty());
}

TEST(PdfReportPickerTest, TheReceiptsSwitchBelongsToTheFullAndTheExpensesReport)
{
    EXPECT_EQ(pdfModeForTab(std::nullopt), PdfExportMode::full);
    EXPECT_EQ(pdfModeForTab(0), PdfExportMode::expenses);
    EXPECT_EQ(pdfModeForTab(2), PdfExportMode::settlements);
    EXPECT_EQ(pdfModeForTab(7), PdfExportMode::audit);

    PdfReportPicker settlements(PdfExportMode::settlements);
    // isHidden() is used because this picker is never shown: isVisible() would be false for every
    // child of an unshown window and would prove nothing.
    EXPECT_TRUE(settlements.receiptsRow()->isHidden());

    PdfReportPicker picker(PdfExportMode::full);
    // The checks with isVisible() below need the window on screen.
    picker.show();
    EXPECT_TRUE(picker.receiptsRow()->isVisible());
    picker.receiptsSwitch()->click();
    EXPECT_TRUE(picker.state().includeReceipts());
    picker.modeRow(PdfExportMode::audit)->click();
    EXPECT_FALSE(picker.receiptsRow()->isVisible());
    picker.modeRow(PdfExportMode::full)->click();
    EXPECT_TRUE(picker.receiptsRow()->isVisible());
    EXPECT_FALSE(picker.receiptsSwitch()->isChecked()) << "leaving for the audit log cleared it";

    // Stays empty until the signal arrives, so has_value() also proves that the button emitted it.
    std::optional<PdfReportChoice> chosen;
    QObject::connect(&picker, &PdfReportPicker::exportPressed, [&](PdfReportChoice c) { chosen = c; });
    picker.modeRow(PdfExportMode::expenses)->click();
    // click() toggles, so this turns the switch on only because the visit to the audit mode had
    // left it off.
    picker.receiptsSwitch()->click();
    picker.exportButton()->click();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->mode, PdfExportMode::expenses);
    EXPECT_TRUE(chosen->includeReceipts);
}

class GroupExportTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
        // The queue is a singleton and could still hold banners of an earlier test, which would
        // end up in banners_.
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(&window_);
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
        // Returning true reports success, so no real viewer starts. The earlier opener is kept for
        // TearDown().
        previousOpener_ = setExternalOpener([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
        // saveTo_ is read when the dialog is asked for, not when it is installed, so a test can
        // still change the answer after SetUp().
        previousDialog_ = setPdfSaveDialog([this](const QString& suggested) {
            suggested_ = suggested;
            return saveTo_;
        });
        saveTo_ = out_.filePath(QStringLiteral("out.pdf"));
    }
    void TearDown() override
    {
        // Both lambdas capture this fixture and must be replaced before it is destroyed.
        setPdfSaveDialog(previousDialog_);
        setExternalOpener(previousOpener_);
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        Clock::reset();
        AppFixture::TearDown();
    }
    // Waits until the bytes are stored and returns the path, so that the call can be assigned
    // straight to an expense's receiptStoragePath.
    QString upload(const QString& path, const QByteArray& bytes, const QString& type)
    {
        static_cast<void>(await(storage_->putData(path, bytes, type)));
        return path;
    }
    // Yields empty bytes when the file cannot be opened, which the caller notices through
    // PdfText::loaded().
    QByteArray saved() const
    {
        QFile f(saveTo_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QWidget window_;
    QTemporaryDir out_;
    QStringList banners_;
    QList<QUrl> opened_;
    QString suggested_;
    QString saveTo_;
    ExternalOpener previousOpener_;
    PdfSaveDialog previousDialog_;
};

TEST_F(GroupExportTest, ReceiptsAreFetchedAndAMissingOneIsLeftOutWithoutAMessage)
{
    GroupLedgerView view = sampleView();
    view.visibleExpenses[0].receiptStoragePath = upload(QStringLiteral("receipts/g1/e1/receipt"), twoPagePdf(), QStringLiteral("application/pdf"));
    view.visibleExpenses[0].receiptContentType = QStringLiteral("application/pdf");
    // Nothing is stored under this path, so the fetch fails for e2 alone. The heading "Receipts
    // (1)" then shows that only the fetched receipt is counted.
    view.visibleExpenses[1].receiptStoragePath = QStringLiteral("receipts/g1/e2/receipt"); // never uploaded
    view.visibleExpenses[1].receiptContentType = QStringLiteral("image/png");

    await(exportGroupPdf(QPointer<QWidget>(&window_), view, PdfExportMode::expenses, true));

    EXPECT_EQ(suggested_, QStringLiteral("Ski_Trip_2025_report.pdf"));
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(saveTo_));
    const PdfText pdf(saved());
    ASSERT_TRUE(pdf.loaded());
    EXPECT_TRUE(has(pdf.all(), QStringLiteral("Receipts (1)"))) << pdf.all().toStdString();
    EXPECT_TRUE(has(pdf.all(), QStringLiteral("R1 · 5 Mar 25 · Dinner")));
    EXPECT_FALSE(has(pdf.all(), QStringLiteral("Secret")));
    EXPECT_EQ(banners_.value(0), QStringLiteral("Downloading receipts…"));
    EXPECT_TRUE(banners_.filter(QStringLiteral("Error")).isEmpty()) << banners_.join(u'|').toStdString();
}

TEST_F(GroupExportTest, AFailureIsToldInABannerAndNothingIsSaved)
{
    GroupLedgerView view = sampleView();
    // Here the download works and the content is at fault: the bytes are no JPEG, so building the
    // report fails, whereas a missing receipt is merely left out.
    view.visibleExpenses[0].receiptStoragePath = upload(QStringLiteral("receipts/g1/e1/receipt"), QByteArray("garbage"), QStringLiteral("image/jpeg"));
    await(exportGroupPdf(QPointer<QWidget>(&window_), view, PdfExportMode::full, true));
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_FALSE(QFile::exists(saveTo_));
    // It waits behind the progress banners, which it does not cut short.
    for (int i = 0; i < 3 && banners_.filter(QStringLiteral("Error")).isEmpty(); ++i)
        BannerQueue::instance().hideCurrent();
    // banners_ records a banner when it is shown, not when it is queued. Hiding the current one
    // lets the next appear, and the limit of three keeps the loop from running on if no error ever
    // comes.
    ASSERT_FALSE(banners_.filter(QStringLiteral("Error generating PDF: ")).isEmpty()) << banners_.join(u'|').toStdString();
}

TEST_F(GroupExportTest, CancellingTheSaveDialogSavesAndOpensNothing)
{
    // An empty path is how the replaced dialog reports that the user cancelled.
    saveTo_.clear();
    await(exportGroupPdf(QPointer<QWidget>(&window_), sampleView(), PdfExportMode::balances, false));
    EXPECT_TRUE(opened_.isEmpty());
    // The whole list is compared, so neither a receipts banner nor an error may appear: a
    // cancelled save is not a failure.
    EXPECT_EQ(banners_, QStringList{QStringLiteral("Generating PDF…")});
}

} // namespace

} // namespace reports_export_test
