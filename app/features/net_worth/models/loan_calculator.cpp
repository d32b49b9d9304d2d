#include "app/features/net_worth/models/loan_calculator.h"

#include "app/shared/utils/clock.h"

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// Not std::clamp: a damaged document may hold a negative principal or term,
// and std::clamp with its upper bound below its lower one is undefined.
// Here the lower bound wins.
template <typename T>
T loanCalculatorLimited(T value, T low, T high)
{
    return std::max(low, std::min(value, high));
}

int loanCalculatorMonthsBetween(const QDate& from, const QDate& to)
{
    return (to.year() - from.year()) * 12 + (to.month() - from.month());
}

} // namespace

int LoanCalculator::paymentsPerYear(PaymentFrequency frequency)
{
    switch (frequency) {
    case PaymentFrequency::weekly:
        return 52;
    case PaymentFrequency::fortnightly:
        return 26;
    case PaymentFrequency::monthly:
        return 12;
    case PaymentFrequency::quarterly:
        return 4;
    case PaymentFrequency::annually:
        return 1;
    }
    return 12;
}

QDate LoanCalculator::rolledDate(int year, qint64 month, int day)
{
    // Floor division, so that a month count below 1 borrows from the years.
    const qint64 monthIndex = month - 1;
    const qint64 yearCarry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const qint64 rolledYear = qint64(year) + yearCarry;
    // A term no calendar holds (a damaged document) gives no date.
    if (rolledYear < -9999 || rolledYear > 99999)
        return {};
    return QDate(int(rolledYear), int(monthIndex - yearCarry * 12 + 1), 1).addDays(day - 1);
}

bool LoanCalculator::hasStart() const
{
    // An unreadable stored time counts as no start rather than as year 0.
    return details_.startDate && details_.startDate->isValid();
}

bool LoanCalculator::isCapitalAndInterest() const
{
    return details_.repaymentType == LoanRepaymentType::capitalAndInterest;
}

double LoanCalculator::periodicRate() const
{
    return details_.annualPercentageRate.value_or(0) / 100 / paymentsPerYear(details_.paymentFrequency);
}

int LoanCalculator::totalPayments() const
{
    if (!details_.termMonths)
        return 0;
    // std::round takes halves away from zero: 13 months weekly is 56.33…,
    // 18 months annually 1.5 and so 2.
    return int(std::round(double(paymentsPerYear(details_.paymentFrequency)) * *details_.termMonths / 12));
}

int LoanCalculator::paymentsElapsed(const QDateTime& at) const
{
    if (!hasStart() || at < *details_.startDate)
        return 0;
    const QDateTime start = details_.startDate->toLocalTime();
    const QDateTime t = at.toLocalTime();
    const qint64 days = start.msecsTo(t) / (24LL * 60 * 60 * 1000);
    // Calendar boundaries passed, whatever the day of the month.
    const int months = loanCalculatorMonthsBetween(start.date(), t.date());
    switch (details_.paymentFrequency) {
    case PaymentFrequency::weekly:
        return int(days / 7);
    case PaymentFrequency::fortnightly:
        return int(days / 14);
    case PaymentFrequency::monthly:
        return months;
    case PaymentFrequency::quarterly:
        return months / 3;
    case PaymentFrequency::annually:
        return t.date().year() - start.date().year();
    }
    return months;
}

std::optional<double> LoanCalculator::computedPayment() const
{
    if (details_.regularPaymentAmount)
        return details_.regularPaymentAmount;
    if (!details_.annualPercentageRate || !details_.termMonths)
        return std::nullopt;
    const int n = totalPayments();
    // A negative term can only come from a damaged document: no payment.
    if (n <= 0)
        return std::nullopt;
    const double p = details_.principalAmount;
    const double r = periodicRate();
    if (r == 0)
        return p / n;
    const double growth = std::pow(1 + r, n);
    return p * r * growth / (growth - 1);
}

double LoanCalculator::currentBalance(std::optional<QDateTime> asAt) const
{
    return balanceAt(asAt ? *asAt : Clock::now());
}

