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

LoanCalculator::Moment LoanCalculator::momentAt(const QDateTime& at) const
{
    Moment m;
    m.at = at.toLocalTime();
    m.today = m.at.date();
    if (hasStart()) {
        m.start = details_.startDate->toLocalTime();
        m.startDay = m.start.date();
    }
    return m;
}

int LoanCalculator::paymentsElapsed(const Moment& at) const
{
    if (!hasStart() || at.at < at.start)
        return 0;
    // Only the weekly counts need the elapsed time: it may cost a time-zone
    // look-up per side, where calendar dates of local times cost none.
    const auto wholeDays = [&] { return at.start.msecsTo(at.at) / (24LL * 60 * 60 * 1000); };
    // Calendar boundaries passed, whatever the day of the month.
    const int months = loanCalculatorMonthsBetween(at.startDay, at.today);
    switch (details_.paymentFrequency) {
    case PaymentFrequency::weekly:
        return int(wholeDays() / 7);
    case PaymentFrequency::fortnightly:
        return int(wholeDays() / 14);
    case PaymentFrequency::monthly:
        return months;
    case PaymentFrequency::quarterly:
        return months / 3;
    case PaymentFrequency::annually:
        return at.today.year() - at.startDay.year();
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
    return balanceAt(momentAt(asAt ? *asAt : Clock::now()));
}

double LoanCalculator::balanceAt(const Moment& at) const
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
        if (overpayment.date <= at.at)
            overpaid += overpayment.amount;
    const double growth = std::pow(1 + r, k);
    return loanCalculatorLimited(p * growth - payment * (growth - 1) / r - overpaid, 0.0, p);
}

double LoanCalculator::capitalRepaidToDate() const
{
    return capitalRepaidGiven(balanceAt(momentAt(Clock::now())));
}

double LoanCalculator::capitalRepaidGiven(double balance) const
{
    return std::max(0.0, details_.principalAmount - balance);
}

double LoanCalculator::interestPaidToDate() const
{
    const Moment now = momentAt(Clock::now());
    return interestPaidGiven(now, balanceAt(now));
}

double LoanCalculator::interestPaidGiven(const Moment& now, double balance) const
{
    if (!hasStart() || !details_.annualPercentageRate)
        return 0;
    const int k = loanCalculatorLimited(paymentsElapsed(now), 0, totalPayments());
    const double p = details_.principalAmount;
    if (!isCapitalAndInterest())
        return p * periodicRate() * k;
    const double payment = computedPayment().value_or(0);
    return std::max(0.0, payment * k - (p - balance));
}

std::optional<double> LoanCalculator::totalInterestPayable() const
{
    if (!details_.annualPercentageRate || !details_.termMonths)
        return std::nullopt;
    // A negative term (a damaged document) charges nothing.
    const int n = std::max(0, totalPayments());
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
    return monthsRemainingAt(momentAt(Clock::now()));
}

std::optional<int> LoanCalculator::monthsRemainingAt(const Moment& now) const
{
    if (!hasStart() || !details_.termMonths)
        return std::nullopt;
    const qint64 term = *details_.termMonths;
    const qint64 passed = loanCalculatorMonthsBetween(now.startDay, now.today);
    return int(loanCalculatorLimited<qint64>(term - passed, 0, term));
}

std::optional<QDateTime> LoanCalculator::nextPaymentDate() const
{
    return nextPaymentDateAt(momentAt(Clock::now()));
}

std::optional<QDateTime> LoanCalculator::nextPaymentDateAt(const Moment& now) const
{
    if (!hasStart())
        return std::nullopt;
    const QDate& today = now.today;
    const QDateTime& start = now.start;
    // The elapsed count runs ahead of the payments actually due in a month
    // whose payment day is still to come, and a rolled-over day (31 January
    // one month on is in March) can fall after the boundary that counted
    // it: one period back from the count is the earliest that can still be
    // today or later, and a few steps on reach the first that is.
    int periods = std::max(1, paymentsElapsed(now) - 1);
    const int days = details_.paymentFrequency == PaymentFrequency::weekly ? 7
        : details_.paymentFrequency == PaymentFrequency::fortnightly       ? 14
                                                                           : 0;
    if (days > 0) {
        // Whole 24-hour days, so a change of clocks moves the time of day.
        const auto paymentAfter = [&](int count) { return start.addSecs(qint64(count) * days * 24 * 60 * 60); };
        QDateTime next = paymentAfter(periods);
        while (next.isValid() && next.date() < today)
            next = paymentAfter(++periods);
        if (!next.isValid())
            return std::nullopt;
        return next;
    }
    const int monthsPerPeriod = details_.paymentFrequency == PaymentFrequency::quarterly ? 3
        : details_.paymentFrequency == PaymentFrequency::annually                       ? 12
                                                                                        : 1;
    const QDate& startDay = now.startDay;
    // Calendar dates until the last step: a local midnight costs a time-zone
    // look-up, a date none.
    const auto paymentAfter = [&](int count) {
        return rolledDate(startDay.year(), startDay.month() + qint64(monthsPerPeriod) * count, startDay.day());
    };
    QDate next = paymentAfter(periods);
    while (next.isValid() && next < today)
        next = paymentAfter(++periods);
    if (!next.isValid())
        return std::nullopt;
    return next.startOfDay();
}

std::optional<QDate> LoanCalculator::endDate() const
{
    // The end does not move with the clock: only the start is converted.
    if (!hasStart())
        return std::nullopt;
    return endDateFrom(details_.startDate->toLocalTime().date());
}

std::optional<QDate> LoanCalculator::endDateFrom(const QDate& start) const
{
    if (!hasStart() || !details_.termMonths)
        return std::nullopt;
    const QDate end = rolledDate(start.year(), start.month() + qint64(*details_.termMonths), start.day());
    if (!end.isValid())
        return std::nullopt;
    return end;
}

LoanFigures LoanCalculator::figuresNow() const
{
    const Moment now = momentAt(Clock::now());
    LoanFigures f;
    f.balance = balanceAt(now);
    f.payment = computedPayment();
    f.capitalRepaid = capitalRepaidGiven(f.balance);
    f.interestPaid = interestPaidGiven(now, f.balance);
    f.totalInterest = totalInterestPayable();
    f.totalCost = totalCostOfBorrowing();
    f.monthsRemaining = monthsRemainingAt(now);
    f.nextPayment = nextPaymentDateAt(now);
    f.endDate = endDateFrom(now.startDay);
    for (const LoanOverpayment& overpayment : details_.overpayments)
        f.totalOverpaid += overpayment.amount;
    return f;
}

} // namespace orvello
