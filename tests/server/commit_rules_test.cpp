#include "tests/server/interleaving_engine.h"
#include "tests/server/server_fixture.h"

#include "server/commit_records.h"
#include "server/document_quota.h"
#include "server/postgres/postgres_engine.h"
#include "tests/server/postgres/pg_test_cluster.h"

#include <QCborArray>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace commit_rules_test {

using docstore::Array;
using docstore::Map;
using docstore::Value;
using docstore::WriteOperation;
using testing_server::InterleavingEngine;
using testing_support::await;
namespace ops = wire::ops;

namespace {

enum class Engine { Sqlite, Postgres };

WriteOperation writeOf(WriteOperation::Kind kind, const QString& path, Map data)
{
    WriteOperation w;
    w.kind = kind;
    w.path = path;
    w.data = std::move(data);
    return w;
}

Value ids(const QStringList& list)
{
    Array out;
    for (const QString& id : list)
        out.push_back(Value(id));
    return Value(out);
}

// A server with the app's rules over either engine: A administers group g,
// which B is a member of.
class CommitRules : public ::testing::TestWithParam<Engine> {
protected:
    CommitRules()
    {
        std::shared_ptr<docstore::StorageEngine> inner;
        if (GetParam() == Engine::Postgres) {
            schema_ = std::make_unique<testing_pg::TestSchema>();
            inner = std::make_shared<docstore::PostgresEngine>(docstore::PostgresEngine::Options {schema_->conninfo()});
        } else {
            inner = std::make_shared<docstore::SqliteEngine>(dir_.filePath(QStringLiteral("store.db")));
        }
        engine_ = std::make_shared<InterleavingEngine>(inner);
        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir_.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.options.listenPort = 0;
        config.minimalPasswordHashing = true;
        config.engine = engine_;
        server_ = std::make_unique<orvello::server::OrvelloServer>(config);
        server_->start();
        a_ = signUp(QStringLiteral("a@example.com"), uidA_);
        b_ = signUp(QStringLiteral("b@example.com"), uidB_);
        await(inner->commit({writeOf(WriteOperation::Kind::Set, QStringLiteral("groups/g"),
                                 Map {{"name", Value("Flat")}, {"createdBy", Value(uidA_)}, {"members", ids({uidA_, uidB_})},
                                     {"admins", ids({uidA_})}})},
            {}));
    }

    ~CommitRules() override
    {
        // The server and its engine go before the schema they use.
        a_.reset();
        b_.reset();
        server_.reset();
        engine_.reset();
    }

    std::unique_ptr<TestClient> signUp(const QString& email, QString& uid)
    {
        auto c = std::make_unique<TestClient>(server_->url());
        const auto r = c->call(
            ops::kAuthSignUp, QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
        EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
        uid = r.result.toMap().value(QLatin1String("uid")).toString();
        return c;
    }

    std::optional<docstore::StoredDocument> stored(const QString& path) { return await(engine_->getDocument(path)); }

    QTemporaryDir dir_;
    std::unique_ptr<testing_pg::TestSchema> schema_;
    std::shared_ptr<InterleavingEngine> engine_;
    std::unique_ptr<orvello::server::OrvelloServer> server_;
    QString uidA_, uidB_;
    std::unique_ptr<TestClient> a_, b_;
};

} // namespace

// B's write is allowed on the group as read; another writer changes the
// group before the write is committed.
TEST_P(CommitRules, AWriteIsCommittedOnlyWhileWhatItWasAllowedOnStillHolds)
{
    using K = WriteOperation::Kind;
    struct Case {
        const char* name;
        K kind;
        const char* path;
        Map data;
        // The other writer's change of groups/g, and on how many tries.
        Map change;
        int times;
        // B sends the group's version as read as its own precondition.
        bool expectsGroup;
        // Empty: written.
        const char* error;
        // A field that shows the write applied (the written document holds it).
        const char* shows;
    };
    const Map removeB {{"members", ids({uidA_})}};
    const Map rename {{"name", Value("Flat 2")}};
    const std::vector<Case> cases = {
        {"a member removed meanwhile adds no expense", K::Set, "groups/g/expenses/e1", {{"title", Value("Dinner")}}, removeB, 1,
            false, "permission-denied", "title"},
        {"a member removed meanwhile changes the group no more", K::Merge, "groups/g",
            {{"sortOrders", Value(Map {{uidB_, Value(qint64(3))}})}}, removeB, 1, false, "permission-denied", "sortOrders"},
        {"a change that keeps the member is judged again and written", K::Set, "groups/g/expenses/e2", {{"title", Value("Lunch")}},
            rename, 1, false, "", "title"},
        {"changes on every try end in the store's conflict", K::Set, "groups/g/expenses/e3", {{"title", Value("Tea")}}, rename, 2,
            false, "aborted", "title"},
        {"a client's own stale read is its conflict, never judged past", K::Set, "groups/g/expenses/e4", {{"title", Value("Cake")}},
            rename, 1, true, "aborted", "title"},
    };
    int commits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the group with both members in.
        await(engine_->commit({writeOf(K::Merge, QStringLiteral("groups/g"), Map {{"members", ids({uidA_, uidB_})}})}, {}));
        const QString path = QString::fromUtf8(c.path);
        QCborArray expected;
        if (c.expectsGroup)
            expected.append(wire::toCbor(docstore::ReadVersion {QStringLiteral("groups/g"), stored(QStringLiteral("groups/g"))->version}));
        engine_->interleave(writeOf(K::Merge, QStringLiteral("groups/g"), c.change), c.times);

        const auto r = b_->call(
            ops::kCommit, commitArgs(QStringLiteral("c%1").arg(++commits), QCborArray {wire::toCbor(writeOf(c.kind, path, c.data))}, expected));

        EXPECT_EQ(errorCode(r).toStdString(), std::string(c.error));
        const auto doc = stored(path);
        const bool written = doc && doc->data.contains(QString::fromUtf8(c.shows));
        EXPECT_EQ(written, std::string(c.error).empty());
        engine_->interleave({}, 0);
    }
}

