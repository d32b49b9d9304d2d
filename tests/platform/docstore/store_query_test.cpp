/*
 * Runs queries through a document store and compares the ids, order, counts and errors that come
 * back with tables written by hand or with a plain in-memory evaluation. The QueryTest cases share
 * six small documents seeded before each test, while the StoreTest cases fill collections of their
 * own. Where an index could change an answer, the same query runs once straight away and again
 * after settleIndexes(), and both answers must match the same expected list. Read costs are
 * measured only after that wait, with the counter reset just before the measured run.
 */
#include "tests/platform/docstore/store_fixture.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/field_value.h"

#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace docstore;
using Op = docstore::Op;

namespace {

// The expected lists in the QueryTest cases are worked out from these six documents, so a changed
// value or an added document shifts many of them at once. Ordered by "n" they run f (null), a (1),
// b (2.5), c (3), d (the string "3"); e has no "n" and drops out of that order.
class QueryTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the seeding below already goes through
        // store().
        StoreTest::SetUp();
        // Mixed types, nulls and missing fields on purpose.
        const std::pair<const char*, Map> docs[] = {
            {"a", {{"n", 1}, {"s", "x"}, {"tags", Array {"red", "blue"}}, {"cat", "A"}}},
            {"b", {{"n", 2.5}, {"s", "y"}, {"tags", Array {"blue"}}, {"cat", "B"}}},
            {"c", {{"n", 3}, {"s", nullptr}, {"cat", "A"}}},
            {"d", {{"n", "3"}, {"cat", "B"}}},
            {"e", {{"cat", "A"}}},
            {"f", {{"n", nullptr}, {"tags", Array {}}, {"cat", "C"}}},
        };
        // Each write is run to its end before the next begins, so a test body starts with all six
        // documents in place.
        for (const auto& [id, data] : docs)
            run(items().doc(QString::fromLatin1(id)).set(data));
    }
    CollectionReference items() { return store().collection("items"); }
};

} // namespace

ORVELLO_STORE_ENGINES(QueryTest);

