// The claim PDF read back as a viewer reads it: its header, the groups and
// their rows in one or two columns, the receipts beside them or the note
// that one could not be loaded, the total bar, the page footers and the
// name the file is saved under.
#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/features/expense_claims/services/expense_claim_pdf_service.h"

#include "app/features/expense_claims/repositories/expense_repository.h"

#include "tests/support/app_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfSelection>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_claim_pdf_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testing_support::PdfText;

namespace {

QDateTime at(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(9, 0)); }

claims::ExpenseItem claimItem(const QString& id, const QString& categoryId, const QString& description,
    const QDateTime& date, double amount, QStringList receipts = {})
{
    claims::ExpenseItem item;
    item.id = id;
    item.categoryId = categoryId;
    item.description = description;
    item.date = date;
    item.amount = amount;
    item.receiptUrls = std::move(receipts);
    item.createdAt = date;
    return item;
}

claims::ExpenseItem mileageItem(const QString& id, const QDateTime& date, double miles, std::optional<double> rate)
{
    claims::ExpenseItem item = claimItem(id, u"car_mileage"_s, u"Client visit"_s, date, miles * rate.value_or(45) / 100);
    item.mileage = miles;
    item.mileageRatePence = rate;
    return item;
}

ExpenseCategory category(const QString& id, const QString& name)
{
    ExpenseCategory c;
    c.id = id;
    c.name = name;
    return c;
}

const std::vector<ExpenseCategory> kCategories {
    category(u"hotel"_s, u"Hotel"_s),
    category(u"car_mileage"_s, u"Car Mileage"_s),
    category(u"food"_s, u"Food"_s),
    category(u"train"_s, u"Train"_s),
};

ExpenseReport marchReport(const QString& title = u"March claims"_s)
{
    ExpenseReport report;
    report.id = u"r1"_s;
    report.title = title;
    report.year = 2025;
    report.month = 3;
    return report;
}

QByteArray jpeg(QColor color, QSize size = QSize(240, 300))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

// A landscape picture whose EXIF orientation says the phone was turned: a
// viewer shows it upright, in portrait.
QByteArray turnedPhoto()
{
    QByteArray bytes = jpeg(Qt::red, QSize(1600, 800));
    // APP1: "Exif", a big-endian TIFF header and one entry, orientation 6
    // (turn 90° clockwise to show).
    static const char kExif[] = "\xFF\xE1\x00\x22"
                                "Exif\x00\x00"
                                "MM\x00\x2A\x00\x00\x00\x08"
                                "\x00\x01"
                                "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                                "\x00\x00\x00\x00";
    bytes.insert(2, QByteArray(kExif, sizeof(kExif) - 1));
    return bytes;
}

