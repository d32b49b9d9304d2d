// The claim view: the summary, groups and total a person reads, the
// receipts read into thumbnails and opened whole, the text report copied to
// the clipboard, and the PDF handed to the save dialog.
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/screens/expense_report_view_screen.h"
#include "app/features/expense_claims/screens/expense_report_view_state.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/zoomable_image_view.h"
#include "tests/support/app_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_report_view_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Each call builds a new paid claim for April 2025, so a test may change its own copy freely.
// Dates and notes are left unset, and a test that needs them fills them in. The title, year and
// month also decide the exported file name that the export test expects.
ExpenseReport viewReport()
{
    ExpenseReport r;
    r.id = u"r1"_s;
    r.title = u"April trip"_s;
    r.year = 2025;
    r.month = 4;
    r.status = ExpenseReportStatus::paid;
    return r;
}

// The id is the category followed by the day, so "food" on day 3 becomes "food3". Two items of one
// category on one day would share an id, so callers give them different days. The amount is taken
// as passed and is not worked out from the miles.
claims::ExpenseItem viewItem(const char* category, const char* description, int day, double amount,
    std::optional<double> miles = std::nullopt, QStringList receipts = {})
{
    claims::ExpenseItem item;
    item.id = s(category) + QString::number(day);
    item.categoryId = s(category);
    item.description = s(description);
    item.date = QDateTime(QDate(2025, 4, day), QTime(0, 0));
    item.amount = amount;
    item.mileage = miles;
    // The rate goes in only along with miles. At 45 pence, 12.5 miles come to 562.5 pence, which
    // the cards test passes in as 5.63.
    if (miles)
        item.mileageRatePence = 45;
    item.receiptUrls = std::move(receipts);
    // Taken from the item's own day and not from the running clock, so the items are the same on
    // every run.
    item.createdAt = item.date;
    return item;
}

// The picture is one flat colour in a lossless format, so any pixel can be compared exactly after
// scaling or cropping. RGB32 has no transparency, so the colour read back equals the opaque Qt
// colour.
QByteArray pngOf(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Receipts answered from a table; any other address fails.
struct FakeReceipts {
    // Picture bytes by address. Leaving an address out makes its read fail, while bytes that are
    // no picture make the read succeed and the decoding fail, so a test can reach both kinds of
    // failure.
    QHash<QString, QByteArray> bytes;
    // Every address read, in order. It is noted before the lookup, so failed reads count too.
    QStringList asked;
    QStringList clipboard;
    QStringList banners;
    QStringList shared;
    QByteArray sharedBytes;

    // The callbacks keep a pointer to this object, so the fake has to outlive the screen that uses
    // them. The tests declare the fake first for that reason: locals are destroyed in reverse
    // order.
    ExpenseReportViewBackend backend()
    {
        // Starts from the app's own backend, and the four calls below are then replaced by
        // recording ones.
        ExpenseReportViewBackend b = expenseReportViewBackend();
        b.readReceipt = [this](QString url) -> QCoro::Task<QByteArray> {
            asked << url;
            // Thrown inside a coroutine, so the error is held in the task and surfaces where the
            // task is awaited, not where readReceipt is called.
            if (!bytes.contains(url))
                throw std::runtime_error("no such receipt");
            co_return bytes.value(url);
        };
        // Answers true, as a finished save would. The name and the bytes are stored without a
        // suspension between them, so a test that sees the name can read the bytes at once.
        b.sharePdf = [this](QByteArray pdf, QString name) -> QCoro::Task<bool> {
            shared << name;
            sharedBytes = pdf;
            co_return true;
        };
        b.setClipboardText = [this](QString text) { clipboard << text; };
        b.showBanner = [this](QString text) { banners << text; };
        return b;
    }
};

// isVisibleTo asks whether a label would show if the root were shown, so the root's own state does
// not matter. Labels with an iconName property are skipped, which leaves the words. The texts
// follow the order of the widget tree, which lets a test compare positions.
QStringList visibleTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && label->property("iconName").isNull())
            texts << label->text();
    return texts;
}

