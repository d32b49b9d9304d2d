/*
 * Checks the records that let a resent commit be answered with its first result instead of being
 * applied again. Tests commit an increment through a client, send the same id again and compare
 * both the answer and the counter, then move the fixture's clock and run sweep passes by hand to
 * see which records remain. Records in an older path layout are written directly to the engine to
 * check that they are honoured, moved or dropped. The last tests cover deletion of an account and
 * refusal of client access to these records.
 */
#include "tests/server/server_fixture.h"

#include "server/commit_records.h"
#include "server/document_quota.h"

using docstore::Map;
using docstore::Value;
using orvello::server::CommitRecords;
using orvello::server::CommitRecordSweep;
using testing_support::await;

namespace {

namespace ops = wire::ops;

// A merge that adds one to counters/c's n: applied twice, it shows.
QCborMap incrementWrite()
{
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Merge;
    w.path = QStringLiteral("counters/c");
    w.data = Map {{"n", docstore::FieldValue::increment(1)}};
    return wire::toCbor(w);
}

// Equality covers both sequence and time, so a resend that was applied as a new commit would not
// compare equal to the first answer.
struct Answer {
    qint64 sequence = 0;
    docstore::Timestamp time;
    friend bool operator==(const Answer&, const Answer&) = default;
};

// Calling this again with the same id is how the tests make a resend. It uses EXPECT because
// ASSERT needs a function that returns void.
Answer commitOnce(TestClient& c, const QString& id)
{
    const auto r = c.call(ops::kCommit, commitArgs(id, QCborArray {incrementWrite()}));
    EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
    const QCborMap m = r.result.toMap();
    return {m.value(QLatin1String("sequence")).toInteger(), wire::timestampFromCbor(m.value(QLatin1String("time")))};
}

// Needs at least one increment to have landed, since the document is dereferenced without a check.
qint64 counter(ServerFixture& f) { return f.engine->getDocumentNow(QStringLiteral("counters/c"))->data.at(QStringLiteral("n")).toInteger(); }

// Looks only at the current layout; a record in the old layout does not count until a pass has
// moved it.
bool recorded(ServerFixture& f, const QString& uid, const QString& id) { return f.engine->getDocumentNow(CommitRecords::path(uid, id)).has_value(); }

QString oldFormPath(const QString& uid, const QString& id) { return QStringLiteral("_server/commits/%1/%2").arg(uid, id); }

// A commit as servers before this one recorded it.
Answer commitInOldForm(ServerFixture& f, const QString& uid, const QString& id)
{
    docstore::WriteOperation counter;
    counter.kind = docstore::WriteOperation::Kind::Merge;
    counter.path = QStringLiteral("counters/c");
    counter.data = Map {{"n", docstore::FieldValue::increment(1)}};
    docstore::WriteOperation record;
    record.kind = docstore::WriteOperation::Kind::Set;
    record.path = oldFormPath(uid, id);
    record.data = Map {{"uid", Value(uid)}};
    // Both writes go in one commit directly to the engine, so the server makes no record of its
    // own. The old record holds only a uid, so the expected answer is taken from the record
    // document's version and update time.
    await(f.engine->commit({counter, record}, {}));
    const auto doc = f.engine->getDocumentNow(record.path);
    return {doc->version, doc->updateTime};
}

} // namespace

