/*
 * Checks what the server keeps in memory for a connection that sends requests faster than it reads
 * answers or than its commits finish. Large gets fill the unsent answers up to a bound, after
 * which further requests are held as bytes; too much held, or too long over the bound, closes the
 * connection. OutboxServer sets small bounds and pairs an ordinary writer with a raw client that
 * can leave its answers unread. GatedCommits stalls commits on demand, so that later ones queue
 * behind the first. Tests watch the server's byte counters and signals, then read or open the
 * gate.
 */
#include "tests/server/server_fixture.h"

#include "tests/server/raw_websocket_client.h"

#include <QSignalSpy>

#include <qcoro/qcorotimer.h>

namespace ops = wire::ops;
using docstore::Map;
using docstore::Value;

namespace {

// A server whose bounds on what a connection leaves unread are small, so
// that a few large answers reach them.
struct OutboxServer {
    // Declared in order of need: the server goes first on destruction, then the store, then the
    // folder that holds its database.
    QTemporaryDir dir;
    std::shared_ptr<docstore::SqliteEngine> sqlite;
    std::unique_ptr<orvello::server::OrvelloServer> server;

    // maxTimeOverUnsent is how long a connection may stay over the unsent bound before it is
    // closed. wrap, when given, receives the SQLite store and returns the engine the server uses,
    // while sqlite stays at hand for direct reads.
    explicit OutboxServer(std::chrono::milliseconds maxTimeOverUnsent, qsizetype maxHeldRequestBytes = 16 * 1024 * 1024,
        const std::function<std::shared_ptr<docstore::StorageEngine>(std::shared_ptr<docstore::SqliteEngine>)>& wrap = {})
    {
        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.options.listenPort = 0;
        config.minimalPasswordHashing = true;
        config.policy = openAccess();
        config.limits.maxUnsentBytes = kMaxUnsent;
        config.limits.maxHeldRequestBytes = maxHeldRequestBytes;
        config.limits.maxTimeOverUnsent = maxTimeOverUnsent;
        docstore::SqliteEngine::Options eo;
        eo.pollIntervalMs = 20;
        sqlite = std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")), eo);
        config.engine = wrap ? wrap(sqlite) : sqlite;
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
    }

    // The bound is 2,097,152 bytes. Two unread answers of 900,000 characters stay below it and the
    // third, at 2,700,000, goes past.
    static constexpr qsizetype kMaxUnsent = 2 * 1024 * 1024;
    static constexpr qsizetype kDocumentChars = 900000;

    // A writer, signed in, that has put one large document at big/doc.
    std::unique_ptr<TestClient> writerWithLargeDocument()
    {
        auto w = std::make_unique<TestClient>(server->url());
        EXPECT_FALSE(w->call(ops::kAuthSignUp, credentials(QStringLiteral("writer@example.com"))).isError());
        // The letter takes one byte in the encoded answer, so the character count is also close to
        // the size on the wire.
        const Map data {{"text", Value(QString(kDocumentChars, u'x'))}};
        EXPECT_FALSE(w->call(ops::kCommit, commitArgs(QStringLiteral("big"), QCborArray {setWrite(QStringLiteral("big/doc"), data)}))
                         .isError());
        return w;
    }

    // Waits for the answer to its own sign-up. After that a test lets it fall behind by sending
    // without calling waitResponse or readUntil.
    std::unique_ptr<RawWebSocketClient> signedUpRawWebSocketClient(const QString& email)
    {
        auto raw = std::make_unique<RawWebSocketClient>(server->port());
        EXPECT_TRUE(raw->opened());
        EXPECT_FALSE(raw->waitResponse(raw->send(ops::kAuthSignUp, credentials(email))).isError());
        return raw;
    }

    static QCborMap credentials(const QString& email)
    {
        return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}};
    }
};

// The store with commits that wait at a gate until it opens: the commits
// sent behind one wait for their turn meanwhile.
class GatedCommits final : public docstore::StorageEngine {
public:
    // Reads, queries and counts pass straight through; just commits stop at the gate.
    explicit GatedCommits(std::shared_ptr<docstore::SqliteEngine> inner)
        : inner_(std::move(inner))
    {
    }

    // Set by the test. Commits at the gate look at it every 5 ms, so opening it takes effect
    // shortly after, not at once.
    bool closed = false;
    // The number of commits that have reached the gate and not yet passed it. Commits the server
    // itself keeps back are not included.
    int waiting = 0;

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override { return inner_->getDocument(std::move(path)); }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        return inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        // The local copy keeps the store alive in the coroutine across its waits. closed and
        // waiting still belong to this object, so it has to outlive the commits at the gate.
        const auto inner = inner_;
        ++waiting;
        // Sleeps inside the coroutine and does not block, so the server can go on with other
        // requests meanwhile.
        while (closed)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        --waiting;
        co_return co_await inner->commit(std::move(writes), std::move(expected));
    }
    // Handed to the inner store, where the commits are made, so that listeners still hear of
    // changes.
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
};