// Visibility is not checked here, so a hidden label still counts. An empty answer therefore means
// that no label of that name exists at all.
QStringList textsNamed(const QWidget& root, const QString& objectName)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>(objectName))
        texts << label->text();
    return texts;
}

} // namespace

TEST(ExpenseReportViewTotals, TheTotalLabelCountsItemsAndAnEmptyReportShowsOnlyTheSummaryAndTotal)
{
    // The three rows cover the plural for none, the singular for one and the plural again for two.
    // Each item costs 12.50, so two make £25.00.
    const struct {
        int items;
        const char* label;
        const char* total;
    } cases[] = {
        {0, "Total (0 items)", "£0.00"},
        {1, "Total (1 item)", "£12.50"},
        {2, "Total (2 items)", "£25.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<claims::ExpenseItem> items;
        // The day moves on with each item, giving the ids "food3" and "food4".
        for (int i = 0; i < c.items; ++i)
            items.push_back(viewItem("food", "Lunch", 3 + i, 12.5));
        FakeReceipts fake;
        ExpenseReportViewScreen screen(viewReport(), items, ExpenseCategory::builtIn(), fake.backend());
        screen.resize(1000, 800);
        screen.show();
        EXPECT_EQ(textsNamed(screen, u"expenseReportTotalLabel"_s), QStringList {s(c.label)});
        EXPECT_EQ(textsNamed(screen, u"expenseReportTotalAmount"_s), QStringList {s(c.total)});
        // Both items are food and share one group, so the count is 1 for one item or two, and 0
        // for none.
        EXPECT_EQ(screen.findChildren<QWidget*>(u"expenseReportGroup"_s).size(), c.items ? 1 : 0);
        EXPECT_EQ(screen.receiptsSection(), nullptr);
    }
}

TEST(ExpenseReportViewCards, TheSummaryShowsSubmittedBeforePaidAndTheGroupsTheirRows)
{
    ExpenseReport report = viewReport();
    report.submittedAt = QDateTime(QDate(2025, 5, 2), QTime(10, 0));
    report.paidAt = QDateTime(QDate(2025, 5, 20), QTime(10, 0));
    report.notes = u"Client visit"_s;
    // The two mileage items stand on either side of the printing one. The view has to gather them
    // into one group, so the rows expected below are in a different order from this list.
    const std::vector<claims::ExpenseItem> items {
        viewItem("car_mileage", "", 2, 5.63, 12.5),
        viewItem("printing_co", "Posters", 3, 1234.5, std::nullopt, {u"u1"_s}),
        viewItem("car_mileage", "Back to the office", 4, 9),
    };
    FakeReceipts fake;
    ExpenseReportViewScreen screen(report, items, ExpenseCategory::builtIn(), fake.backend());
    screen.resize(1000, 800);
    screen.show();
    EXPECT_EQ(screen.header()->titleLabel()->text(), u"Expense Report"_s);
    EXPECT_EQ(screen.exportButton()->toolTip(), u"Export PDF"_s);
    EXPECT_EQ(screen.copyButton()->toolTip(), u"Copy report to clipboard"_s);

    const QStringList texts = visibleTexts(screen);
    // indexOf gives -1 for a missing text, and -1 would pass the "less than" check. Both positions
    // are therefore asserted to be found before they are compared.
    const qsizetype submitted = texts.indexOf(u"Submitted: 2 May 2025"_s);
    const qsizetype paid = texts.indexOf(u"Paid: 20 May 2025"_s);
    ASSERT_GE(submitted, 0);
    ASSERT_GE(paid, 0);
    EXPECT_LT(submitted, paid);
    for (const char* text : {"April trip", "April 2025", "Paid", "Client visit"})
        EXPECT_TRUE(texts.contains(s(text))) << text;

    // Groups in the order of their first item; an unknown category under
    // its own id with the receipt icon.
    EXPECT_EQ(textsNamed(screen, u"expenseReportGroupName"_s), (QStringList {u"Car Mileage"_s, u"printing_co"_s}));
    // Mileage is 5.63 + 9 = 14.63. With 1,234.50 for printing, the claim comes to the 1,249.13
    // checked at the end.
    EXPECT_EQ(textsNamed(screen, u"expenseReportGroupSubtotal"_s), (QStringList {u"£14.63"_s, u"£1,234.50"_s}));
    QStringList icons;
    for (const QLabel* icon : screen.findChildren<QLabel*>(u"expenseReportGroupIcon"_s))
        icons << icon->property("iconName").toString();
    EXPECT_EQ(icons, (QStringList {u"directions_car"_s, u"receipt_long"_s}));
    // An empty description shows the category's name; miles after the date.
    EXPECT_EQ(textsNamed(screen, u"expenseReportItemText"_s),
        (QStringList {u"Car Mileage"_s, u"Back to the office"_s, u"Posters"_s}));
    EXPECT_EQ(textsNamed(screen, u"expenseReportItemDate"_s),
        (QStringList {u"2 Apr 2025 · 12.5 mi"_s, u"4 Apr 2025"_s, u"3 Apr 2025"_s}));
    EXPECT_EQ(screen.findChildren<QLabel*>(u"expenseReportItemReceipt"_s).size(), 1);
    EXPECT_EQ(textsNamed(screen, u"expenseReportTotalLabel"_s), QStringList {u"Total (3 items)"_s});
    EXPECT_EQ(textsNamed(screen, u"expenseReportTotalAmount"_s), QStringList {u"£1,249.13"_s});
}

TEST(ExpenseReportViewCards, NoNotesNoDatesNoDivider)
{
    ExpenseReport report = viewReport();
    report.status = ExpenseReportStatus::draft;
    report.notes = QString();
    FakeReceipts fake;
    ExpenseReportViewScreen screen(report, {}, {}, fake.backend());
    screen.show();
    // textsNamed also counts hidden labels, so these checks show that the date and notes labels
    // were not built, not merely that they are out of sight.
    EXPECT_TRUE(textsNamed(screen, u"expenseReportDate"_s).isEmpty());
    EXPECT_TRUE(textsNamed(screen, u"expenseReportNotes"_s).isEmpty());
    EXPECT_EQ(textsNamed(screen, u"expenseReportStatusPill"_s), QStringList {u"Draft"_s});
}

TEST(ExpenseReportViewActions, CopyPutsTheTextReportOnTheClipboardAndExportHandsOverTheNamedPdf)
{
    const std::vector<claims::ExpenseItem> items {viewItem("food", "Lunch", 3, 12.5)};
    FakeReceipts fake;
    ExpenseReportViewScreen screen(viewReport(), items, ExpenseCategory::builtIn(), fake.backend());
    screen.show();

    screen.copyButton()->click();
    // Checked straight after the click with no waiting, so copying has to finish within the click
    // itself. The export further down is awaited instead.
    ASSERT_EQ(fake.clipboard.size(), 1);
    // Comparing with the same builder shows that the button copies the report unchanged. The next
    // check pins how that text begins.
    EXPECT_EQ(fake.clipboard[0], buildClaimTextReport(viewReport(), items, ExpenseCategory::builtIn()));
    EXPECT_TRUE(fake.clipboard[0].startsWith(u"EXPENSE CLAIM REPORT\n"_s));
    EXPECT_EQ(fake.banners, QStringList {u"Report copied to clipboard"_s});

    // Through the app's own clipboard and banner queue too.
    BannerQueue::instance().attach(&screen);
    // Made without a backend, so it uses the app's own calls, which the fake had replaced. The
    // queue needs a widget to show its banner on, hence the attach before it and the detach
    // afterwards, while the screen still exists.
    ExpenseReportViewState real(viewReport(), items, ExpenseCategory::builtIn());
    real.copyReport();
    EXPECT_EQ(QApplication::clipboard()->text(), fake.clipboard[0]);
    EXPECT_EQ(BannerQueue::instance().current() ? BannerQueue::instance().current()->text() : QString(),
        u"Report copied to clipboard"_s);
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(nullptr);

    screen.exportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !fake.shared.isEmpty(); }));
    // The space in "April trip" becomes an underscore, then come the year and the month in two
    // digits.
    EXPECT_EQ(fake.shared, QStringList {u"April_trip_2025_04.pdf"_s});
    EXPECT_TRUE(fake.sharedBytes.startsWith("%PDF"));
    EXPECT_TRUE(testing_support::PdfText(fake.sharedBytes).hasAnywhere(u"Lunch"_s));
}

