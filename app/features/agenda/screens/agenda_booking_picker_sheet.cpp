/*
 * Shows a member's bookings in a bottom sheet so that one can be picked for an itinerary item.
 * Each delivery from the bookings stream is filtered by the item's category and replaces the whole
 * list; until the first one a spinner shows, and an empty result shows a hint. A choice is first
 * emitted as a signal and then closes the sheet. pickAgendaBooking ties this together for callers:
 * it opens the sheet, keeps the signalled booking and returns it once the sheet has closed.
 */
#include "app/features/agenda/screens/agenda_booking_picker_sheet.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

namespace {

const QString kAgendaPickerSeparator = QStringLiteral("  ·  ");

// Vehicle number, start → end, departure time and hotel name, as far as
// the booking has them; the member's row and the picker both start so.
QStringList agendaBookingParts(const TripBooking& booking)
{
    QStringList parts;
    // An empty text counts as missing, so no blank part ends up between two separators.
    const auto present = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    if (present(booking.vehicleNumber))
        parts << *booking.vehicleNumber;
    // The route needs both ends; with only one of them known it is left out altogether.
    if (present(booking.from) && present(booking.to))
        parts << *booking.from + QStringLiteral(" → ") + *booking.to;
    if (present(booking.departureTime))
        parts << *booking.departureTime;
    if (present(booking.hotelName))
        parts << *booking.hotelName;
    return parts;
}

} // namespace

QStringList agendaBookingSummaryParts(const TripBooking& booking)
{
    return agendaBookingParts(booking);
}

// The transport category takes transfers as well, and accommodation takes only its own type. For
// other categories fits stays true, so all bookings are offered. The order is kept.
std::vector<TripBooking> agendaBookingsForCategory(const std::vector<TripBooking>& bookings, AgendaCategory category)
{
    std::vector<TripBooking> out;
    for (const TripBooking& b : bookings) {
        bool fits = true;
        if (category == AgendaCategory::transport)
            fits = b.type == BookingType::transport || b.type == BookingType::transfer;
        else if (category == AgendaCategory::accommodation)
            fits = b.type == BookingType::accommodation;
        if (fits)
            out.push_back(b);
    }
    return out;
}

QString agendaBookingTypeLabel(BookingType type)
{
    switch (type) {
    case BookingType::transport:
        return QStringLiteral("Transport");
    case BookingType::accommodation:
        return QStringLiteral("Accommodation");
    case BookingType::transfer:
        return QStringLiteral("Transfer");
    case BookingType::other:
        return QStringLiteral("Other");
    }
    // Reached only by a value outside the enumerators, which then reads like other.
    return QStringLiteral("Other");
}

QString agendaBookingTypeIcon(BookingType type)
{
    switch (type) {
    case BookingType::transport:
        return QStringLiteral("flight_takeoff");
    case BookingType::accommodation:
        return QStringLiteral("hotel");
    case BookingType::transfer:
        return QStringLiteral("directions_car");
    case BookingType::other:
        return QStringLiteral("bookmark");
    }
    return QStringLiteral("bookmark");
}

// A booking without a title is still recognisable in the list by its type, for example "Hotel
// stay" when titled and "Accommodation" when not.
QString agendaPickerBookingTitle(const TripBooking& booking)
{
    return booking.title.isEmpty() ? agendaBookingTypeLabel(booking.type) : booking.title;
}

QString agendaPickerBookingSummary(const TripBooking& booking, const QLocale& locale)
{
    QStringList parts = agendaBookingParts(booking);
    // The moment is turned into local time before its date is taken: 23:30 UTC on 3 March prints
    // as 4 March two hours east of UTC. The parts then join to a line such as "XY 12  ·  Leeds →
    // York  ·  4 Mar".
    if (booking.date)
        parts << locale.toString(booking.date->toLocalTime().date(), QStringLiteral("d MMM"));
    return parts.join(kAgendaPickerSeparator);
}

