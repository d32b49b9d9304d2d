#pragma once

#include "app/features/trip_admin/models/trip_booking.h"
#include "app/shared/models/agenda_item.h"
#include "app/shared/models/user.h"
#include "app/shared/services/agenda_repository.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvello {

// What the item detail screen hands to each of its sections (the status
// row, the travel documents, the attachments) once it has loaded the item.
// The sections only read it; after a reload the screen hands over a new one
// through setContext().
struct AgendaItemSectionContext {
    using BusyAction = std::function<QCoro::Task<>()>;

    QString groupId;
    QString itemId;
    AgendaItem item;
    // The group's members, in member order.
    std::vector<User> members;
    // Member id to that member's linked booking; none when it no longer
    // exists or could not be read. Only members with a link have an entry.
    std::map<QString, std::optional<TripBooking>> bookings;
    bool isAdmin = false;
    QString currentUid;
    AgendaRepository repository{QString()};
    // Runs the action with the screen busy; a failure shows "Error: …".
    std::function<void(BusyAction)> runBusy;
    // Loads the item again and hands every section a new context.
    std::function<void()> reload;
};

} // namespace orvello
