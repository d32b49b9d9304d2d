#pragma once

#include "platform/docstore/value.h"

#include <QString>

namespace orvello {

// One line item of an expense; nothing in the app writes these.
class ExpenseItem {
public:
    ExpenseItem() = default;
    ExpenseItem(QString id, QString expenseId, QString name, double amount)
        : id(std::move(id))
        , expenseId(std::move(expenseId))
        , name(std::move(name))
        , amount(amount)
    {
    }

    QString id;
    QString expenseId; // supplied by the reader's caller, not stored
    QString name;
    double amount = 0;

    static ExpenseItem fromFirestore(const QString& id, const QString& expenseId, const docstore::Map& data);
    docstore::Map toJson() const;
};

} // namespace orvello
