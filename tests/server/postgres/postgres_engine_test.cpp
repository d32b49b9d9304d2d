/*
 * Runs PostgresEngine against a real database and checks commits, read versions, resent commit
 * ids, index building, change notification, lost connections and schema checks, then the raw
 * Connection below it. The fixture owns a fresh schema and the engines opened on it share its
 * tables, so a test usually writes through one engine and checks through another, or through a
 * separate admin connection. Failures are compared by error code through errorCodeOf. Another
 * engine's changes arrive with a delay, so tests wait with waitUntil or fetch them with
 * pollForChanges. Sequence numbers start afresh with each schema, which lets tests work with exact
 * values.
 */
#include "server/postgres/postgres_engine.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "server/postgres/pg_connection.h"
#include "server/postgres/postgres_engine_factory.h"
#include "server/server_options.h"
#include "tests/server/postgres/pg_test_cluster.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QThread>

using docstore::Map;
using docstore::PostgresEngine;
using docstore::ReadVersion;
using docstore::StoredDocument;
using docstore::WriteOperation;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

// Leaves kind at its default. Tests that delete or merge build the operation by hand and set kind
// themselves.
WriteOperation setOf(const QString& path, Map data)
{
    WriteOperation w;
    w.path = path;
    w.data = std::move(data);
    return w;
}

// Engines on one schema of the test cluster, each with its own connections
// as separate server processes would have.
class PostgresEngineTest : public ::testing::Test {
protected:
    // The engine must be destroyed before schema_ drops its tables. Engines held in locals of a
    // test body meet this, since the body ends before the fixture is destroyed.
    std::unique_ptr<PostgresEngine> open(qint64 keptChanges = 10000)
    {
        // The options are filled by position: the connection string, then how many changes the log
        // keeps. A third one, the window for commit ids, is set only by the test that needs it.
        return std::make_unique<PostgresEngine>(PostgresEngine::Options {schema_.conninfo(), keptChanges});
    }

    // What an engine's observer was told, call by call.
    struct Seen {
        // One entry per observer call, so a test can tell one call with two paths from two calls
        // with one each. An empty list is kept as a call of its own.
        std::vector<QStringList> calls;
        // Joins the paths in the order heard and keeps repeats, so a path told twice shows up in a
        // comparison. A call with an empty list leaves no trace here; look at calls for that.
        QStringList all() const
        {
            QStringList out;
            for (const QStringList& c : calls)
                out << c;
            return out;
        }
    };
    // The observer holds seen by reference, so seen has to be there whenever the engine can call
    // it.
    static void watch(PostgresEngine& e, Seen& seen)
    {
        e.setChangeObserver([&seen](const QStringList& paths) { seen.calls.push_back(paths); });
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's documents or
    // sequence numbers.
    testing_pg::TestSchema schema_;
};

TEST_F(PostgresEngineTest, AWriteThroughOneEngineReachesAnothersObserver)
{
    auto a = open();
    auto b = open();
    Seen seenA, seenB;
    watch(*a, seenA);
    watch(*b, seenB);

    a->commitNow({setOf("rooms/r1", {{"n", 1}}), setOf("rooms/r1/msgs/m1", {{"t", "hi"}})});
    // Its own observer hears at once; the other through the notification.
    ASSERT_EQ(seenA.calls.size(), 1u);
    EXPECT_EQ(seenA.calls[0], (QStringList {"rooms/r1", "rooms/r1/msgs/m1"}));
    // Counts paths rather than calls, and waits because the notification reaches B only after A's
    // commit has returned.
    ASSERT_TRUE(waitUntil([&] { return seenB.all().size() == 2; }));
    EXPECT_EQ(seenB.all(), (QStringList {"rooms/r1", "rooms/r1/msgs/m1"}));
    const auto doc = b->getDocumentNow("rooms/r1/msgs/m1");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->data.at("t").toString(), "hi");

