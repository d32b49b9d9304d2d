// Every figure the loan schedule card shows for a 30-year monthly mortgage
// with 100 overpayments, five years in (the balance, the payment, the next
// payment and end dates, capital repaid, interest paid, total interest and
// cost, months left and the total overpaid), worked out through the loan
// calculator from terms read back from their stored form, as the detail
// screen holds them. In the same run the same 360 periods are walked once in
// a plain loop (interest on the balance carried, less the payment, the
// overpayments made so far taken off), the least a period-by-period schedule
// does; the quotient is the counter "ratio" (goal: at most 2).
#include "bench/bench_support.h"
#include "app/features/net_worth/models/loan_calculator.h"
#include "app/shared/utils/clock.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace orvello;
using SteadyClock = std::chrono::steady_clock;

// Each side is repeated within one timing, as one pass takes microseconds.
const int kRepeats = bench_support::scaled(2000, 20);
constexpr int kOverpayments = 100;

LoanDetails storedMortgage()
{
    const QDateTime now = Clock::now();
    LoanDetails loan;
    loan.principalAmount = 285000;
    loan.annualPercentageRate = 4.35;
    loan.termMonths = 360;
    loan.startDate = now.addYears(-5).addDays(-10);
    loan.arrangementFee = 999;
    loan.otherFees = 250;
    loan.collateral = QStringLiteral("12 Orchard Row");
    loan.hasEarlyRepaymentCharge = true;
    loan.earlyRepaymentChargePercent = 3;
    // Spread over the first ten years, so half are still to come.
    for (int i = 0; i < kOverpayments; ++i) {
        const QDateTime date = loan.startDate->addDays(36 * (i + 1));
        loan.overpayments.push_back({QString::number(date.toMSecsSinceEpoch()), date, 150.0 + i, std::nullopt});
    }
    // Stored dates come back in UTC, as the screen gets them.
    return LoanDetails::fromJson(loan.toJson());
}

struct Walked {
    double balance = 0;
    double interest = 0;
};

Walked walkPeriods(const LoanDetails& loan, double payment)
{
    const double rate = *loan.annualPercentageRate / 100 / 12;
    const QDateTime now = Clock::now();
    double overpaid = 0;
    for (const LoanOverpayment& overpayment : loan.overpayments)
        if (overpayment.date <= now)
            overpaid += overpayment.amount;
    Walked w {loan.principalAmount, 0};
    for (int k = 0; k < *loan.termMonths; ++k) {
        const double interest = w.balance * rate;
        w.interest += interest;
        w.balance += interest - payment;
    }
    w.balance -= overpaid;
    return w;
}

void BM_LoanSchedule(benchmark::State& state)
{
    const LoanDetails loan = storedMortgage();
    const LoanFigures check = LoanCalculator(loan).figuresNow();
    if (!check.payment || !check.nextPayment || !check.endDate || !check.totalCost || !check.monthsRemaining
        || check.balance <= 0 || check.balance >= loan.principalAmount) {
        state.SkipWithError("the card's figures are missing or out of range");
        return;
    }
    const double payment = *check.payment;
    double cardNs = 0;
    double walkNs = 0;
    for (auto _ : state) {
        auto start = SteadyClock::now();
        for (int i = 0; i < kRepeats; ++i) {
            LoanFigures figures = LoanCalculator(loan).figuresNow();
            benchmark::DoNotOptimize(figures);
        }
        cardNs += std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
        start = SteadyClock::now();
        for (int i = 0; i < kRepeats; ++i) {
            Walked walked = walkPeriods(loan, payment);
            benchmark::DoNotOptimize(walked);
        }
        walkNs += std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
    }
    const double passes = double(state.iterations()) * kRepeats;
    state.counters["card_us"] = cardNs / passes / 1e3;
    state.counters["walk_us"] = walkNs / passes / 1e3;
    state.counters["ratio"] = walkNs > 0 ? cardNs / walkNs : 0;
}
BENCHMARK(BM_LoanSchedule)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(20));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
