// The networked store against what the network alone costs. A server on
// 127.0.0.1 and its clients share this process and its thread, so every wait
// spins the Qt event loop; the store and the side it is compared with wait
// through the same helper, and each benchmark reports the store's time over
// the other side's as the counter "ratio".
#include "bench/server_bench_support.h"
#include "platform/auth/remote/remote_auth.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/docstore/remote/remote_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/remote/server_connection.h"
#include "platform/wire/store_messages.h"

#include "server/orvello_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace docstore;

namespace {

using Clock = std::chrono::steady_clock;

using bench_support::spinUntil;

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error)
{
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

QCoro::Task<> captureVoid(QCoro::Task<> task, bool* done, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// A task that finishes at once (the embedded engine's, the cache's) is
// taken without entering the event loop, as an awaiting coroutine in the
// app would; only a pending one spins it.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> out;
    std::exception_ptr error;
    QCoro::Task<> run = capture(std::move(task), &out, &error);
    spinUntil([&] { return out.has_value() || error; });
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

void awaitVoid(QCoro::Task<>&& task)
{
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> run = captureVoid(std::move(task), &done, &error);
    spinUntil([&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

template <typename F>
double nanosPerRun(int runs, F&& f)
{
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i)
        f(i);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / runs;
}

// Runs each side `runs` times in alternating blocks, so that a change in the
// machine's load during the run (other jobs on a shared machine) falls on
// all sides alike; nanoseconds a run of each side.
template <typename... F>
std::array<double, sizeof...(F)> interleaved(int runs, F&&... sides)
{
    constexpr int kBlock = 50;
    std::array<double, sizeof...(F)> total {};
    for (int done = 0; done < runs; done += kBlock) {
        const int n = std::min(kBlock, runs - done);
        std::size_t side = 0;
        ((total[side++] += n * nanosPerRun(n, [&](int k) { sides(done + k); })), ...);
    }
    for (double& t : total)
        t /= runs;
    return total;
}

const int kDocuments = bench_support::scaled(1000, 50);

Map makeDoc(int i)
{
    return Map {{"owner", QStringLiteral("o%1").arg(i % 10)}, {"date", qint64((qint64(i) * 7919) % kDocuments)},
        {"title", QStringLiteral("Item number %1").arg(i)}, {"amount", double(i) / 3}};
}

QString docId(int i) { return QStringLiteral("d%1").arg(i, 6, 10, QLatin1Char('0')); }

// Where an account keeps documents of its own, which the server's rules
// give it alone: the benchmarks measure the store as the app uses it, access
// checks included.
QString ownCollection(const QString& uid, const QString& name) { return QStringLiteral("users/%1/%2").arg(uid, name); }

void fill(const DocumentStore& store, const QString& uid)
{
    const auto items = store.collection(ownCollection(uid, QStringLiteral("items")));
    for (int start = 0; start < kDocuments; start += 500) {
        auto batch = store.batch();
        for (int i = start; i < std::min(kDocuments, start + 500); ++i)
            batch.set(items.doc(docId(i)), makeDoc(i));
        awaitVoid(batch.commit());
    }
}

// The network alone: a WebSocket server on 127.0.0.1 that sends every binary
// message back as it came, and a client of it.
class Echo {
public:
    Echo()
        : server_(QStringLiteral("echo"), QWebSocketServer::NonSecureMode)
    {
        if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0))
            throw std::runtime_error("the echo server cannot listen");
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            while (QWebSocket* peer = server_.nextPendingConnection()) {
                peer->setParent(&server_);
                QObject::connect(peer, &QWebSocket::binaryMessageReceived, peer, [this, peer](const QByteArray& bytes) {
                    peer->sendBinaryMessage(bytes);
                    if (flushing_)
                        peer->flush();
                });
            }
        });
        QObject::connect(&client_, &QWebSocket::binaryMessageReceived, &client_, [this](const QByteArray& bytes) {
            ++received_;
            benchmark::DoNotOptimize(bytes.size());
        });
        bool open = false;
        QObject::connect(&client_, &QWebSocket::connected, &client_, [&open] { open = true; });
        client_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort())));
        spinUntil([&] { return open; });
        QObject::disconnect(&client_, &QWebSocket::connected, nullptr, nullptr);
    }

    // Sends `payload` and waits until it is back. `flushing`: both ends
    // write each frame at once, as the store's connection does, instead of
    // on the event loop's next pass.
    void roundTrip(const QByteArray& payload, bool flushing = false)
    {
        const int before = received_;
        flushing_ = flushing;
        client_.sendBinaryMessage(payload);
        if (flushing)
            client_.flush();
        spinUntil([&] { return received_ != before; });
    }

