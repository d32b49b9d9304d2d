/*
 * Pins down the rules for values that ordering, lookup and storage build on, using the value types
 * alone and no store. Comparison is checked over all pairs of one sorted list, and equality apart
 * from it, because equal values of different types have no place in a strictly rising list. The
 * other tables pair an input with its expected result, and conversions are run both ways where
 * there is a way back.
 */
#include "platform/docstore/errors.h"
#include "platform/docstore/field_path.h"
#include "platform/docstore/field_value.h"
#include "platform/docstore/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace docstore;

namespace {

// One representative per rung of the cross-type order, lowest first.
std::vector<Value> ladder()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order inside a type is pinned here too. Numbers sort by value whether integer or double,
    // with NaN lowest. Paths sort segment by segment: a/b/c/d comes before a-/b because a is less
    // than a-, although as plain text "-" sorts before "/". Arrays are decided by their first
    // differing element, so [1, x] is below [2], and {a: 2} is below {b: 1} because the key counts
    // before the value. A new entry must go in its exact place.
    return {
        Value(nullptr),
        Value(false),
        Value(true),
        Value(nan),
        Value(-std::numeric_limits<double>::infinity()),
        Value(qint64(-5)),
        Value(0.5),
        Value(qint64(1)),
        Value(std::numeric_limits<qint64>::max()),
        Value(Timestamp{-1, 0}),
        Value(Timestamp{0, 1}),
        Value(""),
        Value("a"),
        Value("ab"),
        Value("b"),
        Value(QString::fromUtf8("\xef\xbd\x81")), // U+FF41, below a supplementary character in UTF-8
        Value(QString::fromUtf8("\xf0\x9f\x98\x80")), // U+1F600
        Value(Bytes(QByteArray())),
        Value(Bytes(QByteArray("\x00", 1))),
        Value(Bytes(QByteArray("\xff"))),
        Value(DocumentPath(QStringLiteral("a/b"))),
        Value(DocumentPath(QStringLiteral("a/b/c/d"))),
        Value(DocumentPath(QStringLiteral("a-/b"))),
        Value(GeoPoint{-10, 5}),
        Value(GeoPoint{10, -5}),
        Value(Array{}),
        Value(Array{1, "x"}),
        Value(Array{2}),
        Value(Map{}),
        Value(Map{{"a", 2}}),
        Value(Map{{"b", 1}}),
    };
}

} // namespace

TEST(ValueOrder, EveryRungIsBelowTheNext)
{
    const auto values = ladder();
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); ++j) {
            // Each pair is tried both ways round and each value against itself, so the result must
            // be exactly -1, 0 or 1, and NaN must equal itself.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(Value::compare(values[i], values[j]), expected)
                << values[i].debugString().toStdString() << " vs " << values[j].debugString().toStdString();
        }
    }
}

