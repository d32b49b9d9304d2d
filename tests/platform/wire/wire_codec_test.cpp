/*
 * Tests the codec between the store's types and CBOR: values, field paths, queries, writes, read
 * versions and documents. Valid data is encoded, carried through a frame by overTheWire, decoded
 * and compared with the original by helpers that recurse into nested parts. Limits on depth are
 * tested against the store's own checks, ops::validate and ops::checkQuery, so that wire and store
 * accept the same data. Malformed input is made by taking a valid encoding and changing one thing,
 * and the originals are decoded at the end to show that the change caused the refusal.
 */
#include "platform/docstore/document_ops.h"
#include "platform/docstore/field_value.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"
#include "tests/platform/wire/wire_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace wire_codec_test {

using namespace docstore;
using wire_testing::same;
using wire_testing::sameMaps;

namespace {

// Through the bytes a connection carries, so the frame check sees each
// encoding too.
QCborValue overTheWire(const QCborValue& v)
{
    // A frame must have a map at its top, so the value is wrapped under one key and taken out
    // again. The wrapper adds a level of nesting that the frame check sees but the value codec
    // does not.
    QCborMap holder;
    holder.insert(QLatin1String("v"), v);
    return wire::decodeFrame(wire::encodeFrame(holder)).value(QLatin1String("v"));
}

// A map field nested `levels` deep: {"a": {"a": … {"a": 1}}}, whose leaf
// stands at depth `levels` counting the document's own fields as 1.
Map nestedMap(int levels)
{
    // The loop starts at 1 because the return adds the last level. For levels = 3 it runs twice,
    // giving {"a": {"a": 1}}, and the return wraps that once more. For levels = 1 it does not run,
    // and the result is {"a": 1}.
    Value v = 1;
    for (int i = 1; i < levels; ++i)
        v = Map {{"a", v}};
    return Map {{"a", v}};
}

TEST(WireCodec, EveryValueTypeComesBackAsItWas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Chosen for what a careless encoding would lose: the ends of the integer range, doubles that
    // look like integers, negative zero, NaN, empty strings, bytes and containers, and integers
    // beside doubles in one array. The byte value gives its length explicitly because it begins
    // with a zero byte, which would otherwise end it. Transforms are included since they are
    // values too, with an increment in both its integer and its double form.
    const std::vector<Value> values {
        Value(nullptr),
        Value(false),
        Value(true),
        Value(qint64(0)),
        Value(std::numeric_limits<qint64>::max()),
        Value(std::numeric_limits<qint64>::min()),
        Value(1.0), // stays a double, not the integer 1
        Value(0.0),
        Value(-0.0),
        Value(nan),
        Value(std::numeric_limits<double>::infinity()),
        Value(-std::numeric_limits<double>::infinity()),
        Value(std::numeric_limits<double>::denorm_min()),
        Value(""),
        Value(QString::fromUtf8("é \xf0\x9f\x98\x80 \0 nul", 15)),
        Value(Bytes(QByteArray())),
        Value(Bytes(QByteArray("\x00\xff\x80", 3))),
        Value(Timestamp {0, 0}),
        Value(Timestamp {-62135596800, 999'999'999}),
        Value(Timestamp {std::numeric_limits<qint64>::max(), 1}),
        Value(DocumentPath(QStringLiteral("users/u1/contacts/c1"))),
        Value(GeoPoint {-90, 180}),
        Value(GeoPoint::unchecked(nan, 1.5)),
        Value(Array {}),
        Value(Array {1, 1.0, "x", Map {{"k", Array {}}}}),
        Value(Map {}),
        Value(Map {{"", 1}, {"b", Map {{"c", nullptr}}}, {QString::fromUtf8("\xf0\x9f\x98\x80"), 2}}),
        FieldValue::serverTimestamp(),
        FieldValue::deleteField(),
        FieldValue::arrayUnion({1, "two", Map {{"three", 3}}}),
        FieldValue::arrayRemove({}),
        FieldValue::increment(qint64(-7)),
        FieldValue::increment(0.5),
        FieldValue::increment(std::numeric_limits<qint64>::min()),
    };
    for (const Value& v : values) {
        // The helper same is needed because NaN never equals itself under ==, so a plain
        // comparison would reject a correct round trip.
        const Value back = wire::valueFromCbor(overTheWire(wire::toCbor(v)));
        EXPECT_TRUE(same(v, back)) << v.debugString().toStdString();
    }

    // A map of many keys is built another way than a small one.
    Map wide;
    // Cycles through the values, so each of the 34 appears 50 times in a map of 1700 keys; k0 and
    // k34, for example, both hold null. Growing the list above grows this map with it.
    for (size_t i = 0; i < 50 * values.size(); ++i)
        wide.emplace(QStringLiteral("k%1").arg(i), values[i % values.size()]);
    EXPECT_TRUE(sameMaps(wide, wire::mapFromCbor(overTheWire(wire::toCbor(wide)))));
}

TEST(WireCodec, NestingStopsWhereTheStoreStops)
{
    // The deepest map the store allows must pass through encoder, frame and decoder. Validating
    // the decoded copy confirms that the store would still take it.
    const Map deepest = nestedMap(ops::kMaxDepth);
    const Map decoded = wire::mapFromCbor(overTheWire(wire::toCbor(deepest)));
    EXPECT_TRUE(sameMaps(deepest, decoded));
    EXPECT_NO_THROW(ops::validate(decoded));

    const Map tooDeep = nestedMap(ops::kMaxDepth + 1);
    // Shows that the store refuses this depth as well, so the refusal below matches its limit and
    // is not an extra restriction of the wire.
    EXPECT_THROW(ops::validate(tooDeep), StoreError);
    try {
        // Goes without overTheWire on purpose: the frame has a nesting bound of its own, and a
        // refusal has to come from the value codec to count here.
        wire::mapFromCbor(wire::toCbor(tooDeep));
        FAIL() << "a map nested past the limit decoded";
    } catch (const wire::WireError& e) {
        EXPECT_EQ(e.code(), "invalid-argument");
    }

    // Built by hand, a value may be nested far past what any frame carries:
    // encoding it is refused rather than recursing off the stack.
    Value abyss = 1;
    // Each pass wraps the value in one more array, for 100000 levels in the end.
    for (int i = 0; i < 100'000; ++i)
        abyss = Array {abyss};
    // Both entry points, for a single value and for a map of fields, have to apply the depth limit
    // while encoding.
    EXPECT_THROW(wire::toCbor(abyss), wire::WireError);
    EXPECT_THROW(wire::toCbor(Map {{"a", abyss}}), wire::WireError);

    // An array union's elements count as the array elements they become.
    const Map unionAtLimit {{"a", FieldValue::arrayUnion({Value(nestedMap(ops::kMaxDepth - 2))})}};
    // Field a is level 1 and the union's element level 2. The map inside adds kMaxDepth - 2
    // levels, which puts its leaf exactly at kMaxDepth.
    EXPECT_NO_THROW(wire::mapFromCbor(wire::toCbor(unionAtLimit)));
    // One level more inside the element puts the leaf at kMaxDepth + 1, so a decoder that ignored
    // the level of the union itself would wrongly accept this.
    const Map unionPast {{"a", FieldValue::arrayUnion({Value(nestedMap(ops::kMaxDepth - 1))})}};
    EXPECT_THROW(wire::mapFromCbor(wire::toCbor(unionPast)), wire::WireError);
}

TEST(WireCodec, TimestampsAndFieldPaths)
{
    // Includes negative seconds with the largest nanosecond part. Seconds may be negative but
    // nanoseconds may not: the malformed cases refuse a negative part and one of 10^9.
    for (const Timestamp t : {Timestamp {0, 0}, Timestamp {-1, 999'999'999}, Timestamp {1'700'000'000, 123}})
        EXPECT_EQ(wire::timestampFromCbor(overTheWire(wire::toCbor(t))), t);

    // Segments travel verbatim: a key holding a dot stays one segment.
    for (const FieldPath& f : {FieldPath::documentId(), FieldPath("a.b.c"), FieldPath::of({"a.b", "`", " "})})
        EXPECT_EQ(wire::fieldPathFromCbor(overTheWire(wire::toCbor(f))), f);
}

Filter field(const char* path, Op op, Value v) { return Filter::field(FieldPath(path), op, std::move(v)); }

// Walks two filter trees in step. It returns void because the ASSERT macros need that, and a
// failed ASSERT ends only the current call: a caller up the tree goes on with its next child.
void expectSameFilter(const Filter& a, const Filter& b)
{
    ASSERT_EQ(int(a.kind), int(b.kind));
    EXPECT_EQ(a.fieldPath, b.fieldPath);
    EXPECT_EQ(int(a.op), int(b.op));
    EXPECT_TRUE(same(a.value, b.value));
    // Must stop on a mismatch, since the loop indexes b by the size of a.
    ASSERT_EQ(a.children.size(), b.children.size());
    for (size_t i = 0; i < a.children.size(); ++i)
        expectSameFilter(a.children[i], b.children[i]);
}

void expectSameBound(const std::optional<Bound>& a, const std::optional<Bound>& b)
{
    // After this both are set or both are empty, so testing a alone is enough before either is
    // dereferenced.
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a)
        return;
    EXPECT_TRUE(wire_testing::sameArrays(a->values, b->values));
    EXPECT_EQ(a->inclusive, b->inclusive);
    EXPECT_EQ(a->fromDocument, b->fromDocument);
}

// Filters and orderings are compared by position, so a codec that reordered them would fail even
// if it kept them all. Both sizes are asserted first to keep the indexing in range.
void expectSameQuery(const QueryDefinition& a, const QueryDefinition& b)
{
    EXPECT_EQ(a.collectionPath, b.collectionPath);
    EXPECT_EQ(a.collectionGroup, b.collectionGroup);
    ASSERT_EQ(a.filters.size(), b.filters.size());
    for (size_t i = 0; i < a.filters.size(); ++i)
        expectSameFilter(a.filters[i], b.filters[i]);
    ASSERT_EQ(a.orderBy.size(), b.orderBy.size());
    for (size_t i = 0; i < a.orderBy.size(); ++i) {
        EXPECT_EQ(a.orderBy[i].field, b.orderBy[i].field);
        EXPECT_EQ(int(a.orderBy[i].direction), int(b.orderBy[i].direction));
    }
    EXPECT_EQ(a.limit, b.limit);
    EXPECT_EQ(a.limitToLast, b.limitToLast);
    expectSameBound(a.start, b.start);
    expectSameBound(a.end, b.end);
}

// A filter value crosses the wire exactly when the store takes it, lists
// of the list operators included.
TEST(WireCodec, FilterValuesNestAsDeepAsTheStoreAllows)
{
    // Wraps the number 1 in the given number of arrays: 0 gives 1 and 2 gives [[1]].
    const auto nested = [](int levels) {
        Value v = 1;
        for (int i = 0; i < levels; ++i)
            v = Array {v};
        return v;
    };
    for (const Op op : {Op::Equal, Op::ArrayContains, Op::In, Op::NotIn, Op::ArrayContainsAny}) {
        // The list operators take an array of candidates, so the nested value is put in as one
        // element of such a list. The other operators take it directly as their operand.
        const bool list = op == Op::In || op == Op::NotIn || op == Op::ArrayContainsAny;
        int accepted = 0, refused = 0;
        // Five depths around the limit, from kMaxDepth - 3 to kMaxDepth + 1. The exact border may
        // differ between operators, so no depth is named as the last good one; the store decides.
        for (int levels = ops::kMaxDepth - 3; levels <= ops::kMaxDepth + 1; ++levels) {
            QueryDefinition q;
            q.collectionPath = QStringLiteral("c");
            q.filters = {field("a", op, list ? Value(Array {nested(levels)}) : nested(levels))};
            bool storeTakes = true, wireTakes = true;
            try {
                ops::checkQuery(q);
            } catch (const StoreError&) {
                storeTakes = false;
            }
            // The codec's refusal is caught as a StoreError. If WireError could not be caught as
            // one, it would escape here and fail the test.
            try {
                wire::queryFromCbor(overTheWire(wire::toCbor(q)));
            } catch (const StoreError&) {
                wireTakes = false;
            }
            // Agreement is checked in both directions: the wire may neither refuse what the store
            // takes nor let through what it rejects.
            EXPECT_EQ(wireTakes, storeTakes) << int(op) << " at " << levels;
            (storeTakes ? accepted : refused)++;
        }
        // Guards against an empty proof. If the range stopped crossing the border, the comparison
        // above would hold without testing it, so each operator must have at least one acceptance
        // and one refusal.
        EXPECT_GT(accepted, 0) << int(op);
        EXPECT_GT(refused, 0) << int(op);
    }
}

TEST(WireCodec, EveryPartOfAQueryComesBack)
{
    QueryDefinition full;
    full.collectionPath = QStringLiteral("users/u1/contacts");
    // Uses every comparison and list operator that the codec tests know, with operands of varied
    // types. The last entry puts an "and" inside an "or", with one leaf on the document id, so
    // groups have to be decoded recursively.
    full.filters = {
        field("a", Op::Equal, 1),
        field("b", Op::NotEqual, nullptr),
        field("c", Op::Less, 2.5),
        field("c", Op::LessOrEqual, Timestamp {5, 6}),
        field("d", Op::Greater, "x"),
        field("d", Op::GreaterOrEqual, Bytes(QByteArray("b"))),
        field("tags", Op::ArrayContains, "t"),
        field("tags", Op::ArrayContainsAny, Array {"t", "u"}),
        Filter::orOf({field("e", Op::In, Array {1, 2}),
            Filter::andOf({field("f", Op::NotIn, Array {GeoPoint {1, 2}}),
                Filter::field(FieldPath::documentId(), Op::Equal, DocumentPath(QStringLiteral("users/u1/contacts/c1")))})}),
    };
    full.orderBy = {{FieldPath("c"), Direction::Descending}, {FieldPath::documentId(), Direction::Ascending}};
    full.limit = 25;
    full.limitToLast = true;
    // The two flags differ within each bound and are reversed between start and end, so a codec
    // that swapped the flags or the bounds could not pass.
    full.start = Bound {{3, "id"}, false, true};
    full.end = Bound {{9}, true, false};

    // Sets only the group and a limit of 0, which must come back as 0. Together with the default
    // query in the loop, this covers queries in which most parts are unset.
    QueryDefinition group;
    group.collectionGroup = QStringLiteral("contacts");
    group.limit = 0;

    for (const QueryDefinition& q : {full, group, QueryDefinition {}}) {
        // The comparison helpers report their own lines, so the trace is what tells which query
        // failed. The default query shows as a bare "|".
        SCOPED_TRACE(q.collectionPath.toStdString() + "|" + q.collectionGroup.toStdString());
        expectSameQuery(q, wire::queryFromCbor(overTheWire(wire::toCbor(q))));
    }
}

TEST(WireCodec, WritesReadVersionsAndDocumentsComeBack)
{
    // One write of each kind, with three forms of merge. An empty list of merge fields is
    // ambiguous by itself, which is why the last member, hasMergeFields, must travel too.
    WriteOperation set {WriteOperation::Kind::Set, QStringLiteral("a/1"),
        Map {{"n", 1}, {"at", FieldValue::serverTimestamp()}}, {}, false};
    WriteOperation mergeAll {WriteOperation::Kind::Merge, QStringLiteral("a/2"), Map {{"m", Map {{"x", 1}}}}, {}, false};
    // The data also holds m.y, which the merge fields do not name. The codec has to carry it
    // unchanged and leave the selection to the store.
    WriteOperation mergeSome {WriteOperation::Kind::Merge, QStringLiteral("a/3"),
        Map {{"m", Map {{"x", 1}, {"y", 2}}}, {"gone", FieldValue::deleteField()}},
        {FieldPath("m.x"), FieldPath("gone")}, true};
    // A merge naming no field writes nothing, unlike a merge of every leaf.
    WriteOperation mergeNone {WriteOperation::Kind::Merge, QStringLiteral("a/4"), Map {{"m", 1}}, {}, true};
    // In an update the key "m.x" is a single key containing a dot, and it must not be split into
    // nested maps on the way.
    WriteOperation update {WriteOperation::Kind::Update, QStringLiteral("a/5"),
        Map {{"m.x", FieldValue::increment(1)}, {"list", FieldValue::arrayUnion({1})}}, {}, false};
    // A delete carries no data; the malformed cases refuse one that does.
    WriteOperation remove {WriteOperation::Kind::Delete, QStringLiteral("a/6"), {}, {}, false};
    const std::vector<WriteOperation> writes {set, mergeAll, mergeSome, mergeNone, update, remove};

    const auto back = wire::writesFromCbor(overTheWire(wire::toCbor(writes)));
    // Asserted, as the loop indexes back by the size of writes.
    ASSERT_EQ(back.size(), writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(writes[i].path.toStdString());
        EXPECT_EQ(int(back[i].kind), int(writes[i].kind));
        EXPECT_EQ(back[i].path, writes[i].path);
        EXPECT_TRUE(sameMaps(back[i].data, writes[i].data));
        // This line tells mergeAll from mergeNone: both have an empty list of fields, and only the
        // flag differs.
        EXPECT_EQ(back[i].hasMergeFields, writes[i].hasMergeFields);
        EXPECT_EQ(back[i].mergeFields, writes[i].mergeFields);
    }

    // Versions at both ends of the allowed range, 0 and the largest qint64; -1 is refused below.
    const std::vector<ReadVersion> reads {{QStringLiteral("a/1"), 0}, {QStringLiteral("a/2"), std::numeric_limits<qint64>::max()}};
    const auto readsBack = wire::readVersionsFromCbor(overTheWire(wire::toCbor(reads)));
    ASSERT_EQ(readsBack.size(), 2u);
    EXPECT_EQ(readsBack[1].path, reads[1].path);
    EXPECT_EQ(readsBack[1].version, reads[1].version);

    // Create time, update time and version all differ, so none can stand in for another unnoticed.
    // One field holds a time with negative seconds.
    const StoredDocument doc {QStringLiteral("users/u1"), Map {{"name", "Ada"}, {"born", Timestamp {-4'000'000'000, 5}}},
        Timestamp {10, 1}, Timestamp {20, 999'999'999}, 42};
    // The same document twice is enough to exercise the list form. The size is asserted, and the
    // first copy is checked in full.
    const auto docs = wire::storedDocumentsFromCbor(overTheWire(wire::toCbor(std::vector<StoredDocument> {doc, doc})));
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].path, doc.path);
    EXPECT_TRUE(sameMaps(docs[0].data, doc.data));
    EXPECT_EQ(docs[0].createTime, doc.createTime);
    EXPECT_EQ(docs[0].updateTime, doc.updateTime);
    EXPECT_EQ(docs[0].version, doc.version);
}

// Builders of malformed input, each a valid encoding with one thing wrong.
QCborValue tagged(quint64 tag, QCborValue content) { return QCborValue(QCborTag(tag), std::move(content)); }

QCborMap goodQuery()
{
    // Filters, orderBy and start are filled in, while end is left unset, so cases on the first
    // three replace a valid part and cases on end add one.
    QueryDefinition q;
    q.collectionPath = QStringLiteral("c");
    q.filters = {field("a", Op::Equal, 1)};
    q.orderBy = {{FieldPath("a"), Direction::Ascending}};
    q.start = Bound {{1}, true, false};
    return wire::toCbor(q);
}

// Takes the map by value, so the change stays in the copy. An existing key has its value replaced
// and a missing one is added.
QCborMap with(QCborMap m, QLatin1String key, QCborValue v)
{
    m.insert(key, std::move(v));
    return m;
}

// Removing a key that is not there changes nothing, so a misspelled key leaves a good map that
// decodes, and the case then fails visibly.
QCborMap without(QCborMap m, QLatin1String key)
{
    m.remove(key);
    return m;
}

// {"and": [{"and": [… {field} …]}]} with `levels` and-levels.
QCborValue nestedFilter(int levels)
{
    // The leaf is written out by hand in the wire's form: the field as a list of segments, the
    // operator as text, and the operand.
    QCborMap leaf;
    leaf.insert(QLatin1String("field"), QCborArray {QStringLiteral("a")});
    leaf.insert(QLatin1String("op"), QStringLiteral("=="));
    leaf.insert(QLatin1String("value"), 1);
    QCborValue f = leaf;
    // Each pass puts the filter so far into a one-element "and" list. With levels = 0 the plain
    // leaf is returned, which the cases also use as a single valid filter.
    for (int i = 0; i < levels; ++i) {
        QCborMap m;
        m.insert(QLatin1String("and"), QCborArray {f});
        f = m;
    }
    return f;
}

QCborMap goodWrite()
{
    // A merge with named fields serves as the base because changing only its kind gives two faulty
    // writes: a "delete" that has data and a "set" that has merge fields.
    return wire::toCbor(WriteOperation {WriteOperation::Kind::Merge, QStringLiteral("a/1"), Map {{"x", 1}}, {FieldPath("x")}, true});
}

QCborMap goodDocument()
{
    return wire::toCbor(StoredDocument {QStringLiteral("a/1"), Map {{"x", 1}}, Timestamp {1, 0}, Timestamp {2, 0}, 3});
}

// Bytes of a map with one key twice, which no QCborMap can be built to hold.
QCborValue duplicateKeys() { return wire::decodeFrame(QByteArray::fromHex("a2616101616102")); }

TEST(WireCodec, MalformedInputIsRefusedAsInvalid)
{
    using wire::queryFromCbor;
    using wire::valueFromCbor;
    // The loop condition is <=, so the list ends up one entry over the limit. The same holds for
    // the filters below.
    QCborArray tooManyWrites;
    for (int i = 0; i <= wire::kMaxWrites; ++i)
        tooManyWrites.append(goodWrite());
    QCborArray tooManyFilters;
    for (int i = 0; i <= wire::kMaxFilters; ++i)
        tooManyFilters.append(nestedFilter(0));
    // Two groups of 600 leaves each make 1200 filters in a query whose top list has just two
    // entries. Checking the length of the top list alone would let that through.
    QCborArray orFilterList;
    for (int i = 0; i < 600; ++i)
        orFilterList.append(nestedFilter(0));
    QCborMap twoWideOrs;
    twoWideOrs.insert(QLatin1String("or"), orFilterList);

    // Each entry must fail in the codec with invalid-argument. A timestamp is 12 bytes, eight of
    // seconds and four of nanoseconds, hence the cases of 11 and 13. Four bytes of 0xff read as -1
    // when signed and as over four thousand million when not, out of range either way. A transform
    // is a list of a kind and its operand, and both the kind and the length are checked. Qt turns
    // text under tag 0 into its own date type, so the codec meets something other than a plain tag
    // there.
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        {"undefined", [] { valueFromCbor(QCborValue(QCborValue::Undefined)); }},
        {"simple value", [] { valueFromCbor(QCborValue(QCborSimpleType(99))); }},
        {"invalid", [] { valueFromCbor(QCborValue(QCborValue::Invalid)); }},
        {"unknown tag", [] { valueFromCbor(tagged(7777, 1)); }},
        {"a date Qt reads itself", [] { valueFromCbor(overTheWire(tagged(0, QStringLiteral("2020-01-01T00:00:00Z")))); }},
        {"reference not text", [] { valueFromCbor(tagged(wire::tags::kReference, 5)); }},
        {"geo point of three", [] { valueFromCbor(tagged(wire::tags::kGeoPoint, QCborArray {1, 2, 3})); }},
        {"geo point of text", [] { valueFromCbor(tagged(wire::tags::kGeoPoint, QCborArray {1, QStringLiteral("2")})); }},
        {"geo point not array", [] { valueFromCbor(tagged(wire::tags::kGeoPoint, 1)); }},
        {"unknown transform", [] { valueFromCbor(tagged(wire::tags::kTransform, QCborArray {QStringLiteral("multiply"), 2})); }},
        {"transform kind not text", [] { valueFromCbor(tagged(wire::tags::kTransform, QCborArray {4, 2})); }},
        {"empty transform", [] { valueFromCbor(tagged(wire::tags::kTransform, QCborArray {})); }},
        {"delete with operand", [] { valueFromCbor(tagged(wire::tags::kTransform, QCborArray {QStringLiteral("delete"), 1})); }},
        {"increment without operand", [] { valueFromCbor(tagged(wire::tags::kTransform, QCborArray {QStringLiteral("increment")})); }},
        {"increment by text", [] { valueFromCbor(tagged(wire::tags::kTransform, QCborArray {QStringLiteral("increment"), QStringLiteral("1")})); }},
        {"union of a map", [] { valueFromCbor(tagged(wire::tags::kTransform, QCborArray {QStringLiteral("arrayUnion"), QCborMap {}})); }},
        {"transform inside a union", [] { valueFromCbor(wire::toCbor(FieldValue::arrayUnion({FieldValue::increment(1)}))); }},
        {"integer key", [] { QCborMap m; m.insert(1, 1); valueFromCbor(m); }},
        {"key twice", [] { wire::mapFromCbor(duplicateKeys()); }},
        {"map not a map", [] { wire::mapFromCbor(QCborArray {}); }},
        {"timestamp untagged", [] { wire::timestampFromCbor(5); }},
        {"timestamp of a map", [] { wire::timestampFromCbor(tagged(wire::tags::kTimestamp, QCborMap {{1, 0}})); }},
        {"timestamp of 11 bytes", [] { valueFromCbor(tagged(wire::tags::kTimestamp, QByteArray(11, 0))); }},
        {"timestamp of 13 bytes", [] { valueFromCbor(tagged(wire::tags::kTimestamp, QByteArray(13, 0))); }},
        {"timestamp nanos past a second", [] {
             // 10^9 nanoseconds: 3b9aca00.
             valueFromCbor(tagged(wire::tags::kTimestamp, QByteArray(8, 0) + QByteArray::fromHex("3b9aca00")));
         }},
        {"timestamp nanos negative", [] { valueFromCbor(tagged(wire::tags::kTimestamp, QByteArray(8, 0) + QByteArray(4, char(0xff)))); }},
        {"field path of numbers", [] { wire::fieldPathFromCbor(QCborArray {1}); }},
        {"field path as text", [] { wire::fieldPathFromCbor(QStringLiteral("a.b")); }},
        {"field path of nothing", [] { wire::fieldPathFromCbor(QCborArray {}); }},
        {"field path with an empty key", [] { wire::fieldPathFromCbor(QCborArray {QStringLiteral("a"), QString()}); }},
        {"query not a map", [] { queryFromCbor(QCborArray {}); }},
        {"query without collection", [] { queryFromCbor(without(goodQuery(), QLatin1String("collectionPath"))); }},
        {"collection group a number", [] { queryFromCbor(with(goodQuery(), QLatin1String("collectionGroup"), 3)); }},
        {"filters not a list", [] { queryFromCbor(with(goodQuery(), QLatin1String("filters"), QCborMap {})); }},
        {"filter field and list", [] {
             // A filter is either a leaf or a group. This one has the keys of both, and it is
             // refused although its list is empty.
             QCborMap f = nestedFilter(0).toMap();
             f.insert(QLatin1String("and"), QCborArray {});
             queryFromCbor(with(goodQuery(), QLatin1String("filters"), QCborArray {f}));
         }},
        {"filter of nothing", [] { queryFromCbor(with(goodQuery(), QLatin1String("filters"), QCborArray {QCborMap {}})); }},
        {"filter unknown operator", [] {
             // The operator is replaced in an otherwise valid leaf. An unknown one must be an
             // error, because ignoring the filter would widen the result.
             queryFromCbor(with(goodQuery(), QLatin1String("filters"),
                 QCborArray {with(nestedFilter(0).toMap(), QLatin1String("op"), QStringLiteral("~="))}));
         }},
        {"filter without value", [] {
             queryFromCbor(with(goodQuery(), QLatin1String("filters"), QCborArray {without(nestedFilter(0).toMap(), QLatin1String("value"))}));
         }},
        {"filter nested too deep", [] {
             // One level past the limit; the same filter at exactly kMaxFilterDepth is decoded at
             // the end of this test.
             queryFromCbor(with(goodQuery(), QLatin1String("filters"), QCborArray {nestedFilter(wire::kMaxFilterDepth + 1)}));
         }},
        {"too many filters", [&] { queryFromCbor(with(goodQuery(), QLatin1String("filters"), tooManyFilters)); }},
        {"too many filters in all", [&] { queryFromCbor(with(goodQuery(), QLatin1String("filters"), QCborArray {twoWideOrs, twoWideOrs})); }},
        {"orderBy direction", [] {
             // An ordering is a pair of field path and direction. The path is valid here and "up"
             // is no known direction; the next case leaves the direction out.
             queryFromCbor(with(goodQuery(), QLatin1String("orderBy"), QCborArray {QCborArray {QCborArray {QStringLiteral("a")}, QStringLiteral("up")}}));
         }},
        {"orderBy of one", [] { queryFromCbor(with(goodQuery(), QLatin1String("orderBy"), QCborArray {QCborArray {QCborArray {QStringLiteral("a")}}})); }},
        {"limit a double", [] { queryFromCbor(with(goodQuery(), QLatin1String("limit"), 2.0)); }},
        {"limitToLast a number", [] { queryFromCbor(with(goodQuery(), QLatin1String("limitToLast"), 1)); }},
        {"cursor values not a list", [] { queryFromCbor(with(goodQuery(), QLatin1String("start"), QCborMap {{QStringLiteral("values"), 1}})); }},
        {"cursor without values", [] { queryFromCbor(with(goodQuery(), QLatin1String("end"), QCborMap {})); }},
        {"cursor inclusive a number", [] {
             // The number 0 is not taken for false: booleans must be booleans, as with limitToLast
             // above.
             queryFromCbor(with(goodQuery(), QLatin1String("end"), QCborMap {{QStringLiteral("values"), QCborArray {1}}, {QStringLiteral("inclusive"), 0}}));
         }},
        {"write unknown kind", [] { wire::writeFromCbor(with(goodWrite(), QLatin1String("kind"), QStringLiteral("upsert"))); }},
        {"write without path", [] { wire::writeFromCbor(without(goodWrite(), QLatin1String("path"))); }},
        {"write path a number", [] { wire::writeFromCbor(with(goodWrite(), QLatin1String("path"), 1)); }},
        {"write without data", [] { wire::writeFromCbor(without(goodWrite(), QLatin1String("data"))); }},
        {"delete with data", [] { wire::writeFromCbor(with(goodWrite(), QLatin1String("kind"), QStringLiteral("delete"))); }},
        {"merge fields on a set", [] { wire::writeFromCbor(with(goodWrite(), QLatin1String("kind"), QStringLiteral("set"))); }},
        {"merge fields not a list", [] { wire::writeFromCbor(with(goodWrite(), QLatin1String("mergeFields"), QStringLiteral("x"))); }},
        {"too many writes", [&] { wire::writesFromCbor(tooManyWrites); }},
        {"writes not a list", [] { wire::writesFromCbor(goodWrite()); }},
        {"read version negative", [] { wire::readVersionFromCbor(QCborMap {{QStringLiteral("path"), QStringLiteral("a/1")}, {QStringLiteral("version"), -1}}); }},
        {"read version as text", [] { wire::readVersionFromCbor(QCborMap {{QStringLiteral("path"), QStringLiteral("a/1")}, {QStringLiteral("version"), QStringLiteral("1")}}); }},
        {"document with a transform", [] {
             // A server timestamp is fine in the data of a write but not in a stored document,
             // which holds results and no pending operations. Inserting replaces the good data, so
             // the other keys remain valid.
             QCborMap doc = goodDocument();
             doc.insert(QLatin1String("data"), wire::toCbor(Map {{"x", FieldValue::serverTimestamp()}}));
             wire::storedDocumentFromCbor(doc);
         }},
        {"document without update time", [] { wire::storedDocumentFromCbor(without(goodDocument(), QLatin1String("updateTime"))); }},
        {"document version negative", [] { wire::storedDocumentFromCbor(with(goodDocument(), QLatin1String("version"), -3)); }},
        {"document data a list", [] { wire::storedDocumentFromCbor(with(goodDocument(), QLatin1String("data"), QCborArray {})); }},
        {"documents not a list", [] { wire::storedDocumentsFromCbor(goodDocument()); }},
        {"text list of a map", [] { wire::textListFromCbor(QCborArray {QCborMap {}}, 5); }},
        {"text list too long", [] { wire::textListFromCbor(QCborArray {QStringLiteral("a"), QStringLiteral("b")}, 1); }},
        {"integer field out of range", [] { wire::integerField(QCborMap {{QStringLiteral("n"), 11}}, QLatin1String("n"), 0, 10); }},
        {"missing field", [] { wire::anyField(QCborMap {}, QLatin1String("n")); }},
    };
    // The name of the case goes into each message, as the failing line is the same for all of
    // them.
    for (const auto& [name, decode] : cases) {
        try {
            decode();
            ADD_FAILURE() << name << ": decoded";
        } catch (const wire::WireError& e) {
            EXPECT_EQ(e.code(), "invalid-argument") << name;
            // Also requires some text in the error, without fixing its wording.
            EXPECT_FALSE(e.message().isEmpty()) << name;
        } catch (const std::exception& e) {
            // Placed after the WireError handler because handlers are tried in order. It records a
            // wrong exception type under the name of its case and lets the remaining cases run.
            ADD_FAILURE() << name << ": threw something else: " << e.what();
        }
    }

    // The well-formed originals of the cases above do decode.
    EXPECT_NO_THROW(queryFromCbor(goodQuery()));
    // Counterpart of the case that is one level too deep: together they fix the limit at exactly
    // kMaxFilterDepth.
    EXPECT_NO_THROW(queryFromCbor(with(goodQuery(), QLatin1String("filters"), QCborArray {nestedFilter(wire::kMaxFilterDepth)})));
    EXPECT_NO_THROW(wire::writeFromCbor(goodWrite()));
    EXPECT_NO_THROW(wire::storedDocumentFromCbor(goodDocument()));
}

} // namespace

} // namespace wire_codec_test
