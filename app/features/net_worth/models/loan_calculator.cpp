#include "app/features/net_worth/models/loan_calculator.h"

namespace orvello {

std::optional<double> LoanCalculator::computedPayment() const { return std::nullopt; }
double LoanCalculator::currentBalance(std::optional<QDateTime>) const { return details_.principalAmount; }
int LoanCalculator::paymentsPerYear(PaymentFrequency) { return 12; }
double LoanCalculator::periodicRate_() const { return 0; }
int LoanCalculator::totalPayments_() const { return 0; }
int LoanCalculator::paymentsElapsed_(const QDateTime&) const { return 0; }
bool LoanCalculator::isCapitalAndInterest_() const { return true; }

} // namespace orvello
