#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// Where an itinerary item stands, in its order of progress.
enum class AgendaStatus { proposed, agreedPendingBooking, confirmed, cancelled };

// "proposed", "agreedPendingBooking", "confirmed", "cancelled": what item
// documents hold.
QString agendaStatusName(AgendaStatus status);

// One group's agenda, groups/{groupId}/agenda/{itemId}. Nothing is caught:
// a missing item, a bad id or a refused write reaches the caller.
class AgendaRepository {
public:
    explicit AgendaRepository(QString groupId);

    // Writes the item's `status` and nothing else; fails when the item is
    // gone rather than creating a stray one.
    QCoro::Task<> updateStatus(QString itemId, AgendaStatus status) const;

private:
    QString groupId_;
};

} // namespace orvello
