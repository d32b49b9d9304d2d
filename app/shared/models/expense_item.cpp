/*
 * Builds a line item from a stored map and turns it into an export map with snake_case keys; the
 * caller supplies both ids, since only name and amount are read from the map.
 */
#include "app/shared/models/expense_item.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

ExpenseItem ExpenseItem::fromFirestore(const QString& id, const QString& expenseId, const docstore::Map& data)
{
    return ExpenseItem(id, expenseId, fields::string(data, "name"), fields::number(data, "amount"));
}

docstore::Map ExpenseItem::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("id")] = id;
    m[QStringLiteral("expense_id")] = expenseId;
    m[QStringLiteral("name")] = name;
    m[QStringLiteral("amount")] = amount;
    return m;
}

} // namespace orvello
