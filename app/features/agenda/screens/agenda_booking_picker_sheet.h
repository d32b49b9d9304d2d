#pragma once

#include "app/features/trip_admin/models/trip_booking.h"
#include "app/shared/models/agenda_item.h"
#include "platform/docstore/document_store.h"

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QStackedLayout;

namespace orvello {

class Spinner;

inline const QString kAgendaSelectBookingTitle = QStringLiteral("Select booking");
inline const QString kAgendaNoMatchingBookingsText =
    QStringLiteral("No matching bookings found.\nAdd bookings in Trip Admin.");

// The bookings an item of `category` may link: transport and transfer for
// transport, accommodation for accommodation, all for anything else. Order
// is kept.
std::vector<TripBooking> agendaBookingsForCategory(const std::vector<TripBooking>& bookings, AgendaCategory category);
// Vehicle number, "from → to", departure time and hotel name, as far as
// the booking has them.
QStringList agendaBookingSummaryParts(const TripBooking& booking);
// A booking's row in the picker: its title, or its type's label when it has
// none, and a second line of vehicle number, start → end, departure time,
// hotel name and the date ("d MMM" in `locale`), as far as they exist.
QString agendaPickerBookingTitle(const TripBooking& booking);
QString agendaPickerBookingSummary(const TripBooking& booking, const QLocale& locale = QLocale());
QString agendaBookingTypeLabel(BookingType type);
// The Material icon name of a booking type.
QString agendaBookingTypeIcon(BookingType type);

// The sheet's content: a handle, "Select booking" and the member's bookings
// that fit the item, live; a spinner until the first list. Choosing a row
// closes the sheet with that booking.
class AgendaBookingPickerSheet : public QWidget {
    Q_OBJECT
public:
    using BookingsHandler = std::function<void(const std::vector<TripBooking>&)>;
    // A live list of the member's bookings (streamBookings).
    using BookingsStream = std::function<docstore::ListenerRegistration(BookingsHandler)>;

    AgendaBookingPickerSheet(AgendaCategory category, BookingsStream stream, QWidget* parent = nullptr);

    bool isWaiting() const;
    bool showsEmptyHint() const;
    QString emptyHintText() const;
    // The bookings offered, in order.
    const std::vector<TripBooking>& offered() const { return offered_; }
    QListWidget* list() const { return list_; }

    void showBookings(const std::vector<TripBooking>& bookings);
    // Closes the sheet holding this content with the offered booking.
    void choose(int row);

signals:
    void chosen(const TripBooking& booking);

private:
    AgendaCategory category_;
    docstore::ListenerRegistration registration_;
    std::vector<TripBooking> offered_;
    bool waiting_ = true;
    QStackedLayout* body_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    QListWidget* list_ = nullptr;
};

// Opens the picker over `host` for `memberId`'s bookings in the group; the
// chosen booking, or nothing when the sheet is dismissed.
QCoro::Task<std::optional<TripBooking>> pickAgendaBooking(
    QPointer<QWidget> host, QString groupId, QString memberId, AgendaCategory category);

} // namespace orvello
