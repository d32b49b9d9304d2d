#pragma once

// What the benchmarks that run orvello-server in their own process share:
// a server on 127.0.0.1, waiting on its answers, and the process's memory.

#include "bench/bench_support.h"
#include "server/orvello_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTimer>

#include <chrono>
#include <exception>
#include <unistd.h>

namespace bench_support {

// A server on a free port of 127.0.0.1 over `dataDirectory`.
inline orvello::server::OrvelloServer::Config loopbackServer(const QString& dataDirectory)
{
    orvello::server::OrvelloServer::Config config;
    config.options.dataDirectory = dataDirectory;
    config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    config.options.listenPort = 0;
    return config;
}

// Runs the event loop until `done`; false when `giveUpAfter` passed first.
// One pass at a time: a pass bounded by a time goes on for all of it while
// the server keeps the loop busy. The heartbeat of runServerBenchmarks
// wakes a wait that nothing answers.
template <typename P>
bool spinFor(P&& done, std::chrono::milliseconds giveUpAfter)
{
    const auto deadline = std::chrono::steady_clock::now() + giveUpAfter;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// As spinFor, and a wait past `giveUpAfter` is a hang: the run ends there
// rather than going on, as a task waited for may still point into the
// caller's frame and resume into it later.
template <typename P>
void spinUntil(P&& done, std::chrono::milliseconds giveUpAfter = std::chrono::seconds(30))
{
    if (!spinFor(std::forward<P>(done), giveUpAfter))
        qFatal("Gave up after %lld ms waiting", qint64(giveUpAfter.count()));
}

// The process's resident memory, from /proc/self/statm.
inline double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// A benchmark the server or store fails reports the error instead of ending
// the run.
template <void (*Body)(benchmark::State&)>
void guarded(benchmark::State& state)
{
    try {
        Body(state);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// main() of such a benchmark.
inline int runServerBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The server's line per connection and per refusal would only break up
    // the table.
    QLoggingCategory::setFilterRules(QStringLiteral("orvello.server.info=false"));
    QTimer heartbeat;
    heartbeat.start(1000);
    return runBenchmarks(argc, argv);
}

} // namespace bench_support
