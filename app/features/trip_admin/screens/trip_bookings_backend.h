#pragma once

#include "app/features/trip_admin/models/trip_booking.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello {

// Everything the bookings screen and the booking form read and write, so
// that tests run their rules on fakes. defaultTripBookingsBackend() is the
// app's, over the trip repository and the object storage.
struct TripBookingsBackend {
    using BookingsHandler = std::function<void(const std::vector<TripBooking>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // Live lists ordered by date: the current one first, then one after
    // every change, whoever makes it.
    std::function<docstore::ListenerRegistration(QString groupId, QString uid, BookingsHandler, ErrorHandler)>
        streamBookings;
    std::function<docstore::ListenerRegistration(QString groupId, BookingsHandler, ErrorHandler)>
        streamGroupBookings;
    // An empty id creates the booking; the task gives its id either way.
    std::function<QCoro::Task<QString>(QString groupId, QString uid, TripBooking)> saveBooking;
    std::function<QCoro::Task<QString>(QString groupId, TripBooking)> saveGroupBooking;
    std::function<QCoro::Task<>(QString groupId, QString uid, QString bookingId)> deleteBooking;
    std::function<QCoro::Task<>(QString groupId, QString bookingId)> deleteGroupBooking;
    std::function<QCoro::Task<>(TripBooking, QString groupId, QString uid, QStringList memberUids)>
        promoteToGroupBooking;
    // (bytes, content type, file name, group id, folder) to the storage path.
    std::function<QCoro::Task<QString>(QByteArray, QString, QString, QString, QString)> uploadTripDocument;
    // Removes one uploaded file; a file already gone is not a failure.
    std::function<QCoro::Task<>(QString path)> deleteTripDocument;
    std::function<QCoro::Task<QString>(QString path)> getDownloadUrl;
};

TripBookingsBackend defaultTripBookingsBackend();

} // namespace orvello
