#pragma once

#include "app/shared/models/recurrence_rule.h"
#include "app/shared/models/rounding_policy.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// One group expense, stored under groups/{groupId}/expenses. Amounts are in
// `currencyCode`; `exchangeRate` (units of the group's base currency per unit
// of `currencyCode`) is set only when that differs from the base currency.
class Expense {
public:
    Expense() = default;
    Expense(QString id, QString houseId, QString title, double totalAmount, QString paidBy, QDateTime expenseDate,
        RoundingPolicy roundingPolicy = RoundingPolicy::payer, QString currencyCode = QStringLiteral("GBP"),
        std::optional<double> exchangeRate = std::nullopt, QString category = QStringLiteral("OTHER_MISC"),
        RecurrenceRule recurrence = RecurrenceRule::none, std::optional<QDateTime> nextDueDate = std::nullopt,
        bool isPrivate = false, std::optional<QString> receiptStoragePath = std::nullopt,
        std::optional<QString> receiptContentType = std::nullopt, std::optional<QString> notes = std::nullopt);

    QString id;
    QString houseId;
    QString title;
    double totalAmount = 0;
    QString paidBy;
    QDateTime expenseDate;
    RoundingPolicy roundingPolicy = RoundingPolicy::payer;
    QString currencyCode = QStringLiteral("GBP");
    std::optional<double> exchangeRate;
    QString category = QStringLiteral("OTHER_MISC");
    RecurrenceRule recurrence = RecurrenceRule::none;
    std::optional<QDateTime> nextDueDate;
    bool isPrivate = false;
    std::optional<QString> receiptStoragePath;
    std::optional<QString> receiptContentType;
    std::optional<QString> notes;
    // Set when the server gave only what balances need (another member's
    // private expense this account may not see): such an expense counts in
    // balances and is shown nowhere. Read only, never stored.
    bool detailsWithheld = false;

    // Never throws: a key of the wrong kind reads as its default.
    static Expense fromFirestore(const QString& id, const docstore::Map& data);
    // Also sets `createdAt` to the server time; the update path removes it.
    docstore::Map toFirestore() const;
    // Export form with snake_case keys; never stored.
    docstore::Map toJson() const;
};

} // namespace orvello
