#pragma once

#include <QElapsedTimer>

namespace host {

// Times the program's own start-up phases from the start of the process.
// Made first thing in main(), so what came before it (mapping and linking
// the libraries, static initialisers) counts as the first phase.
class StartupClock {
public:
    StartupClock();

    // Milliseconds from the start of the process to the making of the clock.
    double toMainMs() const { return toMainMs_; }
    double sinceProcessStartMs() const;

    // Logs the phase that ends now, with its own time and the time since
    // the process started; the next phase begins.
    void phaseDone(const char* phase);

private:
    double toMainMs_ = 0;
    QElapsedTimer sinceMain_;
    qint64 phaseStartNs_ = 0;
};

// How long this thread has existed, from the scheduler's account of it (time
// on a processor and time waiting for one): before main() the main thread is
// the process and has never slept, so this is the time since the process
// started, to the nanosecond. -1 when the kernel keeps no such account.
double threadLifetimeMs();

} // namespace host
