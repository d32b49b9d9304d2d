// Opening a large group's ledger: 10,000 expenses with five shares each
// (50,000 splits). Each run times the ledger screen's own work, from the
// store to the data of the first rows it shows, and, in the same run, the
// work it cannot do without: reading the same expenses, splits and payments
// through the repositories and computing their balances. "ratio" is the
// first over the second.
#include "bench/bench_await.h"
#include "bench/bench_support.h"
#include "app/features/groups/ledger/expense_filter.h"
#include "app/features/groups/screens/group_detail_state.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/platform_services.h"
#include "platform/auth/local/local_auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace orvello;

namespace {

const int kExpenses = bench_support::scaled(10000, 200);
constexpr int kSharesPerExpense = 5;
constexpr int kMembers = 10;
constexpr int kPayments = 200;
const QString kGroup = QStringLiteral("bench-group");

using bench_support::await;
using bench_support::awaitVoid;

QString member(int i) { return QStringLiteral("member-%1").arg(i); }

// One store with the group, its members' profiles and its ledger, built
// once for every benchmark of the binary; the first member is signed in.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<docstore::DocumentStore> store;
    std::shared_ptr<platform::LocalAuth> auth;
    platform::PluginRegistry registry;

    Fixture()
    {
        store = std::make_shared<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db"))));
        platform::LocalAuth::Options options;
        options.dataDirectory = dir.path();
        options.mailSender = [](platform::AccountMail) -> QCoro::Task<> { co_return; };
        auth = std::make_shared<platform::LocalAuth>(options);
        namespace plugins = platform::plugins;
        registry.add<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore), store);
        registry.add<platform::Auth>(QString::fromLatin1(plugins::kAuth), auth);
        PlatformServices::install(&registry);
        const platform::AuthUser me = await(
            auth->createUserWithEmailAndPassword(QStringLiteral("bench@example.org"), QStringLiteral("long enough secret 42")));
        fill(me.uid);
    }
    ~Fixture() { PlatformServices::install(nullptr); }

    void fill(const QString& me)
    {
        QStringList members{me};
        for (int i = 1; i < kMembers; ++i)
            members << member(i);
        docstore::WriteBatch group = store->batch();
        docstore::Map groupData;
        groupData[QStringLiteral("name")] = QStringLiteral("Bench");
        groupData[QStringLiteral("type")] = QStringLiteral("trip");
        groupData[QStringLiteral("createdBy")] = me;
        docstore::Array ids;
        for (const QString& id : members)
            ids.push_back(id);
        groupData[QStringLiteral("members")] = ids;
        groupData[QStringLiteral("admins")] = docstore::Array{docstore::Value(me)};
        group.set(store->doc(QStringLiteral("groups/") + kGroup), groupData);
        for (const QString& id : members) {
            docstore::Map user;
            user[QStringLiteral("displayName")] = QStringLiteral("Name of ") + id;
            user[QStringLiteral("email")] = id + QStringLiteral("@example.org");
            group.set(store->doc(QStringLiteral("users/") + id), user);
        }
        awaitVoid(group.commit());

        const docstore::CollectionReference expenses = FirestoreExpenseRepository::expenses(kGroup);
        const QDateTime start(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
        for (int from = 0; from < kExpenses; from += 80) {
            docstore::WriteBatch batch = store->batch();
            for (int e = from; e < std::min(kExpenses, from + 80); ++e) {
                const QString id = QStringLiteral("expense-%1").arg(e, 5, 10, QLatin1Char('0'));
                const double total = 10.0 + (e * 37 % 9000) / 100.0;
                Expense expense(id, kGroup, QStringLiteral("Expense %1").arg(e), total, members[e % kMembers],
                    start.addSecs(qint64(e) * 3600));
                if (e % 7 == 0)
                    expense.currencyCode = QStringLiteral("EUR");
                expense.isPrivate = e % 50 == 0;
                batch.set(expenses.doc(id), expense.toFirestore());
                const docstore::CollectionReference splits = FirestoreExpenseSplitRepository::splits(kGroup, id);
                for (int s = 0; s < kSharesPerExpense; ++s) {
                    const ExpenseSplit split(QString(), id, members[(e + s) % kMembers], total / kSharesPerExpense);
                    batch.set(splits.doc(QStringLiteral("s%1").arg(s)), FirestoreExpenseSplitRepository::toDocument(id, split));
                }
            }
            awaitVoid(batch.commit());
        }
        docstore::WriteBatch payments = store->batch();
        const docstore::CollectionReference paymentDocs = FirestorePaymentRepository::payments(kGroup);
        for (int p = 0; p < kPayments; ++p) {
            const Payment payment(QString(), kGroup, members[p % kMembers], members[(p + 3) % kMembers], 5.0 + p,
                start.addDays(p));
            payments.set(paymentDocs.doc(), payment.toFirestore());
        }
        awaitVoid(payments.commit());
    }

    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What the screen does before its first rows can be drawn: the load, the
// view data every tab reads, and the expense list's filter pass with the
// summary figures and the tiles of the rows on screen.
std::size_t openLedger(GroupDetailScreenState& state)
{
    GroupLedgerLoad load = await(state.loadData());
    auto view = std::make_shared<const GroupLedgerView>(
        buildGroupLedgerView(std::move(load.settings), std::move(load.data), signedInUserId()));
    ExpenseFilter filter;
    filter.setView(view);
    const FilterResult result = filter.apply();
    std::size_t work = view->balances.size() + std::size_t(filter.tripTotalText().size())
        + std::size_t(filter.myLiabilityText().size());
    const int shown = std::min<int>(20, int(result.rows.size()));
    for (int i = 0; i < shown; ++i) {
        const ExpenseTile tile = filter.tile(result.rows[std::size_t(i)]);
        benchmark::DoNotOptimize(&tile);
        ++work;
    }
    return work;
}

// The same documents through the repositories, and their balances.
std::size_t readAndBalance()
{
    const FirestoreExpenseRepository expenseRepository;
    const FirestoreExpenseSplitRepository splitRepository;
    const FirestorePaymentRepository paymentRepository;
    const std::vector<Expense> expenses = await(expenseRepository.getExpenses(kGroup));
    const std::vector<ExpenseSplit> splits = await(splitRepository.getSplitsForGroup(kGroup));
    const std::vector<Payment> payments = await(paymentRepository.getPayments(kGroup));
    const std::vector<Balance> balances = BalanceService::calculateBalances(
        expenses, splits, payments, QStringLiteral("GBP"), {}, QStringLiteral("GBP"));
    return balances.size() + expenses.size();
}

void BM_GroupLedgerOpen(benchmark::State& state)
{
    Fixture::instance();
    GroupDetailScreenState screen(GroupDetailArgs{kGroup, QStringLiteral("Bench"), GroupType::trip, false, 0});
    // Warm both once so neither side pays for the first read of the file.
    benchmark::DoNotOptimize(openLedger(screen));
    benchmark::DoNotOptimize(readAndBalance());

    double openMs = 0;
    double baseMs = 0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        benchmark::DoNotOptimize(openLedger(screen));
        openMs += msSince(a);
        state.PauseTiming();
        const Clock::time_point b = Clock::now();
        benchmark::DoNotOptimize(readAndBalance());
        baseMs += msSince(b);
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["open_ms"] = openMs / runs;
    state.counters["read_and_balance_ms"] = baseMs / runs;
    state.counters["ratio"] = baseMs > 0 ? openMs / baseMs : 0;
}
BENCHMARK(BM_GroupLedgerOpen)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    // The screen's state needs no window, but the app library's widgets
    // expect a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
