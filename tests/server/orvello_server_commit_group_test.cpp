/*
 * Runs a real server over client connections to check how commits are gathered into groups,
 * answered and failed. A wrapper around the SQLite engine notes the size of each group as it
 * arrives, then can hold it or fail it before anything reaches the store. Tests set the hold, send
 * writes without waiting, watch the recorded sizes and the server's waiting count to know where
 * each commit is, and only then release the hold. Answers are matched to writes by the id each
 * send returned, and stored values are read straight from SQLite.
 */
#include "tests/server/server_fixture.h"

#include "server/commit_group.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

using docstore::Map;
using docstore::Value;
namespace ops = wire::ops;

namespace {

// The server's SQLite store, whose groups of commits can be held before
// they reach the file (a sync that takes long) and made to fail (a sync
// that fails, which fails the whole group).
class HeldGroupsEngine final : public docstore::StorageEngine {
public:
    explicit HeldGroupsEngine(std::shared_ptr<docstore::SqliteEngine> inner)
        : inner_(std::move(inner))
    {
    }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        return inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        return inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return inner_->count(std::move(query)); }
    // Passes straight through without touching groupSizes, so a commit that arrives here instead
    // of at commitGroup leaves that list empty. The test with grouping off relies on this.
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes,
        std::vector<docstore::ReadVersion> expected) override
    {
        return inner_->commit(std::move(writes), std::move(expected));
    }
    QCoro::Task<std::vector<docstore::CommitOutcome>> commitGroup(std::vector<docstore::GroupedCommit> commits) override
    {
        // Recorded before the hold, so a test that sees the size grow knows the group has reached
        // the engine while nothing of it is stored yet.
        groupSizes.push_back(int(commits.size()));
        // Each sleep suspends the coroutine instead of blocking, so the server can go on taking in
        // and queueing commits while this group is held.
        while (held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // The size is read after the hold, so it names this group only while no later group has
        // arrived in the meantime. The test for equality fails one group: with failGroup 2 the
        // third group goes through, and 0 fails none.
        if (int(groupSizes.size()) == failGroup) {
            const auto failure = std::make_exception_ptr(docstore::StoreError::unavailable(QStringLiteral("The sync failed.")));
            // The failure is returned as one outcome for each commit, not thrown, and the inner
            // engine is never called, so nothing of the group is written.
            co_return std::vector<docstore::CommitOutcome>(commits.size(), docstore::CommitOutcome {{}, failure});
        }
        // The engine's own form, which syncs a group on another thread.
        QCoro::Task<std::vector<docstore::CommitOutcome>> synced = inner_->commitGroup(std::move(commits));
        co_return co_await std::move(synced);
    }
    // The observer goes to the inner engine, which applies the writes; the wrapper reports no
    // changes itself.
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

    // Must be set before the first write that is to be held, since a group that finds it false
    // goes straight on to the inner engine.
    bool held = false;
    // The group (counted from 1) whose sync fails.
    int failGroup = 0;
    // One entry for each group in order of arrival, held and failed ones included.
    std::vector<int> groupSizes;

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
};

// Member order matters: dir comes first because the store's path is built from it, and destruction
// runs in reverse, so clients and server go before the engines and the directory goes last.
struct CommitGroupServer {
    QTemporaryDir dir;
    std::shared_ptr<docstore::SqliteEngine> sqlite;
    std::shared_ptr<HeldGroupsEngine> engine;
    std::unique_ptr<orvello::server::OrvelloServer> server;
    std::vector<std::unique_ptr<TestClient>> clients;

