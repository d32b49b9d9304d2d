#pragma once

#include <QDateTime>
#include <QString>

namespace orvello {

// "d MMM yyyy" in the default locale (5 Mar 2025): the card's date chips
// and the editor's date rows.
QString formatTaskDate(const QDateTime& date);
// An estimate in whole minutes ("45m", "1h 30m", …).
QString formatTaskMinutes(qint64 minutes);
// Tracked time in seconds ("0:45", "1:02:03", …).
QString formatTaskDuration(qint64 seconds);

} // namespace orvello