// Each row is compared as an ordered list, so it checks the order as well as the matches. Rows
// without an order or an inequality come back by id. Rows with an inequality on "n" come back by
// "n": != 1 gives f, b, c, d because null sorts before numbers and numbers before strings.
TEST_P(QueryTest, FiltersOrderAndLimits)
{
    // A shared starting point for the whole table: where(), orderBy() and the rest return a new
    // query and leave q as it is, so no row inherits a filter from the row above.
    const auto q = items();
    const FieldPath id = FieldPath::documentId();
    // Two rows worth tracing: ordering by "cat" and then "n" descending gives c (A, 3), a (A, 1),
    // d (B, "3"), b (B, 2.5), f (C, null), with e dropped for its missing "n". With endBefore "3"
    // the order by "n" leaves f, a, b, c, and limitToLast(2) keeps b and c, still in ascending
    // order.
    const struct {
        const char* name;
        Query query;
        QStringList expected;
    } cases[] = {
        {"== integer", q.where("n", Op::Equal, 1), {"a"}},
        {"== matches 1.0 with 1", q.where("n", Op::Equal, 1.0), {"a"}},
        {"== null", q.where("n", Op::Equal, nullptr), {"f"}},
        {"!= leaves out missing, orders by the field", q.where("n", Op::NotEqual, 1), {"f", "b", "c", "d"}},
        {"< stays within numbers", q.where("n", Op::Less, 3), {"a", "b"}},
        {"<=", q.where("n", Op::LessOrEqual, 3), {"a", "b", "c"}},
        {"> leaves out the string \"3\"", q.where("n", Op::Greater, 1), {"b", "c"}},
        {">= on strings", q.where("n", Op::GreaterOrEqual, "3"), {"d"}},
        {"range on a string field", q.where("s", Op::Greater, "x"), {"b"}},
        {"array-contains", q.where("tags", Op::ArrayContains, "blue"), {"a", "b"}},
        {"array-contains-any", q.where("tags", Op::ArrayContainsAny, Array {"red", "none"}), {"a"}},
        {"in", q.where("cat", Op::In, Array {"A", "C"}), {"a", "c", "e", "f"}},
        {"not-in", q.where("cat", Op::NotIn, Array {"A"}), {"b", "d", "f"}},
        {"not-in leaves out missing", q.where("n", Op::NotIn, Array {1, 3}), {"f", "b", "d"}},
        {"document id ==", q.where(id, Op::Equal, "c"), {"c"}},
        {"document id in", q.where(id, Op::In, Array {"e", "a"}), {"a", "e"}},
        {"document id >", q.where(id, Op::Greater, "d"), {"e", "f"}},
        {"or", q.where(Filter::orOf({Filter::field("cat", Op::Equal, "C"), Filter::field("n", Op::Equal, 1)})), {"a", "f"}},
        {"and", q.where(Filter::andOf({Filter::field("cat", Op::Equal, "A"), Filter::field("n", Op::GreaterOrEqual, 1)})), {"a", "c"}},
        {"or inside and",
            q.where("cat", Op::Equal, "A").where(Filter::orOf({Filter::field("n", Op::Equal, 3), Filter::field("s", Op::Equal, "x")})),
            {"a", "c"}},
        {"equality with descending order", q.where("cat", Op::Equal, "A").orderBy("n", Direction::Descending), {"c", "a"}},
        {"order across types, null first", q.orderBy("s"), {"c", "a", "b"}},
        {"two order fields", q.orderBy("cat").orderBy("n", Direction::Descending), {"c", "a", "d", "b", "f"}},
        {"order by id descending", q.orderBy(id, Direction::Descending).limit(2), {"f", "e"}},
        {"limit", q.orderBy("n").limit(2), {"f", "a"}},
        {"limit to last", q.orderBy("n").limitToLast(2), {"c", "d"}},
        {"limit 0", q.limit(0), {}},
        {"start at", q.orderBy("n").startAt({2.5}), {"b", "c", "d"}},
        {"start after", q.orderBy("n").startAfter({2.5}), {"c", "d"}},
        {"end at", q.orderBy("n").endAt({2.5}), {"f", "a", "b"}},
        {"end before", q.orderBy("n").endBefore({2.5}), {"f", "a"}},
        {"start and end", q.orderBy("cat").startAt({"B"}).endBefore({"C"}), {"b", "d"}},
        {"cursor on two fields", q.orderBy("cat").orderBy("n").startAfter({"A", 1}), {"c", "b", "d", "f"}},
        {"descending cursor", q.orderBy("n", Direction::Descending).startAfter({3}), {"b", "a", "f"}},
        {"limit to last with cursor", q.orderBy("n").endBefore({"3"}).limitToLast(2), {"b", "c"}},
        {"no match", q.where("cat", Op::Equal, "Z"), {}},
    };
    // The row name is printed on a mismatch, since the line number of the assertion is the same
    // for all rows.
    for (const auto& c : cases)
        EXPECT_EQ(ids(c.query), c.expected) << c.name;
}

TEST_P(QueryTest, CursorsFromSnapshotsAndCounts)
{
    // A snapshot used as a cursor supplies its own values for the order in use: under an order by
    // "n" it stands for 2.5, and without an order for its id.
    const auto b = run(items().doc("b").get());
    EXPECT_EQ(ids(items().orderBy("n").startAfter(b)), (QStringList {"c", "d"}));
    EXPECT_EQ(ids(items().orderBy("n").endAt(b)), (QStringList {"f", "a", "b"}));
    EXPECT_EQ(ids(items().startAfter(b)), (QStringList {"c", "d", "e", "f"})); // by id alone
    // Document c has no "tags" field and therefore no position in an order by "tags", so it cannot
    // serve as a cursor there.
    EXPECT_THROW(items().orderBy("tags").startAt(run(items().doc("c").get())), StoreError);

    // Counting follows the same query rules as reading: the filter matches a, c and e, and a limit
    // caps the count, giving 2 of the 6 documents. A collection without documents counts as 0 and
    // is not an error.
    EXPECT_EQ(run(items().where("cat", Op::Equal, "A").count()), 3);
    EXPECT_EQ(run(items().count()), 6);
    EXPECT_EQ(run(items().limit(2).count()), 2);
    EXPECT_EQ(run(store().collection("nothing").count()), 0);

    // The matches are b and d in id order, so the change at index 1 belongs to d and carries
    // newIndex 1.
    const auto snap = run(items().where("cat", Op::Equal, "B").get());
    EXPECT_EQ(snap.size(), 2);
    EXPECT_FALSE(snap.empty());
    // An ASSERT and not an EXPECT, because the next lines index into the list and must not run if
    // it is shorter.
    ASSERT_EQ(snap.docChanges().size(), 2u);
    EXPECT_EQ(snap.docChanges()[1].type, DocumentChange::Type::Added);
    EXPECT_EQ(snap.docChanges()[1].newIndex, 1);
    EXPECT_EQ(snap.docs()[0].get("cat").toString(), QStringLiteral("B"));
}

