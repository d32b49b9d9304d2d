/*
 * Runs a real server over a fresh SQLite store and checks how it treats its listeners: the limits
 * per account, the sharing of one query run, the rules judged once per account, the order of
 * pushes and the choice of who hears a write. The tests build a ListenerServer, sign clients in
 * through it and compare the pushes that follow a commit. A new listener is first told the present
 * state, so several tests take that push before they write; otherwise a later waitChanges would
 * return it in place of the one under test. Counters in the engine and in the access rules show
 * how often work was done.
 */
#include "tests/server/server_fixture.h"

#include "platform/docstore/field_value.h"

#include <QHash>

using docstore::Map;
using docstore::Value;
using orvello::server::AccessPolicy;
using orvello::server::OrvelloServer;
using orvello::server::ServerLimits;
namespace ops = wire::ops;

namespace {

// The served engine, counting what is asked of it by target, so that a
// test sees whether listeners of one target shared a run.
class CountingEngine final : public docstore::StorageEngine {
public:
    explicit CountingEngine(std::shared_ptr<docstore::StorageEngine> inner)
        : inner_(std::move(inner))
    {
    }

    // Keyed by the query's collectionPath alone, so two different queries over one collection add
    // to the same entry; `documents` is keyed by the full path of the document.
    QHash<QString, int> queries;
    QHash<QString, int> documents;
    // Called once the first pushes are in, so that the counts afterwards cover only the write
    // under test.
    void reset()
    {
        queries.clear();
        documents.clear();
    }

    // Counts before it forwards, so a read that finds nothing or fails counts too. The path has to
    // be used as key before it is moved from.
    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        ++documents[path];
        return inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        ++queries[query.collectionPath];
        return inner_->runQuery(std::move(query));
    }
    // Counts and commits pass through unrecorded; only document reads and query runs tell whether
    // listeners shared work.
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        return inner_->commit(std::move(writes), std::move(expected));
    }
    // The observer goes straight to the inner engine, because the changes happen there and this
    // wrapper has none of its own to report.
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::StorageEngine> inner_;
};

// A server with limits of the test's choosing over a counting engine.
struct ListenerServer {
    // Members are destroyed in reverse order, so the server goes before the engine handle, and the
    // directory that holds store.db goes last.
    QTemporaryDir dir;
    std::shared_ptr<CountingEngine> engine;
    std::unique_ptr<OrvelloServer> server;

    explicit ListenerServer(ServerLimits limits = {}, AccessPolicy policy = openAccess())
    {
        OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system choose a free port, so clients have to take the address from the
        // server's url() and cannot assume one.
        config.options.listenPort = 0;
        config.minimalPasswordHashing = true;
        config.limits = limits;
        config.policy = std::move(policy);
        docstore::SqliteEngine::Options eo;
        eo.pollIntervalMs = 20;
        // The same engine is held here and handed to the server, so a test can read the counters
        // while the server is using it.
        engine = std::make_shared<CountingEngine>(
            std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")), eo));
        config.engine = engine;
        server = std::make_unique<OrvelloServer>(config);
        server->start();
    }

    std::unique_ptr<TestClient> client() { return std::make_unique<TestClient>(server->url()); }

    // A connection signed in as `email`, made on its first use; the token
    // of its session in `token`.
    std::unique_ptr<TestClient> signedIn(const QString& email, wire::Response* answer = nullptr)
    {
        auto c = client();
        const QCborMap credentials {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}};
        wire::Response r = c->call(known_.contains(email) ? ops::kAuthSignIn : ops::kAuthSignUp, credentials);
        // Remembered only on success, so an email whose sign-up was refused is signed up, not in,
        // the next time.
        if (!r.isError())
            known_.insert(email);
        if (answer)
            *answer = r;
        else
            EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
        return c;
    }

private:
    // Belongs to one ListenerServer, as its store does: the same email in the next test starts
    // again with a sign-up.
    QSet<QString> known_;
};

