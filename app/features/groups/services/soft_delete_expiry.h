#pragma once

#include "app/shared/services/group_repository.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

// A soft-deleted group still inside its restore window, as the group list's
// pending-deletion panel shows it.
struct PendingDeletion {
    int daysLeft = 0; // 0 to 7
    QString id;
    QString name; // "Group" when the document has none

    friend bool operator==(const PendingDeletion&, const PendingDeletion&) = default;
};

// How long a soft-deleted group can still be restored.
inline constexpr qint64 kRestoreWindowSeconds = 7 * 24 * 60 * 60;
inline constexpr int kRestoreWindowDays = 7;

// 7 less the whole days from `deletedAt` to `now`, kept within 0 and 7; a
// `deletedAt` ahead of `now` gives 7.
int restoreDaysLeft(const QDateTime& deletedAt, const QDateTime& now);
// Whether the window of a group deleted at `deletedAt` has passed by `now`.
bool restoreWindowPassed(const QDateTime& deletedAt, const QDateTime& now);
// The `deletedAt` of a group document; none when it is absent (the server
// time not yet set) or not a timestamp.
std::optional<QDateTime> deletedAtOf(const docstore::Map& data);

// The panel's title ("1 group pending deletion", "2 groups pending
// deletion") and one record's line.
QString pendingDeletionTitle(int count);
QString pendingDeletionLine(const PendingDeletion& pending);

// The group list's check at each opening: reads once the signed-in user's
// soft-deleted groups; those past the window are deleted for good, one after
// another, when the user administers them, and left out of the result when
// not (a member's opening must not delete a group for everyone); the others
// become PendingDeletion records in the order read. Groups without
// `deletedAt` are neither. Nobody signed in gives an empty list. Any failure
// ends the check with nothing (logged): the groups already deleted stay
// deleted and the caller keeps its panel as it was.
QCoro::Task<std::optional<std::vector<PendingDeletion>>> checkExpiredSoftDeletions(GroupRepository repository, QString myUid);

} // namespace orvello
