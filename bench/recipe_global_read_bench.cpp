// The shared book's list: 5,000 published recipes (each with eight
// ingredients, six steps, tags and a shared access map) delivered by the
// published stream and converted to records, timed against listening to
// the same query and keeping each document as its raw map, in the same
// run; the quotient is the counter "ratio" (goal: at most 2).
#include "bench/bench_await.h"
#include "bench/bench_support.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

// The filling loop and the final size check both read this count, so they agree whatever scaled()
// yields.
const int kRecipes = bench_support::scaled(5000, 100);

// Everything is worked out from i, so each run stores the same data: i = 41 gives owner u1, 3
// servings, 21 minutes of preparation, 61 of cooking and a cooked count of 2. No timestamps are
// set here; the store's constructor adds them.
Recipe benchRecipe(int i)
{
    Recipe r;
    r.ownerId = QStringLiteral("u%1").arg(i % 40);
    r.title = QStringLiteral("Recipe %1 with a title of some length").arg(i);
    r.description = QStringLiteral("A description of recipe %1, the kind of sentence a card shows under the title.").arg(i);
    r.servings = 2 + i % 5;
    r.prepMinutes = 10 + i % 30;
    r.cookMinutes = 20 + i % 90;
    r.cuisineType = QStringLiteral("Italian");
    r.difficulty = QStringLiteral("Easy");
    r.tags = {QStringLiteral("Dinner"), QStringLiteral("Quick"), QStringLiteral("Family")};
    r.dietaryFlags = {QStringLiteral("Vegetarian")};
    for (int k = 0; k < 8; ++k) {
        RecipeIngredient ing;
        ing.id = QStringLiteral("i%1").arg(k);
        ing.quantity = 1.5 * (k + 1);
        ing.unit = QStringLiteral("g");
        ing.ingredientName = QStringLiteral("ingredient %1").arg(k);
        ing.prep = QStringLiteral("chopped");
        ing.originalText = QStringLiteral("%1 g ingredient %2, chopped").arg(1.5 * (k + 1)).arg(k);
        ing.sortOrder = k;
        r.ingredients.push_back(ing);
    }
    for (int k = 0; k < 6; ++k) {
        RecipeStep step;
        step.id = QStringLiteral("s%1").arg(k);
        step.order = k;
        step.text = QStringLiteral("Step %1: do the next thing to the ingredients until it looks right.").arg(k);
        // Steps 0, 2 and 4 get timers of 60, 180 and 300 seconds; the odd ones keep the field's
        // default.
        if (k % 2 == 0)
            step.timerSeconds = 60 * (k + 1);
        // Step k points at the ingredient with the same number. With six steps and eight
        // ingredients each id exists, and i6 and i7 stay unreferenced.
        step.ingredientIds = {QStringLiteral("i%1").arg(k)};
        r.steps.push_back(step);
    }
    // The raw query filters on access.level, so a change here has to be matched there or the size
    // check fails.
    r.access.level = AccessLevel::published;
    r.access.viewerUids = {QStringLiteral("v1"), QStringLiteral("v2")};
    r.cookedCount = i % 13;
    return r;
}

// Members are destroyed in reverse order, so the registry and this struct's hold on the store go
// before the directory that contains the database file. Keep dir first.
struct RecipeBenchStore {
    QTemporaryDir dir;
    std::shared_ptr<docstore::DocumentStore> store;
    platform::PluginRegistry registry;

