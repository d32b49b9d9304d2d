#pragma once

#include "app/features/travel_tracker/models/travel_entry.h"
#include "app/features/travel_tracker/models/travel_profile.h"
#include "app/shared/services/store_access.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The travel lists of travelProfiles/{uid}: the signed-in user's own
// entries, and the reads another user's screens make of a list its owner
// has made public. The user is asked for at each call; with nobody signed
// in the user's own operations throw "unauthenticated".
class TravelRepository {
public:
    using EntriesHandler = std::function<void(const std::vector<TravelEntry>&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    // Live: every entry of the signed-in user, by country name in
    // character-code order. A document that cannot be read turns that
    // delivery into an error; the stream stays open.
    docstore::ListenerRegistration streamEntries(EntriesHandler onEntries, ErrorHandler onError = {}) const;
    // Replaces the entry's document whole (a year it no longer has goes);
    // addedAt becomes the server's time. Failures reach the caller.
    QCoro::Task<> setCountry(TravelEntry entry) const;
    // Gives the country the status and the name, keeping all else its
    // document holds (its other statuses, years and flags) however old the
    // caller's copy of it is; a country without a document gets one with
    // just these. addedAt becomes the server's time. Failures reach the
    // caller.
    QCoro::Task<> addStatus(QString iso2, QString countryName, TravelStatus status) const;

    // The user's profile when it exists and is public; none otherwise, also
    // when the read fails or the document cannot be read.
    QCoro::Task<std::optional<TravelProfile>> getPublicProfile(QString uid) const;
    // Every entry, by country name in character-code order; empty on any
    // failure. Callers ask only after getPublicProfile gave a profile.
    QCoro::Task<std::vector<TravelEntry>> getPublicEntries(QString uid) const;
};

} // namespace orvello