TEST(CommitRecords, RecordsPastTheHorizonGoAndThoseWithinStillAnswerAResendOnce)
{
    ServerFixture f;
    QString a;
    auto alice = f.signedUpClient(QStringLiteral("alice@example.com"), &a);
    const QDateTime start = f.now;
    commitOnce(*alice, QStringLiteral("early"));
    f.now = start.addDays(20);
    const Answer recent = commitOnce(*alice, QStringLiteral("recent"));
    ASSERT_EQ(counter(f), 2);

    // At day 31 the first record is 31 days old and the second 11, so the horizon has to fall
    // between the two ages for one to go and one to stay.
    f.now = start.addDays(31);
    EXPECT_EQ(await(f.server->commitRecords().pass()), 1);
    EXPECT_FALSE(recorded(f, a, QStringLiteral("early")));
    EXPECT_TRUE(recorded(f, a, QStringLiteral("recent")));
    // The resend gets the first answer back and the counter stays at 2; a record dropped too soon
    // would make it 3.
    EXPECT_EQ(commitOnce(*alice, QStringLiteral("recent")), recent);
    EXPECT_EQ(counter(f), 2);
    EXPECT_EQ(await(f.server->commitRecords().pass()), 0);

    // A backlog goes a bounded batch a pass.
    const CommitRecords records = f.server->commitRecords().records();
    std::vector<docstore::WriteOperation> many;
    for (int i = 0; i < CommitRecordSweep::kBatch + 5; ++i)
        many.push_back(records.record(a, QStringLiteral("bulk-%1").arg(i)));
    // Written directly to the engine, which spares sending a whole batch of commits through the
    // client.
    await(f.engine->commit(many, {}));
    f.now = start.addDays(62);
    EXPECT_EQ(await(f.server->commitRecords().pass()), CommitRecordSweep::kBatch);
    // By day 62 the bulk records and "recent" have all expired, kBatch + 6 in total. The first
    // pass takes kBatch and leaves 6: the 5 extra bulk records and "recent".
    EXPECT_EQ(await(f.server->commitRecords().pass()), 6);
    EXPECT_FALSE(recorded(f, a, QStringLiteral("recent")));
}

TEST(CommitRecords, ARecordOfTheOldFormIsStillRecognisedAndIsMovedOrDroppedByItsAge)
{
    for (const int daysLater : {0, 31}) {
        SCOPED_TRACE(daysLater);
        ServerFixture f;
        QString a;
        auto alice = f.signedUpClient(QStringLiteral("alice@example.com"), &a);
        // The old record carries no time in its data, so the clock is set to the present before it
        // is written, and the days added below count from there.
        f.now = QDateTime::currentDateTimeUtc();
        const QString id = QStringLiteral("before-the-upgrade");
        const Answer first = commitInOldForm(f, a, id);
        // Recognised before any pass has run: the increment made with the old record stays the
        // only one, so the counter is 1.
        EXPECT_EQ(commitOnce(*alice, id), first);
        EXPECT_EQ(counter(f), 1);

        f.now = f.now.addDays(daysLater);
        // A pass counts a moved record as well as a dropped one, so it returns 1 for both ages. In
        // both cases the old path is emptied, and only the young record appears at the new one.
        EXPECT_EQ(await(f.server->commitRecords().pass()), 1);
        EXPECT_FALSE(f.engine->getDocumentNow(oldFormPath(a, id)));
        EXPECT_EQ(recorded(f, a, id), daysLater == 0);
        if (daysLater == 0) {
            // Moved, it answers as the first time, and ages as it would have.
            EXPECT_EQ(commitOnce(*alice, id), first);
            EXPECT_EQ(counter(f), 1);
            f.now = f.now.addDays(31);
            EXPECT_EQ(await(f.server->commitRecords().pass()), 1);
            EXPECT_FALSE(recorded(f, a, id));
        }
    }
}

TEST(CommitRecords, ADeletedAccountsRecordsGoWithItAndOnlyItsOwn)
{
    ServerFixture f;
    QString a, b;
    auto alice = f.signedUpClient(QStringLiteral("alice@example.com"), &a);
    auto bob = f.signedUpClient(QStringLiteral("bob@example.com"), &b);
    // "shared-id" is used by both accounts, so a deletion that matched on the commit id alone
    // would also take Bob's record.
    for (const char* id : {"a1", "a2", "shared-id"})
        commitOnce(*alice, QString::fromLatin1(id));
    for (const char* id : {"b1", "shared-id"})
        commitOnce(*bob, QString::fromLatin1(id));
    commitInOldForm(f, a, QStringLiteral("old"));
    ASSERT_FALSE(alice->call(ops::kCommit, commitArgs(QStringLiteral("grow"), {setWrite(QStringLiteral("notes/n"), Map {{"t", Value("x")}})}))
                     .isError());
    // Makes sure the usage record exists beforehand; otherwise its absence after the deletion
    // would prove nothing.
    ASSERT_TRUE(f.engine->getDocumentNow(orvello::server::DocumentQuota::recordPath(a)));

    ASSERT_FALSE(alice->call(ops::kAuthDeleteUser).isError());
    for (const char* id : {"a1", "a2", "shared-id", "grow"})
        EXPECT_FALSE(recorded(f, a, QString::fromLatin1(id))) << id;
    EXPECT_FALSE(f.engine->getDocumentNow(oldFormPath(a, QStringLiteral("old"))));
    EXPECT_FALSE(f.engine->getDocumentNow(orvello::server::DocumentQuota::recordPath(a)));
    EXPECT_TRUE(recorded(f, b, QStringLiteral("b1")));
    EXPECT_TRUE(recorded(f, b, QStringLiteral("shared-id")));
}