// The rows hold finished Query objects, so building these must not throw; the refusal has to
// arrive as an error from get(). Queries that may already be refused while being built need the
// deferred form used in QueriesWithoutADefinedAnswerAreRefused.
TEST_P(QueryTest, MalformedQueriesAreRefused)
{
    const struct {
        const char* name;
        Query query;
    } cases[] = {
        {"empty in", items().where("cat", Op::In, Array {})},
        {"in without a list", items().where("cat", Op::In, "A")},
        {"cursor longer than the order", items().orderBy("n").startAt({1, "a", 3})},
        {"negative limit", items().limit(-1)},
        {"empty or", items().where(Filter::orOf({}))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.query.get()), QStringLiteral("invalid-argument")) << c.name;
}

// A collection group takes in the top-level "items" and the collections named "items" under other
// documents. The seeded six documents plus x and y make the count of 8.
TEST_P(QueryTest, CollectionGroupsSpanEveryCollectionWithTheId)
{
    run(store().doc("people/u1/items/x").set(Map {{"cat", "A"}, {"n", 10}}));
    run(store().doc("people/u2/items/y").set(Map {{"cat", "B"}, {"n", 0}}));
    // This document and the next must stay out of the group: one sits beside a nested "items"
    // under another collection name, the other in a collection whose name merely starts with
    // "items".
    run(store().doc("people/u2/other/z").set(Map {{"cat", "A"}}));
    run(store().doc("itemsX/w").set(Map {{"cat", "A"}}));
    const auto group = store().collectionGroup("items");
    EXPECT_EQ(run(group.count()), 8);
    QStringList paths;
    // Kept in a named variable so the snapshot outlives the loop over its documents; as a
    // temporary inside the range expression it could be gone before the first pass.
    const QuerySnapshot snapshot = run(group.where("cat", Op::Equal, "A").orderBy("n", Direction::Descending).get());
    for (const auto& d : snapshot.docs())
        paths << d.reference().path();
    // Full paths show which collection each match came from. The values of "n" run 10, 3, 1; e
    // also has "cat" A but lacks "n", so ordering by it leaves e out.
    EXPECT_EQ(paths, (QStringList {"people/u1/items/x", "items/c", "items/a"}));
    // Only y, with 0, is a number below 1. The null in f is not compared with numbers and does not
    // match.
    EXPECT_EQ(ids(group.where("n", Op::Less, 1)), (QStringList {"y"}));
}

// A query reads about as many documents as it answers, however large the
// collection.
TEST_P(StoreTest, IndexedQueriesReadOnlyWhatTheyReturn)
{
    auto items = store().collection("big");
    // Writes 2000 documents in four batches of 500, the largest batch the store accepts. Ids are
    // padded to five digits (d00005, d01999), so their text order is also their numeric order.
    for (int start = 0; start < 2000; start += 500) {
        auto batch = store().batch();
        // The values are spread so that each limited query has far more matches than it returns.
        // Each of the ten owners has 200 documents, and 666 documents carry tag 2. Since 7 and
        // 2000 share no factor, i * 7 % 2000 takes each value from 0 to 1999 exactly once, so no
        // two dates tie.
        for (int i = start; i < start + 500; ++i)
            batch.set(items.doc(QStringLiteral("d%1").arg(i, 5, 10, QLatin1Char('0'))),
                Map {{"owner", QStringLiteral("o%1").arg(i % 10)}, {"date", qint64(i * 7 % 2000)}, {"tags", Array {i % 3}}});
        run(batch.commit());
    }
    const struct {
        const char* name;
        Query query;
        int results;
        // An upper bound, checked with LE, so a plan that reads less still passes. The cursor row
        // allows 21: the document with date 1500 is read to find the start and then left out of
        // the 20 results.
        int maxRead;
    } cases[] = {
        {"equality with limit", items.where("owner", Op::Equal, "o3").limit(20), 20, 20},
        {"order with limit", items.orderBy("date").limit(20), 20, 20},
        {"range with order and limit", items.where("date", Op::GreaterOrEqual, 1000).orderBy("date").limit(20), 20, 20},
        {"cursor page (reads the cursor's own row)", items.orderBy("date", Direction::Descending).startAfter({1500}).limit(20), 20, 21},
        {"array-contains with limit", items.where("tags", Op::ArrayContains, 2).limit(20), 20, 20},
        {"equality on a rare value", items.where("owner", Op::Equal, "nobody"), 0, 0},
        {"limit to last", items.orderBy("date").limitToLast(5), 5, 5},
    };
    for (const auto& c : cases) {
        // The first query of a shape is answered while its index is built.
        EXPECT_EQ(run(c.query.get()).size(), c.results) << c.name;
        // The wait must come before the reset. Reads made by the first, unindexed run or while the
        // index is built would otherwise count against the second run.
        settleIndexes();
        resetDocumentsRead();
        EXPECT_EQ(run(c.query.get()).size(), c.results) << c.name;
        // Reaching the right result size is not enough here: a full scan would also return 20
        // documents, but after reading up to 2000.
        EXPECT_LE(documentsRead(), c.maxRead) << c.name;
    }
}

