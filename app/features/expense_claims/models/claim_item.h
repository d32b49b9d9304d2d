#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace orvello::claims {

// A document of expenseClaims/{id}/items that is not an item: a required
// field missing or a field of the wrong type.
class ClaimItemFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line of a claim: an amount in pounds, or miles at a pence-per-mile
// rate worked into the amount. Not the line item of a shared expense.
class ExpenseItem {
public:
    QString id;
    QString categoryId;
    QString description;
    QDateTime date;
    double amount = 0;
    std::optional<double> mileage;
    std::optional<double> mileageRatePence;
    QStringList receiptUrls;
    QDateTime createdAt;

    // Throws ClaimItemFormatError without categoryId, date or amount, or
    // with a field of the wrong type; integers read as doubles.
    static ExpenseItem fromJson(const QString& id, const docstore::Map& data);
    // categoryId, description, date, amount, mileage and mileageRatePence
    // when set, receiptUrls, createdAt = server time.
    docstore::Map toFirestore() const;

    friend bool operator==(const ExpenseItem&, const ExpenseItem&) = default;
};

} // namespace orvello::claims
