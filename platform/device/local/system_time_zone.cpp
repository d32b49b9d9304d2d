/*
 * Reports the system's time zone and the list of known zones from QTimeZone; both coroutines
 * finish without suspending.
 */
#include "platform/device/local/system_time_zone.h"

#include "platform/core/service_error.h"

#include <QTimeZone>

namespace platform {

QCoro::Task<QString> SystemTimeZone::localTimeZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    // A non-empty id may still be unknown to Qt's time-zone data, hence the second test.
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("the system names no known time zone"));
    co_return QString::fromUtf8(id);
}

QCoro::Task<QStringList> SystemTimeZone::availableTimeZones()
{
    QStringList names;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
        names << QString::fromUtf8(id);
    co_return names;
}

} // namespace platform
