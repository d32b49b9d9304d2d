// Commits per second of many connections writing at once against one, on
// a server that makes the commits that wait during a sync durable together,
// and on the same server syncing each commit alone. Each server runs on a
// thread of its own, as on another machine; the connections are bare
// WebSocket clients on a few threads of their own that send their next
// commit as soon as the last one is answered.
#include "bench/server_bench_support.h"

#include "platform/docstore/local/sqlite_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include "server/commit_group.h"
#include "server/orvello_server.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace docstore;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kManyConnections = 32;
// How long each side writes in each round, and the rounds, alternating
// between the sides so that a change in the machine's load falls on all.
const auto kWriteFor = std::chrono::milliseconds(bench_support::scaled(1000, 150));
const int kRounds = bench_support::scaled(3, 1);

const QString kPassword = QStringLiteral("Correct-horse-1");

// orvello-server on a thread of its own over a SQLite store of its own,
// syncing each commit as the server does (WAL, synchronous=FULL).
class GroupCommitServer : public QThread {
public:
    explicit GroupCommitServer(bool together)
        : together_(together)
    {
        start();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return url_.isValid(); });
    }
    ~GroupCommitServer() override
    {
        quit();
        wait();
    }
    QUrl url() const { return url_; }
    // The groups the server sent its engine so far, and the commits in
    // them, as last read on the server's thread.
    qint64 groupsSent() const { return groups_; }
    qint64 commitsSent() const { return commits_; }

protected:
    void run() override
    {
        QTemporaryDir dir;
        auto config = bench_support::loopbackServer(dir.path());
        config.engine = std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("store.db")));
        config.minimalPasswordHashing = true;
        config.groupCommits = together_;
        auto server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
        QTimer counts;
        QObject::connect(&counts, &QTimer::timeout, [&] {
            groups_ = server->commitGroup().groupsSent();
            commits_ = server->commitGroup().commitsSent();
        });
        counts.start(20);
        {
            std::lock_guard lock(mutex_);
            url_ = server->url();
        }
        ready_.notify_all();
        exec();
        server.reset();
    }

private:
    bool together_;
    std::mutex mutex_;
    std::condition_variable ready_;
    QUrl url_;
    std::atomic<qint64> groups_ {0};
    std::atomic<qint64> commits_ {0};
};

// One signed-in account's connection, writing one document of its own over
// and over while writing, one commit at a time. It lives on a client
// thread; what the bench reads of it is atomic.
class Writer : public QObject {
public:
    Writer(const QUrl& url, const QString& email)
    {
        connect(&socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) { onFrame(bytes); });
        connect(&socket_, &QWebSocket::connected, this, [this, email] {
            send(wire::ops::kAuthSignUp, QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), kPassword}});
        });
        socket_.open(url);
    }

    bool ready() const { return ready_; }
    bool failed() const { return failed_; }
    QString failure() const
    {
        std::lock_guard lock(failureMutex_);
        return failure_;
    }
    bool idle() const { return !inFlight_; }
    qint64 answered() const { return answered_; }

    // From any thread: the writer's own does the work.
    void startWriting()
    {
        QMetaObject::invokeMethod(this, [this] {
            writing_ = true;
            if (!inFlight_)
                commitNext();
        });
    }
    void stopWriting()
    {
        QMetaObject::invokeMethod(this, [this] { writing_ = false; });
    }

private:
    void send(const QString& op, const QCborMap& args)
    {
        inFlight_ = true;
        socket_.sendBinaryMessage(wire::encodeFrame(wire::Request {++nextId_, op, args}.toMap()));
        socket_.flush();
    }

    void commitNext()
    {
        WriteOperation w;
        w.kind = WriteOperation::Kind::Set;
        w.path = QStringLiteral("users/%1/items/counter").arg(uid_);
        w.data = Map {{"n", Value(qint64(nextId_))}, {"title", Value(QStringLiteral("Written by one of many connections"))}};
        send(wire::ops::kCommit,
            QCborMap {{QLatin1String("commitId"), QStringLiteral("c%1").arg(nextId_ + 1)},
                {QLatin1String("writes"), QCborArray {wire::toCbor(w)}}});
    }

    void onFrame(const QByteArray& bytes)
    {
        const QCborMap frame = wire::decodeFrame(bytes);
        if (wire::frameKind(frame) != wire::FrameKind::Response)
            return;
        const wire::Response r = wire::Response::fromMap(frame);
        if (r.error) {
            {
                std::lock_guard lock(failureMutex_);
                failure_ = r.error->code + QLatin1String(": ") + r.error->message;
            }
            failed_ = true;
            inFlight_ = false;
            return;
        }
        if (uid_.isEmpty()) {
            uid_ = r.result.toMap().value(QLatin1String("uid")).toString();
            inFlight_ = false;
            ready_ = true;
            return;
        }
        ++answered_;
        if (writing_)
            commitNext();
        else
            inFlight_ = false;
    }

    QWebSocket socket_;
    QString uid_;
    mutable std::mutex failureMutex_;
    QString failure_;
    qint64 nextId_ = 0;
    std::atomic<qint64> answered_ {0};
    std::atomic<bool> inFlight_ {false};
    std::atomic<bool> ready_ {false};
    std::atomic<bool> failed_ {false};
    bool writing_ = false;
};

