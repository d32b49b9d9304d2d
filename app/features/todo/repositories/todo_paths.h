#pragma once

// Where the to-do records live in the app's store:
//     todoLists/{listId}
//     todoLists/{listId}/tasks/{taskId}
//     todoLists/{listId}/tasks/{taskId}/comments/{commentId}
// Everything that reads or writes them (the to-do screens, the group cards,
// the dashboard) builds its paths here. Each id must be one path segment
// ("invalid-argument" otherwise).

#include "app/shared/services/store_access.h"

#include <QString>

namespace orvello::todo {

inline docstore::CollectionReference lists() { return defaultStore()->collection(QStringLiteral("todoLists")); }
inline docstore::DocumentReference list(const QString& listId) { return lists().doc(listId); }
inline docstore::CollectionReference tasks(const QString& listId)
{
    return list(listId).collection(QStringLiteral("tasks"));
}
inline docstore::CollectionReference comments(const QString& listId, const QString& taskId)
{
    return tasks(listId).doc(taskId).collection(QStringLiteral("comments"));
}

// The lists that belong to a group; a group has at most one.
inline docstore::Query listsOfGroup(const QString& groupId)
{
    return lists().where(QStringLiteral("linkedGroupId"), docstore::Op::Equal, groupId);
}

} // namespace orvello::todo
