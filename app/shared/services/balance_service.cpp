#include "app/shared/services/balance_service.h"

#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvello {

namespace {

double roundToCent(double amount) { return std::round(amount * 100.0) / 100.0; }

double convert(double amount, const Expense& expense, const QString& displayCurrency,
    const QHash<QString, double>& exchangeRates)
{
    if (expense.currencyCode == displayCurrency)
        return amount;
    double rate = 1.0;
    if (expense.exchangeRate)
        rate = *expense.exchangeRate;
    else if (const auto it = exchangeRates.constFind(expense.currencyCode); it != exchangeRates.constEnd())
        rate = *it;
    return amount * rate;
}

// Finds the first expense of an id. A group's splits arrive grouped by
// expense, so the previous answer is kept and most lookups skip the hash.
class ExpenseLookup {
public:
    explicit ExpenseLookup(const std::vector<Expense>& expenses)
    {
        byId_.reserve(qsizetype(expenses.size()));
        for (const Expense& e : expenses) {
            if (!byId_.contains(e.id))
                byId_.insert(e.id, &e);
        }
    }

    const Expense* find(const QString& id)
    {
        if (hasLast_ && id == lastId_)
            return last_;
        const auto it = byId_.constFind(id);
        last_ = it != byId_.constEnd() ? *it : nullptr;
        lastId_ = id;
        hasLast_ = true;
        return last_;
    }

private:
    QHash<QString, const Expense*> byId_;
    QString lastId_;
    const Expense* last_ = nullptr;
    bool hasLast_ = false;
};

// An insertion-ordered map from user id to amount. Removal leaves a gap so
// that positions stay valid while a caller walks the entries; a removed key
// added again goes to the end.
class OrderedAmounts {
public:
    struct Entry {
        QString id;
        double amount = 0;
        bool present = true;
    };

