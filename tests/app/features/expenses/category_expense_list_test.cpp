/*
 * Checks the category expense list at three levels: its state, the widgets that show the state,
 * and the PDF made from the receipts. Small builders make expenses, pictures and PDFs in memory,
 * so the state, screen and PDF tests run without a store. The download tests add a signed-in
 * account, uploaded receipts and a recorded banner list. There the state gets a sink that takes
 * the finished PDF, and the pages are counted by loading that PDF again.
 */
#include "app/features/expenses/screens/category_expense_list_screen.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace category_expense_list_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

// The buffer writes into bytes itself, so the encoded picture is there as soon as save() returns.
// A QImage built from a size alone has undefined pixels, hence the fill.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A QPdfWriter begins on its first page, so newPage() is needed only between pages: 3 pages
    // take 2 calls.
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(100, 100, QString::number(i + 1));
    }
    // Ending the painter finishes the document. Left to the destructors, that would happen only
    // after the return value is formed.
    painter.end();
    return bytes;
}

// QBuffer wants a non-const array, hence the copy. The buffer is declared before the document so
// that it outlives the reader. A load that fails leaves the count at 0, which then fails the
// caller's comparison.
int pageCount(const QByteArray& pdf)
{
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.pageCount();
}

// Always in group g1 and at one fixed time. No exchange rate is set here, so a test in another
// currency supplies one, on the expense or in the inputs.
Expense expense(const QString& id, double amount, const QString& payer, QString currency = s("GBP"))
{
    Expense e(id, s("g1"), s("Title ") + id, amount, payer, QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    e.currencyCode = std::move(currency);
    return e;
}

// The viewer is ann and amounts are shown in GBP. The slash in the title is of use to the download
// test, which expects it to become a dash in the file name.
CategoryExpenseListInputs inputs(std::vector<Expense> expenses)
{
    CategoryExpenseListInputs in;
    in.title = s("5/3");
    in.accent = Qt::blue;
    in.expenses = std::move(expenses);
    in.currencySymbol = s("£");
    in.displayCurrency = s("GBP");
    in.memberNames = {{s("ann"), s("Ann")}, {s("bob"), s("Bob")}};
    in.userId = s("ann");
    return in;
}

TEST(CategoryExpenseList, TotalsCountsAndPaymentStatus)
{
    Expense euro = expense(s("e2"), 20, s("bob"), s("EUR"));
    // The inputs hold no EUR rate, so the 10 that e2 adds to the total can come only from this
    // rate: 20 × 0.5.
    euro.exchangeRate = 0.5;
    Expense usd = expense(s("e3"), 10, s("bob"), s("USD")); // the group's rate
    CategoryExpenseListInputs in = inputs({expense(s("e1"), 30, s("ann")), euro, usd});
    in.exchangeRates = {{s("USD"), 0.8}};
    // Shares are in the expense's own currency, while the amounts allocated by the payments below
    // are in the display currency. A status therefore compares the two after conversion.
    in.splits = {ExpenseSplit(s("s1"), s("e2"), s("ann"), 10), ExpenseSplit(s("s2"), s("e2"), s("bob"), 10),
        ExpenseSplit(s("s3"), s("e3"), s("ann"), 10)};
    in.payments = {Payment(s("p1"), s("g1"), s("ann"), s("bob"), 5, QDateTime::currentDateTime(), {{s("e2"), 5}}),
        Payment(s("p2"), s("g1"), s("ann"), s("bob"), 2, QDateTime::currentDateTime(), {{s("e3"), 2}})};
    CategoryExpenseListState state(in);
    // e1 is already in GBP and counts as 30, e2 as 20 × 0.5 = 10 and e3 as 10 × 0.8 = 8.
    EXPECT_DOUBLE_EQ(state.listTotal(), 30 + 10 + 8);
    EXPECT_EQ(state.countText(), s("3 expenses"));
    EXPECT_EQ(CategoryExpenseListState(inputs({expense(s("x"), 1, s("ann"))})).countText(), s("1 expense"));
    // My share of e2 is 10 € = £5, all of it allocated.
    EXPECT_EQ(state.paymentStatus(in.expenses[1]), s("PAID"));
    // My share of e3 is $10 = £8, of which £2 allocated.
    EXPECT_EQ(state.paymentStatus(in.expenses[2]), s("PART PAID"));
    // I paid e1 myself: no chip.
    EXPECT_EQ(state.paymentStatus(in.expenses[0]), std::nullopt);
}

// A card's share rows, each rounded on its own, used to add up to a cent
// less than the converted amount above them (thirds of €12.40 at 0.85 read
// £3.51 three times under £10.54).
TEST(CategoryExpenseList, ShareRowsAddUpToTheCardsAmount)
{
    // The total and the shares are in the expense's currency, the rows and the amount in the
    // display currency. Rows follow the same member order as shares.
    struct Case {
        const char* name;
        double total;
        const char* currency;
        std::vector<double> shares; // ann, bob, cat in this order
        const char* payer;
        RoundingPolicy policy;
        std::vector<double> rows;
        double amount;
    };
    // The figures only: how an amount is written is the money format's own
    // business.
    const auto figure = [](QString text) {
        // The minus sign is kept so that a refund stays negative. A comma would be dropped as
        // grouping, so the dot has to be the decimal sign.
        text.remove(QRegularExpression(s("[^0-9.\\-]")));
        return text.toDouble();
    };
    // Left unrounded, as an equal split gives it: 4.1333 × 0.85 = 3.5133, shown as 3.51. Three of
    // those make 10.53, while 12.40 × 0.85 = 10.54, so one row has to take the extra cent.
    const double third = 12.40 / 3;
    // In the refund the odd cent is negative: three times -3.33 is -9.99, and the payer, cat, goes
    // to -3.34 to reach -10.00.
    const std::vector<Case> cases = {
        {"equal thirds converted: the payer takes the odd cent", 12.40, "EUR", {third, third, third}, "bob", RoundingPolicy::payer,
            {3.51, 3.52, 3.51}, 10.54},
        {"equal thirds, the first member takes it", 12.40, "EUR", {third, third, third}, "bob", RoundingPolicy::firstUser,
            {3.52, 3.51, 3.51}, 10.54},
        // 3.34 × 0.85 = 2.839 and 3.33 × 0.85 = 2.8305: the largest
        // remainder gets the cent, whoever paid.
        {"stored cents converted", 10.00, "EUR", {3.34, 3.33, 3.33}, "cat", RoundingPolicy::payer, {2.84, 2.83, 2.83}, 8.50},
        {"thirds in the display currency itself", 10.00, "GBP", {10.0 / 3, 10.0 / 3, 10.0 / 3}, "ann", RoundingPolicy::payer,
            {3.34, 3.33, 3.33}, 10.00},
        {"a refund", -10.00, "GBP", {-10.0 / 3, -10.0 / 3, -10.0 / 3}, "cat", RoundingPolicy::payer, {-3.33, -3.33, -3.34}, -10.00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Expense e = expense(s("e1"), c.total, QString::fromLatin1(c.payer), QString::fromLatin1(c.currency));
        e.roundingPolicy = c.policy;
        CategoryExpenseListInputs in = inputs({e});
        in.exchangeRates = {{s("EUR"), 0.85}};
        // inputs() names just ann and bob.
        in.memberNames.insert(s("cat"), s("Cat"));
        const QStringList members = {s("ann"), s("bob"), s("cat")};
        for (int i = 0; i < members.size(); ++i)
            in.splits.emplace_back(s("s") + members[i], s("e1"), members[i], c.shares[static_cast<size_t>(i)]);
        CategoryExpenseListScreen screen(in);
        const QList<QLabel*> rows = screen.card(s("e1"))->findChildren<QLabel*>(s("shareAmount"));
        // This has to stop the test, because the loop below indexes rows by the expected count.
        ASSERT_EQ(static_cast<size_t>(rows.size()), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_DOUBLE_EQ(figure(rows[static_cast<qsizetype>(i)]->text()), c.rows[i]) << members[static_cast<qsizetype>(i)].toStdString();
        EXPECT_DOUBLE_EQ(figure(screen.card(s("e1"))->findChild<QLabel*>(s("cardAmount"))->text()), c.amount);
    }
}

TEST(CategoryExpenseList, SelectionTextsAndTheScreensButtons)
{
    Expense withReceipt = expense(s("e1"), 30, s("ann"));
    withReceipt.receiptStoragePath = s("receipts/g1/e1/receipt");
    CategoryExpenseListScreen screen(inputs({withReceipt, expense(s("e2"), 5, s("bob"))}));
    CategoryExpenseListState& state = screen.state();
    EXPECT_EQ(screen.findChild<QLabel*>(s("listTotal"))->text(), s("£35.00"));
    EXPECT_EQ(screen.selectButton()->toolTip(), s("Select expenses to download receipts"));
    screen.selectButton()->click();
    EXPECT_TRUE(state.selectionMode());
    EXPECT_FALSE(screen.downloadButton()->isEnabled());
    // The state is changed directly here, so the button's new look also shows that the screen
    // follows its state. A selection is enough to enable the button, even when it holds no
    // receipt.
    state.toggle(s("e2"));
    EXPECT_TRUE(screen.downloadButton()->isEnabled());
    EXPECT_EQ(screen.downloadButton()->toolTip(), s("No receipts in selection"));
    EXPECT_EQ(state.selectionText(), s("1 selected"));
    state.selectAll();
    EXPECT_EQ(screen.downloadButton()->toolTip(), s("Download 1 receipt as PDF"));
    EXPECT_EQ(state.selectionText(), s("2 selected · 1 with receipt"));
    // toggle() undoes itself: e2 leaves and e1 stays, which gives the cancel button below
    // something to clear.
    state.toggle(s("e2"));
    EXPECT_EQ(state.selected().size(), 1);
    screen.cancelButton()->click();
    EXPECT_FALSE(state.selectionMode());
    EXPECT_TRUE(state.selected().isEmpty());
}

TEST(CategoryExpenseList, ReceiptsPdfHasAPagePerPictureAndPerReceiptPage)
{
    // A picture takes one page whether tall or wide. The first one is a PNG labelled as JPEG and
    // the last has no type, and both must still get in.
    const QByteArray pdf = buildReceiptsPdf({{s("Lunch"), png(300, 600), s("image/jpeg")},
        {s("Hotel"), pdfOfPages(3), s("application/pdf")}, {s("Taxi"), png(800, 200), std::nullopt}});
    EXPECT_EQ(pageCount(pdf), 1 + 3 + 1);
    // Bytes that are no picture make the whole build throw, instead of being left out of the
    // document.
    EXPECT_THROW(buildReceiptsPdf({{s("Bad"), QByteArray("not a picture"), std::nullopt}}), std::exception);
    // A slash becomes a dash, a title with nothing usable falls back to "expenses", and a dropped
    // "&" leaves both of its spaces.
    EXPECT_EQ(receiptsFileName(s("5/3")), s("5-3_receipts.pdf"));
    EXPECT_EQ(receiptsFileName(s("../..")), s("expenses_receipts.pdf"));
    EXPECT_EQ(receiptsFileName(s("Food & Drink")), s("Food  Drink_receipts.pdf"));
}

// Adds a signed-in account and the banners shown to the store fixture. The queue is one object for
// the whole process, so it is attached to this fixture's window and detached again before that
// window is destroyed.
class CategoryExpenseListDownload : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(s("ann@example.org"));
        BannerQueue::instance().attach(&window_);
        // With receiver_ as context the connection ends with the fixture; otherwise the queue
        // would keep a lambda that holds a dead this.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &receiver_, [this](const QString& t) { banners_ << t; });
    }
    void TearDown() override
    {
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Uploads the bytes and puts the returned path on the expense in memory. No expense document
    // is written, as the list works from its inputs.
    Expense withReceipt(const QString& id, const QByteArray& bytes, const QString& type)
    {
        Expense e = expense(id, 10, s("ann"));
        e.receiptStoragePath = await(receipts_.upload(bytes, type, id, s("g1")));
        e.receiptContentType = type;
        return e;
    }

    ReceiptRepository receipts_;
    QWidget window_;
    QObject receiver_;
    QStringList banners_;
};

TEST_F(CategoryExpenseListDownload, SavesOneDocumentInListOrderOrNothingWhenOneReceiptFails)
{
    Expense missing = expense(s("e2"), 10, s("ann"));
    missing.receiptStoragePath = s("receipts/g1/e2/receipt"); // never uploaded
    const std::vector<Expense> listed
        = {withReceipt(s("e1"), png(100, 100), s("image/png")), missing, withReceipt(s("e3"), pdfOfPages(2), s("application/pdf"))};

    CategoryExpenseListState state(inputs(listed));
    QList<std::pair<QString, int>> saved;
    // The sink takes its arguments by value, so they live in the coroutine's own frame.
    state.setPdfSink([&saved](QByteArray bytes, QString name) -> QCoro::Task<> {
        saved.append({name, pageCount(bytes)});
        co_return;
    });
    state.setSelectionMode(true);
    state.toggle(s("e2"));
    await(state.downloadSelectedReceipts());
    EXPECT_TRUE(saved.isEmpty());
    ASSERT_FALSE(banners_.isEmpty());
    // Just the prefix is compared, since the rest depends on the error.
    EXPECT_TRUE(banners_.last().startsWith(s("Download failed: ")));
    EXPECT_FALSE(state.downloading());
    EXPECT_EQ(state.selected().size(), 1); // the selection stays

    // The failed run kept its selection, so this toggle takes e2 out before the two good receipts
    // go in.
    state.toggle(s("e2"));
    state.toggle(s("e1"));
    state.toggle(s("e3"));
    await(state.downloadSelectedReceipts());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].first, s("5-3_receipts.pdf"));
    EXPECT_EQ(saved[0].second, 1 + 2);

    BannerQueue::instance().clear();
    state.setSelectionMode(true);
    // An id that no listed expense has. The message below can appear only if e1 and e3 are no
    // longer selected by now, and the sink must not be called again.
    state.toggle(s("nothing"));
    await(state.downloadSelectedReceipts());
    EXPECT_EQ(banners_.last(), s("None of the selected expenses have a receipt attached"));
    EXPECT_EQ(saved.size(), 1);
}

} // namespace

} // namespace category_expense_list_test