TEST(CommitRecords, NoAccountReadsOrWritesTheServersRecordsOfItself)
{
    // Uses a default-constructed AccessPolicy. Under it Alice can still write below users/ with
    // her own uid, as the first commit shows, so the refusals that follow are not a ban on
    // everything.
    ServerFixture f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy());
    QString a, b;
    auto alice = f.signedUpClient(QStringLiteral("alice@example.com"), &a);
    auto bob = f.signedUpClient(QStringLiteral("bob@example.com"), &b);
    const QString own = QStringLiteral("users/%1/notes/n1").arg(a);
    ASSERT_FALSE(alice->call(ops::kCommit, commitArgs(QStringLiteral("c1"), {setWrite(own, Map {{"text", Value("mine")}})})).isError());
    const QString record = CommitRecords::path(a, QStringLiteral("c1"));
    const QString usage = orvello::server::DocumentQuota::recordPath(a);
    const auto recordBefore = f.engine->getDocumentNow(record);
    const auto usageBefore = f.engine->getDocumentNow(usage);
    // Both records must exist, so that the refusals concern real documents and the versions can be
    // compared at the end.
    ASSERT_TRUE(recordBefore && usageBefore);

    // Drops the last path segment, leaving the collection: "x/y/z" gives "x/y".
    const auto collectionOf = [](const QString& path) { return path.section(u'/', 0, -2); };
    int n = 0;
    for (TestClient* who : {alice.get(), bob.get()}) {
        for (const QString& path : {record, usage}) {
            SCOPED_TRACE((who == alice.get() ? "owner " : "other ") + path.toStdString());
            EXPECT_EQ(errorCode(who->call(ops::kGet, pathArgs(path))), QStringLiteral("permission-denied"));
            docstore::QueryDefinition mine;
            mine.collectionPath = collectionOf(path);
            // Narrowing the query to Alice's own uid must not open the collection, not even to
            // Alice herself.
            mine.filters.push_back(docstore::Filter::field(docstore::FieldPath("uid"), docstore::Op::Equal, Value(a)));
            docstore::QueryDefinition group;
            // The collection's last segment, "y" for "x/y/z", so the same records are also tried
            // through a collection group query that names no parent.
            group.collectionGroup = collectionOf(path).section(u'/', -1);
            for (const auto& q : {mine, group})
                EXPECT_EQ(errorCode(who->call(ops::kQuery, QCborMap {{QLatin1String("query"), wire::toCbor(q)}})),
                    QStringLiteral("permission-denied"));
            docstore::WriteOperation del;
            del.kind = docstore::WriteOperation::Kind::Delete;
            del.path = path;
            // Tries both overwriting and deleting. The counter gives each attempt a fresh commit
            // id, w1 to w8 over two clients, two paths and two writes, so none is a resend of
            // another.
            for (const QCborMap& w : {setWrite(path, Map {{"documentBytes", Value(0)}, {"uid", Value(a)}}), wire::toCbor(del)})
                EXPECT_EQ(errorCode(who->call(ops::kCommit, commitArgs(QStringLiteral("w%1").arg(++n), {w}))), QStringLiteral("permission-denied"));
        }
    }
    // Comparing versions also catches a rewrite that left the contents the same.
    EXPECT_EQ(f.engine->getDocumentNow(record)->version, recordBefore->version);
    EXPECT_EQ(f.engine->getDocumentNow(usage)->version, usageBefore->version);
}
