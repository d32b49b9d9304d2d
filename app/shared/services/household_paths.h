#pragma once

// Where households live in the app's store: households/{h}. Every
// repository and screen builds the path here. The id must be one path
// segment ("invalid-argument" otherwise), as for any document reference.
// An operation that must stay on one store passes the store it took.

#include "app/shared/services/store_access.h"

#include <QString>

#include <memory>

namespace orvello::households {

using Store = std::shared_ptr<docstore::DocumentStore>;

inline docstore::CollectionReference collection(const Store& store = defaultStore())
{
    return store->collection(QStringLiteral("households"));
}
inline docstore::DocumentReference doc(const QString& householdId, const Store& store = defaultStore())
{
    return collection(store).doc(householdId);
}

} // namespace orvello::households