    // And back; A hears B's commit once, not its own again.
    b->commitNow({setOf("rooms/r2", {{"n", 2}})});
    // A's first call came from its own commit, so the second has to be B's. If A were notified of
    // its own commit again, calls[1] would hold the wrong paths.
    ASSERT_TRUE(waitUntil([&] { return seenA.calls.size() == 2; }));
    EXPECT_EQ(seenA.calls[1], QStringList {"rooms/r2"});
    // Gives a late notification of B's own commit the chance to arrive, so that a repeated
    // rooms/r2 would show in the list below.
    QCoreApplication::processEvents();
    EXPECT_EQ(seenB.all(), (QStringList {"rooms/r1", "rooms/r1/msgs/m1", "rooms/r2"}));
    // Both have been told of both commits.
    EXPECT_EQ(a->seenSequence(), 2);
    // Two commits in a fresh schema: the first took sequence 1 and the second 2, whichever engine
    // made them.
    EXPECT_EQ(b->seenSequence(), 2);

    // A large commit's paths all arrive, each once.
    std::vector<WriteOperation> many;
    QStringList paths;
    for (int i = 0; i < 700; ++i) { // past one statement of paths
        paths << QStringLiteral("bulk/d%1").arg(i);
        many.push_back(setOf(paths.back(), {{"i", i}}));
    }
    a->commitNow(many);
    // B's earlier calls were for A's first commit and for its own, so the 700 paths have to come
    // together as the third call.
    ASSERT_TRUE(waitUntil([&] { return seenB.calls.size() == 3; }));
    QStringList heard = seenB.calls[2];
    // The order within a large commit is not checked, so both lists are sorted. Comparing whole
    // lists still catches a missing or repeated path.
    heard.sort();
    paths.sort();
    EXPECT_EQ(heard, paths);
}

TEST_F(PostgresEngineTest, CommitsAreOrderedAcrossEnginesAndStaleReadVersionsAbort)
{
    auto a = open();
    auto b = open();
    qint64 seqA = 0, seqB = 0;
    const docstore::Timestamp tA = a->commitNow({setOf("c/x", {{"v", 1}})}, {}, &seqA);
    const docstore::Timestamp tB = b->commitNow({setOf("c/y", {{"v", 1}})}, {}, &seqB);
    // The sequence is one counter for the schema, not one per engine, so B's commit follows A's
    // directly.
    EXPECT_EQ(seqB, seqA + 1);
    EXPECT_TRUE(tA < tB);

    // Both read x at one version; the first to commit wins.
    const qint64 read = a->getDocumentNow("c/x")->version;
    // A document's version is the sequence of the commit that last wrote it.
    EXPECT_EQ(read, seqA);
    // This moves c/x from version 1 to 2. B's commit below still names version 1, so it aborts and
    // v stays 2 instead of becoming 3.
    a->commitNow({setOf("c/x", {{"v", 2}})}, {ReadVersion {"c/x", read}});
    EXPECT_EQ(errorCodeOf([&] { b->commitNow({setOf("c/x", {{"v", 3}})}, {ReadVersion {"c/x", read}}); }), "aborted");
    EXPECT_EQ(b->getDocumentNow("c/x")->data.at("v").toInteger(), 2);
    // A missing document is read as version 0, and its creation aborts too.
    EXPECT_EQ(errorCodeOf([&] { b->commitNow({setOf("c/z", {{"v", 1}})}, {ReadVersion {"c/y", 0}}); }), "aborted");
    EXPECT_FALSE(a->getDocumentNow("c/z"));
}

