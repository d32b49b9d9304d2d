/*
 * Moves a member's share between memory and its stored document. toFirestore writes the same three
 * camelCase keys that fromFirestore reads, so renaming one means changing both, while toJson is a
 * separate snake_case form that also carries the id.
 */
#include "app/shared/models/expense_split.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

ExpenseSplit ExpenseSplit::fromFirestore(const QString& id, const docstore::Map& data)
{
    return ExpenseSplit(id, fields::string(data, "expenseItemId"), fields::string(data, "userId"),
        fields::number(data, "shareAmount"));
}

docstore::Map ExpenseSplit::toFirestore() const
{
    docstore::Map m;
    m[QStringLiteral("expenseItemId")] = expenseItemId;
    m[QStringLiteral("userId")] = userId;
    m[QStringLiteral("shareAmount")] = shareAmount;
    return m;
}

docstore::Map ExpenseSplit::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("id")] = id;
    m[QStringLiteral("expense_item_id")] = expenseItemId;
    m[QStringLiteral("user_id")] = userId;
    m[QStringLiteral("share_amount")] = shareAmount;
    return m;
}

} // namespace orvello