// A red square in the middle of a transparent picture.
QByteArray redOnTransparent()
{
    QImage picture(QSize(200, 200), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(50, 50, 100, 100), Qt::red);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The red area of a page inside `area`, in points.
QRect redArea(PdfText& pdf, int page, const QRectF& area)
{
    const QImage image = pdf.document().render(page, QSize(595, 842));
    QRect found;
    for (int y = int(area.top()); y < int(area.bottom()); ++y) {
        for (int x = int(area.left()); x < int(area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

QCoro::Task<> neverAnswers()
{
    testing_support::TestGate never;
    co_await qCoro(&never, &testing_support::TestGate::opened);
}

// How the store answers for one receipt address.
enum class Answer { redImage, turnedPhoto, redOnTransparent, fails, never, notAnImage, tooBig };

struct Reads {
    QStringList urls;
    int running = 0;
    int mostAtOnce = 0;
};

// Answers each address as told (an unknown one fails) after a turn of the
// event loop, so that reads started side by side would overlap.
ExpenseClaimPdfService::ReceiptReader readerOf(std::shared_ptr<Reads> reads, std::map<QString, Answer> answers)
{
    return [reads, answers](QString url) -> QCoro::Task<QByteArray> {
        reads->urls << url;
        reads->mostAtOnce = std::max(reads->mostAtOnce, ++reads->running);
        co_await QCoro::sleepFor(2ms);
        const auto found = answers.find(url);
        const Answer answer = found == answers.end() ? Answer::fails : found->second;
        if (answer == Answer::never)
            co_await neverAnswers();
        --reads->running;
        switch (answer) {
        case Answer::redImage:
            co_return jpeg(Qt::red);
        case Answer::turnedPhoto:
            co_return turnedPhoto();
        case Answer::redOnTransparent:
            co_return redOnTransparent();
        case Answer::notAnImage:
            co_return QByteArray("%PDF-1.4 not a picture");
        case Answer::tooBig:
            co_return QByteArray(ExpenseClaimPdfService::kReceiptMaxBytes + 1, 'x');
        case Answer::fails:
        case Answer::never:
            break;
        }
        throw std::runtime_error("permission-denied: the receipt cannot be read");
    };
}

QByteArray generate(std::vector<claims::ExpenseItem> items, ExpenseReport report = marchReport(),
    bool includeReceipts = false, ExpenseClaimPdfService::ReceiptReader reader = {})
{
    return testing_support::await(
        ExpenseClaimPdfService::generate(kCategories, std::move(items), std::move(report), includeReceipts, reader));
}

// Where `wanted` (its spaces ignored) is printed on a page, in points; an
// empty rectangle when it is not there.
QRectF whereIs(PdfText& pdf, int page, const QString& wanted)
{
    const QString raw = pdf.document().getAllText(page).text();
    QString compact;
    std::vector<int> rawIndex;
    for (int i = 0; i < raw.size(); ++i) {
        if (!raw.at(i).isSpace()) {
            compact += raw.at(i);
            rawIndex.push_back(i);
        }
    }
    const QString target = PdfText::compact(wanted);
    const qsizetype found = compact.indexOf(target);
    if (found < 0 || target.isEmpty())
        return QRectF();
    const int start = rawIndex[static_cast<std::size_t>(found)];
    const int end = rawIndex[static_cast<std::size_t>(found + target.size() - 1)];
    return pdf.document().getSelectionAtIndex(page, start, end - start + 1).boundingRectangle();
}

// Whether a page shows red (a receipt picture) inside `area`, in points.
bool redWithin(PdfText& pdf, int page, const QRectF& area)
{
    const QImage image = pdf.document().render(page, QSize(595, 842));
    for (int y = int(area.top()); y < int(area.bottom()); y += 2) {
        for (int x = int(area.left()); x < int(area.right()); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    }
    return false;
}

constexpr double kHalf = 595.28 / 2;

// Shortens the receipts' time for one test and puts it back.
class ClaimPdfQuickTimeout {
public:
    explicit ClaimPdfQuickTimeout(int limitMs)
        : before_(ExpenseClaimPdfService::setReceiptTimeoutMs(limitMs))
    {
    }
    ~ClaimPdfQuickTimeout() { ExpenseClaimPdfService::setReceiptTimeoutMs(before_); }

private:
    int before_;
};

} // namespace

TEST(ExpenseClaimPdfTest, AClaimWithoutItemsHasItsHeaderAndAZeroTotal)
{
    ExpenseReport report = marchReport();
    report.status = ExpenseReportStatus::submitted;
    report.submittedAt = at(2025, 4, 2);
    report.notes = QString(); // present but empty: no line
    const QByteArray bytes = generate({}, report);
    PdfText pdf(bytes);
    ASSERT_TRUE(pdf.loaded());
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.metaTitle(), u"March claims"_s);
    EXPECT_TRUE(bytes.contains("<dc:creator><rdf:Seq><rdf:li>Orvello</rdf:li>"));
    EXPECT_TRUE(pdf.page(0).startsWith(PdfText::compact(u"EXPENSE CLAIM REPORT March claims"_s))) << pdf.page(0).toStdString();
    EXPECT_TRUE(pdf.has(0, u"Period: March 2025  ·  Status: Submitted"_s));
    EXPECT_TRUE(pdf.has(0, u"Submitted: 2 Apr 2025"_s));
    EXPECT_FALSE(pdf.hasAnywhere(u"Paid:"_s));
    EXPECT_FALSE(pdf.hasAnywhere(u"Notes:"_s));
    EXPECT_TRUE(pdf.has(0, u"TOTAL  (0 items)£0.00"_s));
    EXPECT_TRUE(pdf.page(0).endsWith(u"Page1of1"_s));
}

TEST(ExpenseClaimPdfTest, ItemsAreGroupedByCategoryInDateOrderWithSubtotals)
{
    ExpenseReport report = marchReport();
    report.notes = u"Approved by Dana"_s;
    report.paidAt = at(2025, 4, 20);
    // Given out of order: the document sorts a copy by date.
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i3"_s, u"hotel"_s, u"Second night"_s, at(2025, 3, 10), 1200.5),
        claimItem(u"i2"_s, u"train"_s, QString(), at(2025, 3, 5), 45.25),
        claimItem(u"i1"_s, u"hotel"_s, u"First night"_s, at(2025, 3, 3), 99),
        claimItem(u"i4"_s, u"ferry"_s, u"Crossing"_s, at(2025, 3, 12), 30),
        mileageItem(u"i5"_s, at(2025, 3, 14), 12.5, std::nullopt),
    };
    PdfText pdf(generate(items, report));
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.has(0, u"Paid: 20 Apr 2025"_s));
    EXPECT_TRUE(pdf.has(0, u"Notes: Approved by Dana"_s));
    const QString page = pdf.page(0);
    const QStringList order {
        u"Hotel£1,299.50"_s, u"First night"_s, u"3 Mar 2025"_s, u"£99.00"_s, u"Second night"_s, u"£1,200.50"_s,
        // An empty description reads as its category.
        u"Train£45.25"_s, u"Train"_s, u"5 Mar 2025"_s,
        // A category the list does not know is named by its id.
        u"ferry£30.00"_s, u"Crossing"_s,
        // Mileage saved without a rate is at the standard 45p.
        u"Car Mileage£5.63"_s, u"Client visit"_s, u"12.5 miles @ 45p/mile"_s, u"14 Mar 2025"_s,
        u"TOTAL  (5 items)£1,380.38"_s, u"Page 1 of 1"_s};
    qsizetype from = 0;
    for (const QString& text : order) {
        const qsizetype found = page.indexOf(PdfText::compact(text), from);
        ASSERT_GE(found, 0) << "missing in order: " << text.toStdString() << "\n" << page.toStdString();
        from = found + 1;
    }
}

TEST(ExpenseClaimPdfTest, ALongClaimRunsOnToMorePagesEachNumbered)
{
    std::vector<claims::ExpenseItem> items;
    for (int i = 0; i < 90; ++i)
        items.push_back(claimItem(u"i%1"_s.arg(i), i % 3 ? u"food"_s : u"taxi"_s, u"Meal #%1 end"_s.arg(i),
            at(2025, 3, 1 + i % 28), 10 + i));
    PdfText pdf(generate(items));
    const int pages = pdf.pageCount();
    ASSERT_GE(pages, 3);
    for (int p = 0; p < pages; ++p)
        EXPECT_TRUE(pdf.page(p).endsWith(PdfText::compact(u"Page %1 of %2"_s.arg(p + 1).arg(pages))))
            << "page " << p + 1;
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ(pdf.countAll(u"Meal #%1 end"_s.arg(i)), 1) << i;
    EXPECT_TRUE(pdf.has(pages - 1, u"TOTAL  (90 items)"_s));
    EXPECT_FALSE(pdf.has(0, u"TOTAL"_s));
}

TEST(ExpenseClaimPdfTest, WithoutPicturesEachItemIsOneLine)
{
    const auto reads = std::make_shared<Reads>();
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {u"red"_s}),
        claimItem(u"i2"_s, u"hotel"_s, u"Novotel"_s, at(2025, 3, 4), 2),
    };
    // Receipts are not asked for: none is read.
    PdfText pdf(generate(items, marchReport(), false, readerOf(reads, {{u"red"_s, Answer::redImage}})));
    EXPECT_TRUE(reads->urls.isEmpty());
    const QRectF description = whereIs(pdf, 0, u"Ibis"_s);
    const QRectF date = whereIs(pdf, 0, u"3 Mar 2025"_s);
    const QRectF amount = whereIs(pdf, 0, u"£1.00"_s);
    ASSERT_FALSE(description.isEmpty());
    ASSERT_FALSE(date.isEmpty());
    ASSERT_FALSE(amount.isEmpty());
    EXPECT_NEAR(date.center().y(), description.center().y(), 2);
    EXPECT_NEAR(amount.center().y(), description.center().y(), 2);
    EXPECT_NEAR(amount.right(), 595.28 - 28 - 8, 3);
    EXPECT_LT(description.left(), 28 + 8 + 8 + 2);
    EXPECT_FALSE(pdf.hasAnywhere(u"Receipt could not be loaded"_s));
}

