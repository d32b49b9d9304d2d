// The claim PDF: a claim of 500 items, 100 of them with a receipt picture
// held in memory and answered at once, generated to bytes (receipts read one
// after another, groups, two-column rows, the total bar and numbered pages),
// timed against painting the same texts and pictures on plain QPdfWriter
// pages in the same faces, one text draw per cell and one picture per
// receipt, in the same run; the quotient is the counter "ratio" (goal: at
// most 2).
#include "bench/bench_await.h"
#include "bench/bench_support.h"
#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/features/expense_claims/services/expense_claim_pdf_service.h"
#include "app/shared/services/pdf_report_writer.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace {

using namespace orvello;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// Both argument pairs give five items to a receipt (500 / 100 and 25 / 5). benchItems uses the
// quotient as a modulus to place the receipts, so kItems must not fall below kReceipts: a quotient
// of 0 would be a division by zero.
const int kItems = bench_support::scaled(500, 25);
const int kReceipts = bench_support::scaled(100, 5);

// benchItems deals these out in turn by index and compares against "car_mileage" by its spelling,
// so renaming that id here alone would leave no mileage rows.
const QStringList kCategoryIds {u"hotel"_s, u"train"_s, u"car_mileage"_s, u"taxi"_s, u"food"_s, u"printing"_s};

// Each name is derived from its id: the first letter is raised and underscores become spaces, so
// "car_mileage" gives "Car mileage". An id must not be empty, since its first character is read
// unchecked.
std::vector<ExpenseCategory> benchCategories()
{
    std::vector<ExpenseCategory> categories;
    for (const QString& id : kCategoryIds) {
        ExpenseCategory c;
        c.id = id;
        c.name = id.at(0).toUpper() + id.mid(1).replace(u'_', u' ');
        categories.push_back(c);
    }
    return categories;
}

// Small receipt photos of a few shapes and colours, as JPEG bytes.
std::map<QString, QByteArray> benchReceipts()
{
    // The map orders its keys as text, so receipt 10 comes before receipt 2. benchItems hands them
    // out in that order, not in the order they are made here.
    std::map<QString, QByteArray> receipts;
    for (int i = 0; i < kReceipts; ++i) {
        QImage photo(i % 2 ? QSize(300, 400) : QSize(400, 300), QImage::Format_RGB32);
        // The modulo keeps the hue within the 0 to 359 that fromHsv accepts, however many receipts
        // there are.
        photo.fill(QColor::fromHsv((i * 37) % 360, 90, 230));
        QPainter painter(&photo);
        painter.setPen(Qt::black);
        // The last line lies at y = 20 + 11 * 20 = 240 and no line passes x = 278, so the strokes
        // fit both the 400x300 and the 300x400 picture.
        for (int line = 0; line < 12; ++line)
            painter.drawLine(20, 20 + line * 20, 200 + (line * 13) % 80, 20 + line * 20);
        // Painting has to end before the image is read for encoding.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPG", 80);
        receipts.emplace(u"https://store.example/receipt/%1.jpg"_s.arg(i), bytes);
    }
    return receipts;
}