// Another connection's requests go on while the raw one is over its bound.
void expectServed(TestClient& other)
{
    const auto r = other.call(ops::kGet, pathArgs(QStringLiteral("big/doc")));
    ASSERT_FALSE(r.isError());
    const QCborMap doc = r.result.toMap().value(QLatin1String("doc")).toMap();
    // The full length shows that the whole document arrived, not just a successful answer.
    EXPECT_EQ(doc.value(QLatin1String("data")).toMap().value(QLatin1String("text")).toString().size(),
        OutboxServer::kDocumentChars);
}

} // namespace

TEST(OrvelloServerOutbox, AClientThatNeverReadsIsHeldToItsBoundAndClosedWhileOthersAreServed)
{
    OutboxServer s(std::chrono::milliseconds(1500));
    const auto writer = s.writerWithLargeDocument();
    const auto raw = s.signedUpRawWebSocketClient(QStringLiteral("reader@example.com"));
    // 200 answers of 900,000 bytes would come to about 180 MB, far beyond the bound and what
    // socket buffers are likely to take.
    for (int i = 0; i < 200; ++i)
        raw->send(ops::kGet, pathArgs(QStringLiteral("big/doc")));

    qsizetype mostUnsent = 0, mostHeld = 0;
    // Called from within the wait conditions, so the peaks are gathered all through the test and
    // not just at its end.
    const auto sample = [&] {
        mostUnsent = std::max(mostUnsent, s.server->unsentBytes());
        mostHeld = std::max(mostHeld, s.server->heldRequestBytes());
    };
    ASSERT_TRUE(testing_support::waitUntil([&] {
        sample();
        return s.server->unsentBytes() > OutboxServer::kMaxUnsent;
    }));
    // Its gets are held: what is unsent stops growing while it does not read.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        sample();
        return s.server->heldRequestBytes() > 0;
    }));
    // The writer and the raw reader. Being over the bound does not close the connection by itself;
    // it has to last the 1.5 seconds.
    ASSERT_EQ(s.server->connectionCount(), 2);
    expectServed(*writer);
    ASSERT_EQ(s.server->connectionCount(), 2) << "closed before it was over its bound for long";

    QSignalSpy closed(s.server.get(), &orvello::server::OrvelloServer::connectionClosed);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            sample();
            return closed.count() == 1;
        },
        10000));
    EXPECT_EQ(s.server->connectionCount(), 1);
    // One answer past the bound, and what the socket was given ahead of it.
    EXPECT_LE(mostUnsent, OutboxServer::kMaxUnsent + 2 * OutboxServer::kDocumentChars);
    // Allows 100 bytes for each of the 200 small gets, 20,000 in all: they are held as sent, not
    // as the large answers they ask for.
    EXPECT_LE(mostHeld, 200 * 100);

    // What the socket still held, then the close, reach a client that
    // reads at last.
    raw->readUntil([&] { return raw->closeCode().has_value(); });
    EXPECT_EQ(raw->closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
    EXPECT_TRUE(raw->closeReason().contains(QLatin1String("was read"))) << raw->closeReason().toStdString();
    // The gets still held when the connection closed are not answered.
    EXPECT_LT(raw->answers().size(), 200);
    expectServed(*writer);
}

