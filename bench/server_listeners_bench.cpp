// Another account's get while thousands of listeners on one query are told
// of a few writes, against the same get on the idle server. The server runs
// in this process on the main thread with the victim and the writer; the
// listening accounts read their pushes on a thread of their own, so that
// what they cost to read is not counted as the server's time.
#include "bench/server_bench_support.h"

#include "platform/docstore/local/sqlite_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include "server/orvello_server.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace docstore;

namespace {

using Clock = std::chrono::steady_clock;

// Nothing here should take this long; a wait that does is a hang.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

template <typename P>
void spinUntil(P&& done)
{
    bench_support::spinUntil(std::forward<P>(done), kGiveUpAfter);
}

// The sizes: 5,000 listeners on a 200-document query, in accounts of five
// connections each, every account within the server's default bounds.
const int kDocuments = bench_support::scaled(200, 20);
const int kAccounts = bench_support::scaled(5, 1);
constexpr int kConnectionsPerAccount = 5;
const int kListenersPerConnection = bench_support::scaled(200, 10);
const int kWrites = bench_support::scaled(5, 2);
const int kRounds = bench_support::scaled(3, 1);
const int kIdleGets = bench_support::scaled(200, 10);

const QString kFeed = QStringLiteral("feed/f/items");
const QString kPassword = QStringLiteral("Correct-horse-1");

QCborMap credentials(const QString& email)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), kPassword}};
}

QCborMap feedListen(qint64 id)
{
    QueryDefinition q;
    q.collectionPath = kFeed;
    return QCborMap {{QLatin1String("listenId"), id}, {QLatin1String("target"), QCborMap {{QLatin1String("query"), wire::toCbor(q)}}}};
}

QCborMap setWrite(const QString& path, const Map& data)
{
    WriteOperation w;
    w.kind = WriteOperation::Kind::Set;
    w.path = path;
    w.data = data;
    return wire::toCbor(w);
}

Map item(int i, int version)
{
    return Map {{"title", Value(QStringLiteral("An item of the feed, number %1").arg(i))}, {"position", Value(qint64(i))},
        {"version", Value(qint64(version))}, {"note", Value(QStringLiteral("Something the feed says about it, at some length."))}};
}

QString itemPath(int i) { return kFeed + QStringLiteral("/item%1").arg(i, 4, 10, QChar(u'0')); }

// A text item in full; null when it is no text or is cut short.
QString readText(QCborStreamReader& r)
{
    if (!r.isString())
        return {};
    QString out;
    auto chunk = r.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        out += chunk.data;
        chunk = r.readString();
    }
    return chunk.status == QCborStreamReader::EndOfString ? out : QString();
}

// A push's listener and sequence, read without building the rest of the
// frame (its documents and paths); nothing for any other frame.
struct PushHead {
    qint64 listenId = 0;
    qint64 sequence = -1;
};
std::optional<PushHead> pushHead(const QByteArray& bytes)
{
    QCborStreamReader r(bytes);
    if (!r.isMap() || !r.enterContainer())
        return std::nullopt;
    bool push = false;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        const QString key = readText(r);
        if (key.isNull())
            return std::nullopt;
        if (key == QLatin1String("args") && push && r.isMap() && r.enterContainer()) {
            PushHead head;
            while (r.hasNext() && (head.listenId == 0 || head.sequence < 0)) {
                const QString field = readText(r);
                if (field.isNull() || !r.isInteger())
                    return std::nullopt;
                const qint64 value = r.toInteger();
                r.next();
                if (field == QLatin1String("listenId"))
                    head.listenId = value;
                else if (field == QLatin1String("sequence"))
                    head.sequence = value;
            }
            return head;
        }
        push = push || key == QLatin1String("push");
        r.next();
    }
    return std::nullopt;
}

// The listening accounts, living on their own thread: each connection
// signs in, listens kListenersPerConnection times on the feed and notes the
// highest sequence each of its listeners was told.
class Listeners : public QObject {
public:
    Listeners(QUrl url)
        : url_(std::move(url))
        , seen_(std::size_t(kAccounts * kConnectionsPerAccount * kListenersPerConnection))
    {
        for (auto& s : seen_)
            s = -1;
    }

    // On the listeners' thread.
    void start()
    {
        for (int a = 0; a < kAccounts; ++a)
            open(a, 0);
    }
    void close()
    {
        for (auto* s : sockets_) {
            s->disconnect(this);
            s->abort();
            delete s;
        }
        sockets_.clear();
    }

