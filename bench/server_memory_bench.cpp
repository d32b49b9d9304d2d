// What a client that never reads costs the server's memory. The server and
// its clients share this process, so its resident size is the server's
// plus a constant; what is compared is how much it grows for each client.
#include "bench/server_bench_support.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"
#include "server/orvello_server.h"
#include "tests/server/open_access.h"
#include "tests/server/raw_websocket_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Client = RawWebSocketClient;

QCborMap credentials(const QString& email)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}};
}

// A client, signed in, that sends `gets` reads of the large document and
// reads nothing more; returns once the server holds its later requests (it
// is past its bound) or has answered them all into what it holds for it.
std::unique_ptr<Client> nonReadingClient(orvello::server::OrvelloServer& server, const QString& email, int gets)
{
    auto c = std::make_unique<Client>(server.port());
    if (!c->opened() || c->waitResponse(c->send(wire::ops::kAuthSignUp, credentials(email))).isError())
        return nullptr;
    const qsizetype heldBefore = server.heldRequestBytes();
    for (int i = 0; i < gets; ++i)
        c->send(wire::ops::kGet, QCborMap {{QLatin1String("path"), QStringLiteral("big/doc")}});
    qsizetype last = -1;
    int still = 0;
    // Settled: held requests, or what is unsent the same for a while.
    Client::spinUntil(
        [&] {
            if (server.heldRequestBytes() > heldBefore)
                return true;
            const qsizetype unsent = server.unsentBytes();
            still = unsent == last ? still + 1 : 0;
            last = unsent;
            return still > 200;
        },
        20000);
    Client::spinUntil([] { return false; }, 300);
    return c;
}

void nonReadingClient(benchmark::State& state)
{
    const int few = bench_support::scaled(20, 10);
    const int many = bench_support::scaled(200, 40);
    for (auto _ : state) {
        QTemporaryDir dir;
        auto config = bench_support::loopbackServer(dir.path());
        config.minimalPasswordHashing = true;
        config.policy = openAccess();
        config.engine = std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")));
        orvello::server::OrvelloServer server(config);
        server.start();

        auto writer = std::make_unique<Client>(server.port());
        docstore::WriteOperation w;
        w.kind = docstore::WriteOperation::Kind::Set;
        w.path = QStringLiteral("big/doc");
        w.data = docstore::Map {{"text", docstore::Value(QString(900000, u'x'))}};
        const QCborMap commit {{QLatin1String("commitId"), QStringLiteral("big")}, {QLatin1String("writes"), QCborArray {wire::toCbor(w)}}};
        if (!writer->opened() || writer->waitResponse(writer->send(wire::ops::kAuthSignUp, credentials(QStringLiteral("w@example.com")))).isError()
            || writer->waitResponse(writer->send(wire::ops::kCommit, commit)).isError()) {
            state.SkipWithError("the server did not take the document");
            return;
        }
        // A get that goes out whole, so that the answer's own allocations
        // are not counted against the first non-reading client.
        writer->waitResponse(writer->send(wire::ops::kGet, QCborMap {{QLatin1String("path"), QStringLiteral("big/doc")}}));

        const double base = bench_support::residentMegabytes();
        const auto a = nonReadingClient(server, QStringLiteral("a@example.com"), few);
        const double afterFew = bench_support::residentMegabytes();
        const auto b = nonReadingClient(server, QStringLiteral("b@example.com"), many);
        const double afterMany = bench_support::residentMegabytes();
        if (!a || !b) {
            state.SkipWithError("a client could not sign in");
            return;
        }
        const double growthFew = std::max(afterFew - base, 1e-6);
        const double growthMany = afterMany - afterFew;
        state.counters["ratio"] = growthMany / growthFew;
        state.counters["growth_few_MB"] = growthFew;
        state.counters["growth_many_MB"] = growthMany;
        state.counters["unsent_MB"] = double(server.unsentBytes()) / 1e6;
    }
}

} // namespace

BENCHMARK(nonReadingClient)->Name("BM_ServerNonReadingClient")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return bench_support::runServerBenchmarks(argc, argv); }