// Another server process counts a commit of the same account between this
// one's read of the count and its write: the write finds the count moved,
// and the commit is counted again on top of the other, not over it.
TEST_P(CommitRules, AnAccountsDocumentBytesAreCountedOnceEachWhenItsCommitsRace)
{
    const QString usage = orvello::server::DocumentQuota::recordPath(uidA_);
    const QString note = QStringLiteral("users/%1/notes/n1").arg(uidA_);
    const Map data {{"text", Value(QString(500, u'x'))}};
    engine_->interleave(writeOf(WriteOperation::Kind::Set, usage, Map {{"documentBytes", Value(qint64(7000))}}), 1);
    const auto r = a_->call(ops::kCommit, commitArgs(QStringLiteral("counted"), QCborArray {wire::toCbor(writeOf(WriteOperation::Kind::Set, note, data))}));
    ASSERT_FALSE(r.isError()) << errorCode(r).toStdString();
    EXPECT_EQ(stored(usage)->data.at(QStringLiteral("documentBytes")).toInteger(),
        7000 + orvello::server::DocumentQuota::documentBytes(note, data));
}

// The sweep's queries, on each engine: the records past the horizon, and
// an account's, old form included.
TEST_P(CommitRules, CommitRecordsAreFoundByAgeAndByAccount)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    const orvello::server::CommitRecords records(engine_, [&now] { return now; }, std::chrono::hours(24 * 30));
    const QString old = QStringLiteral("_server/commits/%1/before").arg(uidA_);
    await(engine_->commit({records.record(uidA_, QStringLiteral("a1")), records.record(uidB_, QStringLiteral("b1")),
                              writeOf(WriteOperation::Kind::Set, old, Map {{"uid", Value(uidA_)}})},
        {}));
    now = now.addDays(20);
    await(engine_->commit({records.record(uidA_, QStringLiteral("a2")), records.record(uidB_, QStringLiteral("b2"))}, {}));
    EXPECT_TRUE(await(records.find(uidA_, QStringLiteral("before"))));

    now = now.addDays(11);
    EXPECT_EQ(await(records.pruneExpired(1)), 1);
    EXPECT_EQ(await(records.pruneExpired(10)), 1);
    EXPECT_EQ(await(records.pruneExpired(10)), 0);
    await(records.forgetAccount(uidA_));
    EXPECT_FALSE(stored(old));
    for (const char* id : {"a1", "a2", "b1"})
        EXPECT_FALSE(stored(orvello::server::CommitRecords::path(id[0] == 'a' ? uidA_ : uidB_, QString::fromLatin1(id)))) << id;
    EXPECT_TRUE(stored(orvello::server::CommitRecords::path(uidB_, QStringLiteral("b2"))));
}

INSTANTIATE_TEST_SUITE_P(Engines, CommitRules, ::testing::Values(Engine::Sqlite, Engine::Postgres),
    [](const ::testing::TestParamInfo<Engine>& info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

} // namespace commit_rules_test
