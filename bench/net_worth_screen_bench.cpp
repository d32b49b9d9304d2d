// A net worth of 2,000 items of all 24 types (a tenth co-owned, some with
// notes and providers, some assets growing at a rate): the screen's first
// full draw with its totals (header, summary card with pills and bar, the
// three sections' groups and the tiles in view, painted offscreen at
// 1280×800) from one delivery of the items stream is timed against a bare
// QListView given the same 2,000 names and drawn at the same size in the
// same run; the quotient is the counter "ratio" (goal: at most 3).
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/net_worth/screens/net_worth_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

const int kItems = bench_support::scaled(2000, 100);
const QSize kWindow(1280, 800);

std::vector<NetWorthItem> holdings()
{
    const auto& types = allNetWorthItemTypes();
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-800);
    std::vector<NetWorthItem> items;
    items.reserve(std::size_t(kItems));
    for (int i = 0; i < kItems; ++i) {
        NetWorthItem item;
        item.id = QStringLiteral("n%1").arg(i);
        item.userId = QStringLiteral("me");
        item.type = types[std::size_t(i) % types.size()];
        item.name = QStringLiteral("%1 %2").arg(netWorthItemTypeLabel(item.type)).arg(i);
        item.currentValue = 1000.0 + (i * 7919) % 250000;
        item.createdAt = start.addSecs(i * 60);
        item.updatedAt = start.addDays(i % 300);
        if (i % 3 == 0)
            item.notes = QStringLiteral("Reviewed with the adviser in the spring");
        if (netWorthItemTypeHasAssetDetails(item.type)) {
            AssetDetails details;
            details.provider = QStringLiteral("Provider %1").arg(i % 17);
            if (i % 4 == 0)
                details.expectedGrowthPercent = 4.5;
            item.assetDetails = details;
        }
        if (i % 10 == 0) {
            item.coOwnerUid = QStringLiteral("partner");
            item.ownerShare = 50;
            item.coOwnerStatus = QStringLiteral("accepted");
        }
        items.push_back(std::move(item));
    }
    return items;
}

void drawWhole(QWidget& whole)
{
    // Nested layouts (section, page column, scroll area) each post the next
    // request as they settle; the event loop would run them all before the
    // frame, so the timed frame does too.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap drawn = whole.grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
}

double screenNs(const std::vector<NetWorthItem>& items)
{
    NetWorthScreen screen;
    screen.setStartsOnShow(false);
    screen.resize(kWindow);
    screen.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    screen.state()->applyItems(items);
    drawWhole(screen);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // A look at what was timed: ORVELLO_BENCH_SAVE=/tmp/net_worth.png.
    bench_support::saveWhenAsked(screen.grab());
    return ns;
}

double bareNs(const std::vector<NetWorthItem>& items)
{
    QListView view;
    view.resize(kWindow);
    view.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    QStringList names;
    names.reserve(qsizetype(items.size()));
    for (const NetWorthItem& item : items)
        names.append(item.name);
    QStringListModel model(names);
    view.setModel(&model);
    view.doItemsLayout();
    drawWhole(view);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_NetWorthScreen(benchmark::State& state)
{
    const std::vector<NetWorthItem> items = holdings();
    double screen = 0;
    double bare = 0;
    for (auto _ : state) {
        screen += screenNs(items);
        bare += bareNs(items);
    }
    const double runs = double(state.iterations());
    state.counters["screen_ms"] = screen / runs / 1e6;
    state.counters["bare_ms"] = bare / runs / 1e6;
    state.counters["ratio"] = bare > 0 ? screen / bare : 0;
}
BENCHMARK(BM_NetWorthScreen)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
