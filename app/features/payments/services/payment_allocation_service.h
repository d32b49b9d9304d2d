#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"

#include <QString>

#include <map>
#include <vector>

namespace orvello {

// Spreads one payment over the payee's expenses in which the payer still
// owes a share, oldest first. Pure: reads and writes nothing.
class PaymentAllocationService {
public:
    // Expense id to the amount settled, two decimals; may be empty. What is
    // left over once everything outstanding is covered stays unallocated.
    // The new payment is in `displayCurrency`; an earlier payment's
    // allocations are in its own currency and are converted before they are
    // set against the shares (one without a currency counts in
    // `paymentFallbackCurrency`, else in the display currency).
    static std::map<QString, double> calculate(const QString& displayCurrency,
        const std::map<QString, double>& groupRates, const std::vector<Payment>& existingPayments,
        const std::vector<Expense>& expenses, const QString& payerId, const std::vector<ExpenseSplit>& splits,
        double paymentAmount, const QString& payeeId, const QString& paymentFallbackCurrency = {});
};

} // namespace orvello
