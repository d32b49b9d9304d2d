#pragma once

#include "app/features/travel_tracker/models/travel_entry.h"
#include "app/features/travel_tracker/models/travel_profile.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

// The travel lists of travelProfiles/{uid}. Only the reads another user's
// screens make of a list its owner has made public are here.
class TravelRepository {
public:
    // The user's profile when it exists and is public; none otherwise, also
    // when the read fails or the document cannot be read.
    QCoro::Task<std::optional<TravelProfile>> getPublicProfile(QString uid) const;
    // Every entry, by country name in character-code order; empty on any
    // failure. Callers ask only after getPublicProfile gave a profile.
    QCoro::Task<std::vector<TravelEntry>> getPublicEntries(QString uid) const;
};

} // namespace orvello