TEST_F(PostgresEngineTest, AResentCommitIdIsAppliedOnceByAnyEngine)
{
    auto a = open();
    auto b = open();
    const auto first = a->commitOnceNow("client1-42", {setOf("c/x", {{"v", 1}})});
    EXPECT_FALSE(first.replayed);
    // The resend reaches another process, after another write.
    b->commitNow({setOf("c/x", {{"v", 2}})});
    // Even the id's first result has to come back: the same sequence and time as A got, though B
    // is the one asked and c/x has changed since.
    const auto again = b->commitOnceNow("client1-42", {setOf("c/x", {{"v", 1}})});
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.sequence, first.sequence);
    EXPECT_TRUE(again.time == first.time);
    EXPECT_EQ(a->getDocumentNow("c/x")->data.at("v").toInteger(), 2) << "the resend wrote nothing";
    // The first commit took 1 and B's write 2. The replay took none, so this one gets 3, which is
    // first.sequence + 2.
    qint64 next = 0;
    a->commitNow({setOf("c/y", {{"v", 1}})}, {}, &next);
    EXPECT_EQ(next, first.sequence + 2) << "a replay takes no sequence";

    // A commit that failed recorded nothing; its resend is tried again.
    EXPECT_EQ(errorCodeOf([&] { (void)a->commitOnceNow("client1-43", {setOf("c/z", {{"v", 1}})}, {ReadVersion {"c/x", 1}}); }), "aborted");
    EXPECT_FALSE(a->commitOnceNow("client1-43", {setOf("c/z", {{"v", 1}})}).replayed);
    // An empty id, one of 300 characters, and a lone surrogate, which has no valid UTF-8 form.
    for (const QString& bad : {QString(), QString(300, u'x'), QString(QChar(0xd800))})
        EXPECT_EQ(errorCodeOf([&] { (void)a->commitOnceNow(bad, {setOf("c/w", {{"v", 1}})}); }), "invalid-argument");
    EXPECT_FALSE(a->getDocumentNow("c/w"));
}

TEST_F(PostgresEngineTest, CommitIdsAreForgottenOnlyPastTheirWindow)
{
    // The third option keeps commit ids for 100 later commits.
    auto a = std::make_unique<PostgresEngine>(PostgresEngine::Options {schema_.conninfo(), 10000, 100});
    ASSERT_FALSE(a->commitOnceNow("old", {setOf("c/old", {{"v", 1}})}).replayed);
    // Ids are pruned every 256 commits.
    for (int i = 0; i < 260; ++i) {
        // These 260 new ids carry the sequence past 256, so at least one prune happens inside the
        // loop.
        a->commitOnceNow(QStringLiteral("id%1").arg(i), {setOf("c/n", {{"i", i}})});
        // Recent ids are still known after each prune.
        if (i % 50 == 49) {
            // At i = 49 this resends id39, ten commits back and well inside the window of 100.
            // Being a replay, it must not store its -1.
            EXPECT_TRUE(a->commitOnceNow(QStringLiteral("id%1").arg(i - 10), {setOf("c/n", {{"i", -1}})}).replayed) << i;
        }
    }
    // The last real write had i = 259; any replay that wrote after all would have left its mark on
    // this document's history, and -1 if it came last.
    EXPECT_EQ(a->getDocumentNow("c/n")->data.at("i").toInteger(), 259);
    // 260 commits came after "old", past its window, so the same id now counts as a new commit.
    EXPECT_FALSE(a->commitOnceNow("old", {setOf("c/old", {{"v", 2}})}).replayed) << "forgotten after 100 later commits";
}

TEST_F(PostgresEngineTest, ConcurrentReadModifyWritesLoseNoUpdate)
{
    // The counter has to exist before the threads start, because the workers dereference the
    // document without checking for it.
    auto seed = open();
    seed->commitNow({setOf("counters/c", {{"n", 0}})});
    constexpr int kPerThread = 40;
    std::atomic<int> aborted {0};
    auto worker = [&] {
        // An engine per thread, as another process would have.
        PostgresEngine e(PostgresEngine::Options {schema_.conninfo()});
        // done advances only when a commit succeeds; an aborted round reads the document again and
        // retries.
        for (int done = 0; done < kPerThread;) {
            const StoredDocument d = *e.getDocumentNow("counters/c");
            try {
                // The read version ties the write to the value it was computed from. If both
                // threads read n = 5, one writes 6 and the other aborts, reads 6 and writes 7.
                e.commitNow({setOf("counters/c", {{"n", d.data.at("n").toInteger() + 1}})}, {ReadVersion {d.path, d.version}});
                ++done;
            } catch (const docstore::StoreError& err) {
                // A failed assertion here returns from this worker only, and the total at the end
                // then falls short too.
                ASSERT_EQ(err.code(), "aborted");
                ++aborted;
            }
        }
    };
    // QThreads, on which the engines' notifiers may live.
    std::unique_ptr<QThread> t1(QThread::create(worker)), t2(QThread::create(worker));
    t1->start();
    t2->start();
    t1->wait();
    t2->wait();
    // Two workers with 40 successful increments each give 80; a lost update would give less.
    EXPECT_EQ(seed->getDocumentNow("counters/c")->data.at("n").toInteger(), 2 * kPerThread);
}

