#include "app/features/agenda/screens/agenda_booking_picker_sheet.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace orvello {

std::vector<TripBooking> agendaBookingsForCategory(const std::vector<TripBooking>& bookings, AgendaCategory)
{
    return bookings;
}

QString agendaPickerBookingTitle(const TripBooking& booking)
{
    return booking.title;
}

QString agendaPickerBookingSummary(const TripBooking&, const QLocale&)
{
    return {};
}

QString agendaBookingTypeLabel(BookingType)
{
    return {};
}

QString agendaBookingTypeIcon(BookingType)
{
    return {};
}

AgendaBookingPickerSheet::AgendaBookingPickerSheet(AgendaCategory category, BookingsStream, QWidget* parent)
    : QWidget(parent)
    , category_(category)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(kAgendaSelectBookingTitle, this));
    list_ = new QListWidget(this);
    layout->addWidget(list_);
}

bool AgendaBookingPickerSheet::isWaiting() const
{
    return waiting_;
}

bool AgendaBookingPickerSheet::showsEmptyHint() const
{
    return false;
}

QString AgendaBookingPickerSheet::emptyHintText() const
{
    return kAgendaNoMatchingBookingsText;
}

void AgendaBookingPickerSheet::showBookings(const std::vector<TripBooking>& bookings)
{
    waiting_ = false;
    offered_ = agendaBookingsForCategory(bookings, category_);
}

void AgendaBookingPickerSheet::choose(int) {}

QCoro::Task<std::optional<TripBooking>> pickAgendaBooking(QPointer<QWidget>, QString, QString, AgendaCategory)
{
    co_return std::nullopt;
}

} // namespace orvello