// Builds the claim from the index alone, so every run has the same items. Receipts go to items 0,
// 5, 10 and so on until the map is used up, one to an item.
std::vector<claims::ExpenseItem> benchItems(const std::map<QString, QByteArray>& receipts)
{
    std::vector<claims::ExpenseItem> items;
    auto receipt = receipts.begin();
    for (int i = 0; i < kItems; ++i) {
        claims::ExpenseItem item;
        item.id = u"item%1"_s.arg(i);
        item.categoryId = kCategoryIds.at(i % kCategoryIds.size());
        // Every seventh item, from the first on, has no description, so the fallback to the
        // category name is drawn too.
        item.description = i % 7 ? u"Client visit %1, with the team from the north office"_s.arg(i) : QString();
        // Days run from 1 to 30 and start over, so the list is not in date order and has to be
        // sorted. Item 31 falls on 2 April at 16:00; items 0 and 120 share 1 April at 09:00.
        item.date = QDateTime(QDate(2025, 4, 1 + i % 30), QTime(9 + i % 8, 0));
        // Mileage items derive their amount from the distance: item 2 has 12 miles at 0.45, which
        // is 5.40. The others take theirs from the index: item 3 costs 5 + 51 + 0.25 = 56.25.
        if (item.categoryId == u"car_mileage"_s) {
            item.mileage = 10 + i % 90;
            item.mileageRatePence = 45;
            item.amount = *item.mileage * 0.45;
        } else {
            item.amount = 5 + (i * 17) % 300 + 0.25;
        }
        if (i % (kItems / kReceipts) == 0 && receipt != receipts.end())
            item.receiptUrls << (receipt++)->first;
        item.createdAt = item.date;
        items.push_back(item);
    }
    return items;
}

// The period is April 2025, the month benchItems dates its items in.
ExpenseReport benchReport()
{
    ExpenseReport report;
    report.id = u"bench"_s;
    report.title = u"April 2025 Expenses"_s;
    report.year = 2025;
    report.month = 4;
    report.status = ExpenseReportStatus::submitted;
    report.submittedAt = QDateTime(QDate(2025, 5, 2), QTime(12, 0));
    report.notes = u"Quarterly visits to the northern clients"_s;
    return report;
}

// The parameters are taken by value so that the coroutine's frame holds its own share of the map
// and its own url. A url that is not in the map throws from at().
QCoro::Task<QByteArray> answerAtOnce(std::shared_ptr<const std::map<QString, QByteArray>> receipts, QString url)
{
    co_return receipts->at(url);
}

// Times one run of the service, from the call until the awaited bytes are there. The reader is
// built before the clock starts.
double generateNs(const std::vector<ExpenseCategory>& categories, const std::vector<claims::ExpenseItem>& items,
    const ExpenseReport& report, const std::shared_ptr<const std::map<QString, QByteArray>>& receipts, int* pages)
{
    const ExpenseClaimPdfService::ReceiptReader reader = [receipts](QString url) {
        return answerAtOnce(receipts, std::move(url));
    };
    const auto start = Clock::now();
    const QByteArray bytes
        = bench_support::await(ExpenseClaimPdfService::generate(categories, items, report, true, reader));
    // The clock stops before the bytes are searched for pages. "/Type /Page" also matches the
    // start of "/Type /Pages", so those matches are subtracted: 21 matches with one "/Type /Pages"
    // among them make 20 pages.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    benchmark::DoNotOptimize(bytes.size());
    *pages = int(bytes.count("/Type /Page") - bytes.count("/Type /Pages"));
    return ns;
}

