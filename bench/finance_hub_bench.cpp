// The finance hub's bill-splits card over a busy user's ledgers: 50 groups
// of 2,000 expenses, each shared by the user and one other member, with a
// few payments per group. Each run times the card's balance step (reading
// every group's expenses, splits and payments and adding up the user's
// balances) and, in the same run, the same balances reckoned on their own:
// the same reads and arithmetic done one group after another, as the
// total-balance report does; "ratio" is the first over the second, so it
// measures what the card adds. For where the time goes it also times the
// arithmetic alone on ledgers already in memory ("arithmetic_ratio") and the
// split read's second pass over the expense documents.
#include "bench/bench_await.h"
#include "bench/bench_signed_in_store.h"
#include "bench/bench_support.h"
#include "app/features/finance/bills_live_card.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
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
#include "platform/preferences/local/local_preferences.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace orvello;
using bench_support::await;

namespace {

using Clock = std::chrono::steady_clock;

const int kGroups = bench_support::scaled(50, 5);
const int kExpensesPerGroup = bench_support::scaled(2000, 40);
constexpr int kMembersPerGroup = 8;
constexpr int kPaymentsPerGroup = 5;

// One group's records as the reads return them.
struct Ledger {
    docstore::Map fields;
    std::vector<Expense> expenses;
    std::vector<ExpenseSplit> splits;
    std::vector<Payment> payments;
};

// The signed-in user with the groups above on a store of its own, made once
// for the run; the ledgers are read once for the in-memory side.
struct World : bench_support::BenchSignedInStore {
    std::vector<BillsLiveCardState::ActiveGroup> groups;
    std::vector<Ledger> ledgers;

    World()
    {
        seed();
        readLedgers();
    }
    void commitEvery(docstore::WriteBatch& batch, bool force = false)
    {
        if (batch.size() >= 400 || (force && batch.size() > 0)) {
            bench_support::awaitVoid(batch.commit());
            batch = store->batch();
        }
    }

    void seed()
    {
        docstore::WriteBatch batch = store->batch();
        const QDateTime when(QDate(2025, 6, 1), QTime(12, 0));
        for (int g = 0; g < kGroups; ++g) {
            const QString groupId = QStringLiteral("group-%1").arg(g);
            const auto member = [g](int m) { return QStringLiteral("member-%1-%2").arg(g).arg(m); };
            docstore::Array members {docstore::Value(uid)};
            for (int m = 0; m < kMembersPerGroup; ++m)
                members.emplace_back(member(m));
            docstore::Map group;
            group[QStringLiteral("name")] = groupId;
            group[QStringLiteral("members")] = members;
            group[QStringLiteral("currencies")] = docstore::Array {docstore::Value(QStringLiteral("GBP"))};
            batch.set(store->doc(QStringLiteral("groups/") + groupId), group);
            groups.push_back({groupId, group});
            for (int e = 0; e < kExpensesPerGroup; ++e) {
                const QString other = member(e % kMembersPerGroup);
                const double amount = 10 + (e % 17);
                Expense expense(QString(), groupId, QStringLiteral("Shared"), amount, e % 3 != 0 ? uid : other,
                    when.addSecs(-60 * e));
                const docstore::DocumentReference doc = store->collection(QStringLiteral("groups/%1/expenses").arg(groupId)).doc();
                batch.set(doc, expense.toFirestore());
                const docstore::CollectionReference splits = store->collection(doc.path() + QStringLiteral("/splits"));
                batch.set(splits.doc(), ExpenseSplit(QString(), doc.id(), uid, amount / 2).toFirestore());
                batch.set(splits.doc(), ExpenseSplit(QString(), doc.id(), other, amount / 2).toFirestore());
                commitEvery(batch);
            }
            for (int p = 0; p < kPaymentsPerGroup; ++p) {
                const Payment payment(QString(), groupId, member(p), uid, 15, when.addDays(p));
                batch.set(store->collection(QStringLiteral("groups/%1/payments").arg(groupId)).doc(), payment.toFirestore());
            }
            commitEvery(batch);
        }
        commitEvery(batch, true);
    }

    void readLedgers()
    {
        const FirestoreExpenseRepository expenses;
        const FirestoreExpenseSplitRepository splits;
        const FirestorePaymentRepository payments;
        for (const BillsLiveCardState::ActiveGroup& group : groups) {
            Ledger ledger;
            ledger.fields = group.fields;
            ledger.expenses = await(expenses.getExpenses(group.id));
            ledger.splits = await(splits.getSplitsForGroup(group.id));
            ledger.payments = await(payments.getPayments(group.id));
            ledgers.push_back(std::move(ledger));
        }
    }
};

World& world()
{
    static World w;
    return w;
}

double cardStepNs(World& w)
{
    const auto start = Clock::now();
    const double total = await(BillsLiveCardState::loadBalance(w.groups, w.uid, QStringLiteral("GBP")));
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// What the total-balance report reads for the same groups, one group after
// another, with the same arithmetic: what any screen pays that reads the
// ledgers afresh through the repositories.
double readsAndBalancesNs(World& w)
{
    const auto start = Clock::now();
    const FirestoreExpenseRepository expenseRepository;
    const FirestoreExpenseSplitRepository splitRepository;
    const FirestorePaymentRepository paymentRepository;
    double total = 0;
    for (const BillsLiveCardState::ActiveGroup& g : w.groups) {
        const std::vector<Expense> expenses = await(expenseRepository.getExpenses(g.id));
        const std::vector<ExpenseSplit> splits = await(splitRepository.getSplitsForGroup(g.id));
        const std::vector<Payment> payments = await(paymentRepository.getPayments(g.id));
        for (const Balance& b : BalanceService::groupBalances(g.fields, expenses, splits, payments, QStringLiteral("GBP"))) {
            if (b.userId == w.uid)
                total += b.amount;
        }
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The part of the split read that reads every group's expense documents a
// second time, to find the expenses whose splits it then reads.
double expenseRereadNs(World& w)
{
    const auto start = Clock::now();
    std::size_t docs = 0;
    for (const BillsLiveCardState::ActiveGroup& g : w.groups)
        docs += std::size_t(await(FirestoreExpenseRepository::expenses(g.id).get()).size());
    benchmark::DoNotOptimize(docs);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double balancesAloneNs(World& w)
{
    const auto start = Clock::now();
    double total = 0;
    for (const Ledger& l : w.ledgers) {
        for (const Balance& b : BalanceService::groupBalances(l.fields, l.expenses, l.splits, l.payments, QStringLiteral("GBP"))) {
            if (b.userId == w.uid)
                total += b.amount;
        }
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_FinanceCard(benchmark::State& state)
{
    World& w = world();
    double cardNs = 0;
    double aloneNs = 0;
    double readsNs = 0;
    double rereadNs = 0;
    for (auto _ : state) {
        cardNs += cardStepNs(w);
        aloneNs += balancesAloneNs(w);
        readsNs += readsAndBalancesNs(w);
        rereadNs += expenseRereadNs(w);
    }
    const double runs = double(state.iterations());
    state.counters["card_ms"] = cardNs / runs / 1e6;
    state.counters["balances_ms"] = aloneNs / runs / 1e6;
    state.counters["reads_and_balances_ms"] = readsNs / runs / 1e6;
    state.counters["expense_reread_ms"] = rereadNs / runs / 1e6;
    state.counters["ratio"] = readsNs > 0 ? cardNs / readsNs : 0;
    state.counters["arithmetic_ratio"] = aloneNs > 0 ? cardNs / aloneNs : 0;
}
BENCHMARK(BM_FinanceCard)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(2));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
