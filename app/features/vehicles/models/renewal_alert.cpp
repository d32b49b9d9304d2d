#include "app/features/vehicles/models/renewal_alert.h"

#include "app/shared/utils/clock.h"

#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace orvello {

namespace {

constexpr qint64 kRenewalDayMs = 24LL * 60 * 60 * 1000;
constexpr qint64 kRenewalAlertDays = 30;

void renewalConsider(std::vector<RenewalAlert>& alerts, const QDateTime& midnight, const QString& vrn,
    RenewalType type, const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return;
    // Complete 24-hour periods, truncated toward zero: a moment earlier
    // today is still 0, not -1. Counted on the wall clock, so that a day
    // of 23 hours at the spring clock change still counts as a day (a date
    // 30 days ahead would otherwise read 29).
    const QDateTime local = date->toLocalTime();
    const QDateTime wallDate(local.date(), local.time(), Qt::UTC);
    const QDateTime wallMidnight(midnight.date(), midnight.time(), Qt::UTC);
    const qint64 days = wallMidnight.msecsTo(wallDate) / kRenewalDayMs;
    if (days > kRenewalAlertDays)
        return;
    alerts.push_back(RenewalAlert {vrn, type, int(std::max<qint64>(days, std::numeric_limits<int>::min()))});
}

} // namespace

std::vector<RenewalAlert> buildRenewalAlerts(const std::vector<VehicleEntry>& vehicles)
{
    const QDateTime midnight(Clock::now().toLocalTime().date(), QTime(0, 0));
    std::vector<RenewalAlert> alerts;
    for (const VehicleEntry& vehicle : vehicles) {
        if (vehicle.dvlaData) {
            renewalConsider(alerts, midnight, vehicle.vrn, RenewalType::mot, vehicle.dvlaData->motExpiryDate);
            renewalConsider(alerts, midnight, vehicle.vrn, RenewalType::tax, vehicle.dvlaData->taxDueDate);
        }
        renewalConsider(alerts, midnight, vehicle.vrn, RenewalType::insurance, vehicle.insuranceExpiryDate);
    }
    std::stable_sort(alerts.begin(), alerts.end(),
        [](const RenewalAlert& a, const RenewalAlert& b) { return a.daysUntil < b.daysUntil; });
    return alerts;
}

} // namespace orvello