TEST_F(PostgresEngineTest, AnIndexOneEngineMadeIsKeptByAnothersWrites)
{
    auto a = open();
    auto b = open();
    // B learns of its catalog before A makes the index.
    b->commitNow({setOf("items/i0", {{"cat", "x"}, {"n", 0}})});
    docstore::QueryDefinition q;
    q.collectionPath = "items";
    docstore::Filter f;
    f.kind = docstore::Filter::Kind::Field;
    f.fieldPath = docstore::FieldPath("cat");
    f.op = docstore::Op::Equal;
    f.value = "x";
    q.filters.push_back(f);
    q.orderBy.push_back({docstore::FieldPath("n"), docstore::Direction::Descending});
    // Returns paths in the order of the query, so the comparisons check both the matches and their
    // sorting by n, descending.
    auto ids = [&](PostgresEngine& e) {
        QStringList out;
        for (const StoredDocument& d : e.runQueryNow(q))
            out << d.path;
        return out;
    };
    EXPECT_EQ(ids(*a), QStringList {"items/i0"});
    orvello::server::pg::Connection admin(schema_.conninfo());
    ASSERT_GT(admin.exec("SELECT count(*) FROM pair_entries", {}, "count").int8(0, 0), 0) << "the query made its index";

    // B's writes (add, move, delete) keep the index A's queries walk.
    b->commitNow({setOf("items/i1", {{"cat", "x"}, {"n", 5}}), setOf("items/i2", {{"cat", "y"}, {"n", 9}})});
    // i1 has n = 5 and comes before i0 with 0. i2 has the highest n but its cat is "y", so it
    // stays out.
    EXPECT_EQ(ids(*a), (QStringList {"items/i1", "items/i0"}));
    WriteOperation del;
    del.kind = WriteOperation::Kind::Delete;
    del.path = "items/i1";
    // Removes i1 from the index and moves i2 into it under "x", where its n = 7 puts it ahead of
    // i0.
    b->commitNow({del, setOf("items/i2", {{"cat", "x"}, {"n", 7}})});
    EXPECT_EQ(ids(*a), (QStringList {"items/i2", "items/i0"}));
    EXPECT_EQ(ids(*b), ids(*a));
}