TEST(OrvelloServerOutbox, RequestsHeldPastTheirBoundCloseTheConnectionAtOnce)
{
    constexpr qsizetype kMaxHeld = 1024 * 1024;
    // Five minutes is far longer than the test waits, so the close seen below can come only from
    // the bound on held requests.
    OutboxServer s(std::chrono::minutes(5), kMaxHeld);
    const auto writer = s.writerWithLargeDocument();
    const auto raw = s.signedUpRawWebSocketClient(QStringLiteral("reader@example.com"));
    for (int i = 0; i < 20; ++i)
        raw->send(ops::kGet, pathArgs(QStringLiteral("big/doc")));
    // From here on new requests are held, which the padded ones below depend on.
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.server->unsentBytes() > OutboxServer::kMaxUnsent; }));

    QSignalSpy closed(s.server.get(), &orvello::server::OrvelloServer::connectionClosed);
    // Requests whose bytes are held, not read into; an argument pads them.
    QCborMap padded = pathArgs(QStringLiteral("big/doc"));
    // Each padded request is a little over 204,800 bytes. Four come to about 819,200 and fit into
    // the 1,048,576 allowed; six come to about 1,228,800 and do not.
    padded.insert(QLatin1String("pad"), QString(200 * 1024, u'p'));
    for (int i = 0; i < 4; ++i)
        raw->send(ops::kGet, padded);
    // Passes once more than 614,400 bytes are held, about three of the padded frames, with the
    // connection still open.
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.server->heldRequestBytes() > 3 * 200 * 1024; }));
    EXPECT_EQ(closed.count(), 0);
    for (int i = 0; i < 2; ++i)
        raw->send(ops::kGet, padded);
    ASSERT_TRUE(testing_support::waitUntil([&] { return closed.count() == 1; }));
    // Closing the connection releases the requests it held.
    EXPECT_EQ(s.server->heldRequestBytes(), 0);
    raw->readUntil([&] { return raw->closeCode().has_value(); });
    EXPECT_EQ(raw->closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
    expectServed(*writer);
}

TEST(OrvelloServerOutbox, AClientThatFallsBehindAndCatchesUpGetsEveryAnswerAndItsListenersLatestState)
{
    // A minute over the bound is allowed, so this client has time to catch up before it would be
    // closed.
    OutboxServer s(std::chrono::seconds(60));
    const auto writer = s.writerWithLargeDocument();
    ASSERT_FALSE(writer->call(ops::kCommit, commitArgs(QStringLiteral("n0"),
                                                QCborArray {setWrite(QStringLiteral("notes/n"), Map {{"n", Value(0)}})}))
                     .isError());
    const auto raw = s.signedUpRawWebSocketClient(QStringLiteral("reader@example.com"));
    // Sent ahead of the gets, so the listener is not among the requests held behind them.
    const qint64 listen
        = raw->send(ops::kListen, QCborMap {{QLatin1String("listenId"), 5}, {QLatin1String("target"), pathArgs(QStringLiteral("notes/n"))}});
    constexpr int kGets = 40;
    std::vector<qint64> gets;
    for (int i = 0; i < kGets; ++i)
        gets.push_back(raw->send(ops::kGet, pathArgs(QStringLiteral("big/doc"))));
    // A held request shows that the client is over its bound before the updates begin.
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.server->heldRequestBytes() > 0; }));

    // Changes while it is behind are not queued for it one by one.
    constexpr int kUpdates = 30;
    for (int i = 1; i <= kUpdates; ++i)
        ASSERT_FALSE(writer->call(ops::kCommit, commitArgs(QStringLiteral("n%1").arg(i),
                                                    QCborArray {setWrite(QStringLiteral("notes/n"), Map {{"n", Value(i)}})}))
                         .isError());
    // The same ceiling as for a client that never reads: 2,097,152 + 1,800,000 = 3,897,152 bytes,
    // so the updates have not piled up on top.
    EXPECT_LE(s.server->unsentBytes(), OutboxServer::kMaxUnsent + 2 * OutboxServer::kDocumentChars);

    // Walks through all pushes in the order of arrival and keeps the last value of n, or -1 when
    // none has come.
    const auto latest = [&]() -> qint64 {
        qint64 n = -1;
        for (const auto& p : raw->pushes())
            for (const auto& u : wire::Push::fromMap(p).args.value(QLatin1String("upserts")).toArray())
                n = u.toMap().value(QLatin1String("data")).toMap().value(QLatin1String("n")).toInteger();
        return n;
    };
    // The two answers beyond the 40 gets are those to the sign-up and the listen.
    ASSERT_TRUE(raw->readUntil([&] { return raw->answers().size() >= kGets + 2 && latest() == kUpdates; }, 30000))
        << raw->answers().size() << " answers, n=" << latest();
    EXPECT_FALSE(raw->waitResponse(listen).isError());
    for (const qint64 id : gets)
        EXPECT_FALSE(raw->waitResponse(id).isError()) << id;
    // Fewer than 15 pushes for 30 updates: states in between were skipped, while the last one had
    // to arrive.
    EXPECT_LT(int(raw->pushes().size()), kUpdates / 2);
    EXPECT_FALSE(raw->closedByServer());
}