private:
    QWebSocketServer server_;
    QWebSocket client_;
    int received_ = 0;
    bool flushing_ = false;
};

// What one durable commit costs at the least: hand-written SQLite on a file
// of its own on the same disk as the server's, in WAL mode with a sync per
// commit (synchronous=FULL, as the server's store), writing one row.
class DurableRow {
public:
    DurableRow()
    {
        const QByteArray path = dir_.filePath(QStringLiteral("floor.db")).toUtf8();
        if (sqlite3_open(path.constData(), &db_) != SQLITE_OK)
            throw std::runtime_error("the floor's SQLite file cannot be opened");
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                 "CREATE TABLE IF NOT EXISTS docs (id TEXT PRIMARY KEY, data BLOB NOT NULL)"}) {
            if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db_));
        }
        if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO docs (id, data) VALUES ('d', ?1)", -1, &put_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        // The server's log has long been written over from its start, as
        // each checkpoint lets it; a new log grows with every commit, and a
        // sync that grows a file costs more. The floor is taken on a log
        // in the same state.
        sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        const QByteArray filler(1024, 'f');
        for (int i = 0; i < 1200; ++i)
            commit(filler);
        for (const char* sql : {"PRAGMA wal_checkpoint(RESTART)", "PRAGMA synchronous=FULL"}) {
            if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }
    ~DurableRow()
    {
        sqlite3_finalize(put_);
        sqlite3_close(db_);
    }
    DurableRow(const DurableRow&) = delete;
    DurableRow& operator=(const DurableRow&) = delete;

    // One commit of `payload`, on disk when this returns.
    void commit(const QByteArray& payload)
    {
        sqlite3_bind_blob(put_, 1, payload.constData(), int(payload.size()), SQLITE_STATIC);
        if (sqlite3_step(put_) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(put_);
    }

private:
    QTemporaryDir dir_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
};

// orvello-server in this process, on its own SQLite store.
struct LoopbackServer {
    QTemporaryDir dir;
    std::shared_ptr<SqliteEngine> engine;
    std::unique_ptr<orvello::server::OrvelloServer> server;

    LoopbackServer()
        : engine(std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("server.db"))))
    {
        auto config = bench_support::loopbackServer(dir.path());
        config.engine = engine;
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
    }
};

// One signed-in device: its connection, account service and networked store.
struct Client {
    enum class Account { Create, SignIn };

    QTemporaryDir dir;
    std::shared_ptr<wire::ServerConnection> connection;
    std::unique_ptr<platform::RemoteAuth> auth;
    std::shared_ptr<RemoteEngine> engine;
    std::unique_ptr<DocumentStore> store;
    QString uid;

    Client(const QUrl& url, const QString& email, Account account = Account::Create)
    {
        wire::ServerConnection::Options co;
        co.url = url;
        connection = std::make_shared<wire::ServerConnection>(co);
        auth = std::make_unique<platform::RemoteAuth>(platform::RemoteAuth::Options {connection, nullptr});
        awaitVoid(auth->restoreSession());
        const QString password = QStringLiteral("Correct-horse-1");
        const auto user = account == Account::Create ? await(auth->createUserWithEmailAndPassword(email, password))
                                                     : await(auth->signInWithEmailAndPassword(email, password));
        uid = user.uid;
        engine = std::make_shared<RemoteEngine>(RemoteEngine::Options {connection, dir.path()});
        engine->setAccount(uid);
        store = std::make_unique<DocumentStore>(engine);
    }

    DocumentReference item(int i) const { return store->collection(ownCollection(uid, QStringLiteral("items"))).doc(docId(i)); }
};

// The embedded store with the same documents, for the cache's comparison.
struct Embedded {
    QTemporaryDir dir;
    // The networked device's account, so that the paths are the same.
    QString uid;
    std::shared_ptr<SqliteEngine> engine;
    std::unique_ptr<DocumentStore> store;

