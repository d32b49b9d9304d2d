#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class Functions;
}

namespace orvello {

// Registers the server function "clearUserData": it removes what the calling
// account alone owns (its profile with every subcollection, photo, personal
// lists, countdown events, net-worth items and traveller records), and
// nothing that belongs to anyone else. Shared records (groups, ledgers,
// lists with other members) are left to their other members. The calling
// account comes from the functions service, never from the request.
void registerUserDataFunctions(platform::Functions& functions);

// The subcollections of a user document that hold only that user's data.
const QStringList& userDataSubcollections();

} // namespace orvello