TEST(ExpenseReportViewActions, AReportWithoutItemsStillExportsThroughTheSaveDialog)
{
    QTemporaryDir dir;
    QString savedTo;
    // The handler is shared by the whole program, so the previous one is kept. It is put back
    // before the first ASSERT, since a failing ASSERT leaves the test at once.
    const ShareHandler previous = setShareHandler([&](const ShareRequest& request) {
        savedTo = dir.filePath(request.subject);
        // Copied during the call, so the checks below do not depend on how long the file at
        // request.path lasts.
        return QFile::copy(request.path, savedTo);
    });
    ExpenseReportViewState state(viewReport(), {}, {});
    await(state.exportPdf());
    setShareHandler(previous);
    ASSERT_FALSE(savedTo.isEmpty());
    QFile file(savedTo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST(ExpenseReportViewReceipts, ThumbnailsLoadInOrderAndOneThatFailsShowsBroken)
{
    const std::vector<claims::ExpenseItem> items {
        viewItem("food", "Lunch", 3, 12.5, std::nullopt, {u"a"_s, u"b"_s}),
        viewItem("hotel", "Stay", 4, 80),
        viewItem("taxi", "Cab", 5, 20, std::nullopt, {u"missing"_s, u"junk"_s}),
    };
    FakeReceipts fake;
    // One wide picture and one tall one, so cropping is needed in both directions. "missing" is
    // not in the table and fails to read, while "junk" is read but cannot be decoded.
    fake.bytes.insert(u"a"_s, pngOf(QSize(400, 200), Qt::red));
    fake.bytes.insert(u"b"_s, pngOf(QSize(30, 90), Qt::blue));
    fake.bytes.insert(u"junk"_s, QByteArray("not a picture"));
    ExpenseReportViewScreen screen(viewReport(), items, ExpenseCategory::builtIn(), fake.backend());
    screen.resize(1000, 800);
    screen.show();
    ASSERT_NE(screen.receiptsSection(), nullptr);
    EXPECT_TRUE(textsNamed(screen, u"expenseReportReceiptsHeading"_s).contains(u"Receipts"_s));
    EXPECT_EQ(screen.state()->receiptUrls(), (QStringList {u"a"_s, u"b"_s, u"missing"_s, u"junk"_s}));
    ASSERT_EQ(screen.thumbnails().size(), 4);
    for (QWidget* thumb : screen.thumbnails())
        EXPECT_EQ(thumb->size(), QSize(100, 100));

    using Status = ExpenseReceiptThumb::Status;
    // Reads finish in the event loop, so the test waits until no receipt is still loading, whether
    // it loaded or failed.
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& url : screen.state()->receiptUrls())
            if (screen.state()->thumb(url).status == Status::loading)
                return false;
        return true;
    }));
    EXPECT_EQ(screen.state()->thumb(u"a"_s).status, Status::loaded);
    // Cropped to a square that the picture covers.
    const QImage a = screen.state()->thumb(u"a"_s).image;
    EXPECT_EQ(a.size(), QSize(ExpenseReportViewState::kThumbPixels, ExpenseReportViewState::kThumbPixels));
    // Opposite corners are checked because a 400 by 200 picture fitted whole into a square would
    // leave bands above and below it, and the corners would not be red.
    EXPECT_EQ(a.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(a.pixelColor(a.width() - 1, a.height() - 1), QColor(Qt::red));
    EXPECT_EQ(screen.state()->thumb(u"b"_s).status, Status::loaded);
    EXPECT_EQ(screen.state()->thumb(u"missing"_s).status, Status::failed);
    EXPECT_EQ(screen.state()->thumb(u"junk"_s).status, Status::failed);
    EXPECT_EQ(screen.thumbnails()[2]->toolTip(), u"Could not load image"_s);
    // Each read once.
    EXPECT_EQ(fake.asked.size(), 4);
}