    explicit Embedded(QString owner)
        : uid(std::move(owner))
        , engine(std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("store.db"))))
        , store(std::make_unique<DocumentStore>(engine))
    {
        fill(*store, uid);
    }

    DocumentReference item(int i) const { return store->collection(ownCollection(uid, QStringLiteral("items"))).doc(docId(i)); }
};

// What the echo carries: the frame the server answers a point read of the
// document with, so that both sides move about the same bytes.
QByteArray answerFrame(StorageEngine& engine, const QString& path)
{
    wire::GetResult result;
    result.doc = await(engine.getDocument(path));
    QCborMap frame;
    frame.insert(QLatin1String("id"), 1);
    frame.insert(QLatin1String("result"), result.toMap());
    return wire::encodeFrame(frame);
}

// A server, two signed-in devices of one account (the writer filled the
// account's documents through its own cache; the reader is the account's
// other computer, which the rules let read them) and the echo, made once
// and shared by the benchmarks. main() ends it while the application still
// exists, as its sockets need.
struct Fixture {
    LoopbackServer server;
    Echo echo;
    Client writer;
    Client reader;
    QByteArray payload;
    std::unique_ptr<Embedded> embedded;

    Fixture()
        : writer(server.server->url(), QStringLiteral("writer@example.com"))
        , reader(server.server->url(), QStringLiteral("writer@example.com"), Client::Account::SignIn)
    {
        fill(*writer.store, writer.uid);
        payload = answerFrame(*server.engine, writer.item(0).path());
    }

    static std::unique_ptr<Fixture>& instance()
    {
        static std::unique_ptr<Fixture> fixture;
        return fixture;
    }
    static Fixture& get()
    {
        auto& f = instance();
        if (!f)
            f = std::make_unique<Fixture>();
        return *f;
    }
};

void cachedPointRead(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    if (!f.embedded)
        f.embedded = std::make_unique<Embedded>(f.writer.uid);
    const Embedded& embedded = *f.embedded;
    // Every document read once from the server, so that the cache holds
    // what the server has rather than only what this client wrote.
    for (int i = 0; i < kDocuments; ++i)
        await(f.writer.item(i).get(Source::Server));
    // A cache that lost the documents would answer "missing" quickly.
    const DocumentSnapshot probe = await(f.writer.item(kDocuments - 1).get(Source::Cache));
    if (!probe.exists() || !probe.metadata().isFromCache)
        throw std::runtime_error("the cache does not hold the documents read from the server");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(await(f.writer.item(i++ % kDocuments).get(Source::Cache)));
    const int runs = bench_support::scaled(20000, 50);
    const auto [cachedNs, embeddedNs] = interleaved(
        runs, [&](int k) { benchmark::DoNotOptimize(await(f.writer.item(k % kDocuments).get(Source::Cache))); },
        [&](int k) { benchmark::DoNotOptimize(await(embedded.item(k % kDocuments).get())); });
    state.counters["cache_us"] = cachedNs / 1000;
    state.counters["embedded_us"] = embeddedNs / 1000;
    state.counters["ratio"] = cachedNs / embeddedNs;
}

void serverPointRead(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    const DocumentSnapshot probe = await(f.reader.item(0).get(Source::Server));
    if (!probe.exists() || probe.metadata().isFromCache)
        throw std::runtime_error("the server did not answer the read");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(await(f.reader.item(i++ % kDocuments).get(Source::Server)));
    const int runs = bench_support::scaled(2000, 50);
    // Beside the two sides of the ratio: the bare request under the store,
    // to tell the engine's share from the connection's and the server's, and
    // the echo writing at once as the connection does, the floor under both.
    const auto [storeNs, echoNs, requestNs, flushedEchoNs] = interleaved(
        runs, [&](int k) { benchmark::DoNotOptimize(await(f.reader.item(k % kDocuments).get(Source::Server))); },
        [&](int) { f.echo.roundTrip(f.payload); },
        [&](int k) {
            wire::GetArgs args;
            args.path = f.reader.item(k % kDocuments).path();
            benchmark::DoNotOptimize(await(f.reader.connection->request(wire::ops::kGet, args.toMap())));
        },
        [&](int) { f.echo.roundTrip(f.payload, true); });
    state.counters["store_us"] = storeNs / 1000;
    state.counters["request_us"] = requestNs / 1000;
    state.counters["echo_us"] = echoNs / 1000;
    state.counters["flushed_echo_us"] = flushedEchoNs / 1000;
    state.counters["payload_bytes"] = double(f.payload.size());
    state.counters["ratio"] = storeNs / echoNs;
}