// The caller picks the id, which counts within one connection only: two clients may both listen as
// 1. The same collection gives the same target whatever the id, and that is what lets listeners
// share a run.
QCborMap listenArgs(qint64 id, const QString& collection)
{
    docstore::QueryDefinition q;
    q.collectionPath = collection;
    return QCborMap {{QLatin1String("listenId"), id}, {QLatin1String("target"), QCborMap {{QLatin1String("query"), wire::toCbor(q)}}}};
}

// A commit of a single write. An empty Map still creates the document, which is enough where a
// test looks at paths only.
QCborMap writeArgs(const QString& commitId, const QString& path, const Map& data)
{
    return commitArgs(commitId, QCborArray {setWrite(path, data)});
}

// `current` lists the paths the listener now sees, while `upserts` carries just the documents that
// are new or changed. After one card is added to two, `current` has three paths and `upserts` one.
QStringList currentOf(const QCborMap& push) { return wire::textListFromCbor(push.value(QLatin1String("current")), 100000); }

// Keeps the paths in the order of the push and drops the data, so a comparison with a QStringList
// checks order as well.
QStringList upsertsOf(const QCborMap& push)
{
    QStringList paths;
    for (const auto& d : wire::storedDocumentsFromCbor(push.value(QLatin1String("upserts"))))
        paths << d.path;
    return paths;
}

// Cards of a board: its members list them all; anyone else gets, one by
// one, the cards that name them as readers.
AccessPolicy boardPolicy()
{
    const auto anyone = [](const AccessPolicy::Context&) { return true; };
    const auto member = [](const AccessPolicy::Context& c) {
        // A board that is missing or has no `members` makes nobody a member. This lookup is also
        // the read that the sharing test counts under boards/b.
        const docstore::Map* board = c.document(QStringLiteral("boards/") + c.id("board"));
        if (!board || !board->count(QStringLiteral("members")))
            return false;
        for (const Value& m : board->at(QStringLiteral("members")).toArray())
            if (m.isString() && m.toString() == c.uid())
                return true;
        return false;
    };
    // Takes its own copy of `member`, since the policy is used long after the locals of this
    // function are gone.
    const auto reader = [member](const AccessPolicy::Context& c) {
        if (member(c))
            return true;
        // Judges the card itself, so it can only answer for one card at a time. A card that is
        // missing or has no `readers` is denied to everyone but members.
        const docstore::Map* card = c.before();
        if (!card || !card->count(QStringLiteral("readers")))
            return false;
        for (const Value& r : card->at(QStringLiteral("readers")).toArray())
            if (r.isString() && r.toString() == c.uid())
                return true;
        return false;
    };
    // In the rule for cards the first check judges a single card and the second the listing of the
    // collection. A member passes the second for the whole list; others fall back to the first,
    // card by card.
    return AccessPolicy({
        {QStringLiteral("_server/**"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("boards/{board}"), anyone, {}, anyone, anyone, {}, {}},
        {QStringLiteral("boards/{board}/cards/{card}"), reader, member, anyone, anyone, {}, anyone},
    });
}

} // namespace

