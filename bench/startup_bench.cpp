// Cold start of the program with the real app library, to its first frame.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVELLO_HOST_BINARY), {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("the program did not reach its first frame");
            break;
        }
    }
}
BENCHMARK(BM_HostColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