// From the start of a write on one client until the other client's listener
// has the new value. Each write's own answer is awaited too before the next
// one starts, so that writes never pile up, but outside the time measured:
// the writer's commit may well end after the other client has heard of it.
// The trip holds a durable commit, so its ratio is over the trip's physical
// floor: the bare echo plus one durable commit of the same bytes.
void listenerDelivery(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    const auto watched = f.reader.item(0);
    const auto changed = f.writer.item(0);
    QString expected;
    std::optional<Clock::time_point> deliveredAt;
    auto registration = watched.listen([&](const DocumentSnapshot& snapshot) {
        if (!deliveredAt && !expected.isEmpty() && snapshot.get("title").toString() == expected)
            deliveredAt = Clock::now();
    });
    qint64 n = 0;
    // Nanoseconds from the write's start to its delivery; `acknowledged`
    // gets those to the writer's answer.
    auto writeAndWait = [&](double* acknowledged = nullptr) {
        expected = QStringLiteral("v%1").arg(++n);
        deliveredAt.reset();
        bool done = false;
        std::exception_ptr error;
        const auto start = Clock::now();
        QCoro::Task<> run = captureVoid(changed.update(Map {{"title", expected}}), &done, &error);
        spinUntil([&] { return done; });
        const auto answeredAt = Clock::now();
        if (error)
            std::rethrow_exception(error);
        spinUntil([&] { return deliveredAt.has_value(); });
        if (acknowledged)
            *acknowledged += std::chrono::duration<double, std::nano>(answeredAt - start).count();
        return std::chrono::duration<double, std::nano>(*deliveredAt - start).count();
    };
    // The listener's first snapshot, and a warm path.
    writeAndWait();
    for (auto _ : state)
        writeAndWait();
    const int runs = bench_support::scaled(300, 20);
    double deliveryNs = 0, acknowledgedNs = 0;
    // The physical floor under a delivery: the bare echo, and one durable
    // commit of the same bytes through hand-written SQLite. Writes
    // alternate with both; a write's measure is its own (to the delivery),
    // and its block's time, which also holds the waits for both ends, is
    // only reported.
    DurableRow floor;
    const auto [roundNs, echoNs, durableNs] = interleaved(
        runs, [&](int) { deliveryNs += writeAndWait(&acknowledgedNs); }, [&](int) { f.echo.roundTrip(f.payload); },
        [&](int) { floor.commit(f.payload); });
    deliveryNs /= runs;
    acknowledgedNs /= runs;
    registration.remove();
    // Beside the floor: the server's engine committing the same write, with
    // no network and no client (another document, so that the listener has
    // nothing to do with it).
    const QString other = f.writer.item(1).path();
    const double serverCommitNs = nanosPerRun(runs, [&](int k) {
        WriteOperation write;
        write.kind = WriteOperation::Kind::Update;
        write.path = other;
        write.data = Map {{"title", QStringLiteral("s%1").arg(k)}};
        benchmark::DoNotOptimize(await(f.server.engine->commit({write}, {})));
    });
    state.counters["delivery_us"] = deliveryNs / 1000;
    state.counters["acknowledged_us"] = acknowledgedNs / 1000;
    state.counters["round_us"] = roundNs / 1000;
    state.counters["server_commit_us"] = serverCommitNs / 1000;
    state.counters["echo_us"] = echoNs / 1000;
    state.counters["durable_commit_us"] = durableNs / 1000;
    state.counters["echo_ratio"] = deliveryNs / echoNs;
    state.counters["ratio"] = deliveryNs / (echoNs + durableNs);
}

