// The budget tracker's load over a busy user's ledgers: 20,000 expenses
// spread over 24 months in 50 groups, most paid by the user, in every
// spending category, all in the user's own currency. Two cases: "cold"
// starts with no spending cache, so the load closes the six months before
// this one as well as reading this one; "warm" starts with the cache filled
// and reads this month alone. Each is timed against the same expense
// queries issued through the expense repository (the same ranges, group
// after group) with their amounts summed in one loop, in the same run; the
// quotient is the counter "ratio" (goal: at most 2). What the load adds is
// everything else it reads (profile, groups) and its per-category sums.
#include "bench/bench_await.h"
#include "bench/bench_signed_in_store.h"
#include "bench/bench_support.h"
#include "app/features/budget/screens/budget_tracker_state.h"
#include "app/shared/models/expense.h"
#include "app/shared/services/category_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace orvello;
using bench_support::await;

namespace {

using SteadyClock = std::chrono::steady_clock;

const int kGroups = bench_support::scaled(50, 5);
const int kExpenses = bench_support::scaled(20000, 600);
constexpr int kMonths = 24;
constexpr int kClosedMonths = 6;
constexpr int kOthersPerGroup = 4;

// Mid-month, so this month holds expenses on both sides of today.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

// The first day of the month `monthsBack` before this one (-1: the next).
QDateTime budgetBenchMonthStart(int monthsBack)
{
    const QDate day = kNow.date().addMonths(-monthsBack);
    return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0));
}

// The signed-in user and the ledgers above on a store of their own, made
// once for both cases.
struct BudgetBenchWorld : bench_support::BenchSignedInStore {
    QStringList groups;
    // What the user paid this month, for checking the load counted it all.
    double paidThisMonth = 0;

    BudgetBenchWorld()
    {
        Clock::setFixed(kNow);
        seed();
    }
    ~BudgetBenchWorld() { Clock::reset(); }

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
        docstore::Map profile;
        profile[QStringLiteral("email")] = QStringLiteral("owner@example.com");
        profile[QStringLiteral("defaultCurrency")] = QStringLiteral("GBP");
        docstore::Map limits;
        for (const auto& [id, label] : CategoryService::parents()) {
            Q_UNUSED(label);
            limits[id] = 300.0;
        }
        profile[QStringLiteral("budgetLimits")] = limits;
        batch.set(store->doc(QStringLiteral("users/") + uid), profile);

        const std::vector<SpendingCategory>& categories = CategoryService::all();
        const QDateTime nextMonth = budgetBenchMonthStart(-1);
        const QDateTime thisMonth = budgetBenchMonthStart(0);
        for (int g = 0; g < kGroups; ++g) {
            const QString groupId = QStringLiteral("group-%1").arg(g);
            groups << groupId;
            docstore::Array members {docstore::Value(uid)};
            for (int m = 0; m < kOthersPerGroup; ++m)
                members.emplace_back(QStringLiteral("member-%1-%2").arg(g).arg(m));
            docstore::Map group;
            group[QStringLiteral("name")] = groupId;
            group[QStringLiteral("members")] = members;
            group[QStringLiteral("currencies")] = docstore::Array {docstore::Value(QStringLiteral("GBP"))};
            batch.set(store->doc(QStringLiteral("groups/") + groupId), group);
        }
        commitEvery(batch, true);
        for (int e = 0; e < kExpenses; ++e) {
            const int g = e % kGroups;
            const int monthsBack = (e / kGroups * 7 + g) % kMonths;
            const QDateTime date = budgetBenchMonthStart(monthsBack).addDays(e % 28).addSecs(3600 * (8 + e % 12));
            // Four in five are the user's; the rest another member's.
            const QString payer = e % 5 != 0 ? uid : QStringLiteral("member-%1-%2").arg(g).arg(e % kOthersPerGroup);
            const double amount = 2.5 + double((e * 37) % 800) / 4;
            const QString category = categories[std::size_t(e * 13 + g) % categories.size()].id;
            Expense expense(QString(), groups[g], QStringLiteral("Spend %1").arg(e), amount, payer, date, RoundingPolicy::payer,
                QStringLiteral("GBP"), std::nullopt, category);
            if (e % 40 == 0) {
                expense.recurrence = RecurrenceRule::monthly;
                expense.nextDueDate = date.addMonths(1);
            }
            if (payer == uid && date >= thisMonth && date < nextMonth)
                paidThisMonth += amount;
            batch.set(store->collection(QStringLiteral("groups/%1/expenses").arg(groups[g])).doc(), expense.toFirestore());
            commitEvery(batch);
        }
        commitEvery(batch, true);
    }

    void emptyTheCache()
    {
        docstore::Map fields;
        fields[QStringLiteral("spendingCache")] = docstore::FieldValue::deleteField();
        bench_support::awaitVoid(store->doc(QStringLiteral("users/") + uid).update(fields));
    }

    // The load stores its cache and closed months without waiting for them;
    // they finish here, outside either timing.
    void settle()
    {
        for (int pass = 0; pass < 20; ++pass)
            QCoreApplication::processEvents();
    }
};

BudgetBenchWorld& budgetBenchWorld()
{
    static BudgetBenchWorld w;
    return w;
}

double loadNs(bool& counted)
{
    BudgetTrackerState tracker;
    const auto start = SteadyClock::now();
    bench_support::awaitVoid(tracker.load());
    const double ns = std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
    double spent = 0;
    for (const double amount : tracker.figures().spent)
        spent += amount;
    counted = !tracker.loadFailed() && std::abs(spent - budgetBenchWorld().paidThisMonth) < 0.01;
    return ns;
}

// The same expense queries, group after group, and their amounts summed.
double queriesNs(bool closing)
{
    BudgetBenchWorld& w = budgetBenchWorld();
    const FirestoreExpenseRepository expenses;
    const QDateTime thisMonth = budgetBenchMonthStart(0);
    const QDateTime nextMonth = budgetBenchMonthStart(-1);
    const QDateTime closedFrom = budgetBenchMonthStart(kClosedMonths);
    const auto start = SteadyClock::now();
    double total = 0;
    for (const QString& group : w.groups) {
        std::vector<Expense> read;
        if (closing)
            read = await(expenses.getExpenses(group, closedFrom, thisMonth));
        std::vector<Expense> current = await(expenses.getExpenses(group, thisMonth, nextMonth));
        read.insert(read.end(), std::make_move_iterator(current.begin()), std::make_move_iterator(current.end()));
        for (const Expense& e : read)
            total += e.totalAmount;
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
}

void BM_BudgetLoad(benchmark::State& state, bool cold)
{
    BudgetBenchWorld& w = budgetBenchWorld();
    // A first load fills the cache for the warm case.
    bool counted = false;
    loadNs(counted);
    w.settle();
    if (!counted) {
        state.SkipWithError("the load failed or did not count this month's spending");
        return;
    }
    double load = 0;
    double queries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            w.emptyTheCache();
        state.ResumeTiming();
        load += loadNs(counted);
        state.PauseTiming();
        w.settle();
        state.ResumeTiming();
        queries += queriesNs(cold);
    }
    const double runs = double(state.iterations());
    state.counters["load_ms"] = load / runs / 1e6;
    state.counters["queries_ms"] = queries / runs / 1e6;
    state.counters["ratio"] = queries > 0 ? load / queries : 0;
}
BENCHMARK_CAPTURE(BM_BudgetLoad, cold, true)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(10));
BENCHMARK_CAPTURE(BM_BudgetLoad, warm, false)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(10));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
