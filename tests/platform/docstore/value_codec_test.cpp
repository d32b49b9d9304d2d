#include "platform/docstore/errors.h"
#include "platform/docstore/local/query_plan.h"
#include "platform/docstore/local/value_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace docstore;

namespace {

// A document with a value of every stored type, non-ASCII text and nesting.
Map everyTypeDocument()
{
    return Map {{"a", nullptr}, {"b", true}, {"c", qint64(-7)}, {"d", 2.5}, {"e", Timestamp {12, 345}},
        {"f", QStringLiteral("h\u00e9")}, {"g", Bytes(QByteArray("\x00\x01", 2))}, {"h", DocumentPath(QStringLiteral("items/x"))},
        {"i", GeoPoint {1, 2}}, {"j", Array {1, Map {{"k", "v"}}}}, {QStringLiteral("\u00fc"), Map {{"m", Array {}}}}};
}

bool decodes(const QByteArray& bytes)
{
    try {
        codec::decodeDocument(bytes);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

// "" when it passes, else the error's code.
QString checkFailure(const QByteArray& bytes)
{
    try {
        codec::checkDocument(bytes);
        return {};
    } catch (const StoreError& e) {
        return e.code();
    }
}

// A document left encoded is checked when read and decoded later, so the
// check must refuse exactly what decoding refuses: every cut, every byte
// replaced by a few telling values, and keys made equal or unordered.
TEST(DocumentCheck, RefusesExactlyWhatDecodingRefuses)
{
    const QByteArray good = codec::encodeDocument(everyTypeDocument());
    ASSERT_TRUE(decodes(good));
    EXPECT_EQ(checkFailure(good), QString());

    std::vector<QByteArray> damaged;
    for (qsizetype n = 0; n < good.size(); ++n)
        damaged.push_back(good.left(n));
    damaged.push_back(good + '\0');
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (const char c : {'\x00', '\x01', '\x0b', '\x0c', '\x7f', '\x80', '\xc3', '\xff'}) {
            QByteArray b = good;
            b[i] = c;
            damaged.push_back(b);
        }
    }
    // Two keys the same, and two out of order, with everything else sound.
    QByteArray same = codec::encodeDocument(Map {{"a", 1}, {"b", 2}});
    same[same.lastIndexOf('b')] = 'a';
    damaged.push_back(same);
    QByteArray unordered = codec::encodeDocument(Map {{"a", 1}, {"b", 2}});
    unordered[unordered.indexOf('a')] = 'c';
    damaged.push_back(unordered);
    // Nesting past what decoding takes.
    Value deep = 1;
    for (int i = 0; i < 80; ++i)
        deep = Array {deep};
    damaged.push_back(codec::encodeDocument(Map {{"deep", deep}}));

    for (const QByteArray& b : damaged) {
        const QString failure = checkFailure(b);
        EXPECT_EQ(failure.isEmpty(), decodes(b)) << b.toHex().constData();
        if (!failure.isEmpty()) {
            EXPECT_EQ(failure, QStringLiteral("data-loss")) << b.toHex().constData();
        }
    }
    EXPECT_TRUE(decodes(unordered)) << "keys out of order but distinct still decode";
    EXPECT_FALSE(decodes(same));
}

// Whether a key may stand for other values too is read from the key alone
// as from the value it was made from.
TEST(IndexKeySharing, TheKeyTellsWhatTheValueTells)
{
    const qint64 wide = qint64(1) << 53;
    const Value values[] = {nullptr, true, 0, -1, 1.5, wide - 1, wide, -wide, wide + 1, double(wide), 1e300,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan(""), "text",
        Timestamp {1, 2}, Bytes(QByteArray("b")), DocumentPath(QStringLiteral("a/b")), GeoPoint {3, 4}, Array {1},
        Array {}, Map {{"k", 1}}};
    for (const Value& v : values) {
        EXPECT_EQ(codec::keySharedByOtherValues(codec::indexKey(v)), keyShared(v)) << codec::indexKey(v).toHex().constData();
    }
}

} // namespace