// orvello-server on a thread of its own, as on another machine: its
// commits overlap with the client's work instead of taking turns with it.
class ThreadedServer : public QThread {
public:
    ThreadedServer()
    {
        start();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return url_.isValid(); });
    }
    ~ThreadedServer() override
    {
        quit();
        wait();
    }
    QUrl url() const { return url_; }

protected:
    void run() override
    {
        auto server = std::make_unique<LoopbackServer>();
        {
            std::lock_guard lock(mutex_);
            url_ = server->server->url();
        }
        ready_.notify_all();
        exec();
        server.reset();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    QUrl url_;
};

// A device back online with a queue of 1,000 commits made offline, each
// writing one document, until the server has acknowledged the last: sent
// kept in flight together (the engine's way) against one at a time, in the
// same run. Each round queues anew through a connection that is closed,
// then opens the queue on a fresh connection resuming the device's
// session; only the sending is timed.
void offlineQueueDrain(benchmark::State& state)
{
    const int kQueued = bench_support::scaled(1000, 50);
    ThreadedServer server;
    const QUrl url = server.url();
    const Client device(url, QStringLiteral("drain@example.com"));
    const QString uid = device.engine->account();
    const QString token = device.connection->sessionToken();
    int round = 0;
    // Nanoseconds to send a fresh queue with at most `inFlight` commits on
    // their way.
    auto drain = [&](int inFlight) {
        QTemporaryDir cache;
        const QString prefix = ownCollection(uid, QStringLiteral("drain/r%1-").arg(++round));
        {
            wire::ServerConnection::Options co;
            co.url = url;
            auto offline = std::make_shared<wire::ServerConnection>(co);
            offline->close();
            auto engine = std::make_shared<RemoteEngine>(RemoteEngine::Options {offline, cache.path(), inFlight});
            engine->setAccount(uid);
            const DocumentStore store(engine);
            for (int i = 0; i < kQueued; ++i)
                awaitVoid(store.doc(prefix + QString::number(i)).set(makeDoc(i)));
            if (engine->pendingCommits() != kQueued)
                throw std::runtime_error("the writes were not queued");
        }
        wire::ServerConnection::Options co;
        co.url = url;
        auto online = std::make_shared<wire::ServerConnection>(co);
        online->setSessionToken(token);
        spinUntil([&] { return online->isConnected(); });
        const auto start = Clock::now();
        auto engine = std::make_shared<RemoteEngine>(RemoteEngine::Options {online, cache.path(), inFlight});
        engine->setAccount(uid);
        spinUntil([&] { return engine->pendingCommits() == 0; });
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        const DocumentSnapshot last = await(device.store->doc(prefix + QString::number(kQueued - 1)).get(Source::Server));
        if (!last.exists())
            throw std::runtime_error("the last queued write is not on the server");
        engine.reset();
        online->close();
        // What the closed connection failed finishes before the next round.
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
        return ns;
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(drain(32));
    const int kRounds = bench_support::scaled(3, 1);
    double pipelinedNs = 0, oneAtATimeNs = 0;
    for (int r = 0; r < kRounds; ++r) {
        pipelinedNs += drain(32);
        oneAtATimeNs += drain(1);
    }
    state.counters["pipelined_ms"] = pipelinedNs / kRounds / 1e6;
    state.counters["one_at_a_time_ms"] = oneAtATimeNs / kRounds / 1e6;
    state.counters["ratio"] = pipelinedNs / oneAtATimeNs;
}

using bench_support::guarded;

BENCHMARK(guarded<cachedPointRead>)->Name("BM_RemoteCachedPointRead")->Unit(benchmark::kMicrosecond);
BENCHMARK(guarded<serverPointRead>)->Name("BM_RemotePointRead")->Unit(benchmark::kMicrosecond);
BENCHMARK(guarded<listenerDelivery>)->Name("BM_RemoteListenerDelivery")->Unit(benchmark::kMicrosecond);
BENCHMARK(guarded<offlineQueueDrain>)->Name("BM_RemoteOfflineQueueDrain")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The server's line per connection would only break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("orvello.server.info=false"));
    // Wakes the event loop now and then, so that a wait that is never
    // answered reaches its deadline instead of sleeping for good.
    QTimer heartbeat;
    heartbeat.start(1000);
    const int status = bench_support::runBenchmarks(argc, argv);
    Fixture::instance().reset();
    return status;
}
