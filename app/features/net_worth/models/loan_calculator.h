#pragma once

#include "app/features/net_worth/models/loan_details.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace orvello {

// What a loan's terms work out to. Holds the terms only; "now" is the app
// clock at each call. Nothing is rounded here: figures are rounded only where
// they are shown, so that the card's rows add up to what the balance says.
class LoanCalculator {
public:
    explicit LoanCalculator(LoanDetails details)
        : details_(std::move(details))
    {
    }

    // The entered payment when there is one, else the annuity payment (a
    // straight share of the principal at 0 %); none without rate or term.
    std::optional<double> computedPayment() const;
    // The balance outstanding at `asAt` (default now), within 0 and the
    // principal. Interest-only and bullet loans keep the whole principal.
    double currentBalance(std::optional<QDateTime> asAt = std::nullopt) const;
    // The principal less the balance now, never below 0; overpayments made
    // count here.
    double capitalRepaidToDate() const;
    // What the payments made so far paid beyond the capital they repaid.
    double interestPaidToDate() const;
    // Interest over the whole term; none without rate or term.
    std::optional<double> totalInterestPayable() const;
    // The total interest plus both fees; none when the interest is.
    std::optional<double> totalCostOfBorrowing() const;
    // Calendar months of the term still to come, within 0 and the term.
    std::optional<int> monthsRemaining() const;
    // The first payment, one period after the start or later, that falls
    // today or later; none without a start.
    std::optional<QDateTime> nextPaymentDate() const;
    // The start date moved on by the whole term (a day the target month
    // lacks rolls into the next month); none without start or term.
    std::optional<QDate> endDate() const;

    static int paymentsPerYear(PaymentFrequency frequency);
    // The calendar date `day` days into `month` of `year`, counted from its
    // first: months beyond 12 carry into later years, and a day the month
    // does not have carries into the next month (31 February is 3 March, or
    // 2 March in a leap year), where QDate would refuse it.
    static QDate rolledDate(int year, qint64 month, int day);

private:
    double periodicRate() const;
    int totalPayments() const;
    int paymentsElapsed(const QDateTime& at) const;
    bool hasStart() const;
    bool isCapitalAndInterest() const;
    double balanceAt(const QDateTime& at) const;
    // The payment `periods` periods after the start.
    QDateTime paymentDate(const QDateTime& start, int periods) const;

    LoanDetails details_;
};

} // namespace orvello