TEST(OrvelloServerListeners, ConnectionsOfOneAccountAreBoundedWhereverAConnectionBecomesIt)
{
    ServerLimits limits;
    limits.maxConnectionsPerAccount = 2;
    ListenerServer f(limits);
    wire::Response first;
    auto a1 = f.signedIn(QStringLiteral("ada@example.com"), &first);
    ASSERT_FALSE(first.isError());
    const QString token = first.result.toMap().value(QLatin1String("token")).toString();
    auto a2 = f.signedIn(QStringLiteral("ada@example.com"));

    // Signing in again as the same account is no new connection of it.
    EXPECT_FALSE(a2->call(ops::kAuthSignIn, QCborMap {{QLatin1String("email"), QStringLiteral("ada@example.com")},
                                                {QLatin1String("password"), QStringLiteral("Correct-horse-1")}})
                     .isError());

    // Both ways in which an open connection can become an account's; each has to meet the same
    // limit, or one would be a way round the other.
    const struct {
        const char* name;
        QString op;
        QCborMap args;
    } becomings[] = {
        {"sign-in", QString(ops::kAuthSignIn),
            QCborMap {{QLatin1String("email"), QStringLiteral("ada@example.com")}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}}},
        {"resume", QString(ops::kAuthResume), QCborMap {{QLatin1String("token"), token}}},
    };
    // One connection is refused twice here and let in further down, which shows that a refusal
    // neither closes it nor takes up a place.
    auto third = f.client();
    for (const auto& b : becomings) {
        SCOPED_TRACE(b.name);
        const auto r = third->call(b.op, b.args);
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(errorCode(r), QStringLiteral("resource-exhausted"));
        EXPECT_TRUE(r.error->message.contains(QLatin1String("too many connections"))) << r.error->message.toStdString();
        // Refused before it became the account: it reads nothing.
        EXPECT_EQ(errorCode(third->call(ops::kGet, pathArgs(QStringLiteral("things/a")))), QStringLiteral("unauthenticated"));
    }
    // Another account is not held back by this one's connections.
    auto bob = f.signedIn(QStringLiteral("bob@example.com"));

    // A connection that closes makes room, and the refused resume left the
    // session as it was.
    a2.reset();
    // The server learns of the close some time after the reset, so the test waits for it: of a1,
    // a2, third and bob, three are left. Resuming earlier could still meet the full count of two.
    ASSERT_TRUE(testing_support::waitUntil([&] { return f.server->connectionCount() == 3; }));
    const auto resumed = third->call(ops::kAuthResume, QCborMap {{QLatin1String("token"), token}});
    EXPECT_FALSE(resumed.isError()) << errorCode(resumed).toStdString();
    // Signed out, a connection is no longer the account's.
    ASSERT_FALSE(a1->call(ops::kAuthSignOut).isError());
    wire::Response again;
    // The socket of a1 is still open, so it is the sign-out and not a close that makes room here.
    // Before it, a1 and third held both places.
    auto fourth = f.signedIn(QStringLiteral("ada@example.com"), &again);
    EXPECT_FALSE(again.isError()) << errorCode(again).toStdString();
}

