/*
 * Checks, without opening a database, which walk planQuery picks for a query and within which
 * bounds. A fixed catalog of index definitions plays the part of a store's indexes, the builder Q
 * writes queries in one line, and kShapes pairs each query with the plan it must give. One test
 * runs over that table, comparing the walk, the index, the settled filter and the look-ups; the
 * other looks at the bounds, direction and limit of single plans.
 */
#include "platform/docstore/local/query_plan.h"
#include "platform/docstore/local/value_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace docstore;

namespace {

using Walk = QueryPlan::Walk;

// orderField is taken for Pair alone; one passed with another kind is ignored.
IndexDef index(qint64 id, const char* collectionId, IndexKind kind, const char* field, const char* orderField = "",
    bool building = false)
{
    IndexDef def;
    def.id = id;
    def.collectionId = QString::fromUtf8(collectionId);
    def.collectionIdUtf8 = def.collectionId.toUtf8();
    def.kind = kind;
    def.field = FieldPath(field);
    if (kind == IndexKind::Pair)
        def.orderField = FieldPath(orderField);
    def.building = building;
    return def;
}

// What the file of these tests holds: "items" has built indexes on owner,
// date, (owner, date) and tags, one on amount still being built; "notes"
// has one on owner.
const std::vector<IndexDef> kCatalog = {
    index(1, "items", IndexKind::Values, "owner"),
    index(2, "items", IndexKind::Values, "date"),
    index(3, "items", IndexKind::Pair, "owner", "date"),
    index(4, "items", IndexKind::Elements, "tags"),
    index(5, "items", IndexKind::Values, "amount", "", true),
    index(6, "notes", IndexKind::Values, "owner"),
};

// Each step returns the object itself, so calls chain and `.q` at the end hands over the
// definition. Nothing is checked or filled in here; planQuery gets just what was written.
struct Q {
    QueryDefinition q;
    Q(const char* collection) { q.collectionPath = QString::fromUtf8(collection); }
    static Q group(const char* id)
    {
        // A group query leaves the path empty and names the collection id instead.
        Q g("");
        g.q.collectionGroup = QString::fromUtf8(id);
        return g;
    }
    Q& where(const char* field, Op op, Value v)
    {
        q.filters.push_back(Filter::field(FieldPath(field), op, std::move(v)));
        return *this;
    }
    Q& orderBy(const char* field, Direction d = Direction::Ascending)
    {
        q.orderBy.push_back({FieldPath(field), d});
        return *this;
    }
    Q& limit(qint64 n)
    {
        q.limit = n;
        return *this;
    }
    Q& last()
    {
        q.limitToLast = true;
        return *this;
    }
};

// A look-up as "kind(field[,order]) state", with "+" when the plan asks
// for the index to be made.
QString describe(const QueryPlan::Lookup& l)
{
    // Indexed by the enums' numeric values, so the order of the names must follow the order of the
    // enumerators.
    static const char* kinds[] = {"values", "elements", "pair"};
    static const char* states[] = {"built", "building", "missing"};
    QString field = l.field.toString();
    if (l.kind == IndexKind::Pair)
        field += u',' + l.orderField.toString();
    return QStringLiteral("%1(%2) %3%4").arg(QLatin1String(kinds[int(l.kind)]), field, QLatin1String(states[int(l.state)]),
        l.request ? QStringLiteral("+") : QString());
}

struct Shape {
    const char* name;
    std::function<Q()> query;
    Walk walk;
    qint64 index; // 0: none
    // Position of the filter that the walk alone has proven, so 0 means the first filter, and
    // nullopt means that no filter may be skipped.
    std::optional<size_t> settledFilter;
    // Compared with walkOrderIsFinal: when the walk yields the final order, reading can stop as
    // soon as the limit is met; otherwise results have to be sorted before the limit can cut them.
    bool stopsAtLimit;
    // The order counts. For owner equal, ordered by amount, the plan first looks for
    // pair(owner,amount), which is missing and gets requested, then values(amount), still being
    // built, and last values(owner), which it walks.
    QStringList lookups;
    // The walk alone settles each document: none of their fields is read.
    bool settlesEveryDocument = false;
};

// Index numbers are ids from kCatalog: owner equal, ordered by date, walks 3, the pair, while the
// same equality without an order walks 1. A query on users/u1/notes finds index 6 by the last part
// of its path.
const Shape kShapes[] = {
    {"equality only", [] { return Q("items").where("owner", Op::Equal, "o1").limit(20); },
        Walk::IdOrderedIndex, 1, 0, true, {"values(owner) built+"}, true},
    {"equality in a subcollection uses its group's index", [] { return Q("users/u1/notes").where("owner", Op::Equal, "o1"); },
        Walk::IdOrderedIndex, 6, 0, true, {"values(owner) built+"}, true},
    {"equality past exact keys in id order", [] { return Q("items").where("owner", Op::Equal, qint64(1) << 60).limit(20); },
        Walk::IdOrderedIndex, 1, std::nullopt, true, {"values(owner) built+"}},
    {"equality and order", [] { return Q("items").where("owner", Op::Equal, "o1").orderBy("date").limit(20); },
        Walk::OrderedIndex, 3, 0, true, {"pair(owner,date) built+"}, true},
    // Past 2^53 integers share index keys, so the walk's matches are checked.
    {"equality on a number past exact keys", [] { return Q("items").where("owner", Op::Equal, qint64(1) << 60).orderBy("date"); },
        Walk::OrderedIndex, 3, std::nullopt, true, {"pair(owner,date) built+"}},
    {"order only", [] { return Q("items").orderBy("date", Direction::Descending).limit(5); },
        Walk::OrderedIndex, 2, std::nullopt, true, {"values(date) built+"}, true},
    {"order by two fields sorts tie groups", [] { return Q("items").orderBy("date").orderBy("owner").limit(5); },
        Walk::OrderedIndex, 2, std::nullopt, false, {"values(date) built+"}},
    {"id after the field in the other direction sorts tie groups",
        [] {
            // An ascending walk gives entries of the same date in ascending id order, so ids
            // wanted descending mean sorting each group of equal dates.
            Q q("items");
            q.orderBy("date").limit(5).q.orderBy.push_back({FieldPath::documentId(), Direction::Descending});
            return q;
        },
        Walk::OrderedIndex, 2, std::nullopt, false, {"values(date) built+"}},
    {"id after the field in its direction stops at the limit",
        [] {
            // Read backwards, the index gives both dates and ids descending, which is the order
            // asked for.
            Q q("items");
            q.orderBy("date", Direction::Descending).limit(5).q.orderBy.push_back({FieldPath::documentId(), Direction::Descending});
            return q;
        },
        Walk::OrderedIndex, 2, std::nullopt, true, {"values(date) built+"}, true},
    {"inequality inside an or orders by its field",
        [] {
            // No order is given, so the inequality on date supplies it. Neither branch of the or
            // has to hold for every result, so no filter is settled and documents are still
            // checked.
            Q q("items");
            q.q.filters.push_back(Filter::orOf({Filter::field("owner", Op::Equal, "o1"), Filter::field("date", Op::Greater, 5)}));
            return q.limit(3);
        },
        Walk::OrderedIndex, 2, std::nullopt, true, {"values(date) built+"}},
    {"equality and order from a cursor on",
        [] {
            // The walk still settles the equality, but the cursor needs the documents' fields, so
            // settlesEveryDocument is false here.
            Q q("items");
            q.where("owner", Op::Equal, "o1").orderBy("date").limit(20).q.start = Bound {{Value(7)}, true};
            return q;
        },
        Walk::OrderedIndex, 3, 0, true, {"pair(owner,date) built+"}},
    {"range on the order field", [] { return Q("items").where("date", Op::Greater, 5).orderBy("date"); },
        Walk::OrderedIndex, 2, std::nullopt, true, {"values(date) built+"}},
    {"array-contains", [] { return Q("items").where("tags", Op::ArrayContains, "red"); },
        Walk::IdOrderedIndex, 4, std::nullopt, true, {"elements(tags) built+"}},
    {"index still being built", [] { return Q("items").orderBy("amount").limit(3); },
        Walk::Collection, 0, std::nullopt, false, {"values(amount) building+"}},
    {"pair not made yet: the equality's matches", [] { return Q("items").where("owner", Op::Equal, "o1").orderBy("amount"); },
        Walk::EqualityMatches, 1, std::nullopt, false,
        {"pair(owner,amount) missing+", "values(amount) building", "values(owner) built"}},
    {"no index for the equality yet", [] { return Q("items").where("status", Op::Equal, "open").limit(3); },
        Walk::IdOrderedCollection, 0, std::nullopt, true, {"values(status) missing+"}},
    {"no index in another collection", [] { return Q("users/u1/contacts").orderBy("date"); },
        Walk::Collection, 0, std::nullopt, false, {"values(date) missing+"}},
    {"ordered by id alone", [] { return Q("items").limit(10); },
        Walk::IdOrderedCollection, 0, std::nullopt, true, {}, true},
    {"collection group", [] { return Q::group("notes").where("owner", Op::Equal, "o1"); },
        Walk::Group, 0, std::nullopt, false, {}},
    {"limit of none", [] { return Q("items").orderBy("date").limit(0); },
        Walk::None, 0, std::nullopt, false, {}},
};

TEST(QueryPlan, EachQueryShapeWalksTheIndexMeantForIt)
{
    for (const Shape& shape : kShapes) {
        const QueryPlan plan = planQuery(shape.query().q, kCatalog);
        EXPECT_EQ(plan.walk, shape.walk) << shape.name;
        // 0 marks shapes that walk no index, where plan.index is not compared.
        if (shape.index != 0) {
            EXPECT_EQ(plan.index, shape.index) << shape.name;
        }
        EXPECT_EQ(plan.settledFilter, shape.settledFilter) << shape.name;
        if (shape.walk != Walk::None && shape.walk != Walk::Group) {
            EXPECT_EQ(plan.walkOrderIsFinal, shape.stopsAtLimit) << shape.name;
        }
        EXPECT_EQ(plan.settlesEveryDocument(shape.query().q), shape.settlesEveryDocument) << shape.name;
        QStringList lookups;
        for (const auto& l : plan.lookups)
            lookups << describe(l);
        EXPECT_EQ(lookups, shape.lookups) << shape.name;
        // An empty list counts as all built, so plans without look-ups must not wait. The text
        // "building" does not contain "built", so an unfinished index counts as waiting.
        const bool allBuilt = std::all_of(lookups.begin(), lookups.end(), [](const QString& l) { return l.contains(QLatin1String(" built")); });
        EXPECT_EQ(plan.waitsForIndexes(), !allBuilt) << shape.name;
    }
}

TEST(QueryPlan, BoundsAndDirectionComeFromFiltersCursorsAndLimitToLast)
{
    {
        // A range and an equality on the order field keep the tighter bound
        // on each side.
        const QueryPlan plan = planQuery(Q("items").where("date", Op::GreaterOrEqual, 5).where("date", Op::Less, 9).orderBy("date").q, kCatalog);
        EXPECT_EQ(plan.lo, codec::indexKey(5));
        EXPECT_EQ(plan.hi, codec::indexKey(9));
        EXPECT_TRUE(plan.hiInclusive) << "keys may be cut short, so the end key is read and each document checked";
        EXPECT_FALSE(plan.descending);
    }
    {
        const QueryPlan plan = planQuery(Q("items").where("date", Op::Greater, 5).orderBy("date").q, kCatalog);
        // Greater gives the same start key as GreaterOrEqual above, so this key alone does not
        // leave out 5 itself.
        EXPECT_EQ(plan.lo, codec::indexKey(5));
        // With no upper filter the walk ends where the values of the same class as 5 end, so it
        // does not run on into values of other classes.
        EXPECT_EQ(plan.hi, codec::classEnd(Value(5)));
        EXPECT_FALSE(plan.hiInclusive);
    }
    {
        // The last three of a descending order are read from the lowest up
        // and turned around.
        const QueryPlan plan = planQuery(Q("items").orderBy("date", Direction::Descending).limit(3).last().q, kCatalog);
        // With dates 1 to 9 the order asked for is 9 to 1 and its last three are 3, 2, 1: the walk
        // reads 1, 2, 3, and the result is reversed.
        EXPECT_FALSE(plan.descending);
        EXPECT_TRUE(plan.reverse);
        EXPECT_EQ(plan.limit, 3);
    }
    {
        Q q("items");
        q.orderBy("date");
        // Cursor values turn into bounds the way filter values do, giving 7 to 20 here without a
        // filter.
        q.q.start = Bound {{Value(7)}, true};
        q.q.end = Bound {{Value(20)}, false};
        const QueryPlan plan = planQuery(q.q, kCatalog);
        EXPECT_EQ(plan.lo, codec::indexKey(7));
        EXPECT_EQ(plan.hi, codec::indexKey(20));
    }
    {
        // Until an index serves the order, nothing bounds the walk.
        const QueryPlan plan = planQuery(Q("items").where("amount", Op::Greater, 1).orderBy("amount").q, kCatalog);
        // Index 5 on amount is still being built, so the whole collection is read and the filter's
        // value sets no start key.
        EXPECT_EQ(plan.walk, Walk::Collection);
        EXPECT_FALSE(plan.lo);
        EXPECT_FALSE(plan.hi);
    }
}

} // namespace