TEST(ExpenseReportViewReceipts, OpeningAReceiptShowsItWholeOrSaysWhyNot)
{
    const std::vector<claims::ExpenseItem> items {
        viewItem("food", "Lunch", 3, 12.5, std::nullopt, {u"a"_s, u"missing"_s}),
    };
    FakeReceipts fake;
    fake.bytes.insert(u"a"_s, pngOf(QSize(400, 300), Qt::green));
    ExpenseReportViewScreen screen(viewReport(), items, ExpenseCategory::builtIn(), fake.backend());
    screen.resize(1000, 800);
    screen.show();

    QTest::mouseClick(screen.thumbnails()[0], Qt::LeftButton);
    ReceiptPictureDialog* dialog = nullptr;
    // The dialog is looked for both as the active modal widget and as a child of the window, so
    // the test does not depend on which way it is shown.
    ASSERT_TRUE(waitUntil([&] {
        dialog = QApplication::activeModalWidget() ? qobject_cast<ReceiptPictureDialog*>(QApplication::activeModalWidget())
                                                   : screen.window()->findChild<ReceiptPictureDialog*>();
        return dialog != nullptr;
    }));
    EXPECT_TRUE(dialog->showsPicture());
    EXPECT_EQ(dialog->imageView()->imageSize(), QSize(400, 300));
    dialog->closeButton()->click();
    // The dialog may be deleted in a later turn of the event loop, so its absence is waited for.
    ASSERT_TRUE(waitUntil([&] { return screen.window()->findChild<ReceiptPictureDialog*>() == nullptr; }));

    BannerQueue::instance().attach(&screen);
    // This failure is reported through the app's banner queue and not through the fake's
    // showBanner, so the queue needs the screen as its host. Only the start of the message is
    // compared.
    await(screen.openReceipt(u"missing"_s));
    ASSERT_NE(BannerQueue::instance().current(), nullptr);
    EXPECT_TRUE(BannerQueue::instance().current()->text().startsWith(kReceiptLoadFailedPrefix));
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(nullptr);
}