TEST(OrvelloServerListeners, ListenersOfOneAccountAreBoundedAcrossItsConnections)
{
    ServerLimits limits;
    limits.maxListenersPerConnection = 2;
    limits.maxListenersPerAccount = 3;
    ListenerServer f(limits);
    auto a1 = f.signedIn(QStringLiteral("ada@example.com"));
    auto a2 = f.signedIn(QStringLiteral("ada@example.com"));
    auto bob = f.signedIn(QStringLiteral("bob@example.com"));

    ASSERT_FALSE(a1->call(ops::kListen, listenArgs(1, QStringLiteral("things"))).isError());
    ASSERT_FALSE(a1->call(ops::kListen, listenArgs(2, QStringLiteral("things"))).isError());
    // The account holds two of its three listeners at this point, so it is the limit of the
    // connection that refuses this one.
    const auto overConnection = a1->call(ops::kListen, listenArgs(3, QStringLiteral("things")));
    EXPECT_EQ(errorCode(overConnection), QStringLiteral("resource-exhausted"));

    ASSERT_FALSE(a2->call(ops::kListen, listenArgs(1, QStringLiteral("things"))).isError());
    // Here it is the other way round: a2 has one of its two, but the account already has three,
    // two on a1 and one on a2. The code is the same for both limits, so the message is checked to
    // tell them apart.
    const auto overAccount = a2->call(ops::kListen, listenArgs(2, QStringLiteral("things")));
    ASSERT_TRUE(overAccount.isError());
    EXPECT_EQ(errorCode(overAccount), QStringLiteral("resource-exhausted"));
    EXPECT_TRUE(overAccount.error->message.contains(QLatin1String("one account"))) << overAccount.error->message.toStdString();
    // Each account has its own share.
    EXPECT_FALSE(bob->call(ops::kListen, listenArgs(1, QStringLiteral("things"))).isError());

    // An ended listener, or a closed connection, gives its place back.
    ASSERT_FALSE(a1->call(ops::kUnlisten, QCborMap {{QLatin1String("listenId"), 1}}).isError());
    // With one of a1's listeners ended the account is down to two, and this one brings it back to
    // three. The next is refused again, so the place was given back once only.
    EXPECT_FALSE(a2->call(ops::kListen, listenArgs(2, QStringLiteral("things"))).isError());
    EXPECT_EQ(errorCode(a2->call(ops::kListen, listenArgs(3, QStringLiteral("things")))), QStringLiteral("resource-exhausted"));
    a1.reset();
    // Leaves a2 and bob. The one listener a1 still had must be gone before a3 asks, or the account
    // would still be at three.
    ASSERT_TRUE(testing_support::waitUntil([&] { return f.server->connectionCount() == 2; }));
    auto a3 = f.signedIn(QStringLiteral("ada@example.com"));
    EXPECT_FALSE(a3->call(ops::kListen, listenArgs(1, QStringLiteral("things"))).isError());

    // The listeners let in hear a write.
    ASSERT_FALSE(bob->call(ops::kCommit, writeArgs(QStringLiteral("w1"), QStringLiteral("things/t"), Map {})).isError());
    for (const auto& [client, id] : std::vector<std::pair<TestClient*, qint64>> {{a2.get(), 1}, {a2.get(), 2}, {a3.get(), 1}}) {
        bool heard = false;
        // The first pushes of these listeners were not taken, so an early one may show the
        // collection without things/t. Pushes are read until one names it, and `heard` stays true
        // once set.
        testing_support::waitUntil([&] {
            while (const auto push = client->waitChanges(id, 50))
                heard = heard || currentOf(*push).contains(QStringLiteral("things/t"));
            return heard;
        });
        EXPECT_TRUE(heard) << id;
    }
}

