#pragma once

#include <QDateTime>
#include <QString>

namespace orvello {

// "d MMM yyyy" with English month names (5 Mar 2025): the card's date chips
// and the editor's date rows.
QString formatTaskDate(const QDateTime& date);
// An estimate in whole minutes: "45m", "2h", "1h 30m"; 0 or less is "0m".
QString formatTaskMinutes(qint64 minutes);
// Tracked time in seconds: "59s", "1m 0s", "1h 0m" (seconds dropped once
// there are hours, hours never capped); 0 or less is "0m".
QString formatTaskDuration(qint64 seconds);

} // namespace orvello
