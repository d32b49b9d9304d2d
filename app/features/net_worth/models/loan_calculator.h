#pragma once

#include "app/features/net_worth/models/loan_details.h"

#include <QDateTime>

#include <optional>

namespace orvello {

// What a loan's terms work out to. Holds the terms only; "now" is the app
// clock at each call.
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

    static int paymentsPerYear(PaymentFrequency frequency);

private:
    double periodicRate_() const;
    int totalPayments_() const;
    int paymentsElapsed_(const QDateTime& at) const;
    bool isCapitalAndInterest_() const;

    LoanDetails details_;
};

} // namespace orvello