TEST(ExpenseClaimPdfTest, OnePictureTurnsEveryRowIntoTwoColumns)
{
    const auto reads = std::make_shared<Reads>();
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {u"red"_s, u"second"_s}),
        claimItem(u"i2"_s, u"hotel"_s, u"Novotel"_s, at(2025, 3, 4), 2),
        mileageItem(u"i3"_s, at(2025, 3, 5), 10, 40),
    };
    PdfText pdf(generate(items, marchReport(), true, readerOf(reads, {{u"red"_s, Answer::redImage}})));
    // Only the first receipt of an item is read.
    EXPECT_EQ(reads->urls, QStringList {u"red"_s});
    ASSERT_EQ(pdf.pageCount(), 1);

    const QRectF ibis = whereIs(pdf, 0, u"Ibis"_s);
    const QRectF ibisAmount = whereIs(pdf, 0, u"£1.00"_s);
    const QRectF novotel = whereIs(pdf, 0, u"Novotel"_s);
    const QRectF novotelAmount = whereIs(pdf, 0, u"£2.00"_s);
    ASSERT_FALSE(ibis.isEmpty());
    ASSERT_FALSE(novotelAmount.isEmpty());
    // The amount sits under the description in the left half, for the row
    // without a picture too.
    EXPECT_GT(ibisAmount.top(), ibis.bottom());
    EXPECT_LT(ibisAmount.right(), kHalf);
    EXPECT_GT(novotelAmount.top(), novotel.bottom());
    EXPECT_LT(novotelAmount.right(), kHalf);
    // The picture fills the right half beside its own row only, at most
    // 300 pt high.
    EXPECT_TRUE(redWithin(pdf, 0, QRectF(kHalf + 6, ibis.top(), 595.28 - 28 - kHalf - 6, 150)));
    EXPECT_FALSE(redWithin(pdf, 0, QRectF(28, 28, kHalf - 28, 800)));
    EXPECT_GT(novotel.top(), ibis.top() + 240);
    EXPECT_LT(novotel.top(), ibis.top() + 300 + 40);
    EXPECT_FALSE(redWithin(pdf, 0, QRectF(kHalf + 6, novotel.top() + 4, 200, 40)));
    // Mileage goes under the date.
    EXPECT_GT(whereIs(pdf, 0, u"10.0 miles @ 40p/mile"_s).top(), whereIs(pdf, 0, u"5 Mar 2025"_s).bottom());
}

