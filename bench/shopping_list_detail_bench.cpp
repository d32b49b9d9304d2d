// A shopping list of 10,000 items in 60 product groups: one result of the
// item query turned into the drawn list (the split into open and basket,
// the grouping and the shop's order, the model's rows, the view's layout
// and the rows in view painted offscreen) is timed against a bare QListView
// given the same row texts, in the same run; the quotient is the counter
// "ratio" (goal: at most 3).
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

// Builds one fixed set of groups and items, then in each round times a fresh screen first and a
// fresh plain list second. The screen gets its data straight through its state object, with a
// backend that supplies nothing, so no storage or network work enters the figures. The texts of
// the screen's rows, collected once outside the timed part, are what the plain list shows, so the
// screen has to go first.
const int kItems = bench_support::scaled(10000, 300);
constexpr int kGroups = 60;

// Answers nothing: the bench hands the screen its groups and items itself.
class StillBackend : public ShoppingListDetailBackend {
public:
    // Both handlers are dropped uncalled, so no snapshot can replace the items that groupedNs
    // applies.
    docstore::ListenerRegistration streamListItems(
        QString, ShoppingRepository::ItemsHandler, ShoppingRepository::ErrorHandler) override
    {
        return {};
    }
    QCoro::Task<QStringList> getMyAllItems() override { co_return QStringList(); }
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() override { co_return std::vector<ProductGroup>(); }
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() override { co_return std::vector<ShoppingList>(); }
    QCoro::Task<QStringList> getShopLayout(QString) override { co_return QStringList(); }
    QCoro::Task<> saveShopLayout(QString, QStringList) override { co_return; }
    QCoro::Task<std::optional<QStringList>> householdMembers(QString) override { co_return std::nullopt; }
    QCoro::Task<std::vector<ShoppingTemplate>> getTemplatesForContext(std::optional<QString>) override
    {
        co_return std::vector<ShoppingTemplate>();
    }
    QCoro::Task<std::vector<ShoppingTemplateItem>> getTemplateItems(QString) override
    {
        co_return std::vector<ShoppingTemplateItem>();
    }
    QCoro::Task<QString> addListItem(QString, ShoppingItemFields) override { co_return QString(); }
    QCoro::Task<> tickListItem(QString, QString, bool) override { co_return; }
    QCoro::Task<std::optional<QByteArray>> loadItemImage(QString) override { co_return std::nullopt; }
};

// Product i goes to group i % kGroups, so each product is in exactly one group. With 10000 items,
// group 0 holds 0, 60, ... 9960, which is 167 names, and group 59 holds 166. The names are lower
// case here but capitalised in benchItems, so a lookup must ignore case to match them.
std::vector<ProductGroup> benchGroups()
{
    std::vector<ProductGroup> groups;
    for (int g = 0; g < kGroups; ++g) {
        QStringList names;
        for (int i = g; i < kItems; i += kGroups)
            names << QStringLiteral("product %1").arg(i);
        groups.emplace_back(QStringLiteral("g%1").arg(g), QStringLiteral("Aisle %1").arg(g), g, names, false);
    }
    return groups;
}

std::vector<ShoppingListItem> benchItems()
{
    std::vector<ShoppingListItem> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        ShoppingListItem item;
        item.id = QStringLiteral("i%1").arg(i);
        // The number must stay the one benchGroups uses, or the item has no group to fall into.
        item.name = QStringLiteral("Product %1").arg(i);
        // Stored out of order, so the sort has work to do.
        item.sortOrder = (i * 7919) % kItems;
        item.ticked = i % 10 == 0;
        if (i % 3 == 0) {
            item.itemCount = 2;
            item.size = 500;
            item.sizeUnit = QStringLiteral("g");
        }
        if (i % 4 == 0)
            item.notes = QStringLiteral("organic");
        items.push_back(std::move(item));
    }
    return items;
}

double groupedNs(const std::vector<ProductGroup>& groups, const std::vector<ShoppingListItem>& items, QStringList& rowTexts)
{
    ShoppingListArgs args;
    args.listId = QStringLiteral("L1");
    args.listName = QStringLiteral("Big shop");
    args.shopName = QStringLiteral("Tesco");
    ShoppingListDetailScreen screen(args, std::make_unique<StillBackend>());
    screen.setStartsOnShow(false);
    // The groups go in before the clock starts; only the arrival of the items is timed.
    screen.state()->replaceGroups(groups);
    screen.resize(420, 900);
    screen.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    screen.state()->applyItems(items);
    // Lays the rows out now instead of in a later event, so the cost falls inside the timed part.
    screen.listView()->doItemsLayout();
    const QPixmap drawn = screen.listView()->viewport()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    // Read before the row texts are collected and the screen is destroyed, so neither is counted.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // Only the first call fills the list; later rounds reuse it.
    if (rowTexts.isEmpty())
        for (int r = 0; r < screen.model()->rowCount(); ++r)
            rowTexts << screen.model()->index(r).data().toString();
    return ns;
}

double bareListNs(const QStringList& rowTexts)
{
    QListView view;
    view.resize(420, 900);
    view.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    // Filling the model is timed too, as the counterpart of the screen building its rows.
    QStringListModel model(rowTexts);
    view.setModel(&model);
    view.doItemsLayout();
    const QPixmap drawn = view.viewport()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_ShoppingListDetail(benchmark::State& state)
{
    const std::vector<ProductGroup> groups = benchGroups();
    const std::vector<ShoppingListItem> items = benchItems();
    QStringList rowTexts;
    double groupedTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        groupedTotal += groupedNs(groups, items, rowTexts);
        // Needs the texts the call above has filled in; with an empty list it would time an empty
        // view.
        bareTotal += bareListNs(rowTexts);
    }
    const double runs = double(state.iterations());
    state.counters["grouped_ms"] = groupedTotal / runs / 1e6;
    state.counters["bare_ms"] = bareTotal / runs / 1e6;
    // Counts the model's rows, which need not equal kItems.
    state.counters["rows"] = double(rowTexts.size());
    state.counters["ratio"] = bareTotal > 0 ? groupedTotal / bareTotal : 0;
}
// The benchmark's own time spans both sides and their window setup, so the counters are the
// figures to read.
BENCHMARK(BM_ShoppingListDetail)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
