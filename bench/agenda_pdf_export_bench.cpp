// The itinerary's PDF: 1,000 items over 30 days cut into day sections and
// written to bytes (measured cards kept whole, the header on every page),
// timed against painting the same texts line by line on plain QPdfWriter
// pages in the same faces, in the same run; the quotient is the counter
// "ratio" (goal: at most 3).
#include "bench/bench_support.h"
#include "app/features/agenda/export/agenda_export.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

// With kDays this gives 33 or 34 items a day at full size (1000 over 30) and exactly 20 at the
// smoke size (60 over 3).
const int kItems = bench_support::scaled(1000, 60);
const int kDays = bench_support::scaled(30, 3);

// Every field follows from the index, so each run gets the same texts. Days are dealt out in turn
// by i % kDays, which leaves the list out of day order until the sort at the end.
std::vector<AgendaItem> benchItinerary()
{
    std::vector<AgendaItem> items;
    for (int i = 0; i < kItems; ++i) {
        AgendaItem item;
        item.id = QStringLiteral("i%1").arg(i);
        item.title = QStringLiteral("Stop %1: a visit to the old town").arg(i);
        item.category = AgendaCategory(i % 6);
        item.status = AgendaStatus(i % 4);
        item.scheduledDate = QDateTime(QDate(2025, 3, 1).addDays(i % kDays), QTime(0, 0));
        // Hours run from 08 to 19, padded to two digits. Item 14 gets 8 + 14 % 12 = "10:00" and,
        // being even, an end of "11:30".
        item.startTime = QStringLiteral("%1:00").arg(8 + i % 12, 2, 10, QLatin1Char('0'));
        if (i % 2 == 0)
            item.endTime = QStringLiteral("%1:30").arg(9 + i % 12, 2, 10, QLatin1Char('0'));
        if (i % 3 != 0)
            item.description = QStringLiteral("Meet by the fountain; tickets at the door, with a guide in English.");
        if (i % 2 == 1)
            item.locationName = QStringLiteral("Piazza %1").arg(i);
        if (i % 4 == 0) {
            item.estimatedCost = 12.5 + i;
            item.costCurrency = QStringLiteral("EUR");
        }
        items.push_back(item);
    }
    // plainNs writes a heading whenever the day differs from the item before, so the days must lie
    // together; in the order of creation nearly every item would start a new one.
    std::stable_sort(items.begin(), items.end(), agendaItemBefore);
    return items;
}

// The trip dates must be set: exportNs and plainNs both dereference them unchecked.
agenda::ExportView benchView()
{
    agenda::ExportView view;
    view.mode = AgendaScreenState::Mode::days;
    view.groupName = QStringLiteral("Rome & Naples");
    view.tripStart = QDate(2025, 3, 1);
    // The last day is included, hence the minus one: 30 days end on 30 March, the same day that
    // the largest offset, i % 30 = 29, gives an item.
    view.tripEnd = QDate(2025, 3, 1).addDays(kDays - 1);
    view.days = agenda::buildDays(view.tripStart, view.tripEnd);
    view.today = QDate(2025, 3, 1);
    return view;
}

// The lines a card shows, as plain texts.
QStringList cardLines(const AgendaItem& item)
{
    QStringList lines;
    QString first;
    if (item.startTime)
        first = *item.startTime + (item.endTime ? QStringLiteral(u" \u2013 ") + *item.endTime : QString())
            + QStringLiteral("   ");
    lines << first + QLatin1Char('[') + agendaCategoryLabel(item.category) + QStringLiteral("]   ")
            + agendaStatusLabel(item.status);
    // The title has to stay the second entry, since plainNs picks the bold face by index 1. The
    // optional lines therefore come after it, and a missing start time shortens the first line
    // instead of dropping it.
    lines << item.title;
    if (item.description)
        lines << *item.description;
    if (item.locationName)
        lines << QStringLiteral("Location: ") + *item.locationName;
    if (item.estimatedCost)
        lines << QStringLiteral("Est. cost: ") + item.costCurrency.value_or(QString()) + QLatin1Char(' ')
                + QString::number(*item.estimatedCost, 'f', 2);
    return lines;
}

