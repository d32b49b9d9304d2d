// What queries cost, counted in documents decoded, and the pair index that
// keeps an equality query ordered by another field from reading every match.
#include "tests/platform/docstore/store_fixture.h"

#include <sqlite3.h>

using namespace docstore;
using testing_support::waitUntil;

namespace {

QString docId(int i) { return QStringLiteral("d%1").arg(i, 5, 10, QLatin1Char('0')); }

// Owners o0..o9 take turns; dates are scattered so no index order is the
// insertion order.
void fill(DocumentStore& store, const QString& collection, int n)
{
    auto items = store.collection(collection);
    for (int start = 0; start < n; start += 500) {
        auto batch = store.batch();
        for (int i = start; i < std::min(n, start + 500); ++i)
            batch.set(items.doc(docId(i)), Map {{"owner", QStringLiteral("o%1").arg(i % 10)}, {"date", qint64((qint64(i) * 7919) % n)}});
        testing_support::await(batch.commit());
    }
}

// The answer worked out by hand from the documents.
QStringList expectedIds(DocumentStore& store, const QString& collection, const QString& owner, bool descending, int limit)
{
    const QuerySnapshot all = testing_support::await(store.collection(collection).get());
    std::vector<std::pair<qint64, QString>> rows;
    for (const auto& d : all.docs()) {
        if (d.get("owner").toString() == owner)
            rows.emplace_back(d.get("date").toInteger(), d.id());
    }
    std::sort(rows.begin(), rows.end());
    if (descending)
        std::reverse(rows.begin(), rows.end());
    QStringList out;
    for (int i = 0; i < limit && i < int(rows.size()); ++i)
        out << rows[size_t(i)].second;
    return out;
}

QStringList idsOf(const QuerySnapshot& snapshot)
{
    QStringList out;
    for (const auto& d : snapshot.docs())
        out << d.id();
    return out;
}

int exec(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

// Rewrites a file of the current format as an older program left it, one
// format at a time.
int downgrade(const QString& file, int toVersion)
{
    const char* steps[] = {
        // 5 -> 4: the same tables (what changed is how geo point keys sort).
        "PRAGMA user_version=4;",
        // 4 -> 3: documents keyed by their path text, pair indexes only,
        // every field in the field index (left empty: the upgrade drops it).
        "CREATE TABLE documents_v3 ("
        "  parent TEXT NOT NULL, id TEXT NOT NULL, collection_id TEXT NOT NULL,"
        "  data BLOB NOT NULL, create_ns INTEGER NOT NULL, update_ns INTEGER NOT NULL, version INTEGER NOT NULL,"
        "  PRIMARY KEY (parent, id)) WITHOUT ROWID;"
        "INSERT INTO documents_v3 SELECT c.path, d.id, c.collection_id, d.data, d.create_ns, d.update_ns, d.version"
        "  FROM documents d JOIN collections c ON c.key = d.coll;"
        "CREATE TABLE pair_indexes ("
        "  id INTEGER PRIMARY KEY, collection_id TEXT NOT NULL, eq_field TEXT NOT NULL, order_field TEXT NOT NULL,"
        "  building INTEGER NOT NULL DEFAULT 0, built_parent TEXT NOT NULL DEFAULT '', built_id TEXT NOT NULL DEFAULT '',"
        "  UNIQUE (collection_id, eq_field, order_field));"
        "INSERT INTO pair_indexes (id, collection_id, eq_field, order_field, building)"
        "  SELECT id, collection_id, field, order_field, building FROM indexes WHERE kind = 2;"
        "CREATE TABLE pair_index ("
        "  parent TEXT NOT NULL, pair INTEGER NOT NULL, eq_value BLOB NOT NULL, order_value BLOB NOT NULL, doc_id TEXT NOT NULL,"
        "  PRIMARY KEY (parent, pair, eq_value, order_value, doc_id)) WITHOUT ROWID;"
        "INSERT INTO pair_index SELECT c.path, p.pair, p.eq_value, p.order_value, p.doc_id"
        "  FROM pair_entries p JOIN collections c ON c.key = p.coll;"
        "CREATE TABLE field_index ("
        "  parent TEXT NOT NULL, field TEXT NOT NULL, value BLOB NOT NULL, doc_id TEXT NOT NULL,"
        "  PRIMARY KEY (parent, field, value, doc_id)) WITHOUT ROWID;"
        "DROP TABLE documents; DROP TABLE collections; DROP TABLE indexes; DROP TABLE pair_entries; DROP TABLE field_entries;"
        "ALTER TABLE documents_v3 RENAME TO documents;"
        "CREATE INDEX documents_by_group ON documents (collection_id);"
        "PRAGMA user_version=3;",
        // 3 -> 2: documents in a rowid table, pair indexes built in one go.
        "CREATE TABLE documents_v2 ("
        "  parent TEXT NOT NULL, id TEXT NOT NULL, collection_id TEXT NOT NULL,"
        "  data BLOB NOT NULL, create_ns INTEGER NOT NULL, update_ns INTEGER NOT NULL, version INTEGER NOT NULL,"
        "  UNIQUE (parent, id));"
        "INSERT INTO documents_v2 SELECT parent, id, collection_id, data, create_ns, update_ns, version FROM documents;"
        "DROP TABLE documents;"
        "ALTER TABLE documents_v2 RENAME TO documents;"
        "CREATE INDEX documents_by_group ON documents (collection_id);"
        "ALTER TABLE pair_indexes DROP COLUMN building;"
        "ALTER TABLE pair_indexes DROP COLUMN built_parent;"
        "ALTER TABLE pair_indexes DROP COLUMN built_id;"
        "PRAGMA user_version=2;",
        // 2 -> 1: no pair indexes.
        "DROP TABLE pair_index; DROP TABLE pair_indexes; PRAGMA user_version=1;",
    };
    for (int version = SqliteEngine::kSchemaVersion; version > toVersion; --version) {
        if (const int rc = exec(file, steps[SqliteEngine::kSchemaVersion - version]); rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

TEST_P(StoreTest, EqualityOrderedByAnotherFieldReadsOnlyWhatItAnswers)
{
    fill(store(), "items", 2000);
    auto items = store().collection("items");
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        const auto q = items.where("owner", Op::Equal, "o3").orderBy("date", descending ? Direction::Descending : Direction::Ascending).limit(20);
        // The first query of its shape is answered without the index and
        // starts building it between other work.
        EXPECT_EQ(ids(q), expectedIds(store(), "items", "o3", descending, 20));
        waitForIndexes();
        resetDocumentsRead();
        EXPECT_EQ(ids(q), expectedIds(store(), "items", "o3", descending, 20));
        resetDocumentsRead();
        ids(q);
        EXPECT_LE(documentsRead(), 21) << "about the 20 documents it answers, not the 200 matches";
    }

    // Writes keep the index right: a new match, a match that changes owner,
    // a match that moves in the order and a deleted one.
    run(items.doc("new").set(Map {{"owner", "o3"}, {"date", -1}}));
    const QStringList before = ids(items.where("owner", Op::Equal, "o3").orderBy("date").limit(20));
    ASSERT_EQ(before.size(), 20);
    run(items.doc(before[1]).update(Map {{"owner", "o4"}}));
    run(items.doc(before[2]).update(Map {{"date", 1000000}}));
    run(items.doc(before[3]).remove());
    const auto q = items.where("owner", Op::Equal, "o3").orderBy("date").limit(20);
    const QStringList after = ids(q);
    EXPECT_EQ(after.front(), QStringLiteral("new"));
    EXPECT_FALSE(after.contains(before[1]));
    EXPECT_FALSE(after.contains(before[2]));
    EXPECT_FALSE(after.contains(before[3]));
    EXPECT_EQ(after, expectedIds(store(), "items", "o3", false, 20));
    // A cursor and a further filter still answer right.
    const QStringList page2 = ids(q.startAfter(run(items.doc(after.back()).get())));
    EXPECT_EQ(page2, expectedIds(store(), "items", "o3", false, 40).mid(20));
    QStringList early;
    for (const QString& id : expectedIds(store(), "items", "o3", false, 1000)) {
        if (run(items.doc(id).get()).get("date").toInteger() < 100)
            early << id;
    }
    EXPECT_EQ(ids(items.where("owner", Op::Equal, "o3").where("date", Op::Less, 100).orderBy("date")), early);
}

TEST_F(SqliteStoreTest, AnotherConnectionKeepsAPairIndexItDidNotBuild)
{
    fill(store(), "items", 300);
    auto second = openSecond();
    auto items = store().collection("items");
    const auto q = items.where("owner", Op::Equal, "o1").orderBy("date").limit(5);
    ids(q); // built here
    engine().finishIndexBuilds();
    // The other connection writes without having queried anything.
    run(second->collection("items").doc("early").set(Map {{"owner", "o1"}, {"date", -5}}));
    EXPECT_EQ(ids(q).front(), QStringLiteral("early"));
}

// Writes that land while an index is half built, before and after the
// point it has reached, all show in it once it is finished.
TEST(StoreIndexBuild, WritesDuringABuildAreInTheFinishedIndex)
{
    QTemporaryDir dir;
    SqliteEngine::Options options;
    options.indexBuildStep = 100;
    auto engine = std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("build.db")), options);
    DocumentStore store(engine);
    fill(store, "items", 1000);
    auto items = store.collection("items");
    const auto q = items.where("owner", Op::Equal, "o5").orderBy("date").limit(30);
    testing_support::await(q.get());
    ASSERT_TRUE(engine->buildingIndexes());
    for (int step = 0; engine->continueIndexBuild(); ++step) {
        // Early ids are behind the build's position, late ones ahead of it.
        const QString early = docId(step), late = docId(999 - step);
        testing_support::await(items.doc(early).set(Map {{"owner", "o5"}, {"date", qint64(-1 - step)}}));
        testing_support::await(items.doc(late).update(Map {{"date", qint64(-100 - step)}}));
        if (step % 3 == 0)
            testing_support::await(items.doc(docId(500 + step)).remove());
        // Answered the plain way meanwhile, and right.
        EXPECT_EQ(idsOf(testing_support::await(q.get())), expectedIds(store, "items", "o5", false, 30)) << step;
    }
    EXPECT_FALSE(engine->buildingIndexes());
    engine->resetDocumentsRead();
    const QStringList got = idsOf(testing_support::await(q.get()));
    EXPECT_LE(engine->documentsRead(), 31);
    EXPECT_EQ(got, expectedIds(store, "items", "o5", false, 30));
}

TEST_P(StoreTest, CountsComeFromTheIndex)
{
    fill(store(), "items", 1000);
    run(store().collection("items/d00001/notes").doc("a").set(Map {{"n", 1}}));
    run(store().collection("other/x/notes").doc("b").set(Map {{"n", 2}}));
    // The first count of a field makes its index.
    EXPECT_EQ(run(store().collection("items").where("owner", Op::Equal, "o7").count()), 100);
    settleIndexes();
    resetDocumentsRead();
    EXPECT_EQ(run(store().collection("items").count()), 1000);
    EXPECT_EQ(run(store().collection("items").where("owner", Op::Equal, "o7").count()), 100);
    EXPECT_EQ(run(store().collection("items").where("owner", Op::Equal, "o7").limit(30).count()), 30);
    EXPECT_EQ(run(store().collection("items").where("owner", Op::Equal, "nobody").count()), 0);
    EXPECT_EQ(documentsRead(), 0);
    // A collection group's count comes from the index as well.
    EXPECT_EQ(run(store().collectionGroup("notes").count()), 2);
    EXPECT_EQ(documentsRead(), 0);
    // Integers past 2^53 share index keys with their neighbours: counted
    // exactly all the same.
    const qint64 big = qint64(1) << 53;
    run(store().collection("big").doc("a").set(Map {{"n", big}}));
    run(store().collection("big").doc("b").set(Map {{"n", big + 1}}));
    run(store().collection("big").doc("c").set(Map {{"n", 1.5}}));
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(run(store().collection("big").where("n", Op::Equal, big + 1).count()), 1);
        EXPECT_EQ(run(store().collection("big").where("n", Op::Equal, double(big)).count()), 1);
        EXPECT_EQ(run(store().collection("big").where("n", Op::Equal, 1.5).count()), 1);
        settleIndexes();
    }
    // Anything else is counted by running the query, and still right.
    EXPECT_EQ(run(store().collection("items").where("date", Op::Less, 10).count()), 10);
    EXPECT_EQ(run(store().collectionGroup("notes").where("n", Op::Equal, 2).count()), 1);
}

// Files of the third format (documents keyed by their path text, every
// field indexed) and of the second (documents in a rowid table, pair
// indexes built in one go) open with their documents, times,
// subcollections and built pair indexes, and index other fields once
// queries ask.
TEST(StoreUpgrade, OlderFilesOpenWithTheirDocumentsAndIndexes)
{
    for (const int version : {3, 2}) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("old.db"));
        const auto q = [](DocumentStore& store) {
            return store.collection("items").where("owner", Op::Equal, "o4").orderBy("date").limit(10);
        };
        DocumentSnapshot before;
        {
            auto engine = std::make_shared<SqliteEngine>(file);
            DocumentStore store(engine);
            fill(store, "items", 300);
            testing_support::await(store.doc("items/d00001/notes/a").set(Map {{"n", 1}}));
            testing_support::await(store.doc("users/u1/notes/b").set(Map {{"n", 2}}));
            testing_support::await(q(store).get());
            engine->finishIndexBuilds();
            before = testing_support::await(store.doc("items/d00007").get());
        }
        ASSERT_EQ(downgrade(file, version), SQLITE_OK);

