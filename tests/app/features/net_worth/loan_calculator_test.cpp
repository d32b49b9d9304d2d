/*
 * Checks LoanCalculator against worked figures, a schedule walked period by period and tables of
 * calendar dates. The tests fill a LoanDetails, hand it to a LoanCalculator and compare what it
 * answers. Figures asked for without a moment depend on Clock, which is state shared by the whole
 * binary: the fixture pins it at kNow and releases it, while a plain TEST that needs a fixed time
 * has to set and reset it itself. currentBalance also accepts a moment, so it can be tested
 * without touching Clock. The tables run in loops, with SCOPED_TRACE naming the row that failed.
 */
#include "app/features/net_worth/models/loan_calculator.h"
#include "app/shared/utils/clock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace loan_calculator_test {

using namespace orvello;
using testing_support::s;

namespace {

// Local noon, so that whole days and calendar months are what they look like.
const QDateTime kNow(QDate(2026, 4, 15), QTime(12, 0));

// For tests whose expected figures hold only at kNow. The loans start relative to that moment or
// on fixed dates near it, so moving kNow to another month changes the payments elapsed and with
// them most of the expected numbers.
class LoanCalculatorAtNoon : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kNow); }
    // GoogleTest runs TearDown even when a fatal assertion has left the test body early, so the
    // pinned time does not leak into later tests.
    void TearDown() override { Clock::reset(); }
};

// 10,000 at 6 % over a year, repaid monthly, three payments made by now.
LoanDetails sixPercentLoan()
{
    LoanDetails loan;
    loan.principalAmount = 10000;
    loan.annualPercentageRate = 6;
    loan.termMonths = 12;
    loan.startDate = QDateTime(QDate(2026, 1, 10), QTime(9, 0));
    return loan;
}

// Builds an overpayment whose first field is the moment in milliseconds as text. Two overpayments
// made for the same moment therefore carry the same text, which the "overpaid beyond the balance"
// row relies on being harmless to the sum.
LoanOverpayment overpaymentOf(double amount, const QDateTime& date)
{
    return {QString::number(date.toMSecsSinceEpoch()), date, amount, std::nullopt};
}

// Takes the loan by value, edits that copy through the callable and returns it, so a table row can
// state just what differs from the base loan.
LoanDetails with(LoanDetails loan, auto change)
{
    change(loan);
    return loan;
}

// What a lender's statement shows period by period: interest on the balance
// carried, less the payment.
struct SchedulePeriod {
    // What is still owed after the period's payment. Nothing stops it at zero, so it turns
    // negative once the payments exceed the debt.
    double balance = 0;
    double interestSoFar = 0;
};

// Returns periods + 1 entries: index 0 is the loan before any payment and index k the state after
// k payments. The rate is a fraction per period, not a yearly percentage.
std::vector<SchedulePeriod> scheduleOf(double principal, double rate, double payment, int periods)
{
    std::vector<SchedulePeriod> schedule {{principal, 0}};
    for (int k = 1; k <= periods; ++k) {
        // This reference into the vector may dangle once push_back reallocates. It is read only
        // while the new element is being built, before that can happen.
        const SchedulePeriod& before = schedule.back();
        const double interest = before.balance * rate;
        schedule.push_back({before.balance + interest - payment, before.interestSoFar + interest});
    }
    return schedule;
}

} // namespace