double LoanCalculator::balanceAt(const QDateTime& at) const
{
    const double p = details_.principalAmount;
    if (!hasStart() || !details_.annualPercentageRate || !isCapitalAndInterest())
        return p;
    const double r = periodicRate();
    const int n = totalPayments();
    if (n <= 0)
        return p;
    const int k = loanCalculatorLimited(paymentsElapsed(at), 0, n);
    if (r == 0)
        return p * (1 - double(k) / n);
    const double payment = computedPayment().value_or(0);
    if (payment == 0)
        return p;
    double overpaid = 0;
    for (const LoanOverpayment& overpayment : details_.overpayments)
        if (overpayment.date <= at)
            overpaid += overpayment.amount;
    const double growth = std::pow(1 + r, k);
    return loanCalculatorLimited(p * growth - payment * (growth - 1) / r - overpaid, 0.0, p);
}

double LoanCalculator::capitalRepaidToDate() const
{
    return std::max(0.0, details_.principalAmount - balanceAt(Clock::now()));
}

double LoanCalculator::interestPaidToDate() const
{
    if (!hasStart() || !details_.annualPercentageRate)
        return 0;
    const QDateTime now = Clock::now();
    const int k = loanCalculatorLimited(paymentsElapsed(now), 0, totalPayments());
    const double p = details_.principalAmount;
    if (!isCapitalAndInterest())
        return p * periodicRate() * k;
    const double payment = computedPayment().value_or(0);
    return std::max(0.0, payment * k - (p - balanceAt(now)));
}

std::optional<double> LoanCalculator::totalInterestPayable() const
{
    if (!details_.annualPercentageRate || !details_.termMonths)
        return std::nullopt;
    const int n = totalPayments();
    const double p = details_.principalAmount;
    if (!isCapitalAndInterest())
        return p * periodicRate() * n;
    return std::max(0.0, computedPayment().value_or(0) * n - p);
}

std::optional<double> LoanCalculator::totalCostOfBorrowing() const
{
    const std::optional<double> interest = totalInterestPayable();
    if (!interest)
        return std::nullopt;
    return *interest + details_.arrangementFee.value_or(0) + details_.otherFees.value_or(0);
}

std::optional<int> LoanCalculator::monthsRemaining() const
{
    if (!hasStart() || !details_.termMonths)
        return std::nullopt;
    const qint64 term = *details_.termMonths;
    const qint64 passed = loanCalculatorMonthsBetween(details_.startDate->toLocalTime().date(), Clock::now().date());
    return int(loanCalculatorLimited<qint64>(term - passed, 0, term));
}

QDateTime LoanCalculator::paymentDate(const QDateTime& start, int periods) const
{
    const QDate day = start.date();
    switch (details_.paymentFrequency) {
    case PaymentFrequency::weekly:
        // Whole 24-hour days, so a change of clocks moves the time of day.
        return start.addSecs(qint64(periods) * 7 * 24 * 60 * 60);
    case PaymentFrequency::fortnightly:
        return start.addSecs(qint64(periods) * 14 * 24 * 60 * 60);
    case PaymentFrequency::monthly:
        return rolledDate(day.year(), day.month() + qint64(periods), day.day()).startOfDay();
    case PaymentFrequency::quarterly:
        return rolledDate(day.year(), day.month() + 3 * qint64(periods), day.day()).startOfDay();
    case PaymentFrequency::annually:
        return rolledDate(day.year(), day.month() + 12 * qint64(periods), day.day()).startOfDay();
    }
    return start;
}

std::optional<QDateTime> LoanCalculator::nextPaymentDate() const
{
    if (!hasStart())
        return std::nullopt;
    const QDateTime now = Clock::now();
    const QDate today = now.date();
    const QDateTime start = details_.startDate->toLocalTime();
    // The elapsed count runs ahead of the payments actually due in a month
    // whose payment day is still to come, and a rolled-over day (31 January
    // one month on is in March) can fall after the boundary that counted
    // it: one period back from the count is the earliest that can still be
    // today or later, and a few steps on reach the first that is.
    int periods = std::max(1, paymentsElapsed(now) - 1);
    QDateTime next = paymentDate(start, periods);
    while (next.isValid() && next.date() < today)
        next = paymentDate(start, ++periods);
    if (!next.isValid())
        return std::nullopt;
    return next;
}

std::optional<QDate> LoanCalculator::endDate() const
{
    if (!hasStart() || !details_.termMonths)
        return std::nullopt;
    const QDate start = details_.startDate->toLocalTime().date();
    const QDate end = rolledDate(start.year(), start.month() + qint64(*details_.termMonths), start.day());
    if (!end.isValid())
        return std::nullopt;
    return end;
}

} // namespace orvello