// Over a real local store: the receipts come through the repository.
class ExpenseReportViewStore : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(s("me@example.com"));
    }
};

TEST_F(ExpenseReportViewStore, AnUploadedReceiptIsReadBackIntoItsThumbnail)
{
    const ExpenseRepository repository;
    const QString reportId = await(repository.createReport(u"April"_s, 2025, 4));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"receipt.png"_s);
    {
        // The inner block closes the file before the upload, so all its bytes are on disk when the
        // repository reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf(QSize(120, 120), Qt::darkCyan));
    }
    const QString url = await(repository.uploadReceipt(reportId, u"item"_s, path));
    const std::vector<claims::ExpenseItem> items {viewItem("food", "Lunch", 3, 12.5, std::nullopt, {url})};

    // The state is given viewReport(), whose id is not that of the stored report. The thumbnail is
    // found by the address from the upload alone, read with the app's own backend.
    ExpenseReportViewState state(viewReport(), items, ExpenseCategory::builtIn());
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.thumb(url).status != ExpenseReceiptThumb::Status::loading; }));
    EXPECT_EQ(state.thumb(url).status, ExpenseReceiptThumb::Status::loaded);
    // The point has to lie inside the thumbnail, as a pixel outside an image has an invalid colour
    // and would fail the comparison.
    EXPECT_EQ(state.thumb(url).image.pixelColor(100, 100), QColor(Qt::darkCyan));
}

} // namespace expense_report_view_screen_test
