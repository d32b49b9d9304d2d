// A week's shopping list from a menu plan: 21 meals drawn from a cook book
// of 500 recipes of 15 ingredients each, turned into one list with the
// ingredients merged and scaled, timed against the least the same work
// needs of the store (reading the same meals and recipes as raw documents
// and writing the same items in one batch), in the same run; the quotient
// is the counter "ratio" (goal: at most 1.5).
#include "bench/bench_await.h"
#include "bench/bench_support.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

// The second argument is a smaller size, so nothing below may assume 500 recipes: the ids are
// taken modulo this count.
const int kRecipes = bench_support::scaled(500, 40);
constexpr int kIngredients = 15;
constexpr int kMeals = 21;
// Recipes share their ingredients from a pool, so that lines merge as they
// do in a real week.
constexpr int kPantry = 120;

const QString kUser = QStringLiteral("cook");

Recipe menuBenchRecipe(int i)
{
    Recipe r;
    r.ownerId = kUser;
    r.title = QStringLiteral("Recipe %1").arg(i);
    // Servings run from 2 to 5, so the amounts of different recipes are written for different
    // numbers of people.
    r.servings = 2 + i % 4;
    for (int k = 0; k < kIngredients; ++k) {
        RecipeIngredient ing;
        ing.id = QStringLiteral("i%1").arg(k);
        // Steps of 11 never meet within 15 lines modulo 120, so a recipe names no ingredient
        // twice, while different recipes do overlap: recipe 0 at k = 7 and recipe 11 at k = 0 both
        // give 77.
        const int pantry = (i * 7 + k * 11) % kPantry;
        ing.ingredientName = QStringLiteral("Ingredient %1").arg(pantry);
        if (k % 5 != 4) {
            ing.quantity = 25.0 * (k + 1);
            ing.unit = pantry % 3 == 0 ? QStringLiteral("ml") : QStringLiteral("g");
        }
        ing.originalText = ing.ingredientName;
        ing.sortOrder = k;
        r.ingredients.push_back(ing);
    }
    return r;
}

// The planned recipes: three weeks' favourites come back, so fewer recipes
// than meals are read.
QString menuBenchRecipeOfMeal(int meal) { return QStringLiteral("r%1").arg((meal % 17) * 23 % kRecipes); }

// Members are destroyed in reverse order, so the directory, declared first, outlives the store
// whose database file lies in it.
struct MenuBenchStore {
    QTemporaryDir dir;
    std::shared_ptr<docstore::DocumentStore> store;
    platform::PluginRegistry registry;

    MenuBenchStore()
    {
        store = std::make_shared<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db"))));
        registry.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store);
        // The registry is installed as a bare pointer, so it must stay alive and in place until
        // the destructor takes it out again.
        PlatformServices::install(&registry);
        // At most 500 recipes go into one commit; 1,200 would be written as 500, 500 and 200.
        for (int first = 0; first < kRecipes; first += 500) {
            docstore::WriteBatch batch = store->batch();
            for (int i = first; i < std::min(kRecipes, first + 500); ++i)
                batch.set(store->doc(QStringLiteral("recipes/r%1").arg(i)), menuBenchRecipe(i).toJson());
            bench_support::awaitVoid(batch.commit());
        }
        docstore::WriteBatch plan = store->batch();
        MealPlan week;
        week.ownerId = kUser;
        week.name = QStringLiteral("Week 10");
        week.startDate = QDateTime(QDate(2025, 3, 3), QTime(0, 0));
        week.endDate = week.startDate.addDays(6);
        plan.set(store->doc(QStringLiteral("meal_plans/P")), week.toJson());
        for (int m = 0; m < kMeals; ++m) {
            PlannedMeal meal;
            // Three meals a day fill the week exactly: meals 0 to 2 fall on 3 March and meals 18
            // to 20 on 9 March, the plan's end date.
            meal.date = week.startDate.addDays(m / 3);
            meal.mealType = kMealTypes[std::size_t(m % 3)];
            // Meals 17 to 20 repeat the recipes of meals 0 to 3, so 21 meals need 17 different
            // recipes.
            meal.recipeId = menuBenchRecipeOfMeal(m);
            meal.recipeTitle = QStringLiteral("Recipe");
            // Even meals set their own servings and odd ones leave them unset. With 500 recipes,
            // meal 8 asks for 5 servings of r184, which is written for 2.
            if (m % 2 == 0)
                meal.servings = 2 + m % 5;
            plan.set(store->doc(QStringLiteral("meal_plans/P/meals/m%1").arg(m, 2, 10, QLatin1Char('0'))), meal.toJson());
        }
        bench_support::awaitVoid(plan.commit());
    }
    // Runs before the members are destroyed, so the services never hold a pointer to a dead
    // registry.
    ~MenuBenchStore() { PlatformServices::install(nullptr); }
};