    explicit CommitGroupServer(int accounts)
        : sqlite(std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db"))))
        , engine(std::make_shared<HeldGroupsEngine>(sqlite))
    {
        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system pick a free port, so the address has to be taken from url() once
        // the server has started.
        config.options.listenPort = 0;
        config.minimalPasswordHashing = true;
        config.engine = engine;
        config.policy = openAccess();
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
        for (int i = 0; i < accounts; ++i) {
            auto c = std::make_unique<TestClient>(server->url());
            const auto r = c->call(ops::kAuthSignUp,
                QCborMap {{QLatin1String("email"), QStringLiteral("p%1@example.com").arg(i)},
                    {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
            // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used
            // in a constructor.
            EXPECT_FALSE(r.isError());
            clients.push_back(std::move(c));
        }
    }

    // Sends without waiting and returns the request id, which the caller later hands to answered()
    // or waitResponse() on the same client.
    qint64 write(int client, const QString& commitId, const QString& path, int n)
    {
        return clients[size_t(client)]->send(ops::kCommit,
            commitArgs(commitId, QCborArray {setWrite(path, Map {{QStringLiteral("n"), Value(n)}})}));
    }
    // Reads the SQLite engine directly, past the wrapper, so it shows what has landed even while a
    // group is held. The optional tells a missing document from one whose n is 0.
    std::optional<qint64> stored(const QString& path) const
    {
        const auto doc = sqlite->getDocumentNow(path);
        return doc ? std::optional<qint64>(doc->data.at(QStringLiteral("n")).toInteger()) : std::nullopt;
    }
};

} // namespace

// Commits that come while a group is on its way to the disk wait, and then
// go as one group; none is answered before its group is durable.
TEST(OrvelloServerCommitGroup, CommitsThatComeDuringASyncGoTogetherAndAreAnsweredOnceDurable)
{
    CommitGroupServer s(4);
    s.engine->held = true;
    const qint64 first = s.write(0, QStringLiteral("first"), QStringLiteral("docs/a"), 1);
    // The first commit must already be in the engine before the others are sent; otherwise they
    // could join its group and the sizes would not be 1 and 3.
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.engine->groupSizes.size() == 1; }));
    std::vector<qint64> later;
    for (int i = 1; i < 4; ++i)
        later.push_back(s.write(i, QStringLiteral("later"), QStringLiteral("docs/c%1").arg(i), i));
    // The held group is not part of this count: four commits are unanswered here, but three are
    // waiting.
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.server->commitGroup().waiting() == 3; }));
    // The condition never becomes true, so the whole wait is used up. That gives a premature
    // answer or write time to show before the two checks below.
    testing_support::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(s.clients[0]->answered(first));
    EXPECT_FALSE(s.stored(QStringLiteral("docs/a")));

    s.engine->held = false;
    const wire::Response firstAnswer = s.clients[0]->waitResponse(first);
    ASSERT_FALSE(firstAnswer.isError()) << errorCode(firstAnswer).toStdString();
    const qint64 firstSequence = firstAnswer.result.toMap().value(QLatin1String("sequence")).toInteger();
    // Clients are counted from 1 here and later from 0, so client 1's request is later[0].
    for (int i = 1; i < 4; ++i) {
        const wire::Response answer = s.clients[size_t(i)]->waitResponse(later[size_t(i - 1)]);
        ASSERT_FALSE(answer.isError()) << errorCode(answer).toStdString();
        EXPECT_GT(answer.result.toMap().value(QLatin1String("sequence")).toInteger(), firstSequence);
        EXPECT_EQ(s.stored(QStringLiteral("docs/c%1").arg(i)), i);
    }
    // Two groups for four commits: the first alone, then the three that queued behind it. A server
    // that sent the waiting commits singly would give 1, 1, 1, 1.
    EXPECT_EQ(s.engine->groupSizes, (std::vector<int> {1, 3}));
}

// One connection's commits, sent without waiting for answers among other
// connections' commits, are applied in the order they came, however the
// groups fall.
TEST(OrvelloServerCommitGroup, OneConnectionsCommitsKeepTheirOrderAcrossGroups)
{
    CommitGroupServer s(3);
    constexpr int kCommits = 20;
    std::vector<std::vector<qint64>> ids(3);
    // The outer loop runs over commits and the inner over connections, so the three connections'
    // writes are interleaved. Each connection overwrites one document of its own with 0 to 19.
    for (int i = 0; i < kCommits; ++i) {
        for (int c = 0; c < 3; ++c)
            ids[size_t(c)].push_back(s.write(c, QStringLiteral("c%1-%2").arg(c).arg(i), QStringLiteral("docs/shared%1").arg(c), i));
    }
    for (int c = 0; c < 3; ++c) {
        // Starting at 0 also requires the first sequence to be positive. After that each must
        // exceed the last, which shows the order of application and not merely that of the
        // answers.
        qint64 previous = 0;
        for (int i = 0; i < kCommits; ++i) {
            const wire::Response answer = s.clients[size_t(c)]->waitResponse(ids[size_t(c)][size_t(i)]);
            ASSERT_FALSE(answer.isError()) << errorCode(answer).toStdString();
            const qint64 sequence = answer.result.toMap().value(QLatin1String("sequence")).toInteger();
            EXPECT_GT(sequence, previous) << "connection " << c << " commit " << i;
            previous = sequence;
        }
        // The last write sent must be the one that remains, so n is 19. Group sizes are not
        // checked, since they depend on timing.
        EXPECT_EQ(s.stored(QStringLiteral("docs/shared%1").arg(c)), kCommits - 1);
    }
}