// The clock covers both the cutting into sections and the writing of the bytes. The page count
// comes back through `pages`.
double exportNs(const agenda::ExportView& view, const std::vector<AgendaItem>& items, int* pages)
{
    const auto start = Clock::now();
    const std::vector<agenda::PdfSection> sections = agenda::buildPdfSections(view, items);
    const QByteArray bytes = agenda::itineraryPdf(view.groupName, *view.tripStart, *view.tripEnd, sections, true, pages);
    benchmark::DoNotOptimize(bytes.size());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The same texts drawn one line after the other, a new page when one is full.
double plainNs(const agenda::ExportView& view, const std::vector<AgendaItem>& items, int* pages)
{
    // Done before the clock starts, so that font loading and the family lookup stay out of the
    // plain figure.
    pdf::PdfReportWriter::loadFonts();
    const QString family = pdf::PdfReportWriter::familyName(pdf::FontFamily::notoSans);
    const auto start = Clock::now();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the coordinates below are points on an
    // A4 page of about 595 by 841.89. The page layout has no margins; the 36 at each side is kept
    // by hand (36 + 523 = 559).
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QFont regular(family);
    regular.setPointSizeF(10);
    QFont bold(family);
    bold.setPointSizeF(12);
    bold.setBold(true);
    QPainter painter(&writer);
    // Measured on the writer, not the screen, and from the larger bold face, so the one step also
    // has room for the regular lines.
    const double lineHeight = QFontMetricsF(bold, &writer).height();
    const QString header = view.groupName + QLatin1Char('\n') + agenda::pdfRangeLine(*view.tripStart, *view.tripEnd);
    double y = 0;
    int count = 1;
    // Must run before each line is drawn. y == 0 marks a page without its header, both at the
    // start and after a break; the text then begins at 96. With a line height of 16, say, lines
    // start at 96 up to 784, and at 800 the sum 816 passes 805.89 and a new page begins.
    const auto newPageIfFull = [&] {
        if (y + lineHeight > 841.89 - 36) {
            writer.newPage();
            ++count;
            y = 0;
        }
        if (y == 0) {
            painter.setFont(bold);
            painter.drawText(QRectF(36, 36, 523, 60), Qt::AlignLeft | Qt::AlignTop, header);
            y = 36 + 60;
        }
    };
    newPageIfFull();
    // Empty at first, so the first dated item counts as a change of day and gets a heading.
    std::optional<QDate> day;
    for (const AgendaItem& item : items) {
        if (item.day() != day) {
            day = item.day();
            newPageIfFull();
            painter.setFont(bold);
            painter.drawText(QRectF(36, y, 523, lineHeight), Qt::AlignLeft | Qt::AlignTop, agenda::dayLabel(day, view.days));
            y += lineHeight;
        }
        const QStringList lines = cardLines(item);
        // Room is checked for each line, so a card may run over onto the next page here.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            newPageIfFull();
            painter.setFont(i == 1 ? bold : regular);
            painter.drawText(QRectF(36, y, 523, lineHeight), Qt::AlignLeft | Qt::AlignTop, lines[i]);
            y += lineHeight;
        }
    }
    // Ending the painter completes the document in the buffer, so it comes before the size is read
    // and the clock is stopped.
    painter.end();
    benchmark::DoNotOptimize(bytes.size());
    *pages = count;
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_AgendaPdfExport(benchmark::State& state)
{
    const agenda::ExportView view = benchView();
    const std::vector<AgendaItem> items = benchItinerary();
    // Fonts are registered once per process, before either side is timed.
    pdf::PdfReportWriter::loadFonts();
    double exported = 0;
    double plain = 0;
    int exportPages = 0;
    int plainPages = 0;
    // Both sides run in each iteration on their own clocks, so a slow spell of the machine tends
    // to touch both. The page counts are overwritten each time and show the last run.
    for (auto _ : state) {
        exported += exportNs(view, items, &exportPages);
        plain += plainNs(view, items, &plainPages);
    }
    const double runs = double(state.iterations());
    state.counters["items"] = double(items.size());
    state.counters["pages"] = double(exportPages);
    state.counters["plain_pages"] = double(plainPages);
    state.counters["export_ms"] = exported / runs / 1e6;
    state.counters["plain_ms"] = plain / runs / 1e6;
    // The quotient of the two sums; the number of runs cancels out. Sums of 600 ms and 300 ms over
    // 5 runs give 120, 60 and a ratio of 2.
    state.counters["ratio"] = plain > 0 ? exported / plain : 0;
}
// The library's own time column covers both sides together; the separate figures are in the
// counters.
BENCHMARK(BM_AgendaPdfExport)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is made, because Qt chooses its platform plugin in that
    // constructor; no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