        auto engine = std::make_shared<SqliteEngine>(file);
        DocumentStore store(engine);
        const DocumentSnapshot after = testing_support::await(store.doc("items/d00007").get());
        EXPECT_EQ(after.data(), before.data());
        EXPECT_EQ(after.updateTime(), before.updateTime());
        EXPECT_EQ(after.version(), before.version());
        EXPECT_EQ(testing_support::await(store.collectionGroup("notes").count()), 2);
        EXPECT_EQ(testing_support::await(store.doc("users/u1/notes/b").get()).get("n").toInteger(), 2);
        EXPECT_FALSE(engine->buildingIndexes());
        engine->resetDocumentsRead();
        const QStringList got = idsOf(testing_support::await(q(store).get()));
        EXPECT_LE(engine->documentsRead(), 11) << "the pair index carried over is used as it is";
        EXPECT_EQ(got, expectedIds(store, "items", "o4", false, 10));

        // Another field is indexed at its first query.
        const auto byDate = store.collection("items").orderBy("date", Direction::Descending).limit(3);
        QList<qint64> dates;
        const QuerySnapshot latest = testing_support::await(byDate.get());
        for (const auto& d : latest.docs())
            dates << d.get("date").toInteger();
        EXPECT_EQ(dates, (QList<qint64> {299, 298, 297})); // the fill's dates are 0..299
        engine->finishIndexBuilds();
        engine->resetDocumentsRead();
        EXPECT_EQ(idsOf(testing_support::await(byDate.get())), idsOf(latest));
        EXPECT_LE(engine->documentsRead(), 3);
        testing_support::await(store.doc("items/late").set(Map {{"owner", "o4"}, {"date", 100000}}));
        EXPECT_EQ(idsOf(testing_support::await(byDate.get())).value(0), QStringLiteral("late"));
        testing_support::await(store.doc("items/d00008").set(Map {{"owner", "o4"}, {"date", -3}}));
        EXPECT_EQ(idsOf(testing_support::await(q(store).get())).value(0), QStringLiteral("d00008"));
        EXPECT_EQ(idsOf(testing_support::await(q(store).get())), expectedIds(store, "items", "o4", false, 10));
    }
}

