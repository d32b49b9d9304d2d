#pragma once

#include <QString>
#include <QStringList>

namespace orvello {

// The id of a new contact or policy: the current time in milliseconds since
// the epoch, as decimal text, one more for as long as `taken` holds it, so
// that two entries added within the same millisecond stay apart.
QString newTravellerRecordId(const QStringList& taken);

} // namespace orvello