TEST(OrvelloServerListeners, ListenersOfOneTargetShareTheRunAndEachAccountGetsWhatItMayRead)
{
    ListenerServer f({}, boardPolicy());
    QString adaUid;
    QString bobUid;
    wire::Response r;
    auto ada1 = f.signedIn(QStringLiteral("ada@example.com"), &r);
    // The rules compare uids, not emails, so the board and the card can only be written once the
    // sign-ups have given them.
    adaUid = r.result.toMap().value(QLatin1String("uid")).toString();
    auto ada2 = f.signedIn(QStringLiteral("ada@example.com"));
    auto bob = f.signedIn(QStringLiteral("bob@example.com"), &r);
    bobUid = r.result.toMap().value(QLatin1String("uid")).toString();
    auto carol = f.signedIn(QStringLiteral("carol@example.com"));

    const QString cards = QStringLiteral("boards/b/cards");
    ASSERT_FALSE(ada1->call(ops::kCommit, commitArgs(QStringLiteral("setup"),
                                              QCborArray {setWrite(QStringLiteral("boards/b"), Map {{"members", Value(docstore::Array {Value(adaUid)})}}),
                                                  setWrite(cards + QStringLiteral("/open"), Map {}),
                                                  setWrite(cards + QStringLiteral("/shared"),
                                                      Map {{"readers", Value(docstore::Array {Value(bobUid)})}})}))
                      .isError());

    struct Listening {
        TestClient* client;
        qint64 id;
        QStringList sees; // after the write below
    };
    // In path order, as the pushes list them. `secret` is named already although it is written
    // only later, since `sees` describes the state after that write.
    const QStringList all {cards + QStringLiteral("/open"), cards + QStringLiteral("/secret"), cards + QStringLiteral("/shared")};
    const QStringList bobs {cards + QStringLiteral("/shared")};
    std::vector<Listening> listeners {
        {ada1.get(), 1, all}, {ada1.get(), 2, all}, {ada2.get(), 1, all}, {bob.get(), 1, bobs}, {bob.get(), 2, bobs}, {carol.get(), 1, {}}};
    for (const auto& l : listeners) {
        const auto answer = l.client->call(ops::kListen, listenArgs(l.id, cards));
        // Carol is no member and names no card: her query runs filtered.
        ASSERT_FALSE(answer.isError()) << errorCode(answer).toStdString();
        // Takes the first push of each listener, so that the next wait can only return what the
        // write below causes.
        ASSERT_TRUE(l.client->waitChanges(l.id));
    }

    f.engine->reset();
    ASSERT_FALSE(ada1->call(ops::kCommit, writeArgs(QStringLiteral("w1"), cards + QStringLiteral("/secret"), Map {{"n", Value(1)}})).isError());
    for (const auto& l : listeners) {
        SCOPED_TRACE(l.client == bob.get() ? "bob" : l.client == carol.get() ? "carol" : "ada");
        const bool sees = l.sees.contains(cards + QStringLiteral("/secret"));
        // A push that is due may take up to five seconds. That none comes can only be shown by
        // waiting, so that wait is kept to 300 ms.
        const auto push = l.client->waitChanges(l.id, sees ? 5000 : 300);
        if (l.sees.contains(cards + QStringLiteral("/secret"))) {
            ASSERT_TRUE(push);
            EXPECT_EQ(currentOf(*push), l.sees);
            EXPECT_EQ(upsertsOf(*push), QStringList {cards + QStringLiteral("/secret")});
        } else {
            // Nothing new to them, and never the secret card.
            EXPECT_FALSE(push) << currentOf(*push).join(u' ').toStdString();
        }
    }
    // The engine answered the query once for all six, and each account's
    // rights (which read the board) were asked once for all its listeners.
    EXPECT_EQ(f.engine->queries.value(cards), 1);
    // Three accounts, Ada, Bob and Carol, give three reads of the board; four connections or six
    // listeners would give more if the rights were judged for each of them.
    EXPECT_EQ(f.engine->documents.value(QStringLiteral("boards/b")), 3);

    // A right taken away is seen by every listener of the account at the
    // next run: Bob's card no longer names him.
    ASSERT_FALSE(ada1->call(ops::kCommit, writeArgs(QStringLiteral("w2"), cards + QStringLiteral("/shared"), Map {})).isError());
    for (const qint64 id : {1, 2}) {
        // The first write pushed nothing to Bob, so this push belongs to the second. A card that
        // is lost shows by its absence from `current`; it is not sent as an upsert.
        const auto push = bob->waitChanges(id);
        ASSERT_TRUE(push);
        EXPECT_TRUE(currentOf(*push).isEmpty());
        EXPECT_TRUE(upsertsOf(*push).isEmpty());
    }
}