TEST(ExpenseClaimPdfTest, APhotoIsPrintedUprightWithinItsBox)
{
    const auto reads = std::make_shared<Reads>();
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {u"photo"_s}),
    };
    PdfText pdf(generate(items, marchReport(), true, readerOf(reads, {{u"photo"_s, Answer::turnedPhoto}})));
    const QRect red = redArea(pdf, 0, QRectF(kHalf, 0, kHalf, 842));
    // Portrait, as tall as the box allows: 150 by 300 points.
    EXPECT_NEAR(red.height(), 300, 3);
    EXPECT_NEAR(red.width(), 150, 3);
}

TEST(ExpenseClaimPdfTest, ATransparentPictureIsPrintedOnTheWhitePage)
{
    const auto reads = std::make_shared<Reads>();
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {u"clear"_s}),
    };
    PdfText pdf(generate(items, marchReport(), true, readerOf(reads, {{u"clear"_s, Answer::redOnTransparent}})));
    const QRect red = redArea(pdf, 0, QRectF(kHalf, 0, kHalf, 842));
    // Fitted into 240 points across, the square is half of it.
    ASSERT_NEAR(red.width(), 120, 3);
    // Around the square, where the picture is clear, the page stays white.
    const QImage page = pdf.document().render(0, QSize(595, 842));
    const QRect around = red.adjusted(-55, -55, 55, 55);
    int dark = 0;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            if (!red.adjusted(-2, -2, 2, 2).contains(x, y) && qGray(page.pixel(x, y)) < 200)
                ++dark;
        }
    }
    EXPECT_EQ(dark, 0);
}

