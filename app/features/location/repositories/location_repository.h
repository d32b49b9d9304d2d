#pragma once

#include "app/features/location/models/group_place.h"
#include "app/features/location/models/member_location.h"
#include "app/shared/services/store_access.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvello {

// A live list of locations or places. Dropping it (or remove()) stops
// delivery at once.
class [[nodiscard]] LocationSubscription {
public:
    struct State;
    LocationSubscription() = default;
    explicit LocationSubscription(std::shared_ptr<State> state);
    LocationSubscription(LocationSubscription&&) noexcept;
    LocationSubscription& operator=(LocationSubscription&&) noexcept;
    ~LocationSubscription();
    void remove();
    bool isActive() const { return state_ != nullptr; }

private:
    std::shared_ptr<State> state_;
};

// groups/{groupId}/locations and groups/{groupId}/places: the one class that
// reads and writes them. Light: bound to one group, asking the account
// service for the signed-in user at every call. Nothing is caught: every
// failure reaches the caller, whose screen shows it.
//
// Who may do what (checked here, and again by the server's rules):
// - only the group's `members` read either collection;
// - a viewer receives their own record and the records of other members
//   that are active for them (MemberLocation::isActiveFor), never the rest;
// - a member writes only their own record;
// - places are written by the owner of the household whose location group
//   this is, who may also clear the group's records.
// A refusal is a "permission-denied" store error with a text to show.
class LocationRepository {
public:
    using LocationsHandler = std::function<void(const QList<MemberLocation>&)>;
    using PlacesHandler = std::function<void(const QList<GroupPlace>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    explicit LocationRepository(QString groupId, CurrentUserId currentUserId = {});

    const QString& groupId() const { return groupId_; }

    // The signed-in member's own record, none when they never saved one.
    QCoro::Task<std::optional<MemberLocation>> getMySettings() const;
    // Merges the record's settings into the signed-in member's own document
    // (its `uid` is written as given, the document is always the caller's),
    // with the name and photo of the account or, failing those, of the
    // profile. Refused ("invalid-argument") when the window ends before it
    // starts. A record without a position leaves the stored one alone.
    QCoro::Task<> updateSharingSettings(MemberLocation location) const;
    // Refused ("invalid-argument") for a position that is not a fix
    // (non-finite, out of range): without a fix nothing is written.
    QCoro::Task<> updateMyLocation(double lat, double lng, double accuracy) const;
    // Sharing off, and the position taken out of the document: nothing of
    // where the member was stays once sharing ends.
    QCoro::Task<> disableSharing() const;
    // Removes the signed-in user's record (leaving the group); nothing for
    // one that is not there. Allowed to former members too.
    QCoro::Task<> removeMyRecord() const;

    // Live, following the group's membership: the caller's own record and
    // the records active for them, re-judged whenever a window of a record
    // the caller holds opens or closes. A caller who is not (or stops being)
    // a member gets "permission-denied" through onError and nothing more; a
    // document that cannot be read fails the list the same way.
    LocationSubscription streamLocations(LocationsHandler onLocations, ErrorHandler onError = {}) const;
    // Live, oldest first; members only, as above.
    LocationSubscription streamPlaces(PlacesHandler onPlaces, ErrorHandler onError = {}) const;

    // The household owner's. The name is trimmed and must not be empty; the
    // position must be a fix and the radius a positive number. Returns the
    // new id; the record's own id and creation time are not written.
    QCoro::Task<QString> addPlace(GroupPlace place) const;
    // Keeps createdBy and createdAt; "not-found" for a place that is gone,
    // instead of bringing back half of it.
    QCoro::Task<> updatePlace(GroupPlace place) const;
    QCoro::Task<> deletePlace(QString placeId) const;
    // Every place and the records of the given members and the group's own
    // members; the household owner's (turning location sharing off).
    QCoro::Task<> clearGroupData(QStringList memberIds = {}) const;

    // What the screens show for a refusal.
    static QString membersOnlyMessage();
    static QString placesOwnerMessage();
    static QString endBeforeStartMessage();

private:
    QCoro::Task<QString> requireMember(QStringView where) const;
    QCoro::Task<QString> requirePlacesOwner(QStringView where) const;

    QString groupId_;
    CurrentUserId currentUserId_;
};

} // namespace orvello
