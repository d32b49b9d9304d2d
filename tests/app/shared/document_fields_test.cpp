/*
 * Checks the helpers that read typed values out of a document map and write them into one. Reading
 * is tried with absent, wrongly typed and mixed values. Writing is tried with empty optionals, an
 * empty address and real values, some of which are then read back through the matching reader. The
 * maps are built in memory, so no store is involved.
 */
#include "app/shared/models/consent_record.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/models/postal_address.h"

#include <gtest/gtest.h>

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;

namespace {

Map withValue(const Value& v) { return Map {{QStringLiteral("k"), v}}; }

} // namespace

// Every record reader goes through these, so a damaged value must give the
// fallback rather than throw or pick up the wrong kind.
TEST(DocumentFields, listReadersTakeOnlyWhatHasTheRightShape)
{
    struct Case {
        const char* what;
        Value value;
        QStringList strings;
        // No list and an empty list are kept apart: an absent or wrongly typed value gives
        // std::nullopt, while a stored empty list gives a list without elements.
        std::optional<QStringList> optStrings;
        std::size_t records;
    };
    const Map address {{QStringLiteral("line1"), QStringLiteral("1 High St")}};
    const std::vector<Case> cases {
        {"absent (null)", Value(), {}, std::nullopt, 0},
        {"text, not a list", Value(QStringLiteral("a")), {}, std::nullopt, 0},
        {"empty list", Value(Array {}), {}, QStringList {}, 0},
        {"mixed elements", Value(Array {Value(QStringLiteral("a")), Value(qint64(2)), Value(address),
                               Value(QStringLiteral("b"))}),
            {QStringLiteral("a"), QStringLiteral("b")}, QStringList {QStringLiteral("a"), QStringLiteral("b")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Map map = withValue(c.value);
        // In the mixed list each reader skips what it cannot use: the strings are "a" and "b", and
        // the single map counts as one record.
        EXPECT_EQ(fields::stringList(map, "k"), c.strings);
        EXPECT_EQ(fields::optStringList(map, "k"), c.optStrings);
        EXPECT_EQ(fields::records<PostalAddress>(map, "k").size(), c.records);
    }
}

TEST(DocumentFields, listReadersFallBackToLaterKeysOnlyWhenEarlierOnesAreAbsent)
{
    const Map legacyOnly {{QStringLiteral("old_key"), Array {Value(QStringLiteral("x"))}}};
    EXPECT_EQ(fields::stringList(legacyOnly, {"newKey", "old_key"}), QStringList {QStringLiteral("x")});
    Map both = legacyOnly;
    // A key that is present wins even when its value has the wrong kind, so the "x" under old_key
    // is not reached.
    both[QStringLiteral("newKey")] = QStringLiteral("not a list");
    EXPECT_TRUE(fields::stringList(both, {"newKey", "old_key"}).isEmpty());
}

TEST(DocumentFields, optIntTakesWholeNumbersThatFitAnInt)
{
    EXPECT_EQ(fields::optInt(withValue(qint64(12)), "k"), 12);
    EXPECT_EQ(fields::optInt(withValue(7.0), "k"), 7);
    // 2^40 does not fit a 32-bit int and must give nothing instead of a cut-off number.
    EXPECT_EQ(fields::optInt(withValue(qint64(1) << 40), "k"), std::nullopt);
    EXPECT_EQ(fields::optInt(withValue(QStringLiteral("12")), "k"), std::nullopt);
    EXPECT_EQ(fields::optInt(Map {}, "k"), std::nullopt);
}

TEST(DocumentFields, writersLeaveOutAbsentValuesAndEmptyAddresses)
{
    Map m;
    fields::put(m, "text", std::optional<QString>());
    fields::put(m, "count", std::optional<int>());
    // This optional does hold an address; it is left out because the address itself is empty.
    fields::put(m, "home", std::optional<PostalAddress>(PostalAddress()));
    fields::put(m, "consent", std::optional<ConsentRecord>());
    EXPECT_TRUE(m.empty());

    const QDateTime at(QDate(2025, 3, 4), QTime(5, 6));
    PostalAddress home;
    home.line1 = QStringLiteral("1 High St");
    // For text, a filled optional is written even when the string in it is null.
    fields::put(m, "text", std::optional<QString>(QString()));
    fields::put(m, "count", std::optional<int>(3));
    fields::put(m, "when", std::optional<QDateTime>(at));
    fields::put(m, "home", std::optional<PostalAddress>(home));
    EXPECT_EQ(m.at(QStringLiteral("text")), Value(QString()));
    EXPECT_EQ(m.at(QStringLiteral("count")), Value(qint64(3)));
    EXPECT_EQ(fields::optTimestamp(m, "when"), at);
    EXPECT_EQ(fields::optRecord<PostalAddress>(m, "home"), home);
    EXPECT_EQ(fields::stringList(Map {{QStringLiteral("k"), fields::stringArray({QStringLiteral("a"), QString()})}}, "k"),
        (QStringList {QStringLiteral("a"), QString()}));
}
