#pragma once

#include <QString>
#include <QtGlobal>

namespace orvello {

// The timer's time left: MM:SS under an hour, HH:MM:SS from one hour on
// (hours grow past two digits rather than wrap).
inline QString fmtTimer(qint64 seconds)
{
    seconds = qMax<qint64>(seconds, 0);
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return two(h) + u':' + two(m) + u':' + two(s);
    return two(m) + u':' + two(s);
}

// The stopwatch's time: MM:SS.cc, with HH: in front from one hour on.
// Hundredths are truncated, so the display never shows a time not yet
// reached.
inline QString fmtStopwatch(qint64 elapsedMs)
{
    elapsedMs = qMax<qint64>(elapsedMs, 0);
    const qint64 h = elapsedMs / 3'600'000;
    const qint64 m = elapsedMs / 60'000 % 60;
    const qint64 s = elapsedMs / 1000 % 60;
    const qint64 cs = elapsedMs % 1000 / 10;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString rest = two(m) + u':' + two(s) + u'.' + two(cs);
    return h > 0 ? two(h) + u':' + rest : rest;
}

} // namespace orvello
