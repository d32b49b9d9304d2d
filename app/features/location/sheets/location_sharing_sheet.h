#pragma once

#include "app/features/location/models/member_location.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace orvello {

// What the group location screen hands its sharing sheet.
struct LocationSharingSheetArgs {
    QString groupId;
    // The signed-in member's own record in the group, none before they
    // ever saved one.
    std::optional<MemberLocation> own;
    // The other members (user id, name), in the screen's order.
    QList<std::pair<QString, QString>> otherMembers;
    // Writes the record and starts (true) or stops following the position.
    std::function<QCoro::Task<>(MemberLocation location, bool startTracking)> save;
    std::function<QCoro::Task<>()> disable;
};

// Opens "My location sharing" over the window; resolves when it closes,
// after a successful save or when dismissed without one.
QCoro::Task<> showLocationSharingSheet(LocationSharingSheetArgs args);

} // namespace orvello