// The index answers exactly what a plain scan of the documents answers, for
// random documents and queries.
TEST_P(StoreTest, IndexedPlansAgreeWithAFullScan)
{
    // A fixed seed gives the same documents and queries on each run, so the trial number in a
    // failure message can be reproduced. Adding or removing a call to rng changes all the draws
    // after it.
    QRandomGenerator rng(42);
    // Integers past 2^53 share index keys with their neighbours.
    const qint64 wide = qint64(1) << 53;
    // Kept small so that equal values and ties come up often, and mixed so that comparisons cross
    // types. As a double, 9007199254740993 (2^53 + 1) rounds to 9007199254740992, the same as its
    // neighbour, so an index key alone cannot tell wide from wide + 1.
    const Value pool[] = {nullptr, false, true, 0, 1, 1.0, 2, 2.5, -1, std::nan(""), "", "a", "b", "ab", Timestamp {5, 0},
        Bytes(QByteArray("z")), Array {1, 2}, Array {"a"}, Map {{"k", 1}}, GeoPoint {1, 2}, wide, wide + 1, double(wide), -wide - 1};
    const int poolSize = int(std::size(pool));
    auto pick = [&] { return pool[rng.bounded(poolSize)]; };
    auto coll = store().collection("random");
    std::vector<StoredDocument> all;
    for (int i = 0; i < 150; ++i) {
        Map m;
        for (const char* f : {"x", "y", "z"}) {
            // Each field is left out about one time in four, which exercises the rule that a
            // document without the ordered or filtered field is not in the answer.
            if (rng.bounded(4) != 0)
                m[QString::fromLatin1(f)] = pick();
        }
        // With 150 draws from 1000 ids some can repeat, and a later set() then replaces the
        // earlier document. There may be fewer than 150 documents in the end.
        const QString id = QStringLiteral("r%1").arg(rng.bounded(1000));
        run(coll.doc(id).set(m));
    }
    // The reference data is read back from the store instead of being collected while writing, so
    // replaced documents do not appear in it twice.
    const QuerySnapshot snapshot = run(coll.get());
    for (const auto& d : snapshot.docs())
        all.push_back({d.reference().path(), d.data(), {}, {}, 0});

    const Op ops[] = {Op::Equal, Op::NotEqual, Op::Less, Op::LessOrEqual, Op::Greater, Op::GreaterOrEqual, Op::ArrayContains};
    // Each trial stacks optional parts on a bare collection query: a filter shape, up to two field
    // orders, an id order, a cursor and a limit. The parts are drawn independently, so the two
    // field orders may name the same field.
    for (int trial = 0; trial < 400; ++trial) {
        Query q = coll;
        const QString fields[] = {"x", "y", "z"};
        auto randomFilter = [&] { return Filter::field(fields[rng.bounded(3)], ops[rng.bounded(int(std::size(ops)))], pick()); };
        auto randomDirection = [&] { return rng.bounded(2) ? Direction::Ascending : Direction::Descending; };
        // Shape 0 leaves the query without a filter, 1 and 2 add a single one, and 3 joins two in
        // an or. A single filter is thus twice as likely as either of the others.
        if (const int shape = rng.bounded(4); shape == 1 || shape == 2)
            q = q.where(randomFilter());
        else if (shape == 3) // an or whose inequality orders the answer
            q = q.where(Filter::orOf({randomFilter(), randomFilter()}));
        if (rng.bounded(2))
            q = q.orderBy(fields[rng.bounded(3)], randomDirection());
        if (rng.bounded(2))
            q = q.orderBy(fields[rng.bounded(3)]);
        if (rng.bounded(3) == 0) // the id explicitly, in either direction
            q = q.orderBy(FieldPath::documentId(), randomDirection());
        // A cursor value needs an explicit order to belong to, so it is added only when there is
        // one. An order that begins with the document id is skipped, because pick() returns values
        // of any type and not ids.
        if (rng.bounded(3) == 0 && !q.definition().orderBy.empty() && !q.definition().orderBy.front().field.isDocumentId())
            q = q.startAt({pick()});
        // limitToLast() is refused without an explicit order, so that branch checks for one first.
        // The upper bound of bounded(1, 8) is exclusive, giving limits from 1 to 7.
        if (rng.bounded(2))
            q = rng.bounded(3) == 0 && !q.definition().orderBy.empty() ? q.limitToLast(rng.bounded(1, 8)) : q.limit(rng.bounded(1, 8));
        // Finds a range comparison with null or NaN at any depth of nested filters. It is a
        // std::function because a plain lambda cannot call itself by name. The test on f.op relies
        // on the four range operators being adjacent in Op, with Less first and GreaterOrEqual
        // last.
        const std::function<bool(const Filter&)> rangeOnNothing = [&](const Filter& f) {
            if (f.kind != Filter::Kind::Field)
                return std::any_of(f.children.begin(), f.children.end(), rangeOnNothing);
            return f.op >= Op::Less && f.op <= Op::GreaterOrEqual
                && (f.value.isNull() || (f.value.isDouble() && std::isnan(f.value.toDouble())));
        };
        // Such a query has no defined answer, so the trial checks for the refusal and moves on;
        // there is nothing to compare with the plain evaluation.
        if (const auto& fs = q.definition().filters; std::any_of(fs.begin(), fs.end(), rangeOnNothing)) {
            EXPECT_EQ(errorOf(q.get()), QStringLiteral("invalid-argument")) << "trial " << trial;
            continue;
        }
        // The expected answer comes from running the same query definition over the documents in
        // memory. Only the last path segment is kept, turning "random/r12" into "r12", to match
        // what ids() returns.
        QStringList expected;
        for (const auto& d : ops::evaluate(q.definition(), all))
            expected << d.path.section(u'/', -1);
        // Both before the query's index is built and after.
        EXPECT_EQ(ids(q), expected) << "trial " << trial;
        // From here the same query is answered with its index in place, and must give the same
        // list as the unindexed run above.
        settleIndexes();
        EXPECT_EQ(ids(q), expected) << "trial " << trial << ", indexed";
    }
}