    double& at(const QString& id)
    {
        auto it = index_.constFind(id);
        if (it == index_.constEnd()) {
            it = index_.insert(id, entries_.size());
            entries_.push_back({id, 0.0, true});
        }
        return entries_[*it].amount;
    }
    void remove(const QString& id)
    {
        const auto it = index_.constFind(id);
        if (it == index_.constEnd())
            return;
        entries_[*it].present = false;
        index_.erase(it);
    }
    std::size_t size() const { return entries_.size(); }
    Entry& entry(std::size_t i) { return entries_[i]; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    QHash<QString, std::size_t> index_;
};

class DebtTable {
public:
    OrderedAmounts& debtor(const QString& id)
    {
        auto it = index_.constFind(id);
        if (it == index_.constEnd()) {
            it = index_.insert(id, debtors_.size());
            debtors_.push_back({id, std::make_unique<OrderedAmounts>()});
        }
        return *debtors_[*it].second;
    }
    std::size_t size() const { return debtors_.size(); }
    const QString& debtorId(std::size_t i) const { return debtors_[i].first; }
    OrderedAmounts& debtorAt(std::size_t i) { return *debtors_[i].second; }

private:
    // Each debtor's creditors live behind a pointer so that adding a debtor
    // never moves a map that a caller is walking.
    std::vector<std::pair<QString, std::unique_ptr<OrderedAmounts>>> debtors_;
    QHash<QString, std::size_t> index_;
};

struct Participant {
    QString userId;
    double remaining = 0;
};

// The readers take a damaged rate or currency list as absent, which is
// right for showing a group; a total reckoned from it would be a wrong
// amount, so the balances refuse such a group instead.
void requireReadableMoneyFields(const docstore::Map& group)
{
    if (const docstore::Value* rates = fields::find(group, "defaultExchangeRates")) {
        if (!rates->isMap())
            throw std::invalid_argument("defaultExchangeRates is not a map");
        for (const auto& [code, rate] : rates->toMap()) {
            if (!rate.isNumber())
                throw std::invalid_argument("the exchange rate of " + code.toStdString() + " is not a number");
        }
    }
    if (const docstore::Value* codes = fields::find(group, "currencies")) {
        if (!codes->isArray())
            throw std::invalid_argument("currencies is not a list");
        for (const docstore::Value& code : codes->toArray()) {
            if (!code.isString())
                throw std::invalid_argument("currencies holds a value that is not text");
        }
    }
}

} // namespace

double BalanceService::paymentInDisplay(const Payment& payment, const QString& displayCurrency,
    const QHash<QString, double>& exchangeRates, const QString& paymentFallbackCurrency)
{
    const QString code = payment.currency.value_or(paymentFallbackCurrency);
    if (code.isEmpty() || code == displayCurrency)
        return payment.amount;
    const auto it = exchangeRates.constFind(code);
    return it != exchangeRates.constEnd() ? payment.amount * *it : payment.amount;
}

std::vector<Balance> BalanceService::groupBalances(const docstore::Map& groupFields, const std::vector<Expense>& expenses,
    const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments, const QString& currency)
{
    requireReadableMoneyFields(groupFields);
    QHash<QString, double> rates;
    for (const auto& [code, rate] : exchangeRatesFromGroupData(groupFields))
        rates.insert(code, rate);
    const QString fallback = currenciesFromGroupData(groupFields).value(0);
    return calculateBalances(expenses, splits, payments, currency, rates, fallback);
}

std::vector<Balance> BalanceService::calculateBalances(const std::vector<Expense>& expenses,
    const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments,
    const std::optional<QString>& displayCurrency, const QHash<QString, double>& exchangeRates,
    const QString& paymentFallbackCurrency)
{
    const auto toDisplay = [&](double amount, const Expense& expense) {
        return displayCurrency ? convert(amount, expense, *displayCurrency, exchangeRates) : amount;
    };

    OrderedAmounts net;
    for (const ExpenseSplit& s : splits)
        net.at(s.userId);
    for (const Expense& e : expenses)
        net.at(e.paidBy) += toDisplay(e.totalAmount, e);

    ExpenseLookup lookup(expenses);
    for (const ExpenseSplit& s : splits) {
        const Expense* expense = lookup.find(s.expenseItemId);
        // A share whose expense is not among those given still counts, as is.
        const double share = expense ? toDisplay(s.shareAmount, *expense) : s.shareAmount;
        net.at(s.userId) -= share;
    }
    for (const Payment& p : payments) {
        const double amount = displayCurrency
            ? paymentInDisplay(p, *displayCurrency, exchangeRates, paymentFallbackCurrency)
            : p.amount;
        net.at(p.fromUserId) += amount;
        net.at(p.toUserId) -= amount;
    }

    std::vector<Balance> balances;
    balances.reserve(net.size());
    for (const auto& e : net.entries())
        balances.emplace_back(e.id, e.amount);
    return balances;
}

std::vector<Settlement> BalanceService::simplifyDebts(const std::vector<Balance>& balances)
{
    std::vector<Participant> creditors;
    std::vector<Participant> debtors;
    for (const Balance& b : balances) {
        if (b.amount > 0.005)
            creditors.push_back({b.userId, b.amount});
        else if (b.amount < -0.005)
            debtors.push_back({b.userId, -b.amount});
    }
    const auto largestFirst = [](const Participant& a, const Participant& b) { return a.remaining > b.remaining; };
    std::stable_sort(creditors.begin(), creditors.end(), largestFirst);
    std::stable_sort(debtors.begin(), debtors.end(), largestFirst);

    std::vector<Settlement> settlements;
    std::size_t c = 0;
    std::size_t d = 0;
    while (c < creditors.size() && d < debtors.size()) {
        Participant& creditor = creditors[c];
        Participant& debtor = debtors[d];
        const double payment = std::min(creditor.remaining, debtor.remaining);
        const double rounded = roundToCent(payment);
        if (rounded >= 0.01)
            settlements.emplace_back(debtor.userId, creditor.userId, rounded);
        creditor.remaining -= payment;
        debtor.remaining -= payment;
        if (creditor.remaining < 0.005)
            ++c;
        if (debtor.remaining < 0.005)
            ++d;
    }
    return settlements;
}

std::vector<Settlement> BalanceService::directSettlements(const std::vector<Expense>& expenses,
    const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments, const QString& displayCurrency,
    const QHash<QString, double>& exchangeRates, const QString& paymentFallbackCurrency)
{
    ExpenseLookup lookup(expenses);

    DebtTable owes;
    for (const ExpenseSplit& s : splits) {
        const Expense* found = lookup.find(s.expenseItemId);
        if (!found)
            continue;
        const Expense& expense = *found;
        if (s.userId == expense.paidBy)
            continue;
        owes.debtor(s.userId).at(expense.paidBy) += convert(s.shareAmount, expense, displayCurrency, exchangeRates);
    }
    for (const Payment& p : payments)
        owes.debtor(p.fromUserId).at(p.toUserId)
            -= paymentInDisplay(p, displayCurrency, exchangeRates, paymentFallbackCurrency);

    // An overpaid pair becomes a debt the other way round. Debtors that this
    // step adds are not walked again by it.
    const std::size_t debtorCount = owes.size();
    for (std::size_t i = 0; i < debtorCount; ++i) {
        const QString debtorId = owes.debtorId(i);
        OrderedAmounts& creditors = owes.debtorAt(i);
        for (std::size_t j = 0; j < creditors.size(); ++j) {
            if (!creditors.entry(j).present || creditors.entry(j).amount >= -0.005)
                continue;
            const QString creditorId = creditors.entry(j).id;
            const double overpaid = std::abs(creditors.entry(j).amount);
            owes.debtor(creditorId).at(debtorId) += overpaid;
            creditors.remove(creditorId);
        }
    }

    std::vector<Settlement> settlements;
    for (std::size_t i = 0; i < owes.size(); ++i) {
        for (const auto& e : owes.debtorAt(i).entries()) {
            if (!e.present)
                continue;
            const double rounded = roundToCent(e.amount);
            if (rounded >= 0.01)
                settlements.emplace_back(owes.debtorId(i), e.id, rounded);
        }
    }
    return settlements;
}

} // namespace orvello
