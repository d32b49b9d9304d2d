#pragma once

// The user and household documents the server functions read and write:
//     users/{uid}
//     users/{uid}/productGroups/{p}
//     households/{h}
// The functions run beside the store, below the app, so they keep their own
// builders; the app's are in app/shared/services (user_paths.h,
// household_paths.h) and name the same paths. Each id must be one path
// segment ("invalid-argument" otherwise).

#include "platform/docstore/document_store.h"

#include <QString>

#include <memory>

namespace platform::paths {

using Store = std::shared_ptr<docstore::DocumentStore>;

inline docstore::CollectionReference users(const Store& store) { return store->collection(QStringLiteral("users")); }
inline docstore::DocumentReference user(const Store& store, const QString& uid) { return users(store).doc(uid); }
inline docstore::CollectionReference productGroups(const Store& store, const QString& uid)
{
    return user(store, uid).collection(QStringLiteral("productGroups"));
}

inline docstore::CollectionReference households(const Store& store)
{
    return store->collection(QStringLiteral("households"));
}
inline docstore::DocumentReference household(const Store& store, const QString& householdId)
{
    return households(store).doc(householdId);
}

} // namespace platform::paths
