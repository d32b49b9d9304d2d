/*
 * Builds ready-to-capture widgets for a trip's bookings: screenShot and dialogShot each return a
 * callable that takes a host context, puts up the screen and hands it back already shown. Both go
 * through openScreen, which installs the platform services and the theme, constructs the screen
 * from shotArgs and shotBackend, and then pumps events until the screen reports itself built. The
 * backend's stream callbacks answer at once with records from shotBooking and groupFlight. The
 * dialog reuses groupFlight, so the form edits the same booking that the list behind it receives.
 */
#pragma once

// The bookings of a four-person trip, seen by an administrator and by a
// member, and the booking form over it editing the group flight. The lists
// answer from fixed bookings; writes go nowhere.

#include "app/features/trip_admin/screens/booking_edit_dialog.h"
#include "app/features/trip_admin/screens/trip_bookings_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace trip_bookings_shot {

// Pumps the event loop by hand until done() holds or timeoutMs has passed. done() is tested first,
// so a condition that already holds runs no events. Running out of time is not reported: the
// caller simply carries on. A predicate that returns false throughout turns this into a fixed wait
// during which events are still delivered.
inline void settle(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The day counts within July 2026 and becomes the start of that day, so 4 gives 4 July 2026 at
// midnight. A mode has to be passed even where the type is not transport; the hotel and the
// airport transfer below pass flight.
inline orvello::TripBooking shotBooking(const char* id, const char* title, orvello::BookingType type,
    orvello::TransportMode mode, int day, QStringList members = {})
{
    orvello::TripBooking b;
    b.id = QString::fromUtf8(id);
    b.title = QString::fromUtf8(title);
    b.type = type;
    b.transportMode = mode;
    b.date = QDate(2026, 7, day).startOfDay();
    b.memberUids = std::move(members);
    return b;
}

inline orvello::TripBooking groupFlight()
{
    using namespace orvello;
    // These four ids repeat the ones in shotArgs, where memberNames gives each a display name.
    // Keep the two lists in step.
    TripBooking flight = shotBooking("gf", "Flight LHR → INN", BookingType::transport, TransportMode::flight, 4,
        {QStringLiteral("shotAda"), QStringLiteral("shotBen"), QStringLiteral("shotCleo"), QStringLiteral("shotDev")});
    flight.vehicleNumber = QStringLiteral("BA 2612");
    flight.reference = QStringLiteral("X7K2PQ");
    flight.from = QStringLiteral("London Heathrow");
    flight.to = QStringLiteral("Innsbruck");
    flight.iataFrom = QStringLiteral("LHR");
    flight.iataTo = QStringLiteral("INN");
    // Times are plain text beside the date, which itself holds just the start of 4 July.
    flight.departureTime = QStringLiteral("07:05");
    flight.arrivalTime = QStringLiteral("10:20");
    flight.bookingUrl = QStringLiteral("https://www.britishairways.example/manage/X7K2PQ");
    flight.documentStoragePath = QStringLiteral("trip_documents/shotAlps/group/bookings_1767225600000.pdf");
    return flight;
}

inline orvello::TripBookingsArgs shotArgs(bool admin)
{
    orvello::TripBookingsArgs args;
    args.groupId = QStringLiteral("shotAlps");
    args.groupName = QStringLiteral("Alps 2026");
    args.memberIds = {QStringLiteral("shotAda"), QStringLiteral("shotBen"), QStringLiteral("shotCleo"), QStringLiteral("shotDev")};
    args.memberNames = {{QStringLiteral("shotAda"), QStringLiteral("Ada Lovelace")},
        {QStringLiteral("shotBen"), QStringLiteral("Ben Carter")}, {QStringLiteral("shotCleo"), QStringLiteral("Cleo Park")},
        {QStringLiteral("shotDev"), QStringLiteral("Dev Shah")}};
    args.viewerIsAdmin = admin;
    args.viewerUid = QStringLiteral("shotBen");
    // A member's arguments shrink from four people to the viewer alone. viewerUid is shotBen in
    // both cases, so the administrator's view is also Ben's, with the flag and the full member
    // list making the difference.
    if (!admin) {
        args.memberIds = {QStringLiteral("shotBen")};
        args.memberNames = {{QStringLiteral("shotBen"), QStringLiteral("Ben Carter")}};
    }
    return args;
}

inline orvello::TripBookingsBackend shotBackend()
{
    using namespace orvello;
    TripBookingsBackend b;
    // Answers by member id. shotCleo matches no branch and so gets an empty list, which covers a
    // member without bookings of their own. The error handler is left unnamed because it is not
    // used.
    b.streamBookings = [](QString, QString uid, TripBookingsBackend::BookingsHandler on, TripBookingsBackend::ErrorHandler) {
        std::vector<TripBooking> list;
        if (uid == QStringLiteral("shotAda")) {
            TripBooking train = shotBooking("a1", "Train Innsbruck → Mayrhofen", BookingType::transport, TransportMode::train, 4);
            train.bookingUrl = QStringLiteral("https://tickets.oebb.example/t/55120");
            list.push_back(train);
            list.push_back(shotBooking("a2", "Airport transfer home", BookingType::transfer, TransportMode::flight, 11));
        } else if (uid == QStringLiteral("shotBen")) {
            TripBooking coach = shotBooking("b1", "Coach to Zillertal", BookingType::transport, TransportMode::coach, 5);
            coach.documentStoragePath = QStringLiteral("trip_documents/shotAlps/shotBen/bookings_b1_1.pdf");
            list.push_back(coach);
        } else if (uid == QStringLiteral("shotDev")) {
            list.push_back(shotBooking("d1", "Late flight home (MAN)", BookingType::transport, TransportMode::flight, 12));
        }
        // The handler runs before this function returns, so the caller receives the list before it
        // holds the registration. The registration is default-constructed, as no listener stands
        // behind it.
        on(list);
        return docstore::ListenerRegistration();
    };
    b.streamGroupBookings = [](QString, TripBookingsBackend::BookingsHandler on, TripBookingsBackend::ErrorHandler) {
        // Names three of the four members, leaving out shotDev, while the group flight names all
        // four.
        TripBooking hotel = shotBooking("gh", "Hotel Alpenrose", BookingType::accommodation, TransportMode::flight, 4,
            {QStringLiteral("shotAda"), QStringLiteral("shotBen"), QStringLiteral("shotCleo")});
        hotel.bookingUrl = QStringLiteral("https://www.alpenrose.example/booking/8841");
        on({groupFlight(), hotel});
        return docstore::ListenerRegistration();
    };
    // Hands the storage path back unchanged in place of a URL, without asking any storage.
    b.getDownloadUrl = [](QString path) -> QCoro::Task<QString> { co_return path; };
    return b;
}

// Services and theme come first so that the screen is constructed with both in place. The screen
// is created without a parent being passed and returned as a raw pointer, so the caller has to
// take care of it.
inline orvello::TripBookingsScreen* openScreen(platform::HostContext& ctx, bool admin)
{
    orvello::PlatformServices::install(ctx.registry);
    orvello::AppThemes::apply(orvello::AppThemeMode::light);
    auto* screen = new orvello::TripBookingsScreen(shotArgs(admin), shotBackend());
    screen->setAutoFillBackground(true);
    // Sized before show(), so the first visible layout is already at the capture size.
    screen->resize(1280, 800);
    screen->show();
    // Waits at most five seconds. If the screen is still not built by then, it is returned as it
    // stands.
    settle([screen] { return screen->isFullyBuilt(); }, 5000);
    return screen;
}

// Nothing is constructed until the returned callable is given a context. The flag is captured by
// copy, so the callable can outlive this call.
inline std::function<QWidget*(platform::HostContext&)> screenShot(bool admin)
{
    return [admin](platform::HostContext& ctx) -> QWidget* {
        QWidget* screen = openScreen(ctx, admin);
        settle([] { return false; }, 300);
        return screen;
    };
}

// The form editing the group flight, with its document attached.
inline std::function<QWidget*(platform::HostContext&)> dialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::TripBookingsScreen* screen = openScreen(ctx, true);
        orvello::BookingEditRequest request;
        request.groupId = QStringLiteral("shotAlps");
        request.existing = groupFlight();
        // Taken from the administrator's arguments because the member's variant names Ben alone,
        // while the flight lists four people.
        request.allMembers = shotArgs(true).memberNames;
        auto* dialog = new orvello::BookingEditDialog(request, shotBackend(), screen);
        // The dialog is passed as a parameter, not captured: the lambda object is gone after this
        // statement, while the coroutine may still be suspended in showAndWait. Parameters are
        // copied into the coroutine frame; a capture would dangle.
        orvello::runInBackground(
            [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
            QString());
        // Lets the dialog appear over the screen. The screen is what gets returned, with the
        // dialog still open.
        settle([] { return false; }, 300);
        return screen;
    };
}

} // namespace trip_bookings_shot