TEST(ExpenseClaimPdfTest, AGroupHeadNeverEndsAPageWithoutItsFirstRow)
{
    const auto reads = std::make_shared<Reads>();
    // Two rows as tall as their pictures do not fit on one page with the
    // header band.
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {u"red"_s}),
        claimItem(u"i2"_s, u"food"_s, u"Dinner"_s, at(2025, 3, 4), 2, {u"red"_s}),
    };
    PdfText pdf(generate(items, marchReport(), true, readerOf(reads, {{u"red"_s, Answer::redImage}})));
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_EQ(reads->mostAtOnce, 1);
    EXPECT_TRUE(pdf.has(0, u"Hotel£1.00Ibis"_s));
    EXPECT_FALSE(pdf.has(0, u"Food"_s));
    EXPECT_TRUE(pdf.page(1).startsWith(PdfText::compact(u"Food£2.00Dinner"_s))) << pdf.page(1).toStdString();
}

TEST(ExpenseClaimPdfTest, AReceiptThatCannotBeReadIsSaidSoInItsRow)
{
    ClaimPdfQuickTimeout quick(60);
    struct Case {
        const char* what;
        Answer answer;
    };
    const std::vector<Case> cases {
        {"refused by the store", Answer::fails},
        {"no answer within the time", Answer::never},
        {"not a picture", Answer::notAnImage},
        {"larger than a claim takes", Answer::tooBig},
    };
    for (const Case& c : cases) {
        const auto reads = std::make_shared<Reads>();
        const std::vector<claims::ExpenseItem> items {
            claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {u"bad"_s}),
            claimItem(u"i2"_s, u"hotel"_s, u"Novotel"_s, at(2025, 3, 4), 2),
        };
        PdfText pdf(generate(items, marchReport(), true, readerOf(reads, {{u"bad"_s, c.answer}})));
        ASSERT_TRUE(pdf.loaded()) << c.what;
        EXPECT_EQ(pdf.countAll(u"Receipt could not be loaded"_s), 1) << c.what;
        // No picture was read: one line per item, the notice under the
        // description of its own item.
        const QRectF ibis = whereIs(pdf, 0, u"Ibis"_s);
        const QRectF notice = whereIs(pdf, 0, u"Receipt could not be loaded"_s);
        EXPECT_NEAR(whereIs(pdf, 0, u"£1.00"_s).center().y(), (ibis.top() + notice.bottom()) / 2, 3) << c.what;
        EXPECT_GT(notice.top(), ibis.bottom() - 1) << c.what;
        EXPECT_LT(notice.bottom(), whereIs(pdf, 0, u"Novotel"_s).top()) << c.what;
        EXPECT_NEAR(notice.left(), ibis.left(), 1) << c.what;
    }
}

TEST(ExpenseClaimPdfTest, BesidePicturesAnUnreadReceiptIsSaidInTheRightHalf)
{
    ClaimPdfQuickTimeout quick(60);
    const auto reads = std::make_shared<Reads>();
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {u"slow"_s}),
        claimItem(u"i2"_s, u"hotel"_s, u"Novotel"_s, at(2025, 3, 4), 2, {u"red"_s}),
        claimItem(u"i3"_s, u"food"_s, u"Dinner"_s, at(2025, 3, 2), 3, {u"broken"_s}),
    };
    PdfText pdf(generate(items, marchReport(), true,
        readerOf(reads, {{u"slow"_s, Answer::never}, {u"red"_s, Answer::redImage}, {u"broken"_s, Answer::fails}})));
    // One after another, in the order given; a read left behind by its time
    // does not hold up the next.
    EXPECT_EQ(reads->urls, (QStringList {u"slow"_s, u"red"_s, u"broken"_s}));
    EXPECT_EQ(pdf.countAll(u"Receipt could not be loaded"_s), 2);
    const QRectF ibis = whereIs(pdf, 0, u"Ibis"_s);
    const QRectF notice = whereIs(pdf, 0, u"Receipt could not be loaded"_s);
    EXPECT_GT(notice.left(), kHalf);
    // The first notice is the earliest item's, Dinner on 2 March.
    EXPECT_LT(notice.top(), ibis.top());
    EXPECT_TRUE(redWithin(pdf, 0, QRectF(kHalf + 6, whereIs(pdf, 0, u"Novotel"_s).top(), 200, 100)));
}

// Without a reader of its own the document reads receipts from the store,
// as the signed-in user.
class ExpenseClaimPdfStoreTest : public AppFixture {
protected:
    QString upload(const QString& reportId, const char* name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return testing_support::await(ExpenseRepository().uploadReceipt(reportId, u"i1"_s, path));
    }
};