TEST(OrvelloServerListeners, AnotherAccountsGetIsAnsweredWhileALargeFanOutIsUnderWay)
{
    // The rules note each account's check of the feed and when the
    // victim's get is judged; the victim asks as soon as the fan-out of the
    // write has begun.
    struct Watch {
        // Off during the setup, because the 2000 listens also pass through the rules and would
        // otherwise be counted as checks of the fan-out.
        bool armed = false;
        int checks = 0;
        // Stays -1 until the get is judged, then keeps the number of accounts that had been
        // checked by that moment.
        int checksAtGet = -1;
        std::function<void()> begun;
    };
    // Shared, because the rules are stored in the server's policy while the test goes on reading
    // and setting the same state.
    const auto watch = std::make_shared<Watch>();
    const auto anyone = [](const AccessPolicy::Context&) { return true; };
    const auto feedList = [watch](const AccessPolicy::Context&) {
        // The count is raised before `begun` runs, so a get judged straight after it sees at least
        // 1. Later checks do not call `begun` again, so the victim asks once.
        if (watch->armed && watch->checks++ == 0)
            watch->begun();
        return true;
    };
    const auto noteGet = [watch](const AccessPolicy::Context&) {
        if (watch->armed && watch->checksAtGet < 0)
            watch->checksAtGet = watch->checks;
        return true;
    };
    ListenerServer f({}, AccessPolicy({
                             {QStringLiteral("_server/**"), {}, {}, {}, {}, {}, {}},
                             {QStringLiteral("feed/{feed}/items/{item}"), anyone, feedList, anyone, anyone, {}, {}},
                             {QStringLiteral("notes/{note}"), noteGet, {}, anyone, {}, {}, {}},
                         }));
    auto writer = f.signedIn(QStringLiteral("writer@example.com"));
    QCborArray docs;
    // Numbers are padded to three digits, item007 for 7, so that path order and number order
    // agree.
    for (int i = 0; i < 200; ++i)
        docs.append(setWrite(QStringLiteral("feed/f/items/item%1").arg(i, 3, 10, QChar(u'0')),
            Map {{"title", Value(QStringLiteral("An item of the feed, number %1").arg(i))}}));
    docs.append(setWrite(QStringLiteral("notes/n"), Map {}));
    ASSERT_FALSE(writer->call(ops::kCommit, commitArgs(QStringLiteral("setup"), docs)).isError());

    constexpr int kAccounts = 8;
    constexpr int kPerAccount = 250;
    std::vector<std::unique_ptr<TestClient>> listening;
    for (int a = 0; a < kAccounts; ++a) {
        listening.push_back(f.signedIn(QStringLiteral("mallory%1@example.com").arg(a)));
        std::vector<qint64> asked;
        // All 250 requests go out before an answer is awaited, which saves a round trip for each.
        // The answers and the first pushes are then taken, so none is left over when the write
        // comes.
        for (int i = 1; i <= kPerAccount; ++i)
            asked.push_back(listening.back()->send(ops::kListen, listenArgs(i, QStringLiteral("feed/f/items"))));
        for (const qint64 id : asked)
            ASSERT_FALSE(listening.back()->waitResponse(id).isError());
        for (int i = 1; i <= kPerAccount; ++i)
            ASSERT_TRUE(listening.back()->waitChanges(i, 30000));
    }
    // Signed in before the write, so that only the get itself has to find its turn during the
    // fan-out.
    auto victim = f.signedIn(QStringLiteral("victim@example.com"));
    qint64 get = 0;
    // Runs in the middle of a rule check in the server, so it only sends; the answer is awaited in
    // the test body. It has to be set before `armed`, as calling an empty std::function throws.
    watch->begun = [&] { get = victim->send(ops::kGet, pathArgs(QStringLiteral("notes/n"))); };
    int told = 0;
    // Connected after the first pushes were taken, so `told` counts only those of the write: 8
    // accounts with 250 listeners make 2000.
    for (auto& l : listening)
        QObject::connect(&l->socket(), &QWebSocket::binaryMessageReceived, [&told](const QByteArray& bytes) {
            told += wire::frameKind(wire::decodeFrame(bytes)) == wire::FrameKind::Push ? 1 : 0;
        });

    watch->armed = true;
    ASSERT_FALSE(writer->call(ops::kCommit, writeArgs(QStringLiteral("w1"), QStringLiteral("feed/f/items/new"), Map {})).isError());
    ASSERT_TRUE(testing_support::waitUntil([&] { return get != 0; }));
    const auto answer = victim->waitResponse(get);
    ASSERT_FALSE(answer.isError()) << errorCode(answer).toStdString();
    // Judged between the slices of the fan-out, not after all of them.
    EXPECT_GE(watch->checksAtGet, 1);
    // At 8 every account would have been checked before the get was judged. Any value from 1 to 7
    // shows that it was let in between.
    EXPECT_LT(watch->checksAtGet, kAccounts);
    ASSERT_TRUE(testing_support::waitUntil([&] { return told == kAccounts * kPerAccount; }, 30000));
    // Once per account, not once per listener.
    EXPECT_EQ(watch->checks, kAccounts);
}