// Queries whose answer would be undefined are refused when built or run,
// before anything is read.
TEST_P(QueryTest, QueriesWithoutADefinedAnswerAreRefused)
{
    // Shares both the id and the "n" value with items/b, so only its collection tells the two
    // apart. A cursor check that looked at ids or values alone would let it through.
    run(store().doc("other/b").set(Map {{"n", 2.5}}));
    run(store().doc("people/u1/items/x").set(Map {{"n", 10}}));
    const DocumentSnapshot elsewhere = run(store().doc("other/b").get());
    const DocumentSnapshot nested = run(store().doc("people/u1/items/x").get());
    const double nan = std::nan("");
    const struct {
        const char* name;
        // A function and not a finished Query, because some of these may throw while being built.
        // Calling it inside errorOf() catches the refusal at either point.
        std::function<Query()> query;
    } cases[] = {
        {"< null", [&] { return items().where("n", Op::Less, nullptr); }},
        {">= null", [&] { return items().where("n", Op::GreaterOrEqual, nullptr); }},
        {"<= NaN", [&] { return items().where("n", Op::LessOrEqual, nan); }},
        {"> NaN inside an or",
            [&] { return items().where(Filter::orOf({Filter::field("cat", Op::Equal, "A"), Filter::field("n", Op::Greater, nan)})); }},
        {"transform as a filter value", [&] { return items().where("n", Op::Equal, FieldValue::increment(1)); }},
        {"transform inside an in list", [&] { return items().where("n", Op::In, Array {1, FieldValue::deleteField()}); }},
        {"transform inside a map compared with",
            [&] { return items().where("m", Op::Equal, Map {{"at", FieldValue::serverTimestamp()}}); }},
        {"transform inside a list inside an or",
            [&] {
                return items().where(Filter::orOf({Filter::field("cat", Op::Equal, "A"),
                    Filter::field("tags", Op::ArrayContainsAny, Array {Array {FieldValue::arrayUnion({1})}})}));
            }},
        {"transform as a cursor value", [&] { return items().orderBy("n").startAt({FieldValue::increment(1)}); }},
        {"transform inside a cursor value", [&] { return items().orderBy("tags").endAt({Array {FieldValue::serverTimestamp()}}); }},
        {"cursor without values", [&] { return items().orderBy("n").startAfter(Array {}); }},
        {"cursor values without an order", [&] { return items().startAt({1}); }},
        {"cursor values with only an implicit order", [&] { return items().where("n", Op::Greater, 1).endBefore({3}); }},
        {"snapshot of another collection", [&] { return items().orderBy("n").startAfter(elsewhere); }},
        {"snapshot of a subcollection of the same id", [&] { return items().orderBy("n").startAt(nested); }},
        {"snapshot outside the collection group", [&] { return store().collectionGroup("items").orderBy("n").endAt(elsewhere); }},
        {"limitToLast without an order", [&] { return items().limitToLast(2); }},
        {"limitToLast with only an implicit order", [&] { return items().where("n", Op::Greater, 1).limitToLast(1); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { run(c.query().get()); }), QStringLiteral("invalid-argument")) << c.name;
        // count() returns no documents but must refuse the same queries, so each row is built
        // afresh and tried a second time.
        EXPECT_EQ(errorOf([&] { run(c.query().count()); }), QStringLiteral("invalid-argument")) << c.name;
    }

    // What stays allowed next to those.
    EXPECT_EQ(ids(items().where("n", Op::NotEqual, nullptr).orderBy("n").limitToLast(1)), (QStringList {"d"}));
    // The nested document was refused as a cursor for items() above but belongs to the collection
    // group. With n = 10 it sorts after the numbers 1, 2.5 and 3, which leaves only d, whose "n"
    // is a string.
    EXPECT_EQ(ids(store().collectionGroup("items").orderBy("n").startAfter(nested)), (QStringList {"d"}));
    // Values cannot be given for an implicit order, but a snapshot can: b stands at 2.5 in the
    // order that the inequality on "n" implies, and c with 3 follows.
    EXPECT_EQ(ids(items().where("n", Op::Greater, 1).startAfter(run(items().doc("b").get()))), (QStringList {"c"}));
}

