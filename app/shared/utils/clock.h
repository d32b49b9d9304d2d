#pragma once

#include <QDateTime>

namespace orvello {

// The one source of "now" for app code. Tests pin it with setFixed() so that
// anything that reads the time gives repeatable results.
class Clock {
public:
    static QDateTime now();
    static void setFixed(const QDateTime& instant);
    static void reset();
};

} // namespace orvello