TEST(OrvelloServerListeners, WritesDuringAFanOutReachEveryListenerInOrder)
{
    ListenerServer f;
    auto writer = f.signedIn(QStringLiteral("ada@example.com"));
    constexpr int kConnections = 2;
    constexpr int kPerConnection = 300;
    std::vector<std::unique_ptr<TestClient>> listening;
    // Per connection and listener: the sequences pushed, and the last
    // `current` it was told.
    std::vector<std::map<qint64, std::vector<qint64>>> sequences(kConnections);
    std::vector<std::map<qint64, QStringList>> current(kConnections);
    for (int c = 0; c < kConnections; ++c) {
        listening.push_back(f.signedIn(QStringLiteral("mallory@example.com")));
        // `c` is captured by value, since the loop variable changes and is gone by the time
        // messages arrive; the two vectors outlive the loop and are taken by reference.
        QObject::connect(&listening.back()->socket(), &QWebSocket::binaryMessageReceived, [&, c](const QByteArray& bytes) {
            const QCborMap frame = wire::decodeFrame(bytes);
            // Answers to the listen calls arrive on the same socket and carry no state of a
            // listener.
            if (wire::frameKind(frame) != wire::FrameKind::Push)
                return;
            const QCborMap args = wire::Push::fromMap(frame).args;
            const qint64 id = args.value(QLatin1String("listenId")).toInteger();
            sequences[c][id].push_back(args.value(QLatin1String("sequence")).toInteger());
            current[c][id] = currentOf(args);
        });
        // The answers are not awaited, so some listens may still be under way when the writes
        // begin. Such a listener can find early writes in its first push, which is as good, since
        // the last `current` is what counts.
        for (int i = 1; i <= kPerConnection; ++i)
            listening.back()->send(ops::kListen, listenArgs(i, QStringLiteral("feed")));
    }
    // Sent at once, so that the later ones come while the first fans out.
    std::vector<qint64> commits;
    QStringList written;
    for (int w = 0; w < 5; ++w) {
        written << QStringLiteral("feed/w%1").arg(w);
        commits.push_back(writer->send(ops::kCommit, writeArgs(QStringLiteral("w%1").arg(w), written.back(), Map {})));
    }
    for (const qint64 id : commits)
        ASSERT_FALSE(writer->waitResponse(id).isError());
    // Compares with the complete list feed/w0 to feed/w4, whose write order is also its path
    // order. A listener not yet told anything has an empty list, so it counts as not done.
    const auto allTold = [&] {
        for (int c = 0; c < kConnections; ++c)
            for (int i = 1; i <= kPerConnection; ++i)
                if (current[c][i] != written)
                    return false;
        return true;
    };
    ASSERT_TRUE(testing_support::waitUntil(allTold, 30000));
    for (int c = 0; c < kConnections; ++c)
        for (int i = 1; i <= kPerConnection; ++i) {
            // The number of pushes is left open: five writes may be folded into fewer. What must
            // not happen is a sequence such as 3, 5, 4, where the client would end on an older
            // state.
            const auto& s = sequences[c][i];
            EXPECT_TRUE(std::is_sorted(s.begin(), s.end())) << "listener " << i << " was told an older state after a newer one";
        }
}