    int listening() const
    {
        return int(std::count_if(seen_.begin(), seen_.end(), [](const std::atomic<qint64>& s) { return s.load() >= 0; }));
    }
    int toldOf(qint64 sequence) const
    {
        return int(std::count_if(seen_.begin(), seen_.end(), [&](const std::atomic<qint64>& s) { return s.load() >= sequence; }));
    }
    int total() const { return int(seen_.size()); }
    int failures() const { return failures_; }

private:
    void open(int account, int k)
    {
        auto* socket = new QWebSocket();
        sockets_.push_back(socket);
        const int index = account * kConnectionsPerAccount + k;
        const QString email = QStringLiteral("listener%1@example.com").arg(account);
        connect(socket, &QWebSocket::connected, this, [socket, email, k] {
            socket->sendBinaryMessage(wire::encodeFrame(wire::Request {1, k == 0 ? wire::ops::kAuthSignUp : wire::ops::kAuthSignIn, credentials(email)}.toMap()));
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket, account, k, index](const QByteArray& bytes) {
            if (const auto head = pushHead(bytes)) {
                const std::size_t at = std::size_t(index * kListenersPerConnection) + std::size_t(head->listenId - 1);
                if (head->listenId >= 1 && head->listenId <= kListenersPerConnection)
                    seen_[at] = std::max(seen_[at].load(), head->sequence);
                return;
            }
            const wire::Response r = wire::Response::fromMap(wire::decodeFrame(bytes));
            if (r.isError()) {
                ++failures_;
                return;
            }
            if (r.id != 1)
                return;
            for (int i = 1; i <= kListenersPerConnection; ++i)
                socket->sendBinaryMessage(wire::encodeFrame(wire::Request {i + 1, wire::ops::kListen, feedListen(i)}.toMap()));
            // The account exists now: its other connections sign in.
            if (k == 0)
                for (int other = 1; other < kConnectionsPerAccount; ++other)
                    open(account, other);
        });
        socket->open(url_);
    }

    QUrl url_;
    std::vector<QWebSocket*> sockets_;
    std::vector<std::atomic<qint64>> seen_;
    std::atomic<int> failures_ {0};
};

// A connection on the main thread that waits for each of its answers.
class Client {
public:
    Client(const QUrl& url, const QString& email)
    {
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
            if (pushHead(bytes))
                return;
            const wire::Response r = wire::Response::fromMap(wire::decodeFrame(bytes));
            answers_.emplace(r.id, r);
            arrived_.emplace(r.id, Clock::now());
        });
        bool open = false;
        QObject::connect(&socket_, &QWebSocket::connected, [&open] { open = true; });
        socket_.open(url);
        spinUntil([&] { return open; });
        QObject::disconnect(&socket_, &QWebSocket::connected, nullptr, nullptr);
        call(wire::ops::kAuthSignUp, credentials(email));
    }

    qint64 send(const QString& op, const QCborMap& args)
    {
        const qint64 id = next_++;
        socket_.sendBinaryMessage(wire::encodeFrame(wire::Request {id, op, args}.toMap()));
        socket_.flush();
        return id;
    }
    bool answered(qint64 id) const { return answers_.count(id) > 0; }
    QCborValue wait(qint64 id)
    {
        spinUntil([&] { return answered(id); });
        const wire::Response r = answers_.at(id);
        answers_.erase(id);
        lastArrival_ = arrived_.at(id);
        arrived_.erase(id);
        if (r.isError())
            throw std::runtime_error(("refused: " + r.error->code + u' ' + r.error->message).toStdString());
        return r.result;
    }
    QCborValue call(const QString& op, const QCborMap& args) { return wait(send(op, args)); }
    // When the answer wait() took last came in.
    Clock::time_point lastArrival() const { return lastArrival_; }

private:
    QWebSocket socket_;
    std::map<qint64, wire::Response> answers_;
    std::map<qint64, Clock::time_point> arrived_;
    Clock::time_point lastArrival_;
    qint64 next_ = 1;
};