// An index over documents written before it fills in steps; writes of
// another engine that land meanwhile, behind and ahead of its progress, are
// all in it once full, and queries are answered right all along.
TEST_F(PostgresEngineTest, ANewIndexFillsInStepsAndQueriesStayRightMeanwhile)
{
    PostgresEngine::Options options {schema_.conninfo()};
    // A step of 100 over 1000 documents leaves the index partly built after the first query, which
    // is the state this test needs.
    options.indexBuildStep = 100;
    auto a = std::make_unique<PostgresEngine>(options);
    auto b = open();
    std::vector<WriteOperation> fill;
    // Pads to four digits, so that the ids sort as text in the same order as their numbers:
    // items/i0005 comes before items/i0010.
    const auto id = [](int i) { return QStringLiteral("items/i%1").arg(i, 4, 10, QLatin1Char('0')); };
    // Every tenth document belongs to "o5", so the query matches 100 of the 1000 before its limit
    // of 30.
    for (int i = 0; i < 1000; ++i)
        fill.push_back(setOf(id(i), {{"owner", QStringLiteral("o%1").arg(i % 10)}, {"date", qint64(i)}}));
    b->commitNow(fill);

    docstore::QueryDefinition q;
    q.collectionPath = "items";
    docstore::Filter f;
    f.kind = docstore::Filter::Kind::Field;
    f.fieldPath = docstore::FieldPath("owner");
    f.op = docstore::Op::Equal;
    f.value = "o5";
    q.filters.push_back(f);
    q.orderBy.push_back({docstore::FieldPath("date"), docstore::Direction::Ascending});
    q.limit = 30;
    docstore::QueryDefinition all;
    all.collectionPath = "items";
    const auto paths = [](const std::vector<StoredDocument>& docs) {
        QStringList out;
        for (const StoredDocument& d : docs)
            out << d.path;
        return out;
    };
    // Works out the right answer in memory from the whole collection as B reads it, to compare
    // with what A answers while its index is incomplete.
    const auto expected = [&] { return paths(docstore::ops::evaluate(q, b->runQueryNow(all))); };

    // This first query starts the index and does the first step of its build.
    EXPECT_EQ(paths(a->runQueryNow(q)), expected());
    ASSERT_TRUE(a->buildingIndexes()) << "one step of a hundred is not all of them";
    EXPECT_TRUE(b->buildingIndexes());
    int steps = 0;
    for (; a->continueIndexBuild(); ++steps) {
        WriteOperation moved;
        moved.kind = WriteOperation::Kind::Merge;
        // Works inwards from both ends: step 0 writes i0000 and i0999, step 3 writes i0003 and
        // i0996 and deletes i0503. The low ids lie behind the build's progress and the high ones
        // ahead of it.
        moved.path = id(999 - steps);
        moved.data = {{"owner", "o5"}, {"date", qint64(-100 - steps)}};
        // Seeded dates start at 0, so negative ones sort to the front of the query's 30 results,
        // where a missing or stale entry shows at once.
        std::vector<WriteOperation> writes {setOf(id(steps), {{"owner", "o5"}, {"date", qint64(-1 - steps)}}), moved};
        if (steps % 3 == 0) {
            WriteOperation del;
            del.kind = WriteOperation::Kind::Delete;
            del.path = id(500 + steps);
            writes.push_back(del);
        }
        b->commitNow(writes);
        EXPECT_EQ(paths(a->runQueryNow(q)), expected()) << steps;
    }
    // The query's own step covered the first hundred, which leaves 900 documents and so at least
    // nine more steps.
    EXPECT_GE(steps, 9);
    EXPECT_FALSE(a->buildingIndexes());
    EXPECT_FALSE(b->buildingIndexes());
    // Taken before the counters are reset, because expected() reads the whole collection through B
    // and would swell B's count.
    const QStringList want = expected();
    a->resetDocumentsRead();
    EXPECT_EQ(paths(a->runQueryNow(q)), want);
    // The limit is 30, so 31 leaves room for one extra read; going through the collection would
    // take far more.
    EXPECT_LE(a->documentsRead(), 31) << "answered from the full index";
    // The other engine reads it too.
    b->resetDocumentsRead();
    EXPECT_EQ(paths(b->runQueryNow(q)), want);
    EXPECT_LE(b->documentsRead(), 31);
}

TEST_F(PostgresEngineTest, IdsOrderAsUtf8BytesAndMayHoldAnyCharacter)
{
    auto a = open();
    // PostgreSQL text cannot hold a zero character, so an id like this tests that paths are stored
    // in a form that can.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    for (const QString& id : {QStringLiteral("b"), nul, QStringLiteral("a"), QStringLiteral("\u00e9"), QStringLiteral("Z")})
        a->commitNow({setOf("c/" + id, {{"id", id}})});
    docstore::QueryDefinition q;
    q.collectionPath = "c";
    q.orderBy.push_back({docstore::FieldPath::documentId(), docstore::Direction::Ascending});
    q.limit = 10;
    QStringList ids;
    for (const StoredDocument& d : a->runQueryNow(q))
        ids << d.data.at("id").toString();
    EXPECT_EQ(ids, (QStringList {"Z", "a", nul, "b", QStringLiteral("\u00e9")}));

    // A path longer than the database can index is refused, and changes nothing.
    // Random characters, so that the key does not compress below the limit.
    QRandomGenerator rng(7);
    auto randomId = [&] {
        QString id;
        // The characters run from 0x4e00 to 0x9dff and take three bytes each in UTF-8, so the loop
        // ends at 499 characters, exactly 1497 bytes.
        while (id.toUtf8().size() < 1497)
            id += QChar(char16_t(0x4e00 + rng.bounded(0x5000)));
        return id;
    };
    // Each id alone is 1497 bytes; together with "c/" and "/sub/" the path reaches 3001.
    const QString longPath = "c/" + randomId() + "/sub/" + randomId();
    // c/late is valid and shares the commit only to show that the refusal undoes all of it.
    // Committing it alone afterwards shows the engine still works.
    EXPECT_EQ(errorCodeOf([&] { a->commitNow({setOf(longPath, {{"v", 1}}), setOf("c/late", {{"v", 1}})}); }), "invalid-argument");
    EXPECT_FALSE(a->getDocumentNow("c/late"));
    a->commitNow({setOf("c/late", {{"v", 1}})});
    EXPECT_TRUE(a->getDocumentNow("c/late"));
}

