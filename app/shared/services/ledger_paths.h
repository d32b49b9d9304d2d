#pragma once

// Where the ledger's records live in the app's store:
//     groups/{g}
//     groups/{g}/expenses/{e}
//     groups/{g}/expenses/{e}/splits/{s}
//     groups/{g}/expenses/{e}/items/{i}
//     groups/{g}/payments/{p}
//     groups/{g}/activity/{a}
// Every repository and every migration that walks these records builds its
// paths here, so nothing can write a record under one path and look for it
// under another. Each id must be one path segment ("invalid-argument"
// otherwise), as for any document reference.

#include "app/shared/services/store_access.h"

#include <QString>
#include <QStringList>

namespace orvello::ledger {

// The id every expense's split collection has, for queries across groups.
inline QString splitsCollectionId() { return QStringLiteral("splits"); }

inline docstore::CollectionReference groups() { return defaultStore()->collection(QStringLiteral("groups")); }
inline docstore::DocumentReference group(const QString& groupId) { return groups().doc(groupId); }
// The groups `uid` is an active member of (its id in `members`), archived
// and deleted ones included, in no particular order.
inline docstore::Query myGroupsQuery(const QString& uid)
{
    return groups().where(QStringLiteral("members"), docstore::Op::ArrayContains, uid);
}
inline docstore::CollectionReference expenses(const QString& groupId)
{
    return group(groupId).collection(QStringLiteral("expenses"));
}
inline docstore::DocumentReference expense(const QString& groupId, const QString& expenseId)
{
    return expenses(groupId).doc(expenseId);
}
inline docstore::CollectionReference splits(const QString& groupId, const QString& expenseId)
{
    return expense(groupId, expenseId).collection(splitsCollectionId());
}
inline docstore::CollectionReference items(const QString& groupId, const QString& expenseId)
{
    return expense(groupId, expenseId).collection(QStringLiteral("items"));
}
inline docstore::CollectionReference payments(const QString& groupId)
{
    return group(groupId).collection(QStringLiteral("payments"));
}
inline docstore::CollectionReference activity(const QString& groupId)
{
    return group(groupId).collection(QStringLiteral("activity"));
}

// The group id of a split's document path, groups/{g}/expenses/{e}/splits/{s};
// empty for any other path.
inline QString groupOfSplit(const QString& path)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() != 6 || parts[0] != QLatin1String("groups") || parts[2] != QLatin1String("expenses")
        || parts[4] != splitsCollectionId())
        return {};
    return parts[1];
}

} // namespace orvello::ledger
