#pragma once

// Where each user's records live in the app's store:
//     users/{uid}
//     users/{uid}/contacts/{c}
//     users/{uid}/contactRequests/{r}
//     users/{uid}/relationshipRequests/{r}
//     users/{uid}/notifications/{n}
//     users/{uid}/productGroups/{p}
//     users/{uid}/game_data/{key}
// and, kept by their features under the user document, shopLayouts and
// traveller_profile. Every repository and screen builds these paths here,
// so nothing can write a record under one path and look for it under
// another. Each id must be one path segment ("invalid-argument" otherwise),
// as for any document reference: an id read from someone else's document
// never reaches a path it does not name.
//
// An operation that must stay on one store while the app's store is
// replaced passes the store it took; the others take the app's store.

#include "app/shared/services/store_access.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace orvello::users {

using Store = std::shared_ptr<docstore::DocumentStore>;

inline QString contactsCollectionId() { return QStringLiteral("contacts"); }

inline docstore::CollectionReference collection(const Store& store = defaultStore())
{
    return store->collection(QStringLiteral("users"));
}
inline docstore::DocumentReference doc(const QString& uid, const Store& store = defaultStore())
{
    return collection(store).doc(uid);
}
inline docstore::CollectionReference contacts(const QString& uid, const Store& store = defaultStore())
{
    return doc(uid, store).collection(contactsCollectionId());
}
// "contactRequests" or "relationshipRequests".
inline docstore::CollectionReference requests(const QString& uid, const QString& collectionId,
    const Store& store = defaultStore())
{
    return doc(uid, store).collection(collectionId);
}
inline docstore::CollectionReference notifications(const QString& uid, const Store& store = defaultStore())
{
    return doc(uid, store).collection(QStringLiteral("notifications"));
}
inline docstore::CollectionReference productGroups(const QString& uid, const Store& store = defaultStore())
{
    return doc(uid, store).collection(QStringLiteral("productGroups"));
}
inline docstore::CollectionReference gameData(const QString& uid, const Store& store = defaultStore())
{
    return doc(uid, store).collection(QStringLiteral("game_data"));
}

// The owner of a contact's document path, users/{uid}/contacts/{c}; empty
// for any other path.
inline QString ownerOfContact(const QString& path)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() != 4 || parts[0] != QLatin1String("users") || parts[2] != contactsCollectionId())
        return {};
    return parts[1];
}

} // namespace orvello::users
