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

    // The signed-in user's profile; the default one when there is none,
    // nobody is signed in, or the read or the document fails.
    QCoro::Task<TravelProfile> getProfile() const;
    // Merges the profile's fields into its document, so fields it does not
    // name stay. Failures reach the caller.
    QCoro::Task<> saveProfile(TravelProfile profile) const;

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
    // Deletes the country's document; one that is not there is no error.
    // Failures reach the caller.
    QCoro::Task<> removeCountry(QString iso2) const;

    // Another user's list is shown only to the people its owner keeps as
    // contacts, and only while the owner has made it public: the profile
    // says so to the owner, and the server holds readers to the same.

    // The user's profile when it exists, is public and the owner's contact
    // book links the signed-in user; none otherwise, also when a read fails
    // or the document cannot be read. Owners always get their own.
    QCoro::Task<std::optional<TravelProfile>> getPublicProfile(QString uid) const;
    // Every entry, by country name in character-code order, under the same
    // condition as getPublicProfile; empty otherwise and on any failure.
    QCoro::Task<std::vector<TravelEntry>> getPublicEntries(QString uid) const;

private:
    // The readable profile of `uid` for the signed-in user, as
    // getPublicProfile describes; throws on a failed read.
    QCoro::Task<std::optional<TravelProfile>> readableProfile(QString uid) const;
};

} // namespace orvello