void BM_MenuShoppingList(benchmark::State& state)
{
    // Declared before the repositories, so that the store is filled and installed before they are
    // made and goes away after them.
    MenuBenchStore fixture;
    const CurrentUserId user = [] { return kUser; };
    const MenuPlannerRepository planner(user);
    const RecipeRepository cookbook(QStringLiteral("recipes"), QStringLiteral("recipe_images"));
    const ShoppingRepository shopping(user);

    // The items the list gets, as stored, for the baseline to write again.
    const QString sample = bench_support::await(planner.generateShoppingList(
        ShoppingPeriod::weekly, QStringLiteral("P"), QStringLiteral("Week 10"), cookbook, QStringLiteral("Shop"), shopping));
    const docstore::QuerySnapshot sampleItems
        = bench_support::await(fixture.store->collection(QStringLiteral("shoppingLists/%1/items").arg(sample)).get());
    // The list document's own fields are kept too, so the baseline writes the list as well as its
    // items.
    const docstore::Map sampleList = bench_support::await(fixture.store->doc(QStringLiteral("shoppingLists/") + sample).get()).data();
    std::vector<docstore::Map> items;
    for (const docstore::DocumentSnapshot& doc : sampleItems.docs())
        items.push_back(doc.data());

    double generated = 0;
    double raw = 0;
    std::size_t recipesRead = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Each pass leaves two more lists in the store, one from either side, so both sides work
        // on a store that grows alike.
        const QString listId = bench_support::await(planner.generateShoppingList(
            ShoppingPeriod::weekly, QStringLiteral("P"), QStringLiteral("Week 10"), cookbook, QStringLiteral("Shop"), shopping));
        generated += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        benchmark::DoNotOptimize(listId.constData());

        start = Clock::now();
        const docstore::QuerySnapshot meals
            = bench_support::await(fixture.store->collection(QStringLiteral("meal_plans/P/meals")).get());
        QSet<QString> seen;
        std::vector<docstore::Map> recipes;
        for (const docstore::DocumentSnapshot& meal : meals.docs()) {
            const QString id = meal.get("recipeId").toString();
            // A recipe planned twice is read once, which keeps the baseline at the least reading
            // the plan allows: 17 recipe reads, not 21.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            recipes.push_back(bench_support::await(fixture.store->doc(QStringLiteral("recipes/") + id).get()).data());
        }
        docstore::WriteBatch batch = fixture.store->batch();
        const docstore::DocumentReference list = fixture.store->collection(QStringLiteral("shoppingLists")).doc();
        batch.set(list, sampleList);
        const docstore::CollectionReference listItems = list.collection(QStringLiteral("items"));
        for (const docstore::Map& item : items)
            batch.set(listItems.doc(), item);
        // The clock stops only after the commit has been awaited, so the baseline's time includes
        // the write itself.
        bench_support::awaitVoid(batch.commit());
        raw += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        recipesRead = recipes.size();
    }
    // Without items or recipes the quotient would compare next to no work, so the run is reported
    // as an error.
    if (items.empty() || recipesRead == 0)
        state.SkipWithError("the plan gave no items");
    const double runs = double(state.iterations());
    state.counters["items"] = double(items.size());
    state.counters["recipes"] = double(recipesRead);
    state.counters["generate_ms"] = generated / runs / 1e6;
    state.counters["raw_ms"] = raw / runs / 1e6;
    // Both totals cover the same passes, so the count cancels out: 3.0e9 ns against 2.5e9 ns gives
    // 1.2. A zero baseline gives 0 instead of a division by zero.
    state.counters["ratio"] = raw > 0 ? generated / raw : 0;
}
BENCHMARK(BM_MenuShoppingList)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(100));

} // namespace

int main(int argc, char** argv)
{
    // Made before the benchmarks run, as Qt's event loop needs an application object; nothing is
    // drawn, so the core one is enough.
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