// The fourth format's keys sorted a geo point with a NaN coordinate after
// every other point; opening such a file writes those entries again, so an
// index walk orders the point first, as the value order does, and a later
// write finds the entries it removes.
TEST(StoreUpgrade, GeoPointsWithNaNAreKeyedAgainFromTheFourthFormat)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.db"));
    const auto first = [](DocumentStore& store) { return store.collection("places").orderBy("at").limit(1); };
    {
        auto engine = std::make_shared<SqliteEngine>(file);
        DocumentStore store(engine);
        testing_support::await(store.doc("places/nan").set(Map {{"at", GeoPoint(std::nan(""), 0)}}));
        testing_support::await(store.doc("places/north").set(Map {{"at", GeoPoint(10, 0)}}));
        testing_support::await(first(store).get());
        engine->finishIndexBuilds();
    }
    ASSERT_EQ(downgrade(file, 4), SQLITE_OK);
    // The key the fourth format wrote: the NaN latitude's bits with the sign
    // bit set, as for any positive double, then +0 for the longitude.
    ASSERT_EQ(exec(file, "UPDATE field_entries SET value = X'28FFF80000000000008000000000000000' WHERE doc_id = 'nan';"),
        SQLITE_OK);
    {
        auto engine = std::make_shared<SqliteEngine>(file);
        DocumentStore store(engine);
        EXPECT_FALSE(engine->buildingIndexes()) << "the other entries are kept";
        EXPECT_EQ(idsOf(testing_support::await(first(store).get())), QStringList {"nan"});
        testing_support::await(store.doc("places/nan").set(Map {{"at", GeoPoint(20, 0)}}));
        EXPECT_EQ(idsOf(testing_support::await(store.collection("places").orderBy("at").get())),
            (QStringList {"north", "nan"}));
    }
}

TEST(StoreUpgrade, AFileOfTheFirstFormatOpensAndGainsPairIndexes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.db"));
    {
        auto engine = std::make_shared<SqliteEngine>(file);
        DocumentStore store(engine);
        fill(store, "items", 100);
    }
    // Back to the first format: no pair tables, version 1.
    ASSERT_EQ(downgrade(file, 1), SQLITE_OK);

    auto engine = std::make_shared<SqliteEngine>(file);
    DocumentStore store(engine);
    EXPECT_EQ(testing_support::await(store.collection("items").count()), 100);
    const auto q = store.collection("items").where("owner", Op::Equal, "o2").orderBy("date").limit(3);
    EXPECT_EQ(idsOf(testing_support::await(q.get())), expectedIds(store, "items", "o2", false, 3));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), SqliteEngine::kSchemaVersion);
    sqlite3_finalize(s);
    sqlite3_close(db);
}
