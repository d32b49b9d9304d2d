/*
 * Turns dates, estimates and tracked seconds into short display texts. The two number formats
 * answer zero and negative input first, so the divisions after that see positive values only.
 */
#include "app/features/todo/widgets/task_formats.h"

#include <QLocale>

namespace orvello {

QString formatTaskDate(const QDateTime& date)
{
    // The system locale could name the month in another language; the
    // to-do views always show English names.
    static const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // Local time decides the day: 23:30 UTC on 4 March reads 5 March where clocks run an hour
    // ahead.
    return english.toString(date.toLocalTime(), QStringLiteral("d MMM yyyy"));
}

QString formatTaskMinutes(qint64 minutes)
{
    if (minutes <= 0)
        return QStringLiteral("0m");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0)
        return QStringLiteral("%1m").arg(rest);
    if (rest == 0)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QString formatTaskDuration(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("0m");
    const qint64 hours = seconds / 3600;
    // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 left over.
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    if (hours >= 1)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    if (minutes >= 1)
        return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
    return QStringLiteral("%1s").arg(rest);
}

} // namespace orvello
