// A cook book of 5,000 recipes: the home's first full draw of its All tab
// (header, search row, the cards in view with their placeholders, marks,
// chips and tags, painted offscreen at 1280×800) from one delivery of the
// own-recipes stream, then one search keystroke and the frame after it, are
// timed against a bare QListView given the same 5,000 titles, drawn, then
// narrowed to the titles holding the same letter and drawn again, at the
// same size in the same run; the quotient is the counter "ratio" (goal: at
// most 3).
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/cookbook/screens/recipe_book_home_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

const int kRecipes = bench_support::scaled(5000, 200);
const QSize kWindow(1280, 800);
// The keystroke: a letter a good part of the titles hold.
const QString kKey = QStringLiteral("c");

std::vector<Recipe> book()
{
    static const QStringList dishes {QStringLiteral("Chicken Curry"), QStringLiteral("Pesto Pasta"),
        QStringLiteral("Beef Stew"), QStringLiteral("Lemon Tart"), QStringLiteral("Tomato Soup"),
        QStringLiteral("Greek Salad"), QStringLiteral("Banana Bread"), QStringLiteral("Pancakes")};
    static const QStringList tags {QStringLiteral("Dinner"), QStringLiteral("Quick"), QStringLiteral("Dessert"),
        QStringLiteral("Soup"), QStringLiteral("Baking"), QStringLiteral("Vegetarian")};
    std::vector<Recipe> recipes;
    recipes.reserve(std::size_t(kRecipes));
    for (int i = 0; i < kRecipes; ++i) {
        Recipe r;
        r.id = QStringLiteral("r%1").arg(i);
        r.ownerId = QStringLiteral("me");
        r.title = QStringLiteral("%1 %2").arg(dishes[i % dishes.size()]).arg(i);
        if (i % 2 == 0)
            r.description = QStringLiteral("A family favourite, made on Sundays with whatever the garden gives");
        r.prepMinutes = 10 + i % 20;
        if (i % 3 == 0)
            r.cookMinutes = 30 + i % 60;
        r.difficulty = i % 3 == 0 ? QStringLiteral("Easy") : QStringLiteral("Medium");
        r.tags = {tags[i % tags.size()], tags[(i + 1) % tags.size()], tags[(i + 3) % tags.size()]};
        r.access.level = i % 5 == 0 ? AccessLevel::household : AccessLevel::private_;
        for (int k = 0; k < 8; ++k) {
            RecipeIngredient line;
            line.id = QStringLiteral("%1-%2").arg(i).arg(k);
            line.ingredientName = QStringLiteral("Ingredient %1").arg((i + k) % 40);
            line.sortOrder = k;
            r.ingredients.push_back(line);
        }
        recipes.push_back(std::move(r));
    }
    return recipes;
}

void drawList(QWidget& whole, QListView* list)
{
    list->doItemsLayout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap drawn = whole.grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
}

double screenNs(const std::vector<Recipe>& recipes)
{
    CookbookHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.resize(kWindow);
    screen.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    screen.state()->applyMine(recipes);
    drawList(screen, screen.listView());
    screen.searchField()->insert(kKey);
    drawList(screen, screen.listView());
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // A look at what was timed: ORVELLO_BENCH_SAVE=/tmp/cookbook.png.
    bench_support::saveWhenAsked(screen.grab());
    return ns;
}

double bareNs(const std::vector<Recipe>& recipes)
{
    QListView view;
    view.resize(kWindow);
    view.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    QStringList titles;
    titles.reserve(qsizetype(recipes.size()));
    for (const Recipe& r : recipes)
        titles.append(r.title);
    QStringListModel model(titles);
    view.setModel(&model);
    drawList(view, &view);
    QStringList narrowed;
    for (const QString& title : titles) {
        if (title.contains(kKey, Qt::CaseInsensitive))
            narrowed.append(title);
    }
    model.setStringList(narrowed);
    drawList(view, &view);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_CookbookHome(benchmark::State& state)
{
    const std::vector<Recipe> recipes = book();
    double screen = 0;
    double bare = 0;
    for (auto _ : state) {
        screen += screenNs(recipes);
        bare += bareNs(recipes);
    }
    const double runs = double(state.iterations());
    state.counters["screen_ms"] = screen / runs / 1e6;
    state.counters["bare_ms"] = bare / runs / 1e6;
    state.counters["ratio"] = bare > 0 ? screen / bare : 0;
}
BENCHMARK(BM_CookbookHome)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
