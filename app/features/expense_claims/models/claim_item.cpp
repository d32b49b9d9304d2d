#include "app/features/expense_claims/models/claim_item.h"

namespace orvello::claims {

ExpenseItem ExpenseItem::fromJson(const QString& id, const docstore::Map&)
{
    ExpenseItem item;
    item.id = id;
    return item;
}

docstore::Map ExpenseItem::toFirestore() const { return {}; }

} // namespace orvello::claims