TEST_F(LoanCalculatorAtNoon, WorksOutTheFiguresOfTheWorkedExamples)
{
    const QDateTime lastWeek = kNow.addDays(-7);
    // An empty optional means the calculator must give no figure at all, which is a different
    // result from 0.
    struct Case {
        const char* what;
        LoanDetails loan;
        std::optional<double> payment;
        double balance;
        double capitalRepaid;
        double interestPaid;
        std::optional<double> totalInterest;
        std::optional<int> monthsRemaining;
    };
    // The first row, traced: 10 January to 15 April crosses three month boundaries, so three
    // payments of 860.66 make 2581.99. The balance has fallen by 2444.17, and the remaining 137.82
    // is interest paid. Over the term, twelve payments less the 10000 borrowed leave 327.97, and
    // 12 - 3 gives 9 months remaining.
    const Case cases[] = {
        {"capital and interest", sixPercentLoan(), 860.66, 7555.83, 2444.17, 137.82, 327.97, 9},
        // Overpayments count as capital repaid, so here the payments made
        // cover less than the capital gone and no interest shows as paid.
        {"with an overpayment made", with(sixPercentLoan(), [&](LoanDetails& l) {
             // One overpayment lies a week back and one a day ahead. Only the first lowers the
             // balance: 7555.83 - 500 = 7055.83.
             l.overpayments = {overpaymentOf(500, lastWeek), overpaymentOf(1000, kNow.addDays(1))};
         }), 860.66, 7055.83, 2944.17, 0, 327.97, 9},
        {"interest only", with(sixPercentLoan(), [](LoanDetails& l) {
             // The balance stays at the principal, and the 500 overpayment changes neither it nor
             // the interest. Interest is 10000 * 6 % * 3/12 = 150 so far and 600 for the year,
             // while the computed payment remains the 860.66 of a repayment loan.
             l.repaymentType = LoanRepaymentType::interestOnly;
             l.overpayments = {overpaymentOf(500, kNow.addDays(-7))};
         }), 860.66, 10000, 0, 150, 600, 9},
        {"bullet", with(sixPercentLoan(), [](LoanDetails& l) { l.repaymentType = LoanRepaymentType::bulletRepayment; }),
            860.66, 10000, 0, 150, 600, 9},
        {"interest free, six payments in", with(sixPercentLoan(), [&](LoanDetails& l) {
             // 12000 over 24 payments is 500 each. Six month boundaries from October to April give
             // 3000 repaid and 9000 left; the recorded 2000 does not enter either of these
             // figures.
             l.principalAmount = 12000;
             l.annualPercentageRate = 0;
             l.termMonths = 24;
             l.startDate = QDateTime(QDate(2025, 10, 10), QTime(9, 0));
             l.overpayments = {overpaymentOf(2000, lastWeek)};
         }), 500, 9000, 3000, 0, 0, 18},
        {"an entered payment replaces the worked-out one", with(sixPercentLoan(), [](LoanDetails& l) {
             // The interest follows from the entered payment too: three payments of 900 less
             // 2562.77 of capital give 137.23 so far, and 12 * 900 - 10000 gives 800 over the
             // term.
             l.regularPaymentAmount = 900;
         }), 900, 7437.23, 2562.77, 137.23, 800, 9},
        {"an entered payment without a rate", with(sixPercentLoan(), [](LoanDetails& l) {
             // With no rate the balance cannot be worked out and stays at the principal, although
             // three payments have fallen due. Total interest is absent rather than 0, because a
             // missing rate is not the same as 0 %.
             l.regularPaymentAmount = 900;
             l.annualPercentageRate.reset();
         }), 900, 10000, 0, 0, std::nullopt, 9},
        {"started in the future", with(sixPercentLoan(), [](LoanDetails& l) {
             // A start after now counts as no payments elapsed, not as a negative number, so the
             // whole term of 12 months remains.
             l.startDate = kNow.addMonths(1);
         }), 860.66, 10000, 0, 0, 327.97, 12},
        {"past the term", with(sixPercentLoan(), [](LoanDetails& l) { l.startDate = kNow.addYears(-3); }),
            860.66, 0, 10000, 327.97, 327.97, 0},
        {"overpaid beyond the balance", with(sixPercentLoan(), [&](LoanDetails& l) {
             // Both entries are for the same moment and both must count: a single 6000 would leave
             // 1555.83. Together they exceed the balance, which stops at 0, and capital repaid
             // stops at the principal.
             l.overpayments = {overpaymentOf(6000, lastWeek), overpaymentOf(6000, lastWeek)};
         }), 860.66, 0, 10000, 0, 327.97, 9},
        {"no term", with(sixPercentLoan(), [](LoanDetails& l) { l.termMonths.reset(); }),
            std::nullopt, 10000, 0, 0, std::nullopt, std::nullopt},
        {"no start", with(sixPercentLoan(), [](LoanDetails& l) { l.startDate.reset(); }),
            860.66, 10000, 0, 0, 327.97, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoanCalculator calculator(c.loan);
        // Presence is compared first, and fatally, so that the dereference below never touches an
        // empty optional. A mismatch ends the whole test, including the rows after it.
        ASSERT_EQ(calculator.computedPayment().has_value(), c.payment.has_value());
        if (c.payment) {
            EXPECT_NEAR(*calculator.computedPayment(), *c.payment, 0.005);
        }
        const double balance = calculator.currentBalance();
        EXPECT_NEAR(balance, c.balance, 0.005);
        // The tolerance above would let a balance of -0.004 pass for 0; this check does not.
        EXPECT_GE(balance, 0);
        EXPECT_NEAR(calculator.capitalRepaidToDate(), c.capitalRepaid, 0.005);
        EXPECT_NEAR(calculator.interestPaidToDate(), c.interestPaid, 0.005);
        ASSERT_EQ(calculator.totalInterestPayable().has_value(), c.totalInterest.has_value());
        if (c.totalInterest) {
            EXPECT_NEAR(*calculator.totalInterestPayable(), *c.totalInterest, 0.005);
        }
        EXPECT_EQ(calculator.monthsRemaining(), c.monthsRemaining);

        // Read together, the figures are the same as one by one.
        const LoanFigures figures = calculator.figuresNow();
        // Compared exactly rather than within a tolerance, since both routes are meant to yield
        // the very same doubles.
        EXPECT_EQ(figures.balance, balance);
        EXPECT_EQ(figures.payment, calculator.computedPayment());
        EXPECT_EQ(figures.capitalRepaid, calculator.capitalRepaidToDate());
        EXPECT_EQ(figures.interestPaid, calculator.interestPaidToDate());
        EXPECT_EQ(figures.totalInterest, calculator.totalInterestPayable());
        EXPECT_EQ(figures.totalCost, calculator.totalCostOfBorrowing());
        EXPECT_EQ(figures.monthsRemaining, c.monthsRemaining);
        EXPECT_EQ(figures.nextPayment, calculator.nextPaymentDate());
        EXPECT_EQ(figures.endDate, calculator.endDate());
        // The overpaid total takes in everything recorded, even entries dated after now. In the
        // row with 500 last week and 1000 tomorrow it is 1500, though the balance drops by just
        // 500.
        double recorded = 0;
        for (const LoanOverpayment& overpayment : c.loan.overpayments)
            recorded += overpayment.amount;
        EXPECT_EQ(figures.totalOverpaid, recorded);
    }
}

TEST_F(LoanCalculatorAtNoon, KeepsTheUnroundedBalanceAndCountsOverpaymentsUpToTheMomentAsked)
{
    const QDateTime paidAt = kNow.addDays(-3);
    const LoanDetails loan = with(sixPercentLoan(), [&](LoanDetails& l) { l.overpayments = {overpaymentOf(500, paidAt)}; });
    const LoanCalculator calculator(loan);
    EXPECT_DOUBLE_EQ(calculator.currentBalance(), 7055.826877724099);
    // An overpayment counts from its own moment on, inclusive. One millisecond earlier, in the
    // next check, the balance is exactly 500 higher.
    EXPECT_DOUBLE_EQ(calculator.currentBalance(paidAt), 7055.826877724099);
    EXPECT_DOUBLE_EQ(calculator.currentBalance(paidAt.addMSecs(-1)), 7555.826877724099);
    // Before the start nothing has been paid, whatever was recorded.
    EXPECT_DOUBLE_EQ(calculator.currentBalance(loan.startDate->addSecs(-1)), 10000);
}

TEST_F(LoanCalculatorAtNoon, AddsBothFeesToTheInterestForTheCostOfBorrowing)
{
    struct Case {
        const char* what;
        std::optional<double> arrangementFee;
        std::optional<double> otherFees;
        std::optional<double> rate;
        std::optional<double> cost;
    };
    // 327.9716 is the base loan's interest to four places, tight enough for the 0.0001 tolerance
    // below. A fee left empty adds nothing, as in 327.9716 + 50, but a missing rate leaves the
    // cost without a value even when both fees are known.
    const Case cases[] = {
        {"both fees", 999, 1.03, 6, 327.9716 + 1000.03},
        {"no fees", std::nullopt, std::nullopt, 6, 327.9716},
        {"one fee", std::nullopt, 50, 6, 377.9716},
        {"no rate, so no interest", 999, 50, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoanCalculator calculator(with(sixPercentLoan(), [&](LoanDetails& l) {
            l.arrangementFee = c.arrangementFee;
            l.otherFees = c.otherFees;
            l.annualPercentageRate = c.rate;
        }));
        ASSERT_EQ(calculator.totalCostOfBorrowing().has_value(), c.cost.has_value());
        if (c.cost) {
            EXPECT_NEAR(*calculator.totalCostOfBorrowing(), *c.cost, 0.0001);
        }
    }
}

// Without overpayments the closed forms must agree, period by period, with
// walking the schedule the way a lender's statement does.
TEST(LoanCalculatorSchedule, ClosedFormsFollowThePeriodByPeriodSchedule)
{
    // The 5th exists in every month, so adding months or years to this start never shifts the day.
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 30));
    struct Case {
        const char* what;
        PaymentFrequency frequency;
        double principal;
        double rate;
        int termMonths;
        std::optional<double> enteredPayment;
    };
    const Case cases[] = {
        {"a 25-year monthly mortgage", PaymentFrequency::monthly, 250000, 4.25, 300, std::nullopt},
        {"a weekly loan over 13 months", PaymentFrequency::weekly, 5000, 9.9, 13, std::nullopt},
        {"a fortnightly loan", PaymentFrequency::fortnightly, 8000, 7.5, 36, std::nullopt},
        {"a quarterly loan", PaymentFrequency::quarterly, 40000, 5, 60, std::nullopt},
        {"an annual loan", PaymentFrequency::annually, 15000, 3.1, 120, std::nullopt},
        {"an entered payment larger than needed", PaymentFrequency::monthly, 10000, 6, 24, 600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoanDetails loan;
        loan.principalAmount = c.principal;
        loan.annualPercentageRate = c.rate;
        loan.termMonths = c.termMonths;
        loan.paymentFrequency = c.frequency;
        loan.startDate = start;
        loan.regularPaymentAmount = c.enteredPayment;
        const LoanCalculator calculator(loan);
        const int perYear = LoanCalculator::paymentsPerYear(c.frequency);
        // The division has to be done in double before rounding: 52 * 13 / 12 is 56.33, giving 56
        // weekly payments. This must match the calculator's own count, or the walked schedule
        // would end at the wrong period.
        const int periods = int(std::round(double(perYear) * c.termMonths / 12));
        const double rate = c.rate / 100 / perYear;
        const double payment = *calculator.computedPayment();
        const std::vector<SchedulePeriod> schedule = scheduleOf(c.principal, rate, payment, periods);
        // A computed payment has to clear the loan by the last period. The allowance is a cent per
        // period, so 3.00 for the 300-month mortgage. An entered payment gives no such guarantee
        // and is left out.
        if (!c.enteredPayment) {
            EXPECT_NEAR(schedule.back().balance, 0, 0.01 * periods);
        }

        for (int k = 0; k <= periods; ++k) {
            SCOPED_TRACE(k);
            // A moment at which exactly k payments have fallen due.
            QDateTime at;
            switch (c.frequency) {
            case PaymentFrequency::weekly:
                // addDays keeps the local time of day, so a clock change in spring makes the span
                // an hour shorter than 7 * k full days. The extra hour makes up for that and keeps
                // payment k counted.
                at = start.addDays(7 * k).addSecs(3600);
                break;
            case PaymentFrequency::fortnightly:
                at = start.addDays(14 * k).addSecs(3600);
                break;
            case PaymentFrequency::monthly:
                at = start.addMonths(k);
                break;
            case PaymentFrequency::quarterly:
                at = start.addMonths(3 * k);
                break;
            case PaymentFrequency::annually:
                at = start.addYears(k);
                break;
            }
            // With 600 a month the walked balance drops below zero at the 18th payment, while the
            // calculator stops at 0. The interest checks skip that row, as the walk goes on adding
            // negative interest after the payoff.
            const double expected = std::max(0.0, schedule[std::size_t(k)].balance);
            const double tolerance = 0.01 * (k + 1);
            EXPECT_NEAR(calculator.currentBalance(at), expected, tolerance);
            // capitalRepaidToDate and interestPaidToDate take no moment, so the clock is moved to
            // the one under test.
            Clock::setFixed(at);
            EXPECT_NEAR(calculator.capitalRepaidToDate(), c.principal - expected, tolerance);
            if (!c.enteredPayment) {
                EXPECT_NEAR(calculator.interestPaidToDate(), schedule[std::size_t(k)].interestSoFar, tolerance);
            }
        }
        // No fixture cleans up after this TEST, so the time is released here, once per row.
        Clock::reset();
        if (!c.enteredPayment) {
            EXPECT_NEAR(*calculator.totalInterestPayable(), schedule.back().interestSoFar, 0.01 * periods);
        }
    }
}

// Payments fall due by calendar boundaries for months and years, whatever
// the day, and by whole days for weeks. Seen through an interest-free loan,
// whose balance drops by one share per payment elapsed.
TEST(LoanCalculatorTerms, CountsThePaymentsElapsedByCalendarBoundariesOrWholeDays)
{
    const auto at = [](int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };
    struct Case {
        const char* what;
        PaymentFrequency frequency;
        QDateTime start;
        QDateTime at;
        int elapsed;
    };
    // Months and years count boundaries crossed, so a single day can make one payment due. Five
    // months make 5 / 3 = 1 quarter and 27 days make 27 / 14 = 1 fortnight, both rounded down. For
    // weeks the hour matters: 09:00 to 08:00 a week later is not yet seven days.
    const Case cases[] = {
        {"annual from 31 December, on 1 January", PaymentFrequency::annually, at(2025, 12, 31), at(2026, 1, 1), 1},
        {"monthly from 31 January, on 1 February", PaymentFrequency::monthly, at(2026, 1, 31), at(2026, 2, 1), 1},
        {"monthly, the same month", PaymentFrequency::monthly, at(2026, 1, 1), at(2026, 1, 31), 0},
        {"quarterly, five months on", PaymentFrequency::quarterly, at(2026, 1, 20), at(2026, 6, 1), 1},
        {"weekly, an hour short of a week", PaymentFrequency::weekly, at(2026, 1, 5, 9), at(2026, 1, 12, 8), 0},
        {"weekly, a week to the hour", PaymentFrequency::weekly, at(2026, 1, 5, 9), at(2026, 1, 12, 9), 1},
        {"fortnightly, 27 days on", PaymentFrequency::fortnightly, at(2026, 1, 5), at(2026, 2, 1), 1},
        {"before the start", PaymentFrequency::monthly, at(2026, 3, 1), at(2025, 1, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoanDetails loan;
        // Over 120 months this gives 520 weekly payments of exactly 100, so one elapsed week
        // leaves 51900.
        loan.principalAmount = 52000;
        loan.annualPercentageRate = 0;
        loan.termMonths = 120;
        loan.paymentFrequency = c.frequency;
        loan.startDate = c.start;
        const LoanCalculator calculator(loan);
        EXPECT_DOUBLE_EQ(calculator.currentBalance(c.at), 52000 - c.elapsed * *calculator.computedPayment());
    }
}

// The count of payments is the term's share of a year of payments, halves
// away from zero; at 0 % each payment is the principal over that count.
TEST(LoanCalculatorTerms, RoundsTheNumberOfPaymentsToTheNearestWhole)
{
    struct Case {
        PaymentFrequency frequency;
        int termMonths;
        int payments; // 0: no payment at all
    };
    // Traced: 52 * 1 / 12 = 4.33 gives 4 weekly payments, and 4 * 13 / 12 = 4.33 gives 4 quarterly
    // ones. Annual terms show the halves: 18 months is 1.5 and becomes 2, 6 months is 0.5 and
    // becomes 1, 5 months is 0.42 and becomes 0.
    const Case cases[] = {
        {PaymentFrequency::weekly, 13, 56},
        {PaymentFrequency::weekly, 1, 4},
        {PaymentFrequency::fortnightly, 1, 2},
        {PaymentFrequency::fortnightly, 6, 13},
        {PaymentFrequency::monthly, 7, 7},
        {PaymentFrequency::quarterly, 13, 4},
        {PaymentFrequency::quarterly, 15, 5},
        {PaymentFrequency::annually, 18, 2},
        {PaymentFrequency::annually, 6, 1},
        {PaymentFrequency::annually, 5, 0},
        {PaymentFrequency::monthly, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.frequency) << " over " << c.termMonths << " months");
        LoanDetails loan;
        loan.principalAmount = 10080;
        loan.annualPercentageRate = 0;
        loan.termMonths = c.termMonths;
        loan.paymentFrequency = c.frequency;
        loan.startDate = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
        const std::optional<double> payment = LoanCalculator(loan).computedPayment();
        // A count of 0 must give no payment instead of a division by zero. The balance is then
        // asked for years later, to show that it stays at the principal even past the term.
        if (c.payments == 0) {
            EXPECT_FALSE(payment.has_value());
            // Without a payment count nothing is repaid.
            EXPECT_EQ(LoanCalculator(loan).currentBalance(QDateTime(QDate(2030, 1, 1), QTime(12, 0))), 10080);
        } else {
            ASSERT_TRUE(payment.has_value());
            EXPECT_DOUBLE_EQ(*payment, 10080.0 / c.payments);
        }
    }
}

// A document written by another build or damaged on the way must give
// figures, not undefined behaviour (the clamps' bounds cross here).
TEST_F(LoanCalculatorAtNoon, DamagedTermsGiveFiguresWithinBounds)
{
    // Clamping a balance between 0 and the principal has its bounds reversed here, which
    // std::clamp leaves undefined. The expected outcome is 0, not -5000.
    const LoanDetails negativePrincipal = with(sixPercentLoan(), [](LoanDetails& l) { l.principalAmount = -5000; });
    const LoanCalculator owed(negativePrincipal);
    EXPECT_EQ(owed.currentBalance(), 0);
    EXPECT_GE(owed.capitalRepaidToDate(), 0);
    EXPECT_GE(owed.interestPaidToDate(), 0);
    EXPECT_EQ(*owed.totalInterestPayable(), 0);

    const LoanCalculator negativeTerm(with(sixPercentLoan(), [](LoanDetails& l) { l.termMonths = -12; }));
    EXPECT_FALSE(negativeTerm.computedPayment().has_value());
    EXPECT_EQ(negativeTerm.currentBalance(), 10000);
    // Twelve negative months less three elapsed would be -15; the result is held at 0.
    EXPECT_EQ(negativeTerm.monthsRemaining(), 0);
    EXPECT_EQ(negativeTerm.interestPaidToDate(), 0);
    // Interest-only interest grows with the term, so -12 months would come to -600 without a lower
    // limit.
    EXPECT_EQ(LoanCalculator(with(sixPercentLoan(), [](LoanDetails& l) {
        l.termMonths = -12;
        l.repaymentType = LoanRepaymentType::interestOnly;
    })).totalInterestPayable(), 0.0);

    const LoanCalculator endlessTerm(with(sixPercentLoan(), [](LoanDetails& l) { l.termMonths = INT_MAX; }));
    // Adding INT_MAX months to the start goes beyond what an int can hold, so there is no end
    // date. The months remaining merely subtract the three elapsed and stay in range.
    EXPECT_FALSE(endlessTerm.endDate().has_value());
    EXPECT_EQ(endlessTerm.monthsRemaining(), INT_MAX - 3);
    EXPECT_LE(endlessTerm.currentBalance(), 10000);

    // The optional holds a value here, but the date inside is invalid. It has to be treated like a
    // missing start, so checking has_value alone is not enough.
    const LoanCalculator invalidStart(with(sixPercentLoan(), [](LoanDetails& l) { l.startDate = QDateTime(); }));
    EXPECT_FALSE(invalidStart.nextPaymentDate().has_value());
    EXPECT_EQ(invalidStart.currentBalance(), 10000);
}

TEST(LoanCalculatorDates, NextPaymentIsTheFirstPaymentDayFromTodayOn)
{
    const auto at = [](int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };
    // startOfDay gives the first moment that exists on the date, which is not 00:00 in time zones
    // whose clocks skip midnight.
    const auto midnight = [](int y, int m, int d) { return QDate(y, m, d).startOfDay(); };
    struct Case {
        const char* what;
        PaymentFrequency frequency;
        QDateTime start;
        QDateTime now;
        QDateTime next;
    };
    // Today is compared by date, so at 23:00 on the payment day the answer is still that day,
    // although the returned moment has passed. A rolled date belongs to the month it came from: on
    // 2 March the next payment is February's, on 3 March, and not yet the one on 31 March. The
    // start is never itself a payment day, so a loan starting on 10 May first pays on 10 June.
    const Case cases[] = {
        {"monthly, before the payment day", PaymentFrequency::monthly, at(2026, 1, 20, 9), at(2026, 2, 10),
            midnight(2026, 2, 20)},
        {"monthly, on the payment day", PaymentFrequency::monthly, at(2026, 1, 20, 9), at(2026, 2, 20, 23),
            midnight(2026, 2, 20)},
        {"monthly, after the payment day", PaymentFrequency::monthly, at(2026, 1, 20, 9), at(2026, 2, 21),
            midnight(2026, 3, 20)},
        {"monthly, across a new year", PaymentFrequency::monthly, at(2025, 11, 20, 9), at(2026, 1, 21),
            midnight(2026, 2, 20)},
        {"monthly from 31 January, 31 February rolls to 3 March", PaymentFrequency::monthly, at(2026, 1, 31),
            at(2026, 2, 15), midnight(2026, 3, 3)},
        {"monthly from 31 January, early in March", PaymentFrequency::monthly, at(2026, 1, 31), at(2026, 3, 2),
            midnight(2026, 3, 3)},
        {"monthly from 31 January, after the rolled day", PaymentFrequency::monthly, at(2026, 1, 31),
            at(2026, 3, 4), midnight(2026, 3, 31)},
        {"monthly from 31 January, 31 April rolls to 1 May", PaymentFrequency::monthly, at(2026, 1, 31),
            at(2026, 4, 1), midnight(2026, 5, 1)},
        {"monthly from 31 January in a leap year", PaymentFrequency::monthly, at(2024, 1, 31), at(2024, 2, 10),
            midnight(2024, 3, 2)},
        {"quarterly, before the payment day", PaymentFrequency::quarterly, at(2026, 1, 15), at(2026, 3, 1),
            midnight(2026, 4, 15)},
        {"quarterly, on the payment day", PaymentFrequency::quarterly, at(2026, 1, 15), at(2026, 4, 15),
            midnight(2026, 4, 15)},
        {"quarterly, after the payment day", PaymentFrequency::quarterly, at(2026, 1, 15), at(2026, 4, 16),
            midnight(2026, 7, 15)},
        {"quarterly from 30 November, 30 February rolls to 2 March", PaymentFrequency::quarterly, at(2025, 11, 30),
            at(2026, 2, 10), midnight(2026, 3, 2)},
        {"annually, before the payment day", PaymentFrequency::annually, at(2025, 12, 31), at(2026, 1, 1),
            midnight(2026, 12, 31)},
        {"annually, on the payment day", PaymentFrequency::annually, at(2025, 6, 1), at(2026, 6, 1),
            midnight(2026, 6, 1)},
        {"annually, after the payment day", PaymentFrequency::annually, at(2025, 6, 1), at(2026, 6, 2),
            midnight(2027, 6, 1)},
        {"annually from 29 February, rolled to 1 March", PaymentFrequency::annually, at(2024, 2, 29),
            at(2025, 1, 10), midnight(2025, 3, 1)},
        {"annually from 29 February, on the rolled day", PaymentFrequency::annually, at(2024, 2, 29),
            at(2025, 3, 1), midnight(2025, 3, 1)},
        {"annually from 29 February, after the rolled day", PaymentFrequency::annually, at(2024, 2, 29),
            at(2025, 3, 2), midnight(2026, 3, 1)},
        {"annually from 29 February, into a leap year", PaymentFrequency::annually, at(2024, 2, 29),
            at(2028, 2, 1), midnight(2028, 2, 29)},
        // Weekly and fortnightly keep the start's time of day.
        {"weekly, before the payment day", PaymentFrequency::weekly, at(2026, 1, 5, 9), at(2026, 1, 11),
            at(2026, 1, 12, 9)},
        {"weekly, on the payment day after its hour", PaymentFrequency::weekly, at(2026, 1, 5, 9),
            at(2026, 1, 12, 15), at(2026, 1, 12, 9)},
        {"weekly, after the payment day", PaymentFrequency::weekly, at(2026, 1, 5, 9), at(2026, 1, 13),
            at(2026, 1, 19, 9)},
        {"fortnightly, before the payment day", PaymentFrequency::fortnightly, at(2026, 1, 5, 9), at(2026, 1, 18),
            at(2026, 1, 19, 9)},
        {"fortnightly, on the payment day", PaymentFrequency::fortnightly, at(2026, 1, 5, 9), at(2026, 1, 19, 20),
            at(2026, 1, 19, 9)},
        {"fortnightly, after the payment day", PaymentFrequency::fortnightly, at(2026, 1, 5, 9), at(2026, 1, 20),
            at(2026, 2, 2, 9)},
        {"monthly, starting in the future", PaymentFrequency::monthly, at(2026, 5, 10), at(2026, 4, 15),
            midnight(2026, 6, 10)},
        {"weekly, starting in the future", PaymentFrequency::weekly, at(2026, 5, 10, 9), at(2026, 4, 15),
            at(2026, 5, 17, 9)},
        {"annually, starting later today", PaymentFrequency::annually, at(2026, 4, 15, 18), at(2026, 4, 15),
            midnight(2027, 4, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::setFixed(c.now);
        LoanDetails loan;
        loan.principalAmount = 1000;
        loan.paymentFrequency = c.frequency;
        loan.startDate = c.start;
        EXPECT_EQ(LoanCalculator(loan).nextPaymentDate(), std::optional<QDateTime>(c.next));
        // Without a start there is nothing to count from, whatever the frequency.
        loan.startDate.reset();
        EXPECT_FALSE(LoanCalculator(loan).nextPaymentDate().has_value());
    }
    Clock::reset();
}

TEST(LoanCalculatorDates, TheEndDateRollsADayTheMonthLacksIntoTheNext)
{
    struct Case {
        QDate start;
        int termMonths;
        QDate end;
    };
    // The surplus days carry over: 31 February 2026 is three days past the 28th, hence 3 March,
    // and in leap year 2024 it is 2 March. QDate::addMonths would stop at the last day of
    // February, so it cannot stand in for this rule. A term of 0 ends on the start date.
    const Case cases[] = {
        {QDate(2026, 1, 31), 1, QDate(2026, 3, 3)},
        {QDate(2024, 1, 31), 1, QDate(2024, 3, 2)},
        {QDate(2026, 1, 10), 300, QDate(2051, 1, 10)},
        {QDate(2025, 11, 30), 3, QDate(2026, 3, 2)},
        {QDate(2025, 12, 15), 12, QDate(2026, 12, 15)},
        {QDate(2025, 12, 15), 13, QDate(2027, 1, 15)},
        {QDate(2026, 3, 15), 0, QDate(2026, 3, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString() + " + " + std::to_string(c.termMonths));
        LoanDetails loan;
        loan.startDate = QDateTime(c.start, QTime(10, 0));
        loan.termMonths = c.termMonths;
        EXPECT_EQ(LoanCalculator(loan).endDate(), std::optional<QDate>(c.end));
    }
    // Month counts below 1 borrow from the years.
    EXPECT_EQ(LoanCalculator::rolledDate(2026, 0, 31), QDate(2025, 12, 31));
    // Month 0 is December of the year before, so month -12 lies a further twelve months back, in
    // December 2024.
    EXPECT_EQ(LoanCalculator::rolledDate(2026, -12, 1), QDate(2024, 12, 1));
}

} // namespace loan_calculator_test