// Values at the edges of the order (NaN, null in a list, geo points) answer
// the same from a full scan and from the index built for the query.
TEST_P(StoreTest, EdgeValuesAnswerTheSameWithTheirIndex)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    auto edge = store().collection("edge");
    // By "n" the order is p1 (NaN), p2 (-infinity), p4 (0), p3 (1). Geo points compare by latitude
    // and then longitude, with NaN before any number, so p3 at (0, NaN) comes just before p4 at
    // (0, -180). Since p4 has no "s", the not-in rows on that field leave it out.
    const std::pair<const char*, Map> docs[] = {
        {"p1", {{"n", nan}, {"g", GeoPoint(nan, 0)}, {"s", "x"}}},
        {"p2", {{"n", -inf}, {"g", GeoPoint(-90, 0)}, {"s", nullptr}}},
        {"p3", {{"n", 1}, {"g", GeoPoint(0, nan)}, {"s", "y"}}},
        {"p4", {{"n", 0}, {"g", GeoPoint(0, -180)}}},
    };
    for (const auto& [id, data] : docs)
        run(edge.doc(QString::fromLatin1(id)).set(data));
    const struct {
        const char* name;
        Query query;
        QStringList expected;
    } cases[] = {
        {"NaN latitude orders first", edge.orderBy("g"), {"p1", "p2", "p3", "p4"}},
        {"NaN latitude first under a limit", edge.orderBy("g").limit(1), {"p1"}},
        {"NaN latitude last descending", edge.orderBy("g", Direction::Descending), {"p4", "p3", "p2", "p1"}},
        {"NaN longitude before -180", edge.where("g", Op::GreaterOrEqual, GeoPoint(0, -180)).orderBy("g"), {"p4"}},
        {"geo point with NaN by equality", edge.where("g", Op::Equal, GeoPoint(nan, 0)), {"p1"}},
        {"NaN orders first among numbers", edge.orderBy("n").limit(2), {"p1", "p2"}},
        {"NaN is not below a number", edge.where("n", Op::Less, 5), {"p2", "p4", "p3"}},
        {"NaN is not above -infinity", edge.where("n", Op::GreaterOrEqual, -inf).limit(1), {"p2"}},
        {"NaN equals NaN", edge.where("n", Op::Equal, nan), {"p1"}},
        {"not-in with a null matches nothing", edge.where("n", Op::NotIn, Array {1, nullptr}), {}},
        {"not-in with only a null", edge.where("s", Op::NotIn, Array {nullptr}), {}},
        {"not-in without a null", edge.where("s", Op::NotIn, Array {"x"}), {"p2", "p3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(c.query), c.expected) << c.name;
        // Waits inside the loop, so each row is checked right after its own index is ready; later
        // rows may already find an index made for an earlier one.
        settleIndexes();
        EXPECT_EQ(ids(c.query), c.expected) << c.name << ", indexed";
    }
}

TEST_P(StoreTest, GeoPointsOffTheGlobeAreNotWritten)
{
    auto places = store().collection("places");
    run(places.doc("p").set(Map {{"at", GeoPoint(1, 2)}}));
    // Latitude is changed after construction, so the out-of-range 91 first meets a check when the
    // document is written.
    GeoPoint moved(1, 2);
    moved.latitude = 91;
    EXPECT_EQ(errorOf(places.doc("p").set(Map {{"at", moved}})), QStringLiteral("invalid-argument"));
    // Here the bad point sits in a list under a dotted field path, so the check has to look inside
    // nested values and apply to update() as well as set().
    EXPECT_EQ(errorOf(places.doc("p").update(Map {{"nested.at", Array {moved}}})), QStringLiteral("invalid-argument"));
    // Neither refused write may leave a trace: the document still holds the first point and has
    // gained no "nested" field.
    EXPECT_EQ(run(places.doc("p").get()).data(), (Map {{"at", GeoPoint(1, 2)}}));
}

// Orders whose walk through an index could end early or break ties by id
// alone answer as the full scan does, once their index is built too.
TEST_P(StoreTest, OrdersAnswerTheSameOnceTheirIndexIsBuilt)
{
    const FieldPath id = FieldPath::documentId();
    const qint64 wide = qint64(1) << 53;
    // Each collection is queried first without any index on it.
    const std::pair<const char*, std::vector<std::pair<const char*, Map>>> collections[] = {
        {"ties", {{"d1", {{"a", 1}, {"k", "x"}}}, {"d2", {{"a", 1}, {"k", "x"}}}, {"d3", {{"a", 1}, {"k", "x"}}}}},
        // Integers past 2^53 share index keys with their neighbours; the
        // ids run against their order.
        {"wide", {{"e0", {{"a", wide + 1}, {"k", "x"}}}, {"e1", {{"a", wide}, {"k", "x"}}}, {"e2", {{"a", -wide}, {"k", "x"}}},
                     {"e3", {{"a", -wide - 1}, {"k", "x"}}}, {"e4", {{"a", double(wide)}, {"k", "y"}}}}},
        {"either", {{"o1", {{"a", 5}, {"b", 2}}}, {"o2", {{"a", 3}, {"b", 0}}}, {"o3", {{"b", 2}}}, {"o4", {{"a", 0}, {"b", 2}}},
                       {"o5", {{"a", 1}, {"b", 0}}}}},
    };
    // All three collections are filled before the first query, so no write falls between the
    // unindexed and the indexed runs.
    for (const auto& [name, docs] : collections) {
        for (const auto& [docId, data] : docs)
            run(store().collection(name).doc(docId).set(data));
    }
    auto ties = store().collection("ties");
    auto wideColl = store().collection("wide");
    auto either = store().collection("either");
    // Matches o1, o2, o3 and o4. The inequality makes "a" the order, and o3 has no "a", so it
    // drops out although its "b" matches. What remains is o4 (0), o2 (3), o1 (5).
    const Filter aAboveOneOrB = Filter::orOf({Filter::field("a", Op::Greater, 1), Filter::field("b", Op::Equal, 2)});
    // In "wide" the full order by "a" is e3, e2, e1, e4, e0: e1 and e4 hold equal numbers, one
    // integer and one double, and fall back to their ids, while e0 is larger by one and must come
    // last despite having the lowest id. A limit of 1 shows whether the walk stops too early among
    // equal index keys.
    const struct {
        const char* name;
        Query query;
        QStringList expected;
    } cases[] = {
        {"id descending after a field", ties.orderBy("a").orderBy(id, Direction::Descending), {"d3", "d2", "d1"}},
        {"id descending after a field, limited", ties.orderBy("a").orderBy(id, Direction::Descending).limit(2), {"d3", "d2"}},
        {"id ascending after a descending field", ties.orderBy("a", Direction::Descending).orderBy(id).limit(2), {"d1", "d2"}},
        {"id descending after an equality's order",
            ties.where("k", Op::Equal, "x").orderBy("a").orderBy(id, Direction::Descending).limit(1), {"d3"}},
        {"id descending, last of the order", ties.orderBy("a").orderBy(id, Direction::Descending).limitToLast(1), {"d1"}},
        {"wide integers ascending", wideColl.orderBy("a").limit(1), {"e3"}},
        {"wide integers, the smallest past 2^53", wideColl.where("a", Op::GreaterOrEqual, 0).orderBy("a").limit(2), {"e1", "e4"}},
        {"wide integers descending", wideColl.orderBy("a", Direction::Descending).limit(1), {"e0"}},
        {"wide integers, last of the order", wideColl.orderBy("a").limitToLast(1), {"e0"}},
        {"wide integers in a pair index", wideColl.where("k", Op::Equal, "x").orderBy("a").limit(3), {"e3", "e2", "e1"}},
        {"wide integers in an implicit order", wideColl.where("a", Op::Greater, 0).limit(1), {"e1"}},
        {"wide integers by equality", wideColl.where("a", Op::Equal, wide + 1), {"e0"}},
        {"inequality inside an or orders by its field", either.where(aAboveOneOrB), {"o4", "o2", "o1"}},
        {"inequality inside an or, limited", either.where(aAboveOneOrB).limit(1), {"o4"}},
        {"inequality inside an and inside an or",
            either.where(Filter::orOf({Filter::andOf({Filter::field("a", Op::Less, 4), Filter::field("b", Op::Equal, 0)}),
                Filter::field("b", Op::Equal, 2)})).limit(2),
            {"o4", "o5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(c.query), c.expected) << c.name;
    // One wait between two full passes, so no row of the first pass gets help from a deliberately
    // finished index.
    settleIndexes();
    for (const auto& c : cases)
        EXPECT_EQ(ids(c.query), c.expected) << c.name << ", indexed";
}

// A get() lists its documents as Added in their order; the list is made on
// first use, so a copy asked first, or several threads at once, see the
// same list.
TEST_P(QueryTest, AGetListsItsDocumentsAsAdded)
{
    const QuerySnapshot snapshot = run(items().where("cat", Op::Equal, "A").get());
    // Copied before docChanges() is first called, so the copy is taken while the list does not
    // exist yet.
    const QuerySnapshot copy = snapshot;
    std::vector<const std::vector<DocumentChange>*> seen(4);
    {
        // Even threads ask the original and odd ones the copy. Each writes only its own slot of
        // seen, which was sized beforehand, so the slots need no lock. The index t is captured by
        // value because the loop goes on changing it.
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] { seen[t] = &(t % 2 ? copy : snapshot).docChanges(); });
        // All threads must be joined before seen is read below, and before the vector goes out of
        // scope: destroying a joinable std::thread ends the program.
        for (auto& t : threads)
            t.join();
    }
    const auto& changes = *seen[0];
    ASSERT_EQ(changes.size(), 3u);
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].type, DocumentChange::Type::Added);
        // Added documents had no earlier position, which is expressed as -1; the new index is the
        // position in docs().
        EXPECT_EQ(changes[i].oldIndex, -1);
        EXPECT_EQ(changes[i].newIndex, int(i));
        EXPECT_EQ(changes[i].document.id(), snapshot.docs()[i].id());
        EXPECT_EQ(changes[i].document.get("cat").toString(), QStringLiteral("A"));
    }
    // Compares addresses and not contents: the original and its copy must hand out the very same
    // list, not equal ones built separately.
    for (const auto* other : seen)
        EXPECT_EQ(other, seen[0]);
}
