#pragma once

#include "app/features/net_worth/models/loan_details.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace orvello {

// Everything a loan's terms work out to at one moment.
class LoanFigures {
public:
    double balance = 0;
    std::optional<double> payment;
    double capitalRepaid = 0;
    double interestPaid = 0;
    std::optional<double> totalInterest;
    std::optional<double> totalCost;
    std::optional<int> monthsRemaining;
    std::optional<QDateTime> nextPayment;
    std::optional<QDate> endDate;
    // Every overpayment recorded, made or still to come.
    double totalOverpaid = 0;
};

// What a loan's terms work out to. Keeps nothing but the terms; "now" is the
// app clock at each call. Nothing is rounded here: figures are rounded only where
// they are shown, so that the card's rows add up to what the balance says.
class LoanCalculator {
public:
    // Reads the terms where they are, as a view reads its working copy at
    // every redraw: they must outlive the calculator.
    explicit LoanCalculator(const LoanDetails& details)
        : details_(details)
    {
    }
    // Keeps terms handed over as a temporary for as long as it lives.
    explicit LoanCalculator(LoanDetails&& details)
        : owned_(std::move(details))
        , details_(*owned_)
    {
    }
    // Copying would leave a copy reading the original's own terms.
    LoanCalculator(const LoanCalculator&) = delete;
    LoanCalculator& operator=(const LoanCalculator&) = delete;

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
    // All of the above at one reading of the clock, so that a view showing
    // them together never mixes two moments (and reads the local time zone
    // once rather than per figure).
    LoanFigures figuresNow() const;

    static int paymentsPerYear(PaymentFrequency frequency);
    // The calendar date `day` days into `month` of `year`, counted from its
    // first: months beyond 12 carry into later years, and a day the month
    // does not have carries into the next month (31 February is 3 March, or
    // 2 March in a leap year), where QDate would refuse it.
    static QDate rolledDate(int year, qint64 month, int day);

private:
    // One reading of the clock and the loan's start, each converted to
    // local time and to a calendar date once per figure set rather than
    // once per figure.
    struct Moment {
        // Kept in local time, as stored times are read: two local times
        // compare without a time-zone look-up, and a time converted to the
        // epoch costs one.
        QDateTime at;
        QDate today;
        // Unset without a start.
        QDateTime start;
        QDate startDay;
    };

    double periodicRate() const;
    int totalPayments() const;
    Moment momentAt(const QDateTime& at) const;
    int paymentsElapsed(const Moment& at) const;
    bool hasStart() const;
    bool isCapitalAndInterest() const;
    double balanceAt(const Moment& at) const;
    double capitalRepaidGiven(double balance) const;
    double interestPaidGiven(const Moment& now, double balance) const;
    std::optional<int> monthsRemainingAt(const Moment& now) const;
    std::optional<QDateTime> nextPaymentDateAt(const Moment& now) const;
    std::optional<QDate> endDateFrom(const QDate& startDay) const;

    std::optional<LoanDetails> owned_;
    const LoanDetails& details_;
};

} // namespace orvello
