// A CSV file of 10,000 rows imported into a shopping list the way the
// list screen does it: the bytes read into rows (decoding, the quoted
// cells, the quantities and each row's product group), the preview built
// and its first rows drawn offscreen, then the add button's writes (the one
// bulk write of the items, one write per product group that gains names,
// and the groups read again). In the same run the same 10,000 items go
// into another list through the bulk write alone; the quotient is the
// counter "ratio" (goal: at most 2).
#include "bench/bench_await.h"
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/shopping/dialogs/shopping_import_dialogs.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/product_group_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace orvello;

namespace {

using Clock = std::chrono::steady_clock;

const int kRows = bench_support::scaled(10000, 200);
constexpr int kGroups = 10;
const QString kUser = QStringLiteral("bench-user");

using bench_support::await;
using bench_support::awaitVoid;

QString productName(int i)
{
    return QStringLiteral("Product %1").arg(i);
}

// The file as an export writes it: every third row with a count and a
// size, every fifth with a category, some names quoted.
QByteArray benchCsv()
{
    QString text = QStringLiteral("Name,Quantity,Category,Ticked\n");
    for (int i = 0; i < kRows; ++i) {
        const QString name = i % 7 == 0 ? QStringLiteral("\"%1, loose\"").arg(productName(i)) : productName(i);
        const QString quantity = i % 3 == 0 ? QStringLiteral("2 \u00D7 500g") : (i % 3 == 1 ? QStringLiteral("3") : QString());
        const QString category = i % 5 == 0 ? QStringLiteral("Aisle %1").arg(i % kGroups) : QString();
        text += name + u',' + quantity + u',' + category + (i % 2 ? QStringLiteral(",true\n") : QStringLiteral(",false\n"));
    }
    return text.toUtf8();
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<docstore::DocumentStore> store;
    platform::PluginRegistry registry;
    ShoppingRepository repository {[] { return kUser; }};
    ProductGroupRepository groups {[] { return kUser; }};

    Fixture()
    {
        store = std::make_shared<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db"))));
        registry.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store);
        PlatformServices::install(&registry);
        // Half the products are filed, spread over the groups.
        docstore::WriteBatch batch = store->batch();
        for (int g = 0; g < kGroups; ++g) {
            docstore::Array names;
            for (int i = g; i < kRows / 2; i += kGroups)
                names.emplace_back(productName(i));
            batch.set(store->doc(QStringLiteral("users/%1/productGroups/g%2").arg(kUser).arg(g)),
                {{QStringLiteral("name"), QStringLiteral("Aisle %1").arg(g)}, {QStringLiteral("sortOrder"), qint64(g)},
                    {QStringLiteral("items"), names}, {QStringLiteral("isSystem"), false}});
        }
        awaitVoid(batch.commit());
    }
    ~Fixture() { PlatformServices::install(nullptr); }

    QString newList()
    {
        return await(repository.createList(QStringLiteral("Bench"), ShoppingPeriod::weekly, QStringLiteral("Tesco")));
    }
};

double importNs(Fixture& f, const QByteArray& bytes, const std::vector<ProductGroup>& groups)
{
    ShoppingImportTarget target;
    target.id = f.newList();
    target.name = QStringLiteral("Bench");
    target.context.repository = f.repository;
    target.context.productGroups = f.groups;
    target.context.groups = groups;
    const ShoppingImportServices services = ShoppingImportServices::forTarget(target);
    const auto start = Clock::now();
    ShoppingCsvImport read = readShoppingCsv(bytes, groups);
    AppDialog* preview = buildShoppingCsvPreview(target, read.rows, services, nullptr);
    preview->resize(480, 700);
    preview->show();
    auto* view = preview->findChild<QListView*>(QStringLiteral("previewRows"));
    view->doItemsLayout();
    const QPixmap drawn = view->viewport()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    awaitVoid(addShoppingCsvRows(target, std::move(read.rows), services));
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    delete preview;
    bench_support::settleShown();
    return ns;
}

double bulkNs(Fixture& f, const QStringList& names, const std::vector<std::optional<ShoppingItemQty>>& quantities)
{
    const QString listId = f.newList();
    const auto start = Clock::now();
    awaitVoid(f.repository.addListItemsBulk(listId, names, quantities));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_ShoppingCsvImport(benchmark::State& state)
{
    Fixture f;
    const QByteArray bytes = benchCsv();
    const std::vector<ProductGroup> groups = await(f.groups.getMyGroups());
    // What the bulk write alone is handed: the same names and quantities.
    const ShoppingCsvImport read = readShoppingCsv(bytes, groups);
    if (read.rows.size() != size_t(kRows)) {
        state.SkipWithError("the file did not read back whole");
        return;
    }
    QStringList names;
    std::vector<std::optional<ShoppingItemQty>> quantities;
    for (const ShoppingCsvRow& row : read.rows) {
        names.append(row.name);
        quantities.push_back(row.quantity);
    }
    double importTotal = 0;
    double bulkTotal = 0;
    for (auto _ : state) {
        importTotal += importNs(f, bytes, groups);
        bulkTotal += bulkNs(f, names, quantities);
    }
    const double runs = double(state.iterations());
    state.counters["import_ms"] = importTotal / runs / 1e6;
    state.counters["bulk_ms"] = bulkTotal / runs / 1e6;
    state.counters["ratio"] = bulkTotal > 0 ? importTotal / bulkTotal : 0;
}
BENCHMARK(BM_ShoppingCsvImport)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(3));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
