// What one frame costs the server once decoded, at the most a frame may hold
// of the containers that cost it most (empty arrays), against the frame's
// own bytes: the counter "ratio" is the memory the decoded frame holds over
// its size on the wire. With the bound at the server's default, that times
// the frame is the most any one request holds while it is handled.
#include "bench/bench_support.h"
#include "platform/wire/frame.h"
#include "server/server_limits.h"

#include <QCborArray>
#include <QCoreApplication>

#include <malloc.h>

namespace {

QByteArray frameOfEmptyArrays(qsizetype containers)
{
    // The frame's map, its args and the list count as three.
    QCborArray pad;
    for (qsizetype i = 0; i < containers - 3; ++i)
        pad.append(QCborArray());
    return wire::encodeFrame(QCborMap {{QLatin1String("id"), 1}, {QLatin1String("op"), QLatin1String("hello")},
        {QLatin1String("args"), QCborMap {{QLatin1String("pad"), pad}}}});
}

qint64 heapInUse() { return qint64(mallinfo2().uordblks); }

void decodedFrameMemory(benchmark::State& state)
{
    const qsizetype containers = state.range(0);
    const QByteArray bytes = frameOfEmptyArrays(containers);
    qint64 held = 0;
    for (auto _ : state) {
        const qint64 before = heapInUse();
        const QCborMap frame = wire::decodeFrame(bytes, bytes.size(), containers);
        held = heapInUse() - before;
        benchmark::DoNotOptimize(frame);
    }
    state.counters["frame_bytes"] = double(bytes.size());
    state.counters["held_bytes"] = double(held);
    state.counters["bytes_per_container"] = double(held) / double(containers);
    state.counters["ratio"] = double(held) / double(bytes.size());
}

// The server's default bound, and the reader's own before the server passed
// one (2^18).
const qint64 kServerDefault = orvello::server::ServerLimits {}.maxFrameContainers;

} // namespace

BENCHMARK(decodedFrameMemory)
    ->Name("BM_DecodedFrameMemory")
    ->ArgsProduct({bench_support::sizes({kServerDefault, wire::kMaxFrameContainers})})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
