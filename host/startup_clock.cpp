#include "host/startup_clock.h"

#include "platform/core/startup_log.h"

#include <QFile>
#include <QList>

#include <sys/resource.h>

namespace host {

double threadLifetimeMs()
{
    // "<ns on a processor> <ns waiting in the run queue> <time slices>"
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    bool running = false;
    bool waiting = false;
    const qint64 onCpu = fields.value(0).toLongLong(&running);
    const qint64 queued = fields.value(1).toLongLong(&waiting);
    if (!running || !waiting)
        return -1;
    return double(onCpu + queued) / 1e6;
}

namespace {

// Without the scheduler's account, the processor time is the closest
// measure: loading the program before main() hardly waits for anything.
double processorTimeMs()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

StartupClock::StartupClock()
{
    sinceMain_.start();
    const double lifetime = threadLifetimeMs();
    toMainMs_ = lifetime >= 0 ? lifetime : processorTimeMs();
    qCInfo(platform::log::startup, "process start to main: %.1f ms", toMainMs_);
}

double StartupClock::sinceProcessStartMs() const
{
    return toMainMs_ + double(sinceMain_.nsecsElapsed()) / 1e6;
}

void StartupClock::phaseDone(const char* phase)
{
    const qint64 now = sinceMain_.nsecsElapsed();
    qCInfo(platform::log::startup, "%s: %.1f ms (%.1f ms since the process started)", phase,
           double(now - phaseStartNs_) / 1e6, toMainMs_ + double(now) / 1e6);
    phaseStartNs_ = now;
}

} // namespace host