// Among many listeners, a write reaches those of its document, of its
// collection and of its collection id across parents, and no others; one
// that stopped, or whose connection went, hears nothing more.
TEST(OrvelloServerListeners, AWriteReachesTheListenersOfItsDocumentCollectionAndCollectionGroupOnly)
{
    ListenerServer f;
    auto ada = f.signedIn(QStringLiteral("ada@example.com"));
    auto gone = f.signedIn(QStringLiteral("bob@example.com"));
    const auto documentTarget = [](qint64 id, const QString& path) {
        return QCborMap {{QLatin1String("listenId"), id}, {QLatin1String("target"), QCborMap {{QLatin1String("path"), path}}}};
    };
    // Sets a collection id in place of a path, so the query covers every `comments` collection,
    // whatever document it lies under.
    docstore::QueryDefinition group;
    group.collectionGroup = QStringLiteral("comments");
    const QCborMap groupTarget {{QLatin1String("listenId"), 4}, {QLatin1String("target"), QCborMap {{QLatin1String("query"), wire::toCbor(group)}}}};
    // Five listeners on one connection, with ids 1 to 5 that the table below refers to: two single
    // documents, two collections and the group. Each first push is taken before the next listen.
    for (const QCborMap& args : {documentTarget(1, QStringLiteral("notes/a")), listenArgs(2, QStringLiteral("notes")),
             documentTarget(3, QStringLiteral("notes/b")), groupTarget, listenArgs(5, QStringLiteral("notes/a/comments"))}) {
        const auto answer = ada->call(ops::kListen, args);
        ASSERT_FALSE(answer.isError()) << errorCode(answer).toStdString();
        ASSERT_TRUE(ada->waitChanges(args.value(QLatin1String("listenId")).toInteger()));
    }
    ASSERT_FALSE(gone->call(ops::kListen, listenArgs(1, QStringLiteral("notes"))).isError());
    ASSERT_TRUE(gone->waitChanges(1));
    // Closed without an unlisten, so the writes to `notes` below come when a listener of that
    // collection has already lost its connection.
    gone->socket().close();
    ASSERT_TRUE(gone->waitClosed());

    // A write to notes/a/comments/c1 does not tell listener 1, as a document is not changed by
    // what lies beneath it. The comment under people/p has another parent, so only the group
    // listener 4 hears it.
    const struct {
        const char* write;
        std::vector<qint64> told;
    } steps[] = {
        {"notes/a", {1, 2}},
        {"notes/b", {2, 3}},
        {"notes/a/comments/c1", {4, 5}},
        {"people/p/comments/c2", {4}},
        {"other/x", {}},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.write);
        // The counter gives each commit its own id and each document a new value.
        ASSERT_FALSE(ada->call(ops::kCommit, writeArgs(QStringLiteral("w%1").arg(++n), QString::fromLatin1(step.write), Map {{"n", Value(n)}}))
                         .isError());
        for (const qint64 id : step.told) {
            const auto push = ada->waitChanges(id);
            ASSERT_TRUE(push) << id;
            EXPECT_EQ(upsertsOf(*push), QStringList {QString::fromLatin1(step.write)}) << id;
        }
        // Checked after the expected pushes have arrived, so the write has already fanned out by
        // then and 100 ms of silence for each other listener is telling.
        for (const qint64 id : {1, 2, 3, 4, 5}) {
            if (std::find(step.told.begin(), step.told.end(), id) == step.told.end()) {
                EXPECT_FALSE(ada->waitChanges(id, 100)) << id;
            }
        }
    }

    ASSERT_FALSE(ada->call(ops::kUnlisten, QCborMap {{QLatin1String("listenId"), 2}}).isError());
    ASSERT_FALSE(ada->call(ops::kCommit, writeArgs(QStringLiteral("w-last"), QStringLiteral("notes/a"), Map {})).isError());
    // The push to listener 1 shows that the write went out; only then does the silence of listener
    // 2, which would have matched it too, prove that the unlisten took effect.
    ASSERT_TRUE(ada->waitChanges(1));
    EXPECT_FALSE(ada->waitChanges(2, 200));
}
