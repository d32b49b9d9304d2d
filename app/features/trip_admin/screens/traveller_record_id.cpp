/*
 * Builds ids from the clock; with 1000 and 1001 taken at millisecond 1000, the loop stops at 1002.
 */
#include "app/features/trip_admin/screens/traveller_record_id.h"

#include "app/shared/utils/clock.h"

namespace orvello {

QString newTravellerRecordId(const QStringList& taken)
{
    qint64 millis = Clock::now().toMSecsSinceEpoch();
    while (taken.contains(QString::number(millis)))
        ++millis;
    return QString::number(millis);
}

} // namespace orvello