// A group whose sync fails fails every commit in it, and no client hears of
// a write that did not land; the next group goes on, and a resend of a
// failed commit applies it.
TEST(OrvelloServerCommitGroup, AFailedGroupFailsEachOfItsCommits)
{
    CommitGroupServer s(3);
    s.engine->held = true;
    s.engine->failGroup = 2;
    const qint64 one = s.write(0, QStringLiteral("one"), QStringLiteral("docs/one"), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.engine->groupSizes.size() == 1; }));
    const qint64 two = s.write(1, QStringLiteral("two"), QStringLiteral("docs/two"), 2);
    const qint64 three = s.write(2, QStringLiteral("three"), QStringLiteral("docs/three"), 3);
    // Both commits must be waiting before the hold ends, so that they form group 2 together and
    // share its failure.
    ASSERT_TRUE(testing_support::waitUntil([&] { return s.server->commitGroup().waiting() == 2; }));
    s.engine->held = false;

    // An empty error code means success: the first group went through before the failing one.
    EXPECT_EQ(errorCode(s.clients[0]->waitResponse(one)), QString());
    EXPECT_EQ(errorCode(s.clients[1]->waitResponse(two)), QStringLiteral("unavailable"));
    EXPECT_EQ(errorCode(s.clients[2]->waitResponse(three)), QStringLiteral("unavailable"));
    EXPECT_EQ(s.engine->groupSizes, (std::vector<int> {1, 2}));
    EXPECT_EQ(s.stored(QStringLiteral("docs/one")), 1);
    EXPECT_FALSE(s.stored(QStringLiteral("docs/two")));
    EXPECT_FALSE(s.stored(QStringLiteral("docs/three")));

    // The same commit id and write as before. The failed attempt must not have been remembered as
    // done, or the resend would be answered without writing. It arrives as group 3, which
    // failGroup 2 lets through.
    const qint64 resent = s.write(1, QStringLiteral("two"), QStringLiteral("docs/two"), 2);
    EXPECT_EQ(errorCode(s.clients[1]->waitResponse(resent)), QString());
    EXPECT_EQ(s.stored(QStringLiteral("docs/two")), 2);
}

// Off, each commit goes to the engine alone.
TEST(OrvelloServerCommitGroup, OffEachCommitIsSyncedAlone)
{
    orvello::server::OrvelloServer::Config config;
    QTemporaryDir dir;
    config.options.dataDirectory = dir.path();
    config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    config.options.listenPort = 0;
    config.minimalPasswordHashing = true;
    config.policy = openAccess();
    config.groupCommits = false;
    auto engine = std::make_shared<HeldGroupsEngine>(std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("s.db"))));
    config.engine = engine;
    orvello::server::OrvelloServer server(config);
    server.start();
    TestClient c(server.url());
    ASSERT_FALSE(c.call(ops::kAuthSignUp,
                      QCborMap {{QLatin1String("email"), QStringLiteral("off@example.com")},
                          {QLatin1String("password"), QStringLiteral("Correct-horse-1")}})
                     .isError());
    const auto answer = c.call(ops::kCommit, commitArgs(QStringLiteral("x"), QCborArray {setWrite(QStringLiteral("docs/x"), Map {{QStringLiteral("n"), Value(1)}})}));
    EXPECT_FALSE(answer.isError());
    // The commit succeeded yet no group was seen, so it went through the engine's plain commit().
    EXPECT_TRUE(engine->groupSizes.empty());
    EXPECT_EQ(server.commitGroup().groupsSent(), 0);
}

// Commits of one account from several connections at once, each growing the
// account's documents: each is counted on what the one before it left, so
// none fails on the count another commit of its group changed.
TEST(OrvelloServerCommitGroup, OneAccountsCommitsFromSeveralConnectionsAllLand)
{
    CommitGroupServer s(1);
    // Two more sign-ins to the account p0 created by the fixture make three connections. They are
    // added to s.clients so that write() can address them by index.
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_unique<TestClient>(s.server->url());
        const auto r = c->call(ops::kAuthSignIn,
            QCborMap {{QLatin1String("email"), QStringLiteral("p0@example.com")},
                {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
        ASSERT_FALSE(r.isError()) << errorCode(r).toStdString();
        s.clients.push_back(std::move(c));
    }
    constexpr int kCommits = 10;
    std::vector<std::vector<qint64>> ids(s.clients.size());
    // Every commit has its own id and its own new document, 30 in all, so no commit is a resend or
    // an overwrite and each one adds to what the account holds.
    for (int i = 0; i < kCommits; ++i) {
        for (size_t c = 0; c < s.clients.size(); ++c)
            ids[c].push_back(s.write(int(c), QStringLiteral("c%1-%2").arg(c).arg(i), QStringLiteral("docs/c%1-%2").arg(c).arg(i), i));
    }
    for (size_t c = 0; c < s.clients.size(); ++c) {
        for (int i = 0; i < kCommits; ++i) {
            const wire::Response answer = s.clients[c]->waitResponse(ids[c][size_t(i)]);
            EXPECT_FALSE(answer.isError()) << "connection " << c << " commit " << i << ": " << errorCode(answer).toStdString();
        }
    }
    // Shows only that grouping was in use; how many groups the 30 commits make depends on timing.
    EXPECT_GT(s.server->commitGroup().groupsSent(), 0);
}
