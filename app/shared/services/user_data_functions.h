#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class Functions;
}

namespace orvello {

// Registers the server function "clearUserData": it removes the calling
// account's own profile document users/{uid}, every subcollection of it and
// its profile photo, and nothing that belongs to anyone else. Shared records
// (groups, ledgers, lists) are left to their other members. The calling
// account comes from the functions service, never from the request.
void registerUserDataFunctions(platform::Functions& functions);

// The subcollections of a user document that hold only that user's data.
const QStringList& userDataSubcollections();

} // namespace orvello