// Everyone signed in reads and writes the feed and the notes, so that the
// listeners of several accounts are on one query; the checks still run for
// each account, as the app's own table has them do.
orvello::server::AccessPolicy openFeed()
{
    using orvello::server::AccessPolicy;
    const auto anyone = [](const AccessPolicy::Context&) { return true; };
    return AccessPolicy({
        {QStringLiteral("_server/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("feed/{feed}/items/{item}"), anyone, anyone, anyone, anyone, anyone, {}},
        {QStringLiteral("notes/{note}"), anyone, {}, anyone, anyone, {}, {}},
    });
}

QCborMap commitArgs(const QString& id, const QCborArray& writes)
{
    return QCborMap {{QLatin1String("commitId"), id}, {QLatin1String("writes"), writes}};
}

// The victim, on a thread of its own as it would be on a computer of its
// own: its reading of the answers never waits for the server's turn.
class Victim : public QObject {
public:
    explicit Victim(QUrl url)
        : url_(std::move(url))
    {
    }

    // On the victim's thread.
    void signUp()
    {
        client_ = std::make_unique<Client>(url_, QStringLiteral("victim@example.com"));
        client_->call(wire::ops::kCommit,
            commitArgs(QStringLiteral("note"), QCborArray {setWrite(QStringLiteral("notes/victim"), Map {{"n", Value(1)}})}));
        done_ = true;
    }
    // `count` gets, or gets until stop() when count is 0; each one's time
    // from its sending to its answer in `times`.
    void gets(int count)
    {
        const QCborMap doc {{QLatin1String("path"), QStringLiteral("notes/victim")}};
        for (int i = 0; count == 0 ? !stop_ : i < count; ++i) {
            const auto start = Clock::now();
            client_->call(wire::ops::kGet, doc);
            times_.push_back(std::chrono::duration<double, std::micro>(client_->lastArrival() - start).count());
        }
        done_ = true;
    }
    void close() { client_.reset(); }

    // On the main thread, while the victim is not busy.
    void begin()
    {
        done_ = false;
        stop_ = false;
        times_.clear();
    }
    void stop() { stop_ = true; }
    bool done() const { return done_; }
    const std::vector<double>& times() const { return times_; }

private:
    QUrl url_;
    std::unique_ptr<Client> client_;
    std::vector<double> times_;
    std::atomic<bool> done_ {false};
    std::atomic<bool> stop_ {false};
};

void getUnderListeners(benchmark::State& state)
{
    QTemporaryDir dir;
    auto config = bench_support::loopbackServer(dir.path());
    config.minimalPasswordHashing = true;
    config.policy = openFeed();
    if (kConnectionsPerAccount * kListenersPerConnection > config.limits.maxListenersPerAccount
        || kListenersPerConnection > config.limits.maxListenersPerConnection
        || kConnectionsPerAccount > config.limits.maxConnectionsPerAccount) {
        state.SkipWithError("the listening accounts are over the server's default bounds");
        return;
    }
    config.engine = std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("store.db")));
    orvello::server::OrvelloServer server(config);
    server.start();

    Client writer(server.url(), QStringLiteral("writer@example.com"));
    QCborArray docs;
    for (int i = 0; i < kDocuments; ++i)
        docs.append(setWrite(itemPath(i), item(i, 0)));
    writer.call(wire::ops::kCommit, commitArgs(QStringLiteral("setup"), docs));

    QThread victimThread;
    victimThread.start();
    Victim victim(server.url());
    victim.moveToThread(&victimThread);
    const auto onVictim = [&](auto work) {
        victim.begin();
        QMetaObject::invokeMethod(&victim, work);
    };
    onVictim([&victim] { victim.signUp(); });
    spinUntil([&] { return victim.done(); });

    const double rssBefore = bench_support::residentMegabytes();
    QThread thread;
    thread.start();
    auto listeners = std::make_unique<Listeners>(server.url());
    listeners->moveToThread(&thread);
    Listeners* l = listeners.get();
    QMetaObject::invokeMethod(l, [l] { l->start(); });
    spinUntil([&] { return l->listening() == l->total() || l->failures() > 0; });
    if (l->failures() > 0) {
        state.SkipWithError("a listener was refused");
    } else {
        const double rssListening = bench_support::residentMegabytes();
        std::vector<double> idle;
        std::vector<double> loaded;
        double fanoutMs = 0;
        int version = 0;
        for (auto _ : state) {
            for (int round = 0; round < kRounds; ++round) {
                onVictim([&victim] { victim.gets(kIdleGets); });
                spinUntil([&] { return victim.done(); });
                idle.insert(idle.end(), victim.times().begin(), victim.times().end());
                // A few writes to the feed, sent at once; the victim reads
                // until every listener has been told of the last.
                const auto start = Clock::now();
                std::vector<qint64> commits;
                ++version;
                for (int w = 0; w < kWrites; ++w)
                    commits.push_back(writer.send(wire::ops::kCommit,
                        commitArgs(QStringLiteral("r%1w%2").arg(version).arg(w), QCborArray {setWrite(itemPath(w), item(w, version))})));
                onVictim([&victim] { victim.gets(0); });
                qint64 last = -1;
                for (const qint64 id : commits)
                    last = std::max(last, writer.wait(id).toMap().value(QLatin1String("sequence")).toInteger());
                spinUntil([&] { return l->toldOf(last) == l->total(); });
                fanoutMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                victim.stop();
                spinUntil([&] { return victim.done(); });
                loaded.insert(loaded.end(), victim.times().begin(), victim.times().end());
            }
        }
        const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); };
        const double idleUs = mean(idle);
        const double loadedUs = mean(loaded);
        state.counters["listeners"] = double(l->total());
        state.counters["idle_get_us"] = idleUs;
        state.counters["loaded_get_us"] = loadedUs;
        state.counters["loaded_get_max_us"] = *std::max_element(loaded.begin(), loaded.end());
        state.counters["fanout_ms"] = fanoutMs / kRounds;
        state.counters["loaded_gets"] = double(loaded.size()) / kRounds;
        // The whole process (the listeners' side too) once they all listen.
        state.counters["listening_rss_mb"] = rssListening - rssBefore;
        state.counters["ratio"] = loadedUs / idleUs;
    }
    QMetaObject::invokeMethod(l, [l] { l->close(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(&victim, [&victim] { victim.close(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    victimThread.quit();
    thread.wait();
    victimThread.wait();
    listeners.reset();
}

using bench_support::guarded;

BENCHMARK(guarded<getUnderListeners>)->Name("BM_ServerGetUnderListeners")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return bench_support::runServerBenchmarks(argc, argv); }
