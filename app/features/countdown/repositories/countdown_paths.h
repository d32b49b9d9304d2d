#pragma once

// Where the countdown events live in the app's store:
//     countdownEvents/{eventId}
// Everything that reads or writes them builds its paths here. Each id must
// be one path segment ("invalid-argument" otherwise).

#include "app/shared/services/store_access.h"

#include <QString>

namespace orvello::countdown {

inline docstore::CollectionReference events()
{
    return defaultStore()->collection(QStringLiteral("countdownEvents"));
}
inline docstore::DocumentReference event(const QString& eventId) { return events().doc(eventId); }

// One user's events, soonest first; the server answers only this query.
inline docstore::Query eventsOf(const QString& uid)
{
    return events()
        .where(QStringLiteral("uid"), docstore::Op::Equal, uid)
        .orderBy(QStringLiteral("targetDate"), docstore::Direction::Ascending);
}

} // namespace orvello::countdown
