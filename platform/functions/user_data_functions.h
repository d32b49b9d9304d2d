#pragma once

#include "platform/storage/object_storage.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace docstore {
class DocumentStore;
}

namespace platform {

class Functions;

using UserDataStoreProvider = std::function<std::shared_ptr<docstore::DocumentStore>()>;
using ObjectStorageProvider = std::function<std::shared_ptr<ObjectStorage>()>;

// Registers the server function "clearUserData": it removes the calling
// account's own profile document users/{uid}, every subcollection of it and
// its profile photo, and nothing that belongs to anyone else. Shared records
// (groups, ledgers, lists) are left to their other members. The calling
// account comes from the functions service, never from the request. The
// providers are asked at each call; no store answers "unavailable", no
// object storage leaves the photo alone.
void registerUserDataFunctions(Functions& functions, UserDataStoreProvider store, ObjectStorageProvider storage);

// The subcollections of a user document that hold only that user's data.
const QStringList& userDataSubcollections();

} // namespace platform
