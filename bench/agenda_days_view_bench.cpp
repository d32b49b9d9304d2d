// An itinerary of 2,000 items over 60 days: one snapshot of the item stream
// handed to the Days view and turned into its first full draw (the day
// grouping, headers, chips, the cards in view, painted offscreen at
// 1280×800) is timed against a bare QListView given the same 2,000 titles
// and grabbed at the same size, in the same run; the quotient is the
// counter "ratio" (goal: at most 3).
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/agenda/screens/agenda_days_view.h"
#include "app/features/agenda/screens/agenda_screen_state.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

const int kItems = bench_support::scaled(2000, 200);
constexpr int kDays = 60;
const QSize kWindow(1280, 800);

// In the repository's order: by day, then start time, undated last.
std::vector<AgendaItem> snapshot()
{
    std::vector<AgendaItem> items;
    items.reserve(std::size_t(kItems));
    const QDate start(2025, 3, 1);
    const int dated = kItems - kItems / 20;
    for (int i = 0; i < kItems; ++i) {
        AgendaItem item;
        item.id = QStringLiteral("a%1").arg(i);
        item.title = QStringLiteral("Itinerary item %1").arg(i);
        item.category = AgendaCategory(i % 6);
        item.status = AgendaStatus(i % 4);
        if (i < dated) {
            const int day = i * kDays / dated;
            item.scheduledDate = QDateTime(start.addDays(day), QTime(0, 0));
            const int minutes = 6 * 60 + (i % 30) * 30;
            item.startTime = QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
        }
        if (i % 3 == 0)
            item.locationName = QStringLiteral("Place %1").arg(i);
        if (i % 5 == 0) {
            item.estimatedCost = 10.0 + i % 90;
            item.costCurrency = QStringLiteral("EUR");
        }
        item.votes = {{QStringLiteral("u%1").arg(i % 7), AgendaVoteValue(i % 3)}};
        items.push_back(std::move(item));
    }
    return items;
}

double daysViewNs(const std::vector<AgendaItem>& items)
{
    AgendaScreenArgs args;
    args.groupId = QStringLiteral("bench");
    args.groupName = QStringLiteral("Bench trip");
    args.tripStart = QDate(2025, 3, 1);
    args.tripEnd = QDate(2025, 3, 1).addDays(kDays - 1);
    AgendaScreenState state(args, QDate(2025, 3, 1));
    AgendaDaysView view(&state);
    view.resize(kWindow);
    view.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    state.applyItems(items);
    // The rows' layout settles through posted layout requests, as before a
    // frame on screen (the later batches of rows are not part of it).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap drawn = view.grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // A look at what was timed: ORVELLO_BENCH_SAVE=/tmp/days.png.
    bench_support::saveWhenAsked(drawn);
    return ns;
}

void BM_AgendaDaysView(benchmark::State& state)
{
    const std::vector<AgendaItem> items = snapshot();
    double daysNs = 0;
    double bareNs = 0;
    for (auto _ : state) {
        daysNs += daysViewNs(items);
        bareNs += bench_support::bareListViewNs(
            items, kWindow, [](const AgendaItem& item) -> const QString& { return item.title; });
    }
    const double runs = double(state.iterations());
    state.counters["days_ms"] = daysNs / runs / 1e6;
    state.counters["bare_ms"] = bareNs / runs / 1e6;
    state.counters["ratio"] = bareNs > 0 ? daysNs / bareNs : 0;
}
BENCHMARK(BM_AgendaDaysView)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