// The same cells drawn where they fall, row by row, with a new page when a
// row does not fit: the texts each in one call, the pictures decoded from
// the same bytes and drawn at their fitted size.
double plainNs(const std::vector<ExpenseCategory>& categories, const std::vector<claims::ExpenseItem>& given,
    const ExpenseReport& report, const std::map<QString, QByteArray>& receipts, int* pages)
{
    const QString family = pdf::PdfReportWriter::familyName(pdf::FontFamily::notoSans);
    const auto font = [&family](double size, bool bold) {
        QFont f(family);
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    };
    const auto start = Clock::now();
    // Decoding belongs to the timed work. Images are keyed by item id, and an item without a
    // receipt gets no entry, which the row loop takes as "no picture".
    std::map<QString, QImage> images;
    for (const claims::ExpenseItem& item : given) {
        if (!item.receiptUrls.isEmpty())
            images.emplace(item.id, QImage::fromData(receipts.at(item.receiptUrls.first())));
    }
    std::vector<claims::ExpenseItem> items = given;
    // The sort is stable, so items with the same date and time keep the order they were given in.
    // It works on a copy, as the caller's list serves every iteration.
    std::stable_sort(items.begin(), items.end(),
        [](const claims::ExpenseItem& a, const claims::ExpenseItem& b) { return a.date < b.date; });

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the sizes below can be written in
    // points.
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter(&writer);
    const double left = 28;
    const double width = 595.28 - 56;
    // Rows end at 841.89 - 36 - 14 = 791.89, which leaves the strip below for the page number.
    const double bottom = 841.89 - 36 - 14;
    const double half = (width - 12) / 2;
    const QFont small = font(9, false);
    const QFont body = font(10, false);
    const QFont bodyBold = font(10, true);
    const QFont head = font(11, true);
    const QFont amount = font(12, true);
    // Heights are measured against the writer, not the screen, so they follow its resolution.
    const double line9 = QFontMetricsF(small, &writer).height();
    const double line10 = QFontMetricsF(body, &writer).height();
    const double line12 = QFontMetricsF(amount, &writer).height();
    // The writer opens on its first page, so counting starts at 1 and goes up only after
    // newPage().
    int count = 1;
    double y = 28;
    const auto footer = [&] {
        painter.setFont(small);
        painter.drawText(QRectF(left, bottom + 4, width, 12), Qt::AlignRight | Qt::AlignTop, u"Page %1"_s.arg(count));
    };
    // Moves to a new page when `height` does not fit above `bottom`. The footer must come first,
    // as nothing can be drawn on the old page after newPage(). Nothing is split: a block taller
    // than a page would run over its end.
    const auto room = [&](double height) {
        if (y + height <= bottom)
            return;
        footer();
        writer.newPage();
        ++count;
        y = 28;
    };
    const auto draw = [&](const QFont& f, const QRectF& r, int align, const QString& text) {
        painter.setFont(f);
        painter.drawText(r, align | Qt::TextWordWrap, text);
    };

    painter.fillRect(QRectF(left, y, width, 110), QColor(0x00, 0x1A, 0x4D));
    painter.setPen(Qt::white);
    draw(font(18, true), QRectF(left + 16, y + 16, width - 32, 26), Qt::AlignLeft, u"EXPENSE CLAIM REPORT"_s);
    draw(font(14, false), QRectF(left + 16, y + 50, width - 32, 20), Qt::AlignLeft, report.title);
    draw(font(11, false), QRectF(left + 16, y + 74, width - 32, 16), Qt::AlignLeft,
        u"Period: "_s + claimPeriod(report) + u"  ·  Status: "_s + expenseReportStatusLabel(report.status));
    draw(font(11, false), QRectF(left + 16, y + 90, width - 32, 16), Qt::AlignLeft,
        u"Notes: "_s + report.notes.value_or(QString()));
    y += 122;
    painter.setPen(Qt::black);

    for (const ClaimItemGroup& group : groupClaimItems(items)) {
        const QString name = expenseCategoryName(categories, group.categoryId);
        // Asks for 60 points beyond the heading, so that it is not left alone at the foot of a
        // page. A row needing more than that still moves by its own call to room().
        room(line10 + 12 + 60);
        painter.fillRect(QRectF(left, y, width, line10 + 12), QColor(0xF5, 0xF5, 0xF5));
        draw(head, QRectF(left + 8, y + 6, width - 16, line10), Qt::AlignLeft, name);
        draw(head, QRectF(left + 8, y + 6, width - 16, line10), Qt::AlignRight, claimMoney(group.subtotal));
        y += line10 + 12;
        for (const claims::ExpenseItem& item : group.items) {
            const auto image = images.find(item.id);
            // Without a picture this stays an invalid size with a negative height, so the texts
            // decide the row's height below. A 300x400 photo is fitted to 225x300, a 400x300 one
            // to 240x180.
            QSizeF fitted;
            if (image != images.end())
                fitted = QSizeF(image->second.size()).scaled(QSizeF(240, 300), Qt::KeepAspectRatio);
            // This sum has to match the steps `ty` takes below; a gap changed in one place only
            // would make rows overlap or drift apart.
            const double texts = line10 + 3 + line9 + (item.mileage ? 2 + line9 : 0) + 8 + line12;
            const double height = std::max(texts, fitted.height()) + 16;
            room(height);
            double ty = y + 8;
            draw(bodyBold, QRectF(left + 8, ty, half, line10), Qt::AlignLeft,
                item.description.isEmpty() ? name : item.description);
            ty += line10 + 3;
            draw(small, QRectF(left + 8, ty, half, line9), Qt::AlignLeft, claimDate(item.date));
            ty += line9;
            if (item.mileage) {
                draw(small, QRectF(left + 8, ty + 2, half, line9), Qt::AlignLeft,
                    QString::number(*item.mileage, 'f', 1) + u" miles @ 45p/mile"_s);
                ty += 2 + line9;
            }
            draw(amount, QRectF(left + 8, ty + 8, half, line12), Qt::AlignLeft, claimMoney(item.amount));
            if (image != images.end()) {
                // Centres the picture in the right column: one 225 wide starts at 311.64 + (263.64
                // - 225) / 2 = 330.96.
                const double x = left + 8 + half + 12 + (half - fitted.width()) / 2;
                painter.drawImage(QRectF(QPointF(x, y + 8), fitted), image->second);
            }
            y += height;
            // `y` has already moved on, so the rule fills the last half point of this row and not
            // the first of the next.
            painter.fillRect(QRectF(left, y - 0.5, width, 0.5), QColor(0xBD, 0xBD, 0xBD));
        }
        y += 6;
    }
    room(40);
    painter.fillRect(QRectF(left, y, width, 38), QColor(0x00, 0x1A, 0x4D));
    painter.setPen(Qt::white);
    draw(font(12, true), QRectF(left + 12, y + 10, width - 24, 18), Qt::AlignLeft,
        u"TOTAL  ("_s + claimItemCount(int(items.size())) + u')');
    draw(font(15, true), QRectF(left + 12, y + 10, width - 24, 18), Qt::AlignRight, claimMoney(claimTotal(items)));
    // The footer draws with whatever pen is set, and the total bar left it white.
    painter.setPen(Qt::black);
    footer();
    // Ending the painter completes the PDF in the buffer, so it has to happen before the clock
    // stops and the size is read.
    painter.end();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    benchmark::DoNotOptimize(bytes.size());
    *pages = count;
    return ns;
}

