/*
 * Keeps one optional pinned instant behind a mutex; now() returns it in local time while it is
 * valid, and reads the system clock otherwise.
 */
#include "app/shared/utils/clock.h"

#include <mutex>

namespace orvello {

namespace {

std::mutex& clockMutex()
{
    static std::mutex m;
    return m;
}

QDateTime& fixedInstant()
{
    static QDateTime instant;
    return instant;
}

} // namespace

QDateTime Clock::now()
{
    std::lock_guard lock(clockMutex());
    if (fixedInstant().isValid())
        return fixedInstant().toLocalTime();
    return QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& instant)
{
    std::lock_guard lock(clockMutex());
    fixedInstant() = instant;
}

void Clock::reset()
{
    std::lock_guard lock(clockMutex());
    // An invalid QDateTime is how now() recognises that nothing is pinned.
    fixedInstant() = QDateTime();
}

} // namespace orvello
