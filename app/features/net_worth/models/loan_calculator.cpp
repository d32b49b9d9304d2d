#include "app/features/net_worth/models/loan_calculator.h"

#include "app/shared/utils/clock.h"

#include <algorithm>
#include <cmath>

namespace orvello {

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

bool LoanCalculator::isCapitalAndInterest_() const
{
    return details_.repaymentType == LoanRepaymentType::capitalAndInterest;
}

double LoanCalculator::periodicRate_() const
{
    return details_.annualPercentageRate.value_or(0) / 100 / paymentsPerYear(details_.paymentFrequency);
}

int LoanCalculator::totalPayments_() const
{
    if (!details_.termMonths)
        return 0;
    return int(std::round(double(paymentsPerYear(details_.paymentFrequency)) * *details_.termMonths / 12));
}

int LoanCalculator::paymentsElapsed_(const QDateTime& at) const
{
    if (!details_.startDate || at < *details_.startDate)
        return 0;
    const QDateTime start = details_.startDate->toLocalTime();
    const QDateTime t = at.toLocalTime();
    const qint64 days = start.msecsTo(t) / (24LL * 60 * 60 * 1000);
    // Calendar boundaries passed, whatever the day of the month.
    const int months = (t.date().year() - start.date().year()) * 12 + (t.date().month() - start.date().month());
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
    const int n = totalPayments_();
    if (n == 0)
        return std::nullopt;
    const double p = details_.principalAmount;
    const double r = periodicRate_();
    if (r == 0)
        return p / n;
    const double growth = std::pow(1 + r, n);
    return p * r * growth / (growth - 1);
}

double LoanCalculator::currentBalance(std::optional<QDateTime> asAt) const
{
    const double p = details_.principalAmount;
    if (!details_.startDate || !details_.annualPercentageRate || !isCapitalAndInterest_())
        return p;
    const double r = periodicRate_();
    const int n = totalPayments_();
    if (n == 0)
        return p;
    const QDateTime at = asAt.value_or(Clock::now());
    const int k = std::clamp(paymentsElapsed_(at), 0, n);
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
    // Not clamp: a damaged document may hold a negative principal.
    return std::max(0.0, std::min(p * growth - payment * (growth - 1) / r - overpaid, p));
}

} // namespace orvello
