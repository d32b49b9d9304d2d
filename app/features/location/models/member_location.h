#pragma once

#include "app/shared/utils/clock.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// One member's sharing settings and last known position within one group,
// groups/{groupId}/locations/{uid}.
class MemberLocation {
public:
    // On reading always the document id.
    QString uid;
    // Degrees, and the fix's horizontal accuracy in metres; meaningful only
    // while hasPosition is true.
    double lat = 0;
    double lng = 0;
    double accuracy = 0;
    // False until a real fix was stored: a member who saved their settings
    // without one has no position, rather than one at 0, 0 in the ocean.
    bool hasPosition = false;
    bool sharingEnabled = false;
    // Who may see the position; empty means every member of the group.
    QStringList shareWithUids;
    QDateTime shareFrom;
    QDateTime shareUntil;
    QDateTime updatedAt;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;

    // Whether `viewerUid` may see this record at `now`: sharing on, `now`
    // strictly inside the window, and the viewer a member of the group
    // (`groupMembers`) who is listed, or any member when nobody is listed.
    // Someone outside the group is never admitted, whatever the list says.
    bool isActiveFor(const QString& viewerUid, const QStringList& groupMembers, const QDateTime& now = Clock::now()) const;
    // Sharing off, or `now` strictly after the end. The start plays no part,
    // so the member's own position is written from the moment they save.
    bool hasRunOut(const QDateTime& now = Clock::now()) const;
    // The one change the app makes to a loaded record: sharing switched off,
    // everything else kept.
    MemberLocation withSharingOff() const;

    // None when a key holds a value of the wrong type (a number where a
    // boolean belongs, ...): the live list leaves such a document out
    // instead of showing it half read. Missing keys take their defaults: 0
    // for the numbers, false, an empty list, the epoch for the window and
    // the reader's current time for updatedAt.
    static std::optional<MemberLocation> fromFirestore(const QString& documentId, const docstore::Map& data);
    // uid, sharingEnabled, shareWithUids, the window and updatedAt (server
    // time); the position only when there is one. Never the name or photo.
    docstore::Map toFirestore() const;

    friend bool operator==(const MemberLocation&, const MemberLocation&) = default;
};

// A fix that can be stored: finite, with latitude within ±90 and longitude
// within ±180, and a finite accuracy of 0 or more.
bool isUsableFix(double lat, double lng, double accuracy);

} // namespace orvello
