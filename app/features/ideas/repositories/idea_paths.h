#pragma once

// Where the idea lists live in the app's store:
//     ideaLists/{listId}
//     ideaLists/{listId}/ideas/{ideaId}
// Everything that reads or writes them (the idea screens, the group cards,
// the household hub) builds its paths here. Each id must be one path
// segment ("invalid-argument" otherwise).

#include "app/shared/services/store_access.h"

#include <QString>

namespace orvello::ideas {

inline docstore::CollectionReference lists() { return defaultStore()->collection(QStringLiteral("ideaLists")); }
inline docstore::DocumentReference list(const QString& listId) { return lists().doc(listId); }
inline docstore::CollectionReference ideas(const QString& listId)
{
    return list(listId).collection(QStringLiteral("ideas"));
}

// The lists that belong to a group; a group has at most one.
inline docstore::Query listsOfGroup(const QString& groupId)
{
    return lists().where(QStringLiteral("linkedGroupId"), docstore::Op::Equal, groupId);
}

} // namespace orvello::ideas
