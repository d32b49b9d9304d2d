#pragma once

// The paths of the shared records the server's rules read:
//     users/{uid}
//     users/{uid}/contacts
//     groups/{g}
//     groups/{g}/expenses/{e}
//     households/{h}
// The server reads the store below the app, so it keeps its own builders;
// they name the same paths as the app's (app/shared/services). Callers check
// that an id is one path segment, as the rules do before they read.

#include <QString>

namespace orvello::server::paths {

inline QString groups() { return QStringLiteral("groups"); }
inline QString group(const QString& groupId) { return groups() + u'/' + groupId; }
inline QString expense(const QString& groupId, const QString& expenseId)
{
    return group(groupId) + QStringLiteral("/expenses/") + expenseId;
}
inline QString user(const QString& uid) { return QStringLiteral("users/") + uid; }
inline QString contacts(const QString& uid) { return user(uid) + QStringLiteral("/contacts"); }
inline QString household(const QString& householdId) { return QStringLiteral("households/") + householdId; }

} // namespace orvello::server::paths
