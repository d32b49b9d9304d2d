/*
 * Keeps a member's place for each group inside the group's own document: reading prefers the
 * member's entry and falls back to the shared number, while saving writes list indexes in one
 * batch.
 */
#include "app/features/groups/services/group_order.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"

namespace orvello::group_order {

int sortOrderFor(const docstore::Map& groupData, const QString& uid)
{
    // An entry that is missing or not an integer falls through to the legacy field.
    if (const docstore::Map* own = fields::optMap(groupData, kField); own && !uid.isEmpty()) {
        if (auto v = fields::optInt(*own, uid.toUtf8().constData()))
            return *v;
    }
    return fields::optInt(groupData, kLegacyField).value_or(0);
}

QCoro::Task<> saveOrder(QString uid, QStringList groupIds)
{
    checkId(uid);
    docstore::WriteBatch batch = defaultStore()->batch();
    // For uid "u1" this is "sortOrders.u1", the entry sortOrderFor looks up.
    const QString field = QString::fromLatin1(kField) + QLatin1Char('.') + uid;
    for (qsizetype i = 0; i < groupIds.size(); ++i) {
        checkId(groupIds[i]);
        batch.update(ledger::group(groupIds[i]), fieldsOf(field, qint64(i)));
    }
    co_await batch.commit();
}

} // namespace orvello::group_order