// Client threads, each with its share of the writers: one thread would
// spend more on its connections than the server on their commits, and the
// bench would measure the clients.
constexpr int kClientThreads = 3;

class ClientThread : public QThread {
public:
    ClientThread(const QUrl& url, QStringList emails)
        : url_(url)
        , emails_(std::move(emails))
    {
        start();
        std::unique_lock lock(mutex_);
        made_.wait(lock, [this] { return madeAll_; });
    }
    ~ClientThread() override
    {
        quit();
        wait();
    }
    const std::vector<std::unique_ptr<Writer>>& writers() const { return writers_; }

protected:
    void run() override
    {
        for (const QString& email : std::as_const(emails_))
            writers_.push_back(std::make_unique<Writer>(url_, email));
        {
            std::lock_guard lock(mutex_);
            madeAll_ = true;
        }
        made_.notify_all();
        exec();
        writers_.clear();
    }

private:
    QUrl url_;
    QStringList emails_;
    std::vector<std::unique_ptr<Writer>> writers_;
    std::mutex mutex_;
    std::condition_variable made_;
    bool madeAll_ = false;
};

// Waits on this thread, which has nothing else to do, until `done`.
template <typename P>
void waitUntil(P&& done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the connections did not answer in time");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

struct Side {
    std::unique_ptr<GroupCommitServer> server;
    std::vector<std::unique_ptr<ClientThread>> threads;
    std::vector<Writer*> writers;

    Side(bool together, const QString& name)
        : server(std::make_unique<GroupCommitServer>(together))
    {
        // Round robin, so that the first few writers, the one connection
        // of the other measure among them, are on different threads.
        std::vector<QStringList> emails(kClientThreads);
        for (int i = 0; i < kManyConnections; ++i)
            emails[size_t(i % kClientThreads)] << QStringLiteral("%1%2@example.com").arg(name).arg(i);
        for (int t = 0; t < kClientThreads; ++t)
            threads.push_back(std::make_unique<ClientThread>(server->url(), emails[size_t(t)]));
        for (int i = 0; i < kManyConnections; ++i)
            writers.push_back(threads[size_t(i % kClientThreads)]->writers()[size_t(i / kClientThreads)].get());
        waitUntil([&] {
            for (const Writer* w : writers) {
                if (w->failed())
                    throw std::runtime_error(w->failure().toStdString());
                if (!w->ready())
                    return false;
            }
            return true;
        });
    }
    ~Side()
    {
        // The writers go with their threads, before the server they talk to.
        writers.clear();
        threads.clear();
    }

    // Commits a second with the first `connections` writing at once.
    double rate(int connections)
    {
        qint64 before = 0;
        for (int i = 0; i < connections; ++i)
            before += writers[size_t(i)]->answered();
        const auto start = Clock::now();
        for (int i = 0; i < connections; ++i)
            writers[size_t(i)]->startWriting();
        std::this_thread::sleep_for(kWriteFor);
        qint64 after = 0;
        for (int i = 0; i < connections; ++i)
            after += writers[size_t(i)]->answered();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (int i = 0; i < connections; ++i)
            writers[size_t(i)]->stopWriting();
        // The commits still on their way finish outside the time measured.
        waitUntil([&] {
            for (const Writer* w : writers) {
                if (w->failed())
                    throw std::runtime_error(w->failure().toStdString());
                if (!w->idle())
                    return false;
            }
            return true;
        });
        return double(after - before) / seconds;
    }
};

void serverGroupCommit(benchmark::State& state)
{
    Side together(true, QStringLiteral("together"));
    Side alone(false, QStringLiteral("alone"));
    for (auto _ : state)
        benchmark::DoNotOptimize(together.rate(kManyConnections));
    double one = 0, many = 0, oneAlone = 0, manyAlone = 0;
    qint64 manyGroups = 0, manyCommits = 0;
    for (int r = 0; r < kRounds; ++r) {
        one += together.rate(1);
        const qint64 groupsBefore = together.server->groupsSent(), commitsBefore = together.server->commitsSent();
        many += together.rate(kManyConnections);
        // The counts are read every few milliseconds: wait for this round's.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        manyGroups += together.server->groupsSent() - groupsBefore;
        manyCommits += together.server->commitsSent() - commitsBefore;
        oneAlone += alone.rate(1);
        manyAlone += alone.rate(kManyConnections);
    }
    state.counters["one_connection_per_s"] = one / kRounds;
    state.counters["many_per_s"] = many / kRounds;
    state.counters["one_connection_off_per_s"] = oneAlone / kRounds;
    state.counters["many_off_per_s"] = manyAlone / kRounds;
    // With the many connections writing.
    state.counters["commits_per_group"] = manyGroups ? double(manyCommits) / double(manyGroups) : 0.0;
    state.counters["off_ratio"] = manyAlone / oneAlone;
    state.counters["ratio"] = many / one;
}

BENCHMARK(bench_support::guarded<serverGroupCommit>)->Name("BM_ServerGroupCommit")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return bench_support::runServerBenchmarks(argc, argv); }
