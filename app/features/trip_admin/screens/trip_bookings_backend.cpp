/*
 * Connects the bookings screen's backend functions to TripAdminRepository. The two stream
 * functions subscribe at once and return what the repository gives them, while the others are
 * coroutines that await a single repository call. An exception from that call passes through the
 * coroutine to whoever awaits it, as nothing is caught here.
 */
#include "app/features/trip_admin/screens/trip_bookings_backend.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include <utility>

namespace orvello {

TripBookingsBackend defaultTripBookingsBackend()
{
    // Each call makes its own repository inside the coroutine, so that a
    // write still running when the screen closes keeps what it works on.
    TripBookingsBackend b;
    b.streamBookings = [](QString groupId, QString uid, TripBookingsBackend::BookingsHandler onBookings,
                           TripBookingsBackend::ErrorHandler onError) {
        // The repository here is a temporary that is gone once the lambda returns, so the returned
        // subscription and the handlers moved into it must not depend on that object.
        return TripAdminRepository().streamBookings(groupId, uid, std::move(onBookings), std::move(onError));
    };
    b.streamGroupBookings = [](QString groupId, TripBookingsBackend::BookingsHandler onBookings,
                                TripBookingsBackend::ErrorHandler onError) {
        return TripAdminRepository().streamGroupBookings(groupId, std::move(onBookings), std::move(onError));
    };
    // The coroutine lambdas must stay without captures and take their arguments by value. Captures
    // live in the lambda object, which may be destroyed while the coroutine is suspended, but
    // value parameters are kept in the coroutine's own frame.
    b.saveBooking = [](QString groupId, QString uid, TripBooking booking) -> QCoro::Task<QString> {
        const TripAdminRepository repository;
        QString id = co_await repository.saveBooking(std::move(groupId), std::move(uid), std::move(booking));
        co_return id;
    };
    b.saveGroupBooking = [](QString groupId, TripBooking booking) -> QCoro::Task<QString> {
        const TripAdminRepository repository;
        QString id = co_await repository.saveGroupBooking(std::move(groupId), std::move(booking));
        co_return id;
    };
    b.deleteBooking = [](QString groupId, QString uid, QString bookingId) -> QCoro::Task<> {
        const TripAdminRepository repository;
        // Ends only when the repository's delete has ended, so a caller that awaits this learns of
        // a failure as an exception.
        co_await repository.deleteBooking(std::move(groupId), std::move(uid), std::move(bookingId));
    };
    b.deleteGroupBooking = [](QString groupId, QString bookingId) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.deleteGroupBooking(std::move(groupId), std::move(bookingId));
    };
    b.promoteToGroupBooking
        = [](TripBooking booking, QString groupId, QString uid, QStringList memberUids) -> QCoro::Task<> {
        const TripAdminRepository repository;
        // The repository returns a value that this function's Task<> has no place for, so it is
        // dropped on purpose. The call is still awaited, and a failure still reaches the caller.
        static_cast<void>(co_await repository.promoteToGroupBooking(
            std::move(booking), std::move(groupId), std::move(uid), std::move(memberUids)));
    };
    b.uploadTripDocument = [](QByteArray bytes, QString contentType, QString fileName, QString groupId,
                               QString folder) -> QCoro::Task<QString> {
        const TripAdminRepository repository;
        QString path = co_await repository.uploadTripDocument(
            std::move(bytes), std::move(contentType), std::move(fileName), std::move(groupId), std::move(folder));
        co_return path;
    };
    b.deleteTripDocument = [](QString path) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.deleteTripDocument(std::move(path));
    };
    // Asks the repository anew on each call; no address is kept here between calls.
    b.getDownloadUrl = [](QString path) -> QCoro::Task<QString> {
        const TripAdminRepository repository;
        QString address = co_await repository.getDownloadUrl(std::move(path));
        co_return address;
    };
    return b;
}

} // namespace orvello