TEST_F(PostgresEngineTest, AnEngineFarBehindThePrunedLogHearsThatAnythingMayHaveChanged)
{
    auto a = open(3);
    auto b = open(3);
    Seen seen;
    watch(*b, seen);
    // B handles no notification while A commits past what the log keeps.
    for (int i = 0; i < 20; ++i)
        a->commitNow({setOf(QStringLiteral("c/d%1").arg(i), {{"i", i}})});
    // Fetches changes directly, without the event loop. B is 20 commits behind and the log was
    // told to keep 3, so the exact paths can no longer be listed.
    b->pollForChanges();
    ASSERT_EQ(seen.calls.size(), 1u);
    // An empty list is how the observer is told that anything may have changed.
    EXPECT_TRUE(seen.calls[0].isEmpty());
    // Caught up, it hears exact paths again.
    a->commitNow({setOf("c/last", {{"i", 1}})});
    b->pollForChanges();
    ASSERT_EQ(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls[1], QStringList {"c/last"});
}

TEST_F(PostgresEngineTest, ALostConnectionFailsOneCallAsUnavailableAndTheNextReconnects)
{
    auto a = open();
    auto b = open();
    Seen seen;
    watch(*b, seen);
    a->commitNow({setOf("c/before", {{"v", 1}})});
    // Makes sure B was listening before the connections are cut, so that hearing c/after later
    // shows it listens again.
    ASSERT_TRUE(waitUntil([&] { return !seen.calls.empty(); }));

    // Every connection but the one asking, as a restarted database would.
    schema_.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                 "WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()");
    // The lost connection is noticed by the first call on it, which fails; the same call made
    // again gets a new one. A goes through the same two steps below with its commit.
    EXPECT_EQ(errorCodeOf([&] { (void)b->getDocumentNow("c/before"); }), "unavailable");
    ASSERT_TRUE(b->getDocumentNow("c/before"));
    EXPECT_EQ(errorCodeOf([&] { a->commitNow({setOf("c/after", {{"v", 1}})}); }), "unavailable");
    a->commitNow({setOf("c/after", {{"v", 2}})});
    // B listens again and hears what A wrote after the loss.
    ASSERT_TRUE(waitUntil([&] { return seen.all().contains("c/after"); }));
}

TEST_F(PostgresEngineTest, ASchemaThatIsNotAStoreIsRefusedAndLeftAsItWas)
{
    // schema_.exec connects without the schema's search_path, so table names need the schema in
    // front.
    const QByteArray table = schema_.name().toUtf8() + ".notes";
    schema_.exec("CREATE TABLE " + table + " (body text); INSERT INTO " + table + " VALUES ('keep me')");
    EXPECT_EQ(errorCodeOf([&] { (void)open(); }), "failed-precondition");
    // Nothing was added beside it.
    orvello::server::pg::Connection admin(schema_.conninfo());
    // admin connects with the schema's search_path, so current_schema() is this test's schema. A
    // count of 1 means notes is still its only table.
    const auto r = admin.exec("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()", {}, "count");
    EXPECT_EQ(r.int8(0, 0), 1);
    EXPECT_EQ(admin.exec("SELECT body FROM notes", {}, "read").text(0, 0), "keep me");
}

