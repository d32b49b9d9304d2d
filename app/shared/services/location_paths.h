#pragma once

// Where a location group's records live in the app's store:
//     groups/{g}/locations/{uid}   one member's sharing settings and position
//     groups/{g}/places/{p}        a place the household marks on the map
// The location feature and the household's leaving and removing build their
// paths here, so a record written under one path is never looked for under
// another. The group itself is the ledger's groups/{g}. Each id must be one
// path segment ("invalid-argument" otherwise), as for any document
// reference.

#include "app/shared/services/ledger_paths.h"

#include <QString>

namespace orvello::location_paths {

inline docstore::CollectionReference memberLocations(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("locations"));
}
inline docstore::DocumentReference memberLocation(const QString& groupId, const QString& uid)
{
    return memberLocations(groupId).doc(uid);
}
inline docstore::CollectionReference places(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("places"));
}
inline docstore::DocumentReference place(const QString& groupId, const QString& placeId)
{
    return places(groupId).doc(placeId);
}

} // namespace orvello::location_paths