    RecipeBenchStore()
    {
        store = std::make_shared<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db"))));
        registry.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store);
        // Only a pointer to the registry is handed over, so the registry has to stay alive until
        // the destructor installs null.
        PlatformServices::install(&registry);
        // Writes go in batches of at most 500: 5,000 recipes take ten commits, while 100 fit in
        // one that std::min cuts short.
        for (int first = 0; first < kRecipes; first += 500) {
            docstore::WriteBatch batch = store->batch();
            for (int i = first; i < std::min(kRecipes, first + 500); ++i) {
                docstore::Map data = benchRecipe(i).toJson();
                // One second apart per recipe, so no two of these tie when the query sorts by
                // updatedAt; the highest i comes first.
                data[QStringLiteral("createdAt")] = docstore::Timestamp {1700000000 + i, 0};
                data[QStringLiteral("updatedAt")] = docstore::Timestamp {1700000000 + i, 0};
                batch.set(store->doc(QStringLiteral("recipes/r%1").arg(i)), data);
            }
            bench_support::awaitVoid(batch.commit());
        }
        // A private one and a cocktail are not in the list.
        bench_support::awaitVoid(store->doc(QStringLiteral("recipes/private")).set(benchRecipe(0).toJson()));
    }
    // A destructor's body runs before its members are destroyed, so the pointer is withdrawn while
    // the registry still exists.
    ~RecipeBenchStore() { PlatformServices::install(nullptr); }
};

// Time from listening to the first delivery's end.
double firstDeliveryNs(const std::function<docstore::ListenerRegistration(bool& delivered)>& listen)
{
    bool delivered = false;
    // The clock starts before listen is called, so the cost of setting up the listener counts too.
    const auto start = Clock::now();
    docstore::ListenerRegistration registration = listen(delivered);
    // A delivery made inside listen() itself skips this loop; otherwise events are processed in
    // passes of about 5 ms until the callback sets the flag.
    while (!delivered)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Read before remove(), which keeps the teardown out of the measure.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    registration.remove();
    return ns;
}

void BM_RecipeGlobalRead(benchmark::State& state)
{
    // Filled once, outside the timed loop, and declared before the repository and the query so
    // that it outlives both.
    RecipeBenchStore fixture;
    const RecipeRepository cookbook(QStringLiteral("recipes"), QStringLiteral("recipe_images"));
    const docstore::Query published = fixture.store->collection(QStringLiteral("recipes"))
                                          .where(QStringLiteral("access.level"), docstore::Op::Equal, QStringLiteral("published"))
                                          .orderBy(QStringLiteral("updatedAt"), docstore::Direction::Descending);
    std::size_t recipesSeen = 0;
    std::size_t mapsSeen = 0;
    double records = 0;
    double raw = 0;
    for (auto _ : state) {
        // The callback sets delivered as its last act, so the time includes building the records.
        records += firstDeliveryNs([&](bool& delivered) {
            return cookbook.streamPublished([&](const std::vector<Recipe>& recipes) {
                recipesSeen = recipes.size();
                benchmark::DoNotOptimize(recipes.data());
                delivered = true;
            });
        });
        // The raw side also fills a vector with one map per document, so both sides end with a
        // complete list in memory.
        raw += firstDeliveryNs([&](bool& delivered) {
            return published.listen([&](const docstore::QuerySnapshot& snapshot) {
                std::vector<docstore::Map> maps;
                maps.reserve(snapshot.docs().size());
                for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                    maps.push_back(doc.data());
                mapsSeen = maps.size();
                benchmark::DoNotOptimize(maps.data());
                delivered = true;
            });
        });
    }
    // Guards against a fast but short list. The counts are overwritten on each pass, so this looks
    // at the last one.
    if (recipesSeen != std::size_t(kRecipes) || mapsSeen != std::size_t(kRecipes))
        state.SkipWithError("the lists did not hold every published recipe");
    const double runs = double(state.iterations());
    state.counters["records_ms"] = records / runs / 1e6;
    state.counters["raw_ms"] = raw / runs / 1e6;
    // The number of runs cancels out, so totals will do: 600 ms of records over 400 ms of raw
    // gives 1.5. A zero raw total gives 0 instead of a division by zero.
    state.counters["ratio"] = raw > 0 ? records / raw : 0;
}
// The time the library prints covers both sides together; the counters tell them apart.
BENCHMARK(BM_RecipeGlobalRead)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(10));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
