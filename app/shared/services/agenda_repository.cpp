#include "app/shared/services/agenda_repository.h"

#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"

#include <utility>

namespace orvello {

QString agendaStatusName(AgendaStatus status)
{
    switch (status) {
    case AgendaStatus::agreedPendingBooking:
        return QStringLiteral("agreedPendingBooking");
    case AgendaStatus::confirmed:
        return QStringLiteral("confirmed");
    case AgendaStatus::cancelled:
        return QStringLiteral("cancelled");
    case AgendaStatus::proposed:
        break;
    }
    return QStringLiteral("proposed");
}

AgendaRepository::AgendaRepository(QString groupId)
    : groupId_(std::move(groupId))
{
}

QCoro::Task<> AgendaRepository::updateStatus(QString itemId, AgendaStatus status) const
{
    checkId(groupId_);
    checkId(itemId);
    const docstore::DocumentReference item = ledger::group(groupId_).collection(QStringLiteral("agenda")).doc(itemId);
    docstore::Map fields = fieldsOf(QStringLiteral("status"), agendaStatusName(status));
    co_await item.update(std::move(fields));
}

} // namespace orvello
