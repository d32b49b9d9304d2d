// Balances, the greedy settlement plan and the direct settlements of one
// large group: 50 members, 20,000 expenses with ten shares each (200,000
// splits), and the same ledger doubled to show the work grows linearly.
#include "bench/bench_support.h"
#include "app/shared/services/balance_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <random>

using namespace orvello;

namespace {

constexpr int memberCount = 50;
constexpr int splitsPerExpense = 10;

struct Ledger {
    std::vector<Expense> expenses;
    std::vector<ExpenseSplit> splits;
    std::vector<Payment> payments;
    QHash<QString, double> rates {{QStringLiteral("EUR"), 0.85}, {QStringLiteral("USD"), 0.79}};
};

Ledger makeLedger(int expenseCount)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> member(0, memberCount - 1);
    std::uniform_int_distribution<int> cents(100, 50000);
    QStringList members;
    for (int i = 0; i < memberCount; ++i)
        members << QStringLiteral("member-%1").arg(i);
    const QString currencies[] = {QStringLiteral("GBP"), QStringLiteral("GBP"), QStringLiteral("EUR"),
        QStringLiteral("USD")};
    const QDateTime date(QDate(2025, 1, 1), QTime(12, 0));

    Ledger l;
    l.expenses.reserve(std::size_t(expenseCount));
    l.splits.reserve(std::size_t(expenseCount) * splitsPerExpense);
    for (int e = 0; e < expenseCount; ++e) {
        const QString id = QStringLiteral("expense-%1").arg(e);
        const double total = cents(random) / 100.0;
        Expense expense(id, QStringLiteral("group"), QStringLiteral("t"), total, members[member(random)], date);
        expense.currencyCode = currencies[e % 4];
        if (e % 8 == 2)
            expense.exchangeRate = 0.86;
        l.expenses.push_back(std::move(expense));
        const int first = member(random);
        for (int s = 0; s < splitsPerExpense; ++s) {
            l.splits.emplace_back(QStringLiteral("split-%1-%2").arg(e).arg(s), id,
                members[(first + s * 3) % memberCount], total / splitsPerExpense);
        }
    }
    for (int p = 0; p < expenseCount / 20; ++p) {
        l.payments.emplace_back(QStringLiteral("payment-%1").arg(p), QStringLiteral("group"), members[member(random)],
            members[member(random)], cents(random) / 100.0, date);
    }
    return l;
}

// One ledger at a time, so that a run of the doubled input is not slowed by
// the memory of the smaller one still being held.
const Ledger& ledger(int expenseCount)
{
    static int heldCount = -1;
    static std::unique_ptr<Ledger> held;
    if (heldCount != expenseCount) {
        held.reset();
        held = std::make_unique<Ledger>(makeLedger(expenseCount));
        heldCount = expenseCount;
    }
    return *held;
}

void reportPerSplit(benchmark::State& state, const Ledger& l)
{
    const double splits = double(l.splits.size());
    state.SetComplexityN(qint64(l.splits.size()));
    state.counters["splits"] = splits;
    // Seconds per split: the rate inverted.
    state.counters["time_per_split"] =
        benchmark::Counter(splits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CalculateBalancesAndSimplifyDebts(benchmark::State& state)
{
    const Ledger& l = ledger(int(state.range(0)));
    for (auto _ : state) {
        const auto balances =
            BalanceService::calculateBalances(l.expenses, l.splits, l.payments, QStringLiteral("GBP"), l.rates);
        auto plan = BalanceService::simplifyDebts(balances);
        benchmark::DoNotOptimize(plan);
    }
    reportPerSplit(state, l);
}

void BM_DirectSettlements(benchmark::State& state)
{
    const Ledger& l = ledger(int(state.range(0)));
    for (auto _ : state) {
        auto settlements =
            BalanceService::directSettlements(l.expenses, l.splits, l.payments, QStringLiteral("GBP"), l.rates);
        benchmark::DoNotOptimize(settlements);
    }
    reportPerSplit(state, l);
}

} // namespace

// 20,000 expenses (200,000 splits) and twice that: the complexity fit and
// time_per_split show whether doubling the input at most doubles the time.
// Medians of a few repetitions, since the machine is shared.
BENCHMARK(BM_CalculateBalancesAndSimplifyDebts)
    ->ArgsProduct({bench_support::sizes({20000, 40000})})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench_support::scaled(3, 1))
    ->ReportAggregatesOnly(true)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DirectSettlements)
    ->ArgsProduct({bench_support::sizes({20000, 40000})})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench_support::scaled(3, 1))
    ->ReportAggregatesOnly(true)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