TEST_F(PostgresEngineTest, ATableNamedAsOursButOfAnotherShapeIsRefused)
{
    // The name matches the store's own version table but the columns do not, so finding the name
    // alone must not be enough.
    schema_.exec("CREATE TABLE " + schema_.name().toUtf8() + ".orvello_schema (x integer)");
    EXPECT_EQ(errorCodeOf([&] { (void)open(); }), "failed-precondition");
    orvello::server::pg::Connection admin(schema_.conninfo());
    EXPECT_EQ(admin.exec("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()", {}, "count").int8(0, 0), 1);
}

TEST_F(PostgresEngineTest, AStoreOfANewerLayoutIsRefusedAndItsDocumentsKept)
{
    // The engine is a temporary and is gone at the end of this statement, before the version is
    // changed under it.
    open()->commitNow({setOf("c/kept", {{"v", 1}})});
    schema_.exec("UPDATE " + schema_.name().toUtf8() + ".orvello_schema SET version = 99");
    EXPECT_EQ(errorCodeOf([&] { (void)open(); }), "failed-precondition");
    // Marks tables of the current layout as version 1, so the open below has to accept columns
    // that are already there.
    schema_.exec("UPDATE " + schema_.name().toUtf8() + ".orvello_schema SET version = 1");
    EXPECT_TRUE(open()->getDocumentNow("c/kept"));
}

TEST_F(PostgresEngineTest, AStoreOfTheFirstLayoutIsUpgradedAndItsIndexesStayInUse)
{
    docstore::QueryDefinition q;
    q.collectionPath = "c";
    docstore::Filter f;
    f.kind = docstore::Filter::Kind::Field;
    f.fieldPath = docstore::FieldPath("v");
    f.op = docstore::Op::Equal;
    f.value = 1;
    q.filters.push_back(f);
    {
        // Closed at the end of this block, so no engine is using the tables while they are
        // altered. The query makes the index that has to survive the upgrade.
        auto e = open();
        e->commitNow({setOf("c/one", {{"v", 1}}), setOf("c/two", {{"v", 2}})});
        ASSERT_EQ(e->runQueryNow(q).size(), 1u);
    }
    const QByteArray table = schema_.name().toUtf8() + ".indexes";
    // Dropping the columns that track a build and setting the version to 1 recreates the first
    // layout by hand.
    schema_.exec("ALTER TABLE " + table + " DROP COLUMN building, DROP COLUMN built_coll, DROP COLUMN built_id");
    schema_.exec("UPDATE " + schema_.name().toUtf8() + ".orvello_schema SET version = 1");
    auto e = open();
    orvello::server::pg::Connection admin(schema_.conninfo());
    EXPECT_EQ(admin.exec("SELECT version::bigint FROM orvello_schema", {}, "version").int8(0, 0), PostgresEngine::kSchemaVersion);
    // An index from before these columns existed has to count as complete, not as one still to be
    // built.
    EXPECT_FALSE(e->buildingIndexes());
    e->resetDocumentsRead();
    ASSERT_EQ(e->runQueryNow(q).size(), 1u);
    // One of the two documents matches; reading both would mean the index was passed over.
    EXPECT_EQ(e->documentsRead(), 1) << "the index made before the upgrade is walked";
}

TEST_F(PostgresEngineTest, AnUnreachableDatabaseIsUnavailable)
{
    QTemporaryDir nowhere;
    // The folder exists but holds no server socket, so connecting fails. The error has to come
    // from the constructor, as no other call is made.
    const QByteArray conninfo = "host=" + nowhere.path().toUtf8() + " port=5432 user=orvello dbname=postgres";
    EXPECT_EQ(errorCodeOf([&] { PostgresEngine e(PostgresEngine::Options {conninfo}); }), "unavailable");
}

