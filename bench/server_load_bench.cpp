// Many clients of one store at once: N connections, signed in as N/5
// accounts in N/10 groups of two accounts, each connection listening on its
// group's expenses and writing its own expense at a fixed rate. Reported:
// the commits per second the server kept up with, and how long a write took
// from its sending to the listener of another connection of its group.
//
// Each server runs on a thread of its own, as it would in a process of its
// own, its loop waiting on epoll as orvello-server's does; the clients speak
// the wire protocol on two threads of theirs (on epoll too: a thread of five
// hundred sockets would otherwise spend its time in poll()), so that what
// they cost to run is not the server's time. On PostgreSQL two servers
// share the database, each with its own accounts, and the two accounts of
// a group are on different servers: every delivery crosses from one to the
// other through the database's notifications.
#include "bench/server_bench_support.h"

#include "platform/docstore/local/sqlite_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include "server/epoll_event_dispatcher.h"
#include "server/orvello_server.h"
#include "server/postgres/postgres_engine.h"
#include "tests/server/postgres/pg_test_cluster.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace docstore;

namespace {

using Clock = std::chrono::steady_clock;

// The offered load, the same at every size: what a thousand people writing
// once a second ask of the server.
constexpr double kCommitsPerSecond = 1000;
// Runs before the window opens. A commit sent in this time but answered inside the window still
// counts towards the throughput, though its time is left out of the latencies.
const auto kWarmUp = std::chrono::milliseconds(bench_support::scaled(1000, 200));
const auto kMeasured = std::chrono::milliseconds(bench_support::scaled(10000, 1000));
// Connections are numbered straight through, and everything else follows from the number: 0 to 4
// are account 0, 5 to 9 account 1, and these ten make group 0. The connection count must therefore
// be a multiple of ten, which serverLoad checks.
constexpr int kConnectionsPerAccount = 5;
constexpr int kAccountsPerGroup = 2;
constexpr int kClientThreads = 2;
// Commits of one connection not yet answered past which it skips its turn
// (counted) rather than queueing without end behind a server that is late.
constexpr int kMaxUnanswered = 32;
// Bounds each wait of loadWaitFor by itself, not the run as a whole.
constexpr auto kGiveUpAfter = std::chrono::seconds(180);

const QString kPassword = QStringLiteral("Correct-horse-1");

// The steady clock is one for all threads of the process, so a time stamped into a document by one
// client thread can be subtracted from the arrival time read on another.
qint64 nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Waits on the main thread, which runs neither server nor client.
bool loadWaitFor(const std::function<bool()>& done)
{
    // Asks every 2 ms, and asks done() before looking at the deadline, so false means that the
    // condition did not hold at the last check and the time had run out.
    const auto deadline = Clock::now() + kGiveUpAfter;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Reorders v, but only as far as nth_element needs, so it can be called again on the same vector
// for another p. An empty vector gives 0, which in the counters looks the same as a time of 0 ms.
double percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    // The rank is p times the size, cut to a whole number: 200 samples at 0.99 give index 198, and
    // 4 samples at 0.50 give index 2, the upper of the middle two. The minimum keeps p = 1 on the
    // last element instead of one past it.
    const auto at = v.begin() + std::ptrdiff_t(std::min<double>(double(v.size()) - 1, p * double(v.size())));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

// A server made, started, stopped and destroyed on a thread of its own.
class LoadServerThread {
public:
    // Returns once the server listens and its URL is known, or throws. makeConfig runs on the new
    // thread, so an engine it makes is made there as well.
    explicit LoadServerThread(std::function<orvello::server::OrvelloServer::Config()> makeConfig)
    {
        // Qt takes a dispatcher of one's own only before the thread starts; the thread then owns
        // it.
        thread_.setEventDispatcher(new orvello::server::EpollEventDispatcher);
        thread_.start();
        // The anchor has no work of its own. Living on the thread, it is the address to which
        // calls are posted so that they run there.
        anchor_.moveToThread(&thread_);
        std::string error;
        QMetaObject::invokeMethod(
            &anchor_,
            [&] {
                // An exception must not leave a function run by Qt's event loop, so its text is
                // carried over and thrown again on the constructing thread. The blocking call is
                // what lets the lambda use the locals by reference.
                try {
                    server_ = std::make_unique<orvello::server::OrvelloServer>(makeConfig());
                    server_->start();
                    url_ = server_->url();
                } catch (const std::exception& e) {
                    error = e.what();
                    server_.reset();
                }
            },
            Qt::BlockingQueuedConnection);
        if (!error.empty()) {
            // The destructor does not run for an object whose constructor throws, and a QThread
            // must not be destroyed while it runs, so the thread is ended here first.
            finish();
            throw std::runtime_error("the server did not start: " + error);
        }
    }
    ~LoadServerThread() { finish(); }

    QUrl url() const { return url_; }

private:
    // Stops and destroys the server on the thread that made it, and only then ends the event loop
    // that this call needs. Once the thread has ended, a further call does nothing.
    void finish()
    {
        if (thread_.isRunning()) {
            QMetaObject::invokeMethod(
                &anchor_,
                [this] {
                    if (server_)
                        server_->stop();
                    server_.reset();
                },
                Qt::BlockingQueuedConnection);
            thread_.quit();
            thread_.wait();
        }
    }

    QThread thread_;
    QObject anchor_;
    std::unique_ptr<orvello::server::OrvelloServer> server_;
    QUrl url_;
};

// Where every connection is, as the clients' threads and the main thread
// see it.
struct LoadShared {
    int connections = 0;
    // Filled by the main thread before the clients get their first step and not changed
    // afterwards, so the client threads read it without the mutex.
    std::vector<QUrl> serverOf; // per account
    std::mutex mutex;
    std::vector<QString> uids; // per account, once signed up
    // The client threads raise these counts and the main thread polls them to know when a phase is
    // over. signedIn and listening count connections, groupsReady counts groups.
    std::atomic<int> signedIn {0};
    std::atomic<int> groupsReady {0};
    std::atomic<int> listening {0};
    std::atomic<int> failures {0};
    std::string firstFailure;
    std::atomic<qint64> measureFrom {0};
    std::atomic<qint64> measureUntil {0};

    // Keeps the reason of the first failure only; later ones raise the count. Any count above zero
    // makes the main thread's current wait end with an exception.
    void fail(const QString& why)
    {
        std::lock_guard lock(mutex);
        if (failures++ == 0)
            firstFailure = why.toStdString();
    }
};

// Whole-number division: connection 37 is of account 7, and account 7 of group 3.
int accountOf(int connection) { return connection / kConnectionsPerAccount; }
int groupOf(int connection) { return accountOf(connection) / kAccountsPerGroup; }
QString groupPath(int group) { return QStringLiteral("groups/load%1").arg(group); }

// One client thread's connections: whole accounts, so that an account's
// first connection opens its others once the account exists.
class LoadClients : public QObject {
public:
    // Takes the accounts from firstAccount up to, but not including, endAccount. It is constructed
    // on the main thread and then moved, so sockets and timer are made later, in the steps, to
    // belong to the clients' thread.
    LoadClients(LoadShared& shared, int firstAccount, int endAccount)
        : shared_(shared)
        , firstAccount_(firstAccount)
        , endAccount_(endAccount)
    {
    }

    // Each step on the clients' thread.
    void signIn()
    {
        for (int a = firstAccount_; a < endAccount_; ++a)
            open(a * kConnectionsPerAccount);
    }
    // The first account of each group makes it and adds the other.
    void makeGroups()
    {
        // True for connections 0, 10, 20 and so on, the first connection of the first account of
        // each group. It needs the uids of both accounts, so every sign-up must have been answered
        // before this step.
        for (auto& c : conns_)
            if (c->index % (kConnectionsPerAccount * kAccountsPerGroup) == 0)
                makeGroup(*c);
    }
    // One listener per connection, so the same listenId serves them all. The answer to the request
    // is ignored: a connection counts as listening when its first push arrives, in received().
    void listen()
    {
        for (auto& c : conns_) {
            QueryDefinition q;
            q.collectionPath = groupPath(groupOf(c->index)) + QStringLiteral("/expenses");
            send(*c, wire::ops::kListen,
                QCborMap {{QLatin1String("listenId"), 1}, {QLatin1String("target"), QCborMap {{QLatin1String("query"), wire::toCbor(q)}}}},
                [](const QCborValue&) {});
        }
    }
    // Each connection writes every `period`, the connections' turns spread
    // over it.
    void startWriting(std::chrono::nanoseconds period)
    {
        period_ = period.count();
        const qint64 start = nowNs();
        // With 1000 connections and a period of one second, connection 250 first writes 250 ms
        // after the start. Multiplying before dividing keeps the whole-number result exact to the
        // nanosecond.
        for (auto& c : conns_)
            c->nextWrite = start + period_ * c->index / shared_.connections;
        ticker_ = new QTimer(this);
        // Qt's default timer type may drift by some per cent of its interval; the precise one aims
        // at the millisecond, on which the evenness of the load depends.
        ticker_->setTimerType(Qt::PreciseTimer);
        connect(ticker_, &QTimer::timeout, this, [this] { tick(); });
        ticker_->start(1);
    }
    // Ends new writes only. Commits already sent stay in `waiting`, and their answers are still
    // counted. The timer belongs to the clients' thread, so this must run there.
    void stopWriting()
    {
        delete ticker_;
        ticker_ = nullptr;
    }
    // Connections closed from here on are the run's end, not a failure.
    void beginClosing() { closing_ = true; }
    void close()
    {
        for (auto& c : conns_) {
            // Comes before abort(), so that neither a disconnect nor a late message reaches the
            // lambdas, which hold references to the Conn that is about to be destroyed.
            c->socket->disconnect(this);
            c->socket->abort();
            delete c->socket;
        }
        conns_.clear();
    }

    // Read on the main thread once the clients are idle.
    int unanswered() const { return unansweredTotal_.load(); }
    std::vector<double> deliveriesMs;
    std::vector<double> commitsMs;
    qint64 committed = 0;
    // Turns that fell due inside the window but were dropped because the connection had too many
    // commits unanswered. Above zero, less was sent than the offered load.
    qint64 skipped = 0;

private:
    // Held through unique_ptr in conns_, because callbacks keep references to it while open() adds
    // further connections and the vector moves its elements.
    struct Conn {
        int index = 0;
        QWebSocket* socket = nullptr;
        qint64 nextId = 1;
        // What to do with each answer, by request id. An entry lives from send() until its answer
        // arrives.
        std::map<qint64, std::function<void(const QCborValue&)>> waiting;
        qint64 nextWrite = 0;
        int unanswered = 0;
        qint64 writes = 0;
        bool listening = false;
    };

    void open(int index)
    {
        auto conn = std::make_unique<Conn>();
        Conn& c = *conn;
        conns_.push_back(std::move(conn));
        c.index = index;
        c.socket = new QWebSocket();
        const int account = accountOf(index);
        // Only an account's first connection signs up. The other four are opened from the answer
        // to that, so they can sign in to an account that exists.
        const bool first = index % kConnectionsPerAccount == 0;
        connect(c.socket, &QWebSocket::connected, this, [this, &c, account, first] {
            const QCborMap credentials {{QLatin1String("email"), QStringLiteral("load%1@example.com").arg(account)},
                {QLatin1String("password"), kPassword}};
            send(c, first ? wire::ops::kAuthSignUp : wire::ops::kAuthSignIn, credentials, [this, &c, account, first](const QCborValue& r) {
                if (first) {
                    {
                        std::lock_guard lock(shared_.mutex);
                        shared_.uids[std::size_t(account)] = r.toMap().value(QLatin1String("uid")).toString();
                    }
                    for (int k = 1; k < kConnectionsPerAccount; ++k)
                        open(c.index + k);
                }
                ++shared_.signedIn;
            });
        });
        connect(c.socket, &QWebSocket::binaryMessageReceived, this, [this, &c](const QByteArray& bytes) { received(c, bytes); });
        connect(c.socket, &QWebSocket::disconnected, this, [this, &c] {
            // The server's end of the connection closing during the run is a failure; after
            // beginClosing() it is expected.
            if (!closing_)
                shared_.fail(QStringLiteral("connection %1 closed: %2").arg(c.index).arg(c.socket->closeReason()));
        });
        c.socket->open(shared_.serverOf[std::size_t(account)]);
    }

    void send(Conn& c, QLatin1String op, const QCborMap& args, std::function<void(const QCborValue&)> then)
    {
        const qint64 id = c.nextId++;
        // Ids count up from 1 on each connection, so they are unique only within it, as is the map
        // they are looked up in.
        c.waiting.emplace(id, std::move(then));
        c.socket->sendBinaryMessage(wire::encodeFrame(wire::Request {id, op, args}.toMap()));
    }

    void commit(Conn& c, const QString& id, const QCborArray& writes, std::function<void(const QCborValue&)> then)
    {
        send(c, wire::ops::kCommit, QCborMap {{QLatin1String("commitId"), id}, {QLatin1String("writes"), writes}}, std::move(then));
    }

    static QCborMap setWrite(const QString& path, const Map& data)
    {
        WriteOperation w;
        w.kind = WriteOperation::Kind::Set;
        w.path = path;
        w.data = data;
        return wire::toCbor(w);
    }

    // Writes the group twice: first with its creator as the only member, then, once that is
    // answered, with both accounts. The group counts as ready after the second answer. If either
    // commit is refused, the chain stops and received() reports the failure.
    void makeGroup(Conn& c)
    {
        const int group = groupOf(c.index);
        QStringList all;
        {
            // Held only to copy the two uids out, not while anything is sent.
            std::lock_guard lock(shared_.mutex);
            for (int k = 0; k < kAccountsPerGroup; ++k)
                all << shared_.uids[std::size_t(group * kAccountsPerGroup + k)];
        }
        const QString creator = all.front();
        const auto fields = [group, creator](const QStringList& members) {
            Array memberValues;
            for (const QString& m : members)
                memberValues.push_back(Value(m));
            return Map {{"name", Value(QStringLiteral("Group %1").arg(group))}, {"type", Value(QStringLiteral("shared"))},
                {"createdBy", Value(creator)}, {"admins", Value(Array {Value(creator)})}, {"members", Value(memberValues)}};
        };
        const QString path = groupPath(group);
        commit(c, QStringLiteral("g%1a").arg(group), QCborArray {setWrite(path, fields({creator}))},
            [this, &c, group, path, fields, all](const QCborValue&) {
                commit(c, QStringLiteral("g%1b").arg(group), QCborArray {setWrite(path, fields(all))},
                    [this](const QCborValue&) { ++shared_.groupsReady; });
            });
    }

    // Catches up on turns missed while the thread was busy, so a late timer does not lower the
    // offered load. With a period of 10 ms, a tick that comes 25 ms after a due turn takes three
    // turns at once.
    void tick()
    {
        const qint64 now = nowNs();
        for (auto& conn : conns_) {
            Conn& c = *conn;
            while (c.nextWrite <= now) {
                // Moves on before the check for unanswered commits, so a skipped turn is used up
                // and the loop ends even when nothing can be sent.
                c.nextWrite += period_;
                if (c.unanswered >= kMaxUnanswered) {
                    if (now >= shared_.measureFrom && now < shared_.measureUntil)
                        ++skipped;
                    continue;
                }
                write(c);
            }
        }
    }

    // Sets the same document every time, so the collection holds at most one expense per
    // connection however long the run is. The sending time travels in the document, where the
    // listeners of the group read it back.
    void write(Conn& c)
    {
        const qint64 sent = nowNs();
        ++c.unanswered;
        ++unansweredTotal_;
        const Map data {{"description", Value(QStringLiteral("Groceries, round %1").arg(c.writes))}, {"amount", Value(12.5 + double(c.writes % 100))},
            {"currency", Value(QStringLiteral("EUR"))}, {"writer", Value(qint64(c.index))}, {"sentAt", Value(sent)}};
        const QString path = groupPath(groupOf(c.index)) + QStringLiteral("/expenses/c%1").arg(c.index);
        // c.writes is raised here, after the data above has used it, and gives each commit of the
        // connection an id of its own.
        commit(c, QStringLiteral("c%1-%2").arg(c.index).arg(c.writes++), QCborArray {setWrite(path, data)}, [this, &c, sent](const QCborValue&) {
            --c.unanswered;
            --unansweredTotal_;
            const qint64 answered = nowNs();
            // The throughput is what the server answered in the window, and
            // the times those of the commits sent in it.
            if (answered >= shared_.measureFrom && answered < shared_.measureUntil)
                ++committed;
            if (sent >= shared_.measureFrom && sent < shared_.measureUntil)
                commitsMs.push_back(double(answered - sent) / 1e6);
        });
    }

    void received(Conn& c, const QByteArray& bytes)
    {
        // Taken before decoding, so that the client's own work on this frame is not counted as
        // delivery time.
        const qint64 arrived = nowNs();
        const QCborMap frame = wire::decodeFrame(bytes);
        if (frame.contains(QLatin1String("push"))) {
            const QCborMap args = frame.value(QLatin1String("args")).toMap();
            // The first push shows that the server has taken up the listener; later ones do not
            // count again.
            if (!c.listening) {
                c.listening = true;
                ++shared_.listening;
            }
            for (const QCborValue& doc : args.value(QLatin1String("upserts")).toArray()) {
                const QCborMap data = doc.toMap().value(QLatin1String("data")).toMap();
                const qint64 writer = data.value(QLatin1String("writer")).toInteger(-1);
                const qint64 sent = data.value(QLatin1String("sentAt")).toInteger(0);
                // A connection's own write coming back is no delivery, and a document without a
                // writer reads as -1 and is passed over. One write can give up to nine samples,
                // one for each other connection of its group.
                if (writer >= 0 && writer != c.index && sent >= shared_.measureFrom && sent < shared_.measureUntil)
                    deliveriesMs.push_back(double(arrived - sent) / 1e6);
            }
            return;
        }
        const wire::Response r = wire::Response::fromMap(frame);
        const auto it = c.waiting.find(r.id);
        if (it == c.waiting.end())
            return;
        // Taken out of the map before it is called, since a callback may itself send and so add to
        // the map.
        auto then = std::move(it->second);
        c.waiting.erase(it);
        // The callback does not run on a refusal, so the count a phase waits for would not be
        // reached; the recorded failure is what ends that wait.
        if (r.isError()) {
            shared_.fail(QStringLiteral("connection %1 refused: %2 %3").arg(c.index).arg(r.error->code, r.error->message));
            return;
        }
        then(r.result);
    }

    LoadShared& shared_;
    int firstAccount_;
    int endAccount_;
    std::vector<std::unique_ptr<Conn>> conns_;
    QTimer* ticker_ = nullptr;
    qint64 period_ = 0;
    bool closing_ = false;
    // The sum of `unanswered` over this object's connections. Atomic because the main thread polls
    // it while answers are still coming in.
    std::atomic<int> unansweredTotal_ {0};
};

orvello::server::OrvelloServer::Config loadServerConfig(const QString& dataDirectory)
{
    auto config = bench_support::loopbackServer(dataDirectory);
    config.minimalPasswordHashing = true;
    // Every account here signs up from the one address.
    config.limits.signUpsPerPeerAddress = 1 << 20;
    return config;
}

// Starts the servers, then takes the clients through signing in, making groups, listening and
// writing, each phase begun only when the one before is complete on all connections. A failure in
// any phase is reported through the state, and both ways out share the same closing steps.
void serverLoad(benchmark::State& state, bool postgres)
{
    const int connections = int(state.range(0));
    if (connections % (kConnectionsPerAccount * kAccountsPerGroup) != 0) {
        state.SkipWithError("the connections make no whole groups");
        return;
    }
    const int accounts = connections / kConnectionsPerAccount;
    const int groups = accounts / kAccountsPerGroup;

    // The order of these three matters if a server fails to start and the exception leaves this
    // function: locals are destroyed in reverse, so servers go first, then the schema, then the
    // directory.
    QTemporaryDir dir;
    std::unique_ptr<testing_pg::TestSchema> schema;
    std::vector<std::unique_ptr<LoadServerThread>> servers;
    if (postgres) {
        schema = std::make_unique<testing_pg::TestSchema>();
        const QByteArray conninfo = schema->conninfo();
        for (int s = 0; s < 2; ++s) {
            const QString folder = dir.filePath(QStringLiteral("server%1").arg(s));
            servers.push_back(std::make_unique<LoadServerThread>([folder, conninfo] {
                auto config = loadServerConfig(folder);
                PostgresEngine::Options options;
                options.conninfo = conninfo;
                config.engine = std::make_shared<PostgresEngine>(options);
                return config;
            }));
        }
    } else {
        const QString folder = dir.path();
        servers.push_back(std::make_unique<LoadServerThread>([folder] {
            auto config = loadServerConfig(folder);
            config.engine = std::make_shared<SqliteEngine>(QDir(folder).filePath(QStringLiteral("store.db")));
            return config;
        }));
    }

    LoadShared shared;
    shared.connections = connections;
    shared.uids.resize(std::size_t(accounts));
    // With two servers, even accounts go to the first and odd ones to the second.
    for (int a = 0; a < accounts; ++a)
        shared.serverOf.push_back(servers[std::size_t(a) % servers.size()]->url());
    // Until writing begins the window lies at the end of time, so nothing can fall into it.
    shared.measureFrom = std::numeric_limits<qint64>::max();
    shared.measureUntil = std::numeric_limits<qint64>::max();

    // Whole groups to each thread.
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<LoadClients>> pools;
    for (int t = 0; t < kClientThreads; ++t) {
        // Dividing before multiplying by the accounts keeps groups whole. Five groups give
        // accounts 0 to 3 to the first thread and 4 to 9 to the second; a single group leaves the
        // first thread with none.
        const int from = groups * t / kClientThreads * kAccountsPerGroup;
        const int to = groups * (t + 1) / kClientThreads * kAccountsPerGroup;
        threads.push_back(std::make_unique<QThread>());
        threads.back()->setEventDispatcher(new orvello::server::EpollEventDispatcher);
        threads.back()->start();
        pools.push_back(std::make_unique<LoadClients>(shared, from, to));
        pools.back()->moveToThread(threads.back().get());
    }
    // The step is copied into the posted call, because a queued call runs after this function has
    // returned. With the blocking type, the objects are served one after another and all have
    // finished on return.
    const auto onEach = [&](const std::function<void(LoadClients&)>& step, Qt::ConnectionType type = Qt::QueuedConnection) {
        for (auto& p : pools) {
            LoadClients* clients = p.get();
            QMetaObject::invokeMethod(clients, [clients, step] { step(*clients); }, type);
        }
    };
    // Returns only if the condition came true with no failure recorded; otherwise it throws,
    // naming the phase.
    const auto waitFor = [&](const char* what, const std::function<bool()>& done) {
        if (!loadWaitFor([&] { return done() || shared.failures > 0; }) || shared.failures > 0)
            throw std::runtime_error(std::string(what) + ": "
                + (shared.failures > 0 ? shared.firstFailure : std::string("gave up waiting")));
    };

    try {
        const auto setUp = Clock::now();
        onEach([](LoadClients& c) { c.signIn(); });
        waitFor("signing in", [&] { return shared.signedIn == connections; });
        onEach([](LoadClients& c) { c.makeGroups(); });
        waitFor("making the groups", [&] { return shared.groupsReady == groups; });
        onEach([](LoadClients& c) { c.listen(); });
        waitFor("listening", [&] { return shared.listening == connections; });
        const double setUpSeconds = std::chrono::duration<double>(Clock::now() - setUp).count();

        for (auto _ : state) {
            // Grows with the number of connections, so the total stays at 1000 commits a second:
            // 10 connections write every 10 ms each, 1000 connections once a second each.
            const auto period = std::chrono::nanoseconds(qint64(1e9 * connections / kCommitsPerSecond));
            const qint64 start = nowNs();
            // Both ends of the window are set before the writers are started, so the first tick
            // already sees them.
            shared.measureFrom = start + std::chrono::nanoseconds(kWarmUp).count();
            shared.measureUntil = shared.measureFrom + std::chrono::nanoseconds(kMeasured).count();
            onEach([period](LoadClients& c) { c.startWriting(period); });
            waitFor("writing", [&] { return nowNs() >= shared.measureUntil; });
            // Must be over before the wait below: with the timers still running, a count of zero
            // could be followed by another write.
            onEach([](LoadClients& c) { c.stopWriting(); }, Qt::BlockingQueuedConnection);
            // What was sent in the window is answered and told before the
            // figures are read.
            waitFor("the last answers", [&] {
                return std::all_of(pools.begin(), pools.end(), [](const auto& p) { return p->unanswered() == 0; });
            });
            // Answers can be counted down to zero, but there is no such count for pushes, so the
            // last of them get a fixed time to arrive.
            QThread::msleep(500);
        }
        onEach([](LoadClients& c) { c.beginClosing(); }, Qt::BlockingQueuedConnection);

        std::vector<double> deliveries;
        std::vector<double> commits;
        qint64 committed = 0;
        qint64 skipped = 0;
        for (auto& p : pools) {
            deliveries.insert(deliveries.end(), p->deliveriesMs.begin(), p->deliveriesMs.end());
            commits.insert(commits.end(), p->commitsMs.begin(), p->commitsMs.end());
            committed += p->committed;
            skipped += p->skipped;
        }
        // The length of the window alone, without warm-up or the waits at the end: 9950 commits
        // answered in a window of 10 seconds would be 995 per second.
        const double seconds = std::chrono::duration<double>(kMeasured).count();
        state.counters["clients"] = connections;
        state.counters["servers"] = double(servers.size());
        state.counters["offered_per_s"] = kCommitsPerSecond;
        state.counters["commits_per_s"] = double(committed) / seconds;
        state.counters["skipped"] = double(skipped);
        state.counters["deliveries"] = double(deliveries.size());
        state.counters["p50_ms"] = percentile(deliveries, 0.50);
        state.counters["p99_ms"] = percentile(deliveries, 0.99);
        state.counters["commit_p50_ms"] = percentile(commits, 0.50);
        state.counters["commit_p99_ms"] = percentile(commits, 0.99);
        state.counters["setup_s"] = setUpSeconds;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        // The connections are still open here, so their closing must be announced on this path
        // too.
        onEach([](LoadClients& c) { c.beginClosing(); }, Qt::BlockingQueuedConnection);
    }
    // Sockets are closed on the thread they belong to, while its event loop still runs. Only then
    // are the threads ended, and the client objects destroyed after them.
    onEach([](LoadClients& c) { c.close(); }, Qt::BlockingQueuedConnection);
    for (auto& t : threads) {
        t->quit();
        t->wait();
    }
    pools.clear();
    // The servers go before the schema they use.
    servers.clear();
    schema.reset();
}

void serverLoadSqlite(benchmark::State& state) { serverLoad(state, false); }
void serverLoadPostgres(benchmark::State& state) { serverLoad(state, true); }

using bench_support::guarded;

// One iteration is a whole timed run, and the results are in the counters. Real time is used
// because the main thread mostly sleeps, so its processor time would say little.
BENCHMARK(guarded<serverLoadSqlite>)
    ->Name("BM_ServerLoadSqlite")
    ->ArgsProduct({bench_support::sizes({10, 100, 1000})})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(guarded<serverLoadPostgres>)
    ->Name("BM_ServerLoadPostgres")
    ->ArgsProduct({bench_support::sizes({10, 100, 1000})})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench_support::runServerBenchmarks(argc, argv); }