AgendaBookingPickerSheet::AgendaBookingPickerSheet(AgendaCategory category, BookingsStream stream, QWidget* parent)
    : QWidget(parent)
    , category_(category)
{
    setObjectName(QStringLiteral("agendaBookingPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(8);
    auto* title = new QLabel(kAgendaSelectBookingTitle, this);
    title->setObjectName(QStringLiteral("agendaBookingPickerTitle"));
    setTextStyle(title, TextRole::titleMedium);
    layout->addWidget(title);

    auto* body = new QWidget(this);
    body_ = new QStackedLayout(body);
    // The order in which pages are added matters: waiting is 0, the hint 1 and the list 2, and
    // showBookings selects them by these numbers. A stacked layout starts on its first page, so
    // the spinner shows without further calls.
    auto* waiting = new QWidget(body);
    auto* waitingLayout = new QVBoxLayout(waiting);
    spinner_ = new Spinner(waiting);
    waitingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(waiting);
    empty_ = new QLabel(kAgendaNoMatchingBookingsText, body);
    empty_->setObjectName(QStringLiteral("agendaBookingPickerEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setTextFormat(Qt::PlainText);
    setTextTone(empty_, TextTone::muted);
    body_->addWidget(empty_);
    list_ = new QListWidget(body);
    list_->setObjectName(QStringLiteral("agendaBookingPickerList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The sheet's own colour shows through.
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    list_->setSpacing(2);
    body_->addWidget(list_);
    layout->addWidget(body, 1);
    // The list's row number serves as the index into offered_, as showBookings adds one entry per
    // offered booking in the same order.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });

    // Subscribing comes last because the handler may run at once and needs the finished pages and
    // list. Without a stream the sheet stays on the spinner. The guard turns a delivery after the
    // widget's end into a no-op.
    if (stream) {
        QPointer<AgendaBookingPickerSheet> self(this);
        registration_ = stream([self](const std::vector<TripBooking>& bookings) {
            if (self)
                self->showBookings(bookings);
        });
    }
}

bool AgendaBookingPickerSheet::isWaiting() const
{
    return waiting_;
}

// offered_ is also empty before the first delivery, so waiting_ is what tells "nothing yet" from
// "nothing fits".
bool AgendaBookingPickerSheet::showsEmptyHint() const
{
    return !waiting_ && offered_.empty();
}

QString AgendaBookingPickerSheet::emptyHintText() const
{
    return empty_->text();
}

// Rebuilds the list from scratch on each delivery; clear() deletes the old entries with their row
// widgets. offered_ is replaced in the same pass, which keeps it in step with the rows.
void AgendaBookingPickerSheet::showBookings(const std::vector<TripBooking>& bookings)
{
    waiting_ = false;
    offered_ = agendaBookingsForCategory(bookings, category_);
    list_->clear();
    for (const TripBooking& booking : offered_) {
        auto* entry = new QListWidgetItem(list_);
        entry->setData(Qt::UserRole, booking.id);
        // The visible text sits in the row widget and the entry itself has none, so the title is
        // given to assistive tools here.
        entry->setData(Qt::AccessibleTextRole, agendaPickerBookingTitle(booking));
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("agendaBookingPickerRow"));
        row->setCursor(Qt::PointingHandCursor);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 6, 8, 6);
        h->setSpacing(16);
        auto* glyph = new QLabel(row);
        glyph->setPixmap(icon(agendaBookingTypeIcon(booking.type), AppThemes::current().colors.primary).pixmap(24, 24));
        h->addWidget(glyph, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new QLabel(agendaPickerBookingTitle(booking), row);
        title->setTextFormat(Qt::PlainText);
        setTextStyle(title, TextRole::bodyLarge);
        texts->addWidget(title);
        const QString summary = agendaPickerBookingSummary(booking);
        if (!summary.isEmpty()) {
            auto* line = new QLabel(summary, row);
            line->setTextFormat(Qt::PlainText);
            setTextStyle(line, TextRole::bodySmall);
            setTextTone(line, TextTone::muted);
            texts->addWidget(line);
        }
        h->addLayout(texts, 1);
        // Taken only once the row is filled: the list sizes an entry by its own hint and not by
        // the widget placed on it.
        entry->setSizeHint(row->sizeHint());
        list_->setItemWidget(entry, row);
    }
    body_->setCurrentIndex(offered_.empty() ? 1 : 2);
}

void AgendaBookingPickerSheet::choose(int row)
{
    // QListWidget::row gives -1 for an item it does not hold, which ends here too.
    if (row < 0 || row >= static_cast<int>(offered_.size()))
        return;
    // A copy, because a delivery arriving while the signal is handled would replace offered_ and
    // invalidate a reference into it.
    const TripBooking booking = offered_[row];
    // Emitted before the sheet is finished, since pickAgendaBooking reads the stored booking as
    // soon as the sheet's result arrives. Outside a bottom sheet the signal is all that happens.
    emit chosen(booking);
    if (BottomSheet* sheet = BottomSheet::of(this))
        sheet->finishWith(booking.id);
}

QCoro::Task<std::optional<TripBooking>> pickAgendaBooking(
    QPointer<QWidget> host, QString groupId, QString memberId, AgendaCategory category)
{
    // Shared with the stream function, and held by this coroutine until the sheet has closed, so
    // the repository outlives the listening it started.
    const auto repository = std::make_shared<TripAdminRepository>();
    auto stream = [repository, groupId, memberId](AgendaBookingPickerSheet::BookingsHandler onBookings) {
        return repository->streamBookings(groupId, memberId, std::move(onBookings));
    };
    auto* content = new AgendaBookingPickerSheet(category, std::move(stream));
    // Shared between the slot and this coroutine, so the booking can still be read after the
    // picker widget is gone.
    const auto chosen = std::make_shared<std::optional<TripBooking>>();
    QObject::connect(content, &AgendaBookingPickerSheet::chosen, [chosen](const TripBooking& b) { *chosen = b; });
    BottomSheet::Options options;
    options.heightFraction = 0.5;
    options.minDragFraction = 0.3;
    options.maxHeightFraction = 0.9;
    BottomSheet* sheet = BottomSheet::open(content, options, host ? host->window() : nullptr);
    if (!sheet)
        co_return std::nullopt;
    const std::optional<QVariant> value = co_await sheet->result();
    // No value means the sheet was dismissed. Otherwise the value is just the booking's id, and
    // the full booking comes from chosen.
    if (!value)
        co_return std::nullopt;
    std::optional<TripBooking> result = *chosen;
    co_return result;
}

} // namespace orvello