TEST_F(PostgresEngineTest, TheServerOpensThePostgresEngineItsOptionsName)
{
    // The factory is shared by the whole process, so it is copied here and put back at the end for
    // the tests that follow.
    const auto saved = orvello::server::postgresEngineFactory();
    orvello::server::registerPostgresEngine();
    orvello::server::ServerOptions o;
    o.dataDirectory = QStringLiteral("/nonexistent");
    o.postgresConnInfo = QString::fromUtf8(schema_.conninfo());
    {
        const auto engine = orvello::server::openEngine(o);
        ASSERT_TRUE(dynamic_cast<PostgresEngine*>(engine.get()));
        // commit does not wait for its result, so it is awaited before the engine goes out of
        // scope.
        testing_support::await(engine->commit({setOf("c/x", {{"v", 1}})}, {}));
    }
    // A separate engine on the schema finds the document, so the commit went to PostgreSQL and not
    // to the data directory.
    EXPECT_TRUE(open()->getDocumentNow("c/x"));
    // libpq takes a host that starts with a slash as the folder of a unix socket.
    o.postgresConnInfo = QStringLiteral("host=/nonexistent-folder dbname=postgres");
    EXPECT_EQ(errorCodeOf([&] { (void)orvello::server::openEngine(o); }), "unavailable");
    orvello::server::postgresEngineFactory() = saved;
}

} // namespace

// Statements are kept prepared on their connection: one first run in a
// transaction that was undone, one the database refused, and one whose
// table another connection changed all leave the next runs answering right.
TEST_F(PostgresEngineTest, AConnectionsStatementsAnswerRightAfterAnUndoneTransactionARefusalAndAChangedTable)
{
    using orvello::server::pg::Connection;
    using orvello::server::pg::Param;
    // The search_path in this connection string lets the statements below name notes without its
    // schema.
    Connection c(schema_.conninfo());
    c.script("CREATE TABLE notes (id bigint PRIMARY KEY, body text)", "make");
    const char* insert = "INSERT INTO notes (id, body) VALUES ($1, $2)";
    const char* read = "SELECT body FROM notes WHERE id = $1";

    c.exec("BEGIN", "begin");
    // The first run of this text falls inside the transaction. ROLLBACK removes the row but not a
    // statement prepared on the connection, so the next insert of id 1 must succeed with the same
    // text.
    c.exec(insert, {Param::int8(1), Param::text(QByteArrayLiteral("undone"))}, "insert");
    c.exec("ROLLBACK", "rollback");
    c.exec(insert, {Param::int8(1), Param::text(QByteArrayLiteral("kept"))}, "insert");
    EXPECT_EQ(c.exec(read, {Param::int8(1)}, "read").text(0, 0), "kept");

    // Run twice on purpose: a text the database refused must not be remembered as prepared, or the
    // second run would fail differently.
    EXPECT_EQ(errorCodeOf([&] { c.exec("SELECT body FROM no_such_table", "read"); }), "internal");
    EXPECT_EQ(errorCodeOf([&] { c.exec("SELECT body FROM no_such_table", "read"); }), "internal");
    // A unique key broken on a prepared statement fails that run only.
    EXPECT_EQ(errorCodeOf([&] { c.exec(insert, {Param::int8(1), Param::text(QByteArrayLiteral("again"))}, "insert"); }), "internal");
    c.exec(insert, {Param::int8(2), Param::text(QByteArrayLiteral("second"))}, "insert");
    EXPECT_EQ(c.exec(read, {Param::int8(2)}, "read").text(0, 0), "second");

    // Made from another connection, so c gets no word of it and its statement for read was
    // prepared against the old table.
    schema_.exec("ALTER TABLE " + schema_.name().toUtf8() + ".notes ADD COLUMN extra integer DEFAULT 7");
    EXPECT_EQ(c.exec(read, {Param::int8(1)}, "read").text(0, 0), "kept");
    EXPECT_EQ(c.exec("SELECT extra FROM notes WHERE id = $1", {Param::int8(1)}, "read").int4(0, 0), 7);

    // Far more distinct texts than are kept prepared still run.
    for (int i = 0; i < 700; ++i) {
        // The number is part of the text, so each of the 700 rounds is a new statement. The cast
        // makes the sum a bigint, which int8 reads back: for i = 5 it is 6.
        const QByteArray sql = "SELECT " + QByteArray::number(i) + "::bigint + $1";
        ASSERT_EQ(c.exec(sql.constData(), {Param::int8(1)}, "sum").int8(0, 0), i + 1);
    }
}
