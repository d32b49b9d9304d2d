#include "app/features/agenda/screens/agenda_item_travel_documents.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

QString agendaBookingSummary(const std::optional<TripBooking>& booking)
{
    return booking ? booking->title : kAgendaBookingNotFoundText;
}

QString agendaMemberName(const User& member)
{
    return member.displayName.value_or(member.email);
}

bool agendaMayLinkBookingFor(const AgendaItemSectionContext& context, const QString& memberId)
{
    return context.isAdmin || memberId == context.currentUid;
}

AgendaItemTravelDocuments::AgendaItemTravelDocuments(AgendaItemSectionContext context, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
{
    rows_ = new QVBoxLayout(this);
    rows_->addWidget(new QLabel(kAgendaTravelDocumentsTitle, this));
}

void AgendaItemTravelDocuments::setContext(AgendaItemSectionContext context)
{
    context_ = std::move(context);
}

void AgendaItemTravelDocuments::setBookingPicker(BookingPicker picker)
{
    picker_ = std::move(picker);
}

QString AgendaItemTravelDocuments::summaryText(const QString&) const
{
    return {};
}

QAbstractButton* AgendaItemTravelDocuments::rowControl(const QString&) const
{
    return nullptr;
}

QCoro::Task<> AgendaItemTravelDocuments::linkBooking(QString)
{
    co_return;
}

QCoro::Task<> AgendaItemTravelDocuments::unlinkBooking(QString)
{
    co_return;
}

void AgendaItemTravelDocuments::rebuild() {}

} // namespace orvello
