// Cold start of the program with the real app library, to its first frame,
// against an empty window of the same size started the same way.
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Milliseconds from starting the program to its exit after the first
// frame; negative when it did not get there.
double timeToFirstFrame(const QString& program, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

// Runs alternate between the program and the empty window so that both
// see the same machine load; `ratio` is the program's median over the empty
// window's.
static void BM_HostColdStartToFirstFrame(benchmark::State& state)
{
    QTemporaryDir data;
    // No network: the IP-location lookup is refused at once, as offline.
    QFile settings(data.filePath(QStringLiteral("settings.json")));
    if (!settings.open(QIODevice::WriteOnly)
        || settings.write(R"({"ipLocation": {"url": "http://127.0.0.1:9"}})") < 0) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORVELLO_DATA_DIR"), data.path());
    env.insert(QStringLiteral("ORVELLO_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    const QString app = QStringLiteral(ORVELLO_HOST_BINARY);
    const QString empty = QStringLiteral(ORVELLO_EMPTY_WINDOW_BINARY);

    // The first start of each fills the page cache; neither run is counted.
    if (timeToFirstFrame(app, env) < 0 || timeToFirstFrame(empty, env) < 0) {
        state.SkipWithError("a program did not reach its first frame");
        return;
    }
    std::vector<double> appMs;
    std::vector<double> emptyMs;
    for (auto _ : state) {
        const double a = timeToFirstFrame(app, env);
        const double e = timeToFirstFrame(empty, env);
        if (a < 0 || e < 0) {
            state.SkipWithError("a program did not reach its first frame");
            return;
        }
        appMs.push_back(a);
        emptyMs.push_back(e);
        state.SetIterationTime(a / 1e3);
    }
    const double appMedian = median(appMs);
    const double emptyMedian = median(emptyMs);
    state.counters["app_ms"] = appMedian;
    state.counters["empty_ms"] = emptyMedian;
    state.counters["ratio"] = appMedian / emptyMedian;
}
BENCHMARK(BM_HostColdStartToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::iterations(15))
    ->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
