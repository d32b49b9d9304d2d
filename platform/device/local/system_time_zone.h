/*
 * Declares the time zone service whose answers come from the system itself.
 */
#pragma once

#include "platform/device/time_zone.h"

namespace platform {

class SystemTimeZone final : public TimeZoneService {
public:
    QCoro::Task<QString> localTimeZone() override;
    QCoro::Task<QStringList> availableTimeZones() override;
};

} // namespace platform