TEST(OrvelloServerOutbox, CommitsWaitingForTheirTurnAreHeldAsTheirBytesAndAppliedInOrder)
{
    // Filled in by the lambda while OutboxServer is being constructed. Declared before s, so the
    // test's hold on the gate lasts until the server is gone.
    std::shared_ptr<GatedCommits> gate;
    OutboxServer s(std::chrono::seconds(60), 16 * 1024 * 1024, [&](std::shared_ptr<docstore::SqliteEngine> inner) {
        gate = std::make_shared<GatedCommits>(std::move(inner));
        return gate;
    });
    TestClient client(s.server->url());
    ASSERT_FALSE(client.call(ops::kAuthSignUp, OutboxServer::credentials(QStringLiteral("ada@example.com"))).isError());

    gate->closed = true;
    const auto commit = [&](int i) {
        // Padded, so that what a waiting commit holds is plain to see.
        const Map data {{"n", Value(i)}, {"pad", Value(QString(50000, u'p'))}};
        // Encoded here and not by the client, so that the exact frame size is known. The ids start
        // at 100, apart from those of the client's own calls.
        return wire::encodeFrame(wire::Request {100 + i, ops::kCommit,
            commitArgs(QStringLiteral("c-%1").arg(i), QCborArray {setWrite(QStringLiteral("counters/c"), data)})}
                .toMap());
    };
    constexpr int kCommits = 6;
    qsizetype waitingBytes = 0;
    for (int i = 0; i < kCommits; ++i) {
        const QByteArray frame = commit(i);
        // The first commit is already running and stands at the gate, so its bytes are no longer
        // held. Only the five behind it count.
        waitingBytes += i == 0 ? 0 : frame.size();
        client.sendRaw(frame);
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.server->heldRequestBytes() == waitingBytes; }))
        << s.server->heldRequestBytes() << " held, " << waitingBytes << " waiting";
    // One commit has entered the engine; the other five are still with the server, waiting for
    // their turn.
    EXPECT_EQ(gate->waiting, 1);

    // Its reads do not wait for its commits.
    EXPECT_FALSE(client.call(ops::kGet, pathArgs(QStringLiteral("counters/c"))).isError());

    gate->closed = false;
    qint64 previous = 0;
    for (int i = 0; i < kCommits; ++i) {
        const wire::Response answer = client.waitResponse(100 + i);
        ASSERT_FALSE(answer.isError()) << i << " " << errorCode(answer).toStdString();
        const qint64 sequence = answer.result.toMap().value(QLatin1String("sequence")).toInteger();
        // Each sequence must exceed the one before, so an answer that succeeds but was applied out
        // of turn still fails the test.
        EXPECT_GT(sequence, previous) << "commit " << i << " was applied before the one sent ahead of it";
        previous = sequence;
    }
    // Read from the SQLite store itself: the last of six commits wrote 5.
    EXPECT_EQ(s.sqlite->getDocumentNow(QStringLiteral("counters/c"))->data.at(QStringLiteral("n")).toInteger(), kCommits - 1);
    EXPECT_EQ(s.server->heldRequestBytes(), 0);
}

// A frame that cannot be trusted is refused when it comes, even behind a
// commit it would have waited for.
TEST(OrvelloServerOutbox, AnUntrustedCommitBehindAWaitingOneIsRefusedAtOnce)
{
    std::shared_ptr<GatedCommits> gate;
    OutboxServer s(std::chrono::seconds(60), 16 * 1024 * 1024, [&](std::shared_ptr<docstore::SqliteEngine> inner) {
        gate = std::make_shared<GatedCommits>(std::move(inner));
        return gate;
    });
    TestClient client(s.server->url());
    ASSERT_FALSE(client.call(ops::kAuthSignUp, OutboxServer::credentials(QStringLiteral("ada@example.com"))).isError());
    gate->closed = true;
    // A valid commit comes first and stays at the gate, so the bad frame has something to wait
    // behind.
    client.send(ops::kCommit, commitArgs(QStringLiteral("c-0"), QCborArray {setWrite(QStringLiteral("counters/c"), Map {{"n", Value(0)}})}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return gate->waiting == 1; }));

    // Carries a commit's id and op, but args is a text where a map belongs.
    QCborMap bad {{QLatin1String("id"), 7}, {QLatin1String("op"), ops::kCommit}, {QLatin1String("args"), QStringLiteral("not a map")}};
    client.sendRaw(wire::encodeFrame(bad));
    EXPECT_EQ(errorCode(client.waitResponse(7)), QStringLiteral("invalid-argument"));
    // The refusal is answered first, under the frame's own id, and then the connection is closed
    // as well.
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    // The earlier commit is still at the gate, so the refusal did not wait for it.
    EXPECT_EQ(gate->waiting, 1);
    // Let out before the gate goes, with the server still there.
    gate->closed = false;
    // Waits until the commit has passed the gate, because its coroutine still uses the gate's
    // members up to that point.
    EXPECT_TRUE(testing_support::waitUntil([&] { return gate->waiting == 0; }));
}
