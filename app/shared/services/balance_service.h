#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
#include "platform/docstore/value.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace orvello {

// A member's net position: positive when owed money, negative when owing.
class Balance {
public:
    Balance(QString userId, double amount)
        : userId(std::move(userId))
        , amount(amount)
    {
    }
    QString userId;
    double amount = 0;
};

// One payment that settles (part of) a debt; the amount is whole cents and
// at least 0.01.
class Settlement {
public:
    Settlement(QString fromUserId, QString toUserId, double amount)
        : fromUserId(std::move(fromUserId))
        , toUserId(std::move(toUserId))
        , amount(amount)
    {
    }
    QString fromUserId;
    QString toUserId;
    double amount = 0;
};

// Balances and settlement plans computed from a group's ledger. Stateless:
// every operation depends only on its arguments. Exchange rates are units of
// the display currency per unit of an expense's currency.
class BalanceService {
public:
    // Net balance per member, in the order members first appear (split
    // members first). With a display currency, a payment in another
    // currency is converted by the group's rate for it, as an expense
    // without a rate of its own; a payment that records no currency counts
    // in `paymentFallbackCurrency` (the group's first currency), or in the
    // display currency when that is empty.
    static std::vector<Balance> calculateBalances(const std::vector<Expense>& expenses,
        const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments,
        const std::optional<QString>& displayCurrency = std::nullopt,
        const QHash<QString, double>& exchangeRates = {}, const QString& paymentFallbackCurrency = {});

    // One group's balances in `currency`, reckoned as every summary across
    // groups reckons them: the group document's stored rates convert, a
    // payment that records no currency counts in the group's first one, and
    // payments count even in a group without expenses. Throws
    // std::invalid_argument when the group's rates or currencies are damaged.
    static std::vector<Balance> groupBalances(const docstore::Map& groupFields, const std::vector<Expense>& expenses,
        const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments, const QString& currency);

    // The greedy plan: the biggest debtors pay the biggest creditors.
    static std::vector<Settlement> simplifyDebts(const std::vector<Balance>& balances);

    // Who owes whom for whose expenses, unsimplified and not netted.
    // Payments convert as in calculateBalances.
    static std::vector<Settlement> directSettlements(const std::vector<Expense>& expenses,
        const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments,
        const QString& displayCurrency, const QHash<QString, double>& exchangeRates,
        const QString& paymentFallbackCurrency = {});

    // A payment's amount in `displayCurrency`, by the rules above.
    static double paymentInDisplay(const Payment& payment, const QString& displayCurrency,
        const QHash<QString, double>& exchangeRates, const QString& paymentFallbackCurrency = {});
};

} // namespace orvello