TEST_F(ExpenseClaimPdfStoreTest, ReceiptsAreReadFromTheStoreAndAnotherAccountsAreNot)
{
    signUp(u"mallory@example.com"_s);
    const QString theirs = upload(u"r9"_s, "theirs.jpg", jpeg(Qt::red));
    signUp(u"me@example.com"_s);
    const QString mine = upload(u"r1"_s, "mine.jpg", jpeg(Qt::red));
    const std::vector<claims::ExpenseItem> items {
        claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1, {mine}),
        claimItem(u"i2"_s, u"hotel"_s, u"Novotel"_s, at(2025, 3, 4), 2, {theirs}),
    };
    PdfText pdf(generate(items, marchReport(), true));
    EXPECT_TRUE(redWithin(pdf, 0, QRectF(kHalf + 6, whereIs(pdf, 0, u"Ibis"_s).top(), 200, 100)));
    const QRectF notice = whereIs(pdf, 0, u"Receipt could not be loaded"_s);
    EXPECT_GT(notice.top(), whereIs(pdf, 0, u"Novotel"_s).top() - 1);
    EXPECT_GT(notice.left(), kHalf);
    EXPECT_FALSE(redWithin(pdf, 0, QRectF(kHalf + 6, notice.bottom() + 2, 200, 200)));
}

TEST(ExpenseClaimPdfTest, TheTotalBarCountsItsItems)
{
    const std::vector<claims::ExpenseItem> one {claimItem(u"i1"_s, u"hotel"_s, u"Ibis"_s, at(2025, 3, 3), 1234.5)};
    EXPECT_TRUE(PdfText(generate(one)).hasAnywhere(u"TOTAL  (1 item)£1,234.50"_s));
    const std::vector<claims::ExpenseItem> refund {claimItem(u"i1"_s, u"hotel"_s, u"Refund"_s, at(2025, 3, 3), -20)};
    EXPECT_TRUE(PdfText(generate(refund)).hasAnywhere(u"TOTAL  (1 item)-£20.00"_s));
}

TEST(ExpenseClaimPdfTest, TheFileIsNamedAfterTheTitleYearAndMonth)
{
    struct Case {
        QString title;
        int year;
        int month;
        QString name;
    };
    const std::vector<Case> cases {
        {u"April 2025 Expenses"_s, 2025, 4, u"April_2025_Expenses_2025_04.pdf"_s},
        {u"Trip: London & Paris"_s, 2025, 3, u"Trip_London__Paris_2025_03.pdf"_s},
        {u"Trip/Paris été"_s, 2025, 3, u"TripParis_t_2025_03.pdf"_s},
        {u"Q4_review - final"_s, 2024, 12, u"Q4_review_-_final_2024_12.pdf"_s},
        {u"../../etc/passwd"_s, 2025, 1, u"etcpasswd_2025_01.pdf"_s},
        {u"Tab\tseparated"_s, 2025, 6, u"Tab_separated_2025_06.pdf"_s},
        // Nothing left of the title to name the file by.
        {u"£€!?"_s, 2025, 7, u"Expense_claim_2025_07.pdf"_s},
        {QString(), 2025, 7, u"Expense_claim_2025_07.pdf"_s},
        // A long title is cut, counted after the signs are gone.
        {QString(120, u'a'), 2025, 8, QString(120, u'a') + u"_2025_08.pdf"_s},
        {QString(121, u'a'), 2025, 8, QString(120, u'a') + u"_2025_08.pdf"_s},
        {u"££"_s + QString(119, u'a') + u" bc"_s, 2025, 8, QString(119, u'a') + u"__2025_08.pdf"_s},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        ExpenseReport report = marchReport(c.title);
        report.year = c.year;
        report.month = c.month;
        const QString name = ExpenseClaimPdfService::fileName(report);
        EXPECT_EQ(name, c.name) << c.title.toStdString();
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // A title of thousands of characters still gives a file the folder takes.
    const QString name
        = ExpenseClaimPdfService::fileName(marchReport(QString(5000, u'\u00e9') + QString(5000, u'z')));
    EXPECT_EQ(name, QString(120, u'z') + u"_2025_03.pdf"_s);
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace expense_claim_pdf_test