void BM_ClaimPdf(benchmark::State& state)
{
    // Held by shared pointer because the reader and each coroutine it starts keep a share of the
    // map.
    const auto receipts = std::make_shared<const std::map<QString, QByteArray>>(benchReceipts());
    const std::vector<ExpenseCategory> categories = benchCategories();
    const std::vector<claims::ExpenseItem> items = benchItems(*receipts);
    const ExpenseReport report = benchReport();
    // Fonts are registered once per process, before either side is timed.
    pdf::PdfReportWriter::loadFonts();
    double generated = 0;
    double plain = 0;
    int generatedPages = 0;
    int plainPages = 0;
    // Both sides run in every iteration over the same data, so a slow spell of the machine tends
    // to touch both. The benchmark's own time covers the two together; the counters tell them
    // apart.
    for (auto _ : state) {
        generated += generateNs(categories, items, report, receipts, &generatedPages);
        plain += plainNs(categories, items, report, *receipts, &plainPages);
    }
    const double runs = double(state.iterations());
    state.counters["items"] = double(items.size());
    state.counters["receipts"] = double(receipts->size());
    // Page counts are overwritten in each iteration, so these are the last run's, while the times
    // are averages in milliseconds.
    state.counters["pages"] = double(generatedPages);
    state.counters["plain_pages"] = double(plainPages);
    state.counters["generate_ms"] = generated / runs / 1e6;
    state.counters["plain_ms"] = plain / runs / 1e6;
    state.counters["ratio"] = plain > 0 ? generated / plain : 0;
}
BENCHMARK(BM_ClaimPdf)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen while QApplication is constructed, so the variable has to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
