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

// Registers the server function "clearUserData": it removes what the calling
// account alone owns: its profile document users/{uid} with every
// subcollection, its profile photo and traveller documents, its travel
// profile, its own net-worth items and vehicles, and the to-do, idea and
// shopping lists and templates it created that have no other member and no
// group or household link. Shared records (groups and their ledgers, lists with other
// members) are left to their other members. The calling account comes from
// the functions service, never from the request. The providers are asked at
// each call; no store answers "unavailable", no object storage leaves the
// stored files alone.
void registerUserDataFunctions(Functions& functions, UserDataStoreProvider store, ObjectStorageProvider storage);

// The subcollections of a user document that hold only that user's data.
const QStringList& userDataSubcollections();

} // namespace platform
