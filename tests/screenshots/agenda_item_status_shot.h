/*
 * Builds one trip item's page and leaves it in one of three states chosen by Shot. The function
 * returned by itemShot signs Gwen in, writes the group, the members, their bookings and the item
 * through agendaStatusShotPut, then opens the screen on those same ids. Once the status row and
 * the travel documents exist, a switch opens the menu, the dialog or the picker. The menu is a
 * special case: it is copied into a label on the screen, and AgendaStatusShotMenuPin keeps that
 * label beside its button when the window changes size.
 */
#pragma once

// An itinerary item's page as its administrator sees it, with the status
// menu open, the agree dialog over it, or the booking picker sheet for a
// transport item: the item, the members, their bookings and the to-do lists
// are written to the sample store first.

#include "app/features/agenda/screens/agenda_item_detail_screen.h"
#include "app/features/agenda/screens/agenda_item_status_row.h"
#include "app/features/agenda/screens/agenda_item_travel_documents.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/trip_admin/models/trip_booking.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <functional>

namespace agenda_item_status_shot {

// Besides picking the final step, the value decides what is stored: to-do lists are prepared for
// agreeDialog alone.
enum class Shot { statusMenu, agreeDialog, bookingPicker };

// Path and data are taken by value so that the coroutine owns its copies while it is suspended.
// The store is the default one, and itemShot installs the platform services before its first call
// here.
inline QCoro::Task<> agendaStatusShotPut(QString path, docstore::Map data)
{
    const docstore::DocumentReference doc = orvello::defaultStore()->doc(path);
    co_await doc.set(std::move(data));
}

// The menu drawn where it pops up, beside its button, at each window size.
class AgendaStatusShotMenuPin : public QObject {
public:
    // The window is also the QObject parent, so the pin is deleted with it and needs no other
    // owner. The first placing happens here, without waiting for an event.
    AgendaStatusShotMenuPin(QWidget* window, QLabel* shown, QToolButton* button)
        : QObject(window)
        , window_(window)
        , shown_(shown)
        , button_(button)
    {
        window->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A layout request counts as well as a resize, since the button can move while the window
        // keeps its size.
        if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            place();
        // Returning false lets the window go on to handle the event itself.
        return false;
    }
    void place()
    {
        // QPointer turns null when its widget is destroyed, so a late event finds nothing to move
        // and ends here.
        if (!window_ || !shown_ || !button_)
            return;
        // The button's bottom right corner in window coordinates; the label's right edge is lined
        // up with it. With a 40 by 32 button at (1200, 100) the corner is (1240, 132), and a label
        // 220 wide goes to (1020, 132).
        const QPoint corner = button_->mapTo(window_, QPoint(button_->width(), button_->height()));
        shown_->move(corner.x() - shown_->width(), corner.y());
        // Brings the label above its sibling widgets, which could otherwise cover it.
        shown_->raise();
    }

private:
    QPointer<QWidget> window_;
    QPointer<QLabel> shown_;
    QPointer<QToolButton> button_;
};

inline std::function<QWidget*(platform::HostContext&)> itemShot(Shot shot)
{
    return [shot](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        using shot_support::await;
        using shot_support::spinUntil;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        const QString uid = shot_support::signInSample(ctx, QStringLiteral("gwen@example.org"));
        const QString groupId = QStringLiteral("shotRomeTrip");
        const QString bea = QStringLiteral("shotBea");
        const QString tom = QStringLiteral("shotTom");
        docstore::Map group {{QStringLiteral("name"), QStringLiteral("Rome weekend")},
            {QStringLiteral("type"), QStringLiteral("trip")}, {QStringLiteral("createdBy"), uid},
            {QStringLiteral("members"), docstore::Array {docstore::Value(uid), docstore::Value(bea), docstore::Value(tom)}},
            {QStringLiteral("admins"), docstore::Array {docstore::Value(uid)}}};
        await(agendaStatusShotPut(QStringLiteral("groups/") + groupId, group));
        // Class template deduction turns the literals into const char pointers, so the three
        // tuples share one type, as a braced list in a range for requires.
        for (const auto& [id, name, email] : {std::tuple {uid, "Gwen Harper", "gwen@example.org"},
                 std::tuple {bea, "Bea Lindqvist", "bea@example.org"}, std::tuple {tom, "", "tom@example.org"}}) {
            docstore::Map user {{QStringLiteral("email"), QString::fromUtf8(email)},
                {QStringLiteral("emailNormalised"), QString::fromUtf8(email)}};
            // Tests the first character. Tom's name is empty, so his document has no displayName
            // field at all and holds just his email.
            if (*name)
                user[QStringLiteral("displayName")] = QString::fromUtf8(name);
            await(agendaStatusShotPut(QStringLiteral("users/") + id, user));
        }

        // Gwen's flights and hotel; Bea's flight is linked to the item.
        const auto booking = [](const char* id, BookingType type, const char* title, int day) {
            // The day is in May 2025 and the time is fixed at 09:40 for each booking; fields
            // particular to a kind of booking are filled in afterwards.
            TripBooking b;
            b.id = QString::fromUtf8(id);
            b.type = type;
            b.title = QString::fromUtf8(title);
            b.date = QDateTime(QDate(2025, 5, day), QTime(9, 40));
            return b;
        };
        TripBooking out = booking("shotOut", BookingType::transport, "Flight out", 16);
        out.vehicleNumber = QStringLiteral("XY 123");
        out.from = QStringLiteral("London");
        out.to = QStringLiteral("Rome");
        out.departureTime = QStringLiteral("09:40");
        TripBooking taxi = booking("shotTaxi", BookingType::transfer, "", 16);
        taxi.from = QStringLiteral("Fiumicino");
        taxi.to = QStringLiteral("Hotel");
        TripBooking hotel = booking("shotHotel", BookingType::accommodation, "Hotel", 16);
        hotel.hotelName = QStringLiteral("Hotel Campo de' Fiori");
        TripBooking home = booking("shotHome", BookingType::transport, "Flight home", 18);
        home.vehicleNumber = QStringLiteral("XY 124");
        home.departureTime = QStringLiteral("18:05");
        for (const TripBooking& b : {out, taxi, hotel, home})
            await(agendaStatusShotPut(
                QStringLiteral("groups/%1/trip_profiles/%2/bookings/%3").arg(groupId, uid, b.id), b.toMap()));
        // Copied once the outward flight is complete, so Bea has the same flight details. It gets
        // its own id and is stored under her profile instead of Gwen's.
        TripBooking beas = out;
        beas.id = QStringLiteral("shotBeaOut");
        await(agendaStatusShotPut(
            QStringLiteral("groups/%1/trip_profiles/%2/bookings/%3").arg(groupId, bea, beas.id), beas.toMap()));

        AgendaItem item;
        item.title = QStringLiteral("Flight to Rome");
        item.category = AgendaCategory::transport;
        item.status = AgendaStatus::proposed;
        item.proposedBy = uid;
        item.scheduledDate = QDateTime(QDate(2025, 5, 16), QTime(0, 0));
        item.startTime = QStringLiteral("09:40");
        item.endTime = QStringLiteral("13:15");
        item.locationName = QStringLiteral("London Gatwick");
        // Bea alone has a linked booking. Gwen has four stored but none linked, and it is her row
        // that the bookingPicker case clicks.
        item.linkedBookings = {{bea, beas.id}};
        item.attachmentUrls = {QStringLiteral("https://checkin.example.com/XY123")};
        // This records a path on the item; no file is written here.
        item.attachmentPaths = {QStringLiteral("agenda/%1/shotFlight/Boarding_pass.pdf").arg(groupId)};
        await(agendaStatusShotPut(QStringLiteral("groups/%1/agenda/shotFlight").arg(groupId), item.toFirestore()));

        // Gwen's own to-do lists, for the agree dialog.
        if (shot == Shot::agreeDialog) {
            shot_support::await([]() -> QCoro::Task<> {
                const TodoRepository todo;
                const QList<TodoListSummary> lists = co_await todo.getLists();
                // Lists are created only when there are none, so running this again on a store
                // that kept them adds no duplicates.
                if (!lists.isEmpty())
                    co_return;
                static_cast<void>(co_await todo.createList(QStringLiteral("Rome weekend jobs"), 0xFF4CAF50));
                static_cast<void>(co_await todo.createList(QStringLiteral("Errands"), 0xFF2196F3));
            }());
        }

        AgendaItemDetailArgs args;
        args.groupId = groupId;
        args.itemId = QStringLiteral("shotFlight");
        args.isAdmin = true;
        args.currentUid = uid;
        args.memberIds = {uid, bea, tom};
        args.currencies = {QStringLiteral("EUR")};
        auto* screen = new AgendaItemDetailScreen(std::move(args));
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // Both parts are waited for because the cases below use one or the other. If the status
        // row is still missing after the limit, the page is returned as it stands.
        spinUntil([screen] { return screen->statusRow() && screen->travelDocuments(); }, 8000);
        spinUntil([] { return false; }, 200);
        AgendaItemStatusRow* row = screen->statusRow();
        if (!row)
            return screen;

        switch (shot) {
        case Shot::statusMenu: {
            QMenu* menu = row->menuButton()->menu();
            // A QMenu pops up as a window of its own, outside the screen's widget tree. It is
            // opened for a moment so that it gets laid out, grabbed as a pixmap, shown through a
            // child label and closed.
            menu->popup(QPoint(0, 0));
            spinUntil([] { return false; }, 200);
            auto* shown = new QLabel(screen);
            shown->setPixmap(menu->grab());
            shown->adjustSize();
            shown->show();
            menu->close();
            new AgendaStatusShotMenuPin(screen, shown, row->menuButton());
            break;
        }
        case Shot::agreeDialog:
            // Started in the background, so control reaches the pause below without the move
            // having to finish, and the page can be returned while the move is still under way.
            runInBackground(row->runMove(AgendaStatusMove::agree), QString());
            spinUntil([] { return false; }, 600);
            break;
        case Shot::bookingPicker:
            // Without a control for Gwen's row nothing is clicked, and the page is returned after
            // the pause.
            if (QAbstractButton* link = screen->travelDocuments()->rowControl(uid))
                link->click();
            spinUntil([] { return false; }, 800);
            break;
        }
        return screen;
    };
}

} // namespace agenda_item_status_shot
