/*
 * Decides which expenses a payment settles and by how much. First it adds up what earlier payments
 * between the same two people already covered, then it works out what is still open on each
 * expense the payee paid for, and last it hands the new amount down that list by date. Everything
 * is brought into the display currency before it is compared, so the two rate helpers must convert
 * in the same direction.
 */
#include "app/features/payments/services/payment_allocation_service.h"

#include <algorithm>

namespace orvello {

namespace {

// Amounts up to half a cent count as nothing, so a rounding leftover such as 0.004 neither opens
// an expense nor keeps the loop going.
constexpr double kThreshold = 0.005;

// The factor from the expense's currency to the display currency. The expense's own rate goes
// before the group's, and a currency without a rate counts one to one. At a rate of 0.8 a share of
// 10 becomes 8.
double rateFor(const Expense& expense, const QString& displayCurrency, const std::map<QString, double>& groupRates)
{
    if (expense.currencyCode == displayCurrency)
        return 1;
    if (expense.exchangeRate)
        return *expense.exchangeRate;
    const auto it = groupRates.find(expense.currencyCode);
    return it != groupRates.end() ? it->second : 1;
}

// As rateFor(), but from the group's rates alone. An empty code, whether the payment's own or the
// fallback, counts as the display currency.
double paymentRate(const Payment& payment, const QString& displayCurrency, const std::map<QString, double>& groupRates,
    const QString& fallbackCurrency)
{
    const QString code = payment.currency.value_or(fallbackCurrency);
    if (code.isEmpty() || code == displayCurrency)
        return 1;
    const auto it = groupRates.find(code);
    return it != groupRates.end() ? it->second : 1;
}

// Two decimals as text and back, so the stored figure is what is shown.
double toCents(double amount) { return QString::number(amount, 'f', 2).toDouble(); }

} // namespace

std::map<QString, double> PaymentAllocationService::calculate(const QString& displayCurrency,
    const std::map<QString, double>& groupRates, const std::vector<Payment>& existingPayments,
    const std::vector<Expense>& expenses, const QString& payerId, const std::vector<ExpenseSplit>& splits,
    double paymentAmount, const QString& payeeId, const QString& paymentFallbackCurrency)
{
    std::map<QString, double> covered;
    for (const Payment& p : existingPayments) {
        // Direction matters: a payment from the payee back to the payer covers nothing here.
        if (p.fromUserId != payerId || p.toUserId != payeeId)
            continue;
        const double rate = paymentRate(p, displayCurrency, groupRates, paymentFallbackCurrency);
        for (const auto& [expenseId, amount] : p.allocations)
            covered[expenseId] += amount * rate;
    }

    struct Outstanding {
        const Expense* expense;
        double amount;
    };
    std::vector<Outstanding> open;
    for (const Expense& expense : expenses) {
        if (expense.paidBy != payeeId)
            continue;
        const double rate = rateFor(expense, displayCurrency, groupRates);
        double owed = 0;
        // Several items of one expense may be split to the payer, so the shares are summed.
        for (const ExpenseSplit& split : splits) {
            if (split.expenseItemId == expense.id && split.userId == payerId)
                owed += split.shareAmount * rate;
        }
        if (!(owed > kThreshold))
            continue;
        const auto it = covered.find(expense.id);
        const double outstanding = owed - (it != covered.end() ? it->second : 0);
        if (outstanding > kThreshold)
            open.push_back({&expense, outstanding});
    }
    std::sort(open.begin(), open.end(),
        [](const Outstanding& a, const Outstanding& b) { return a.expense->expenseDate < b.expense->expenseDate; });

    std::map<QString, double> result;
    double remaining = paymentAmount;
    // With 30 and 40 outstanding, a payment of 50 gives 30 to the older expense and 20 to the
    // newer. A payment of 100 gives 30 and 40, and the other 30 appears nowhere in the result.
    for (const Outstanding& o : open) {
        if (!(remaining > kThreshold))
            break;
        const double allocated = o.amount < remaining ? o.amount : remaining;
        result[o.expense->id] = toCents(allocated);
        // The unrounded figure is subtracted, so rounding one entry does not shift the next.
        remaining -= allocated;
    }
    return result;
}

} // namespace orvello
