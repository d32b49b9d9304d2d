#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"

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
    // members first). Payments count as stored, never converted.
    static std::vector<Balance> calculateBalances(const std::vector<Expense>& expenses,
        const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments,
        const std::optional<QString>& displayCurrency = std::nullopt,
        const QHash<QString, double>& exchangeRates = {});

    // The greedy plan: the biggest debtors pay the biggest creditors.
    static std::vector<Settlement> simplifyDebts(const std::vector<Balance>& balances);

    // Who owes whom for whose expenses, unsimplified and not netted.
    static std::vector<Settlement> directSettlements(const std::vector<Expense>& expenses,
        const std::vector<ExpenseSplit>& splits, const std::vector<Payment>& payments,
        const QString& displayCurrency, const QHash<QString, double>& exchangeRates);
};

} // namespace orvello
