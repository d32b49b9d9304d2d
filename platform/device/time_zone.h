#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace platform {

class TimeZoneService {
public:
    virtual ~TimeZoneService() = default;

    // The system's zone as an IANA name ("Europe/London"). Throws
    // platform::ServiceError "unavailable" when the system names none that
    // the time-zone database knows.
    virtual QCoro::Task<QString> localTimeZone() = 0;
    virtual QCoro::Task<QStringList> availableTimeZones() = 0;
};

} // namespace platform