TEST(ValueEquality, NumbersCompareAsNumbersButKeepTheirType)
{
    // Turning the integer 2^53 + 1 into a double would round it to 2^53 and make the second row
    // equal, so mixed numbers have to be compared exactly.
    struct Case {
        Value a, b;
        bool equal;
    } cases[] = {
        {1, 1.0, true},
        {qint64(9007199254740993), 9007199254740992.0, false}, // 2^53 + 1 is not the double 2^53
        {std::nan(""), std::nan(""), true},
        {0.0, -0.0, true},
        {Array{1, 2}, Array{1.0, 2.0}, true},
        {Map{{"a", 1}}, Map{{"a", 1.0}}, true},
        {"1", 1, false},
        {Value(nullptr), false, false},
        {Timestamp::fromMillis(1500), Timestamp{1, 500'000'000}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.debugString().toStdString() << " == " << c.b.debugString().toStdString();

    EXPECT_TRUE(Value(1).isInteger());
    EXPECT_TRUE(Value(1.0).isDouble());
    // A double is not cut down to an integer; the fallback is returned. The other way round an
    // integer does widen to a double.
    EXPECT_EQ(Value(1.5).toInteger(7), 7); // integers only
    EXPECT_EQ(Value(3).toDouble(), 3.0);
    EXPECT_EQ(Value(3).toString(QStringLiteral("none")), QStringLiteral("none"));
    // Asking for the wrong kind of container gives an empty one and no error.
    EXPECT_TRUE(Value("x").toMap().empty());
    EXPECT_TRUE(Value(Map{{"a", 1}}).toArray().empty());
    EXPECT_FALSE(Value(1).asTimestamp().has_value());
}

TEST(ValueMap, KeysIterateInUtf8Order)
{
    // The two non-ASCII keys sort differently by UTF-16 units: the emoji starts with the surrogate
    // D83D, below FF41, but in UTF-8 its first byte F0 is above EF.
    Map m{{QString::fromUtf8("\xf0\x9f\x98\x80"), 1}, {QString::fromUtf8("\xef\xbd\x81"), 2}, {"b", 3}, {"B", 4}};
    QStringList keys;
    for (const auto& [k, v] : m)
        keys << k;
    EXPECT_EQ(keys, (QStringList{"B", "b", QString::fromUtf8("\xef\xbd\x81"), QString::fromUtf8("\xf0\x9f\x98\x80")}));
}

TEST(TimestampConversion, RoundTripsMillisIncludingBeforeTheEpoch)
{
    // Nanoseconds count forward even before the epoch: -1 ms is second -1 plus 999'000'000 ns, not
    // second 0 minus a million.
    for (qint64 ms : {qint64(0), qint64(1), qint64(-1), qint64(1700000000123), qint64(-1700000000123)}) {
        const Timestamp t = Timestamp::fromMillis(ms);
        EXPECT_GE(t.nanoseconds, 0);
        EXPECT_LT(t.nanoseconds, 1'000'000'000);
        EXPECT_EQ(t.toMillis(), ms);
        EXPECT_EQ(Timestamp::fromDateTime(t.toDateTime()), t);
    }
}

TEST(FieldPathParsing, DottedQuotedAndRefused)
{
    // An empty segment is refused wherever it stands, even in quotes. Inside quotes a backslash
    // keeps the next character as it is, so an escaped quote does not end the segment.
    struct Case {
        const char* text;
        QStringList segments; // empty: refused
    } cases[] = {
        {"a", {"a"}},
        {"members.abc.role", {"members", "abc", "role"}},
        {"`a.b`.c", {"a.b", "c"}},
        {"`we\\`ird\\\\`", {"we`ird\\"}},
        {"x.`~*/`", {"x", "~*/"}},
        {"", {}},
        {"a..b", {}},
        {".a", {}},
        {"a.", {}},
        {"`open", {}},
        {"``", {}},
        {"`a`b", {}},
    };
    for (const auto& c : cases) {
        if (c.segments.isEmpty()) {
            EXPECT_THROW(FieldPath{c.text}, StoreError) << c.text;
            continue;
        }
        const FieldPath p(c.text);
        EXPECT_EQ(p.segments(), c.segments) << c.text;
        // The text form may differ from the input but must parse to the same path.
        EXPECT_EQ(FieldPath(p.toString()), p) << c.text;
    }
    EXPECT_EQ(FieldPath::of({"a.b"}).toString(), QStringLiteral("`a.b`"));
    EXPECT_TRUE(FieldPath::documentId().isDocumentId());
    try {
        FieldPath bad("a..b");
        FAIL();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("invalid-argument"));
    }
}

TEST(FieldTransforms, CarryTheirOperands)
{
    const Value inc = FieldValue::increment(2);
    ASSERT_TRUE(inc.isTransform());
    EXPECT_EQ(inc.transform()->kind, FieldTransform::Kind::Increment);
    // The operand keeps its number type, which an increment needs to keep an integer field
    // integral.
    EXPECT_TRUE(inc.transform()->operand.isInteger());
    EXPECT_TRUE(FieldValue::increment(2.5).transform()->operand.isDouble());
    EXPECT_EQ(FieldValue::arrayUnion({1, 2}).transform()->elements.size(), 2u);
}

TEST(GeoPointRange, RefusesPointsOffTheGlobe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The limits themselves are accepted, and so is NaN, while infinity is not. A check written as
    // "within the limits" would refuse NaN, because every ordered comparison with it is false.
    const struct {
        double latitude, longitude;
        bool accepted;
    } cases[] = {
        {90, 180, true},
        {-90, -180, true},
        {nan, 0, true},
        {0, nan, true},
        {90.000001, 0, false},
        {-90.5, 0, false},
        {0, 180.000001, false},
        {0, -181, false},
        {inf, 0, false},
        {0, -inf, false},
    };
    for (const auto& c : cases) {
        // Stays empty when the point is accepted, so one comparison covers both outcomes.
        QString code;
        try {
            (void)GeoPoint(c.latitude, c.longitude);
        } catch (const StoreError& e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.accepted ? QString() : QStringLiteral("invalid-argument")) << c.latitude << ", " << c.longitude;
    }
}
