#pragma once

#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace orvello {

// The one way to a trip group's own records: kit lists, bookings, trip
// information, uploaded documents and the members' trip records. Cheap:
// each screen makes its own.
class TripAdminRepository {
public:
    using CountHandler = std::function<void(int count)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // The documents a clean-up reads and deletes at a time.
    static constexpr int kDeletePageSize = 100;

    explicit TripAdminRepository(CurrentUserId currentUserId = {});

    // The number of items on the group kit list, now and after every
    // change, until the registration ends.
    docstore::ListenerRegistration streamGroupKitListCount(
        const QString& groupId, CountHandler onCount, ErrorHandler onError = {}) const;

    // Removes every trip record and uploaded document of the group, before
    // the group itself is deleted for good. The uploaded documents, each
    // profile's medical record, the user's own sharing entry and the trip
    // information are removed as far as they can be; any other failure ends
    // the clean-up and reaches the caller, leaving what was deleted so far
    // deleted. The task holds everything it needs, so it may outlive the
    // repository that started it.
    QCoro::Task<> cleanupGroupTripData(QString groupId) const;

    // The members' own trip records: profiles, medical records and the
    // logged emergency read.

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
