/*
 * Checks the parser that turns an icon font's SCSS table into a hash from icon name to code point.
 * Hand-written snippets pin down the edge cases first. A second test then reads the whole
 * installed table twice, with the parser and with a regular expression, and wants equal hashes.
 */
#include "app/shared/utils/icons.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using orvello::Icons;

struct CodePointCase {
    const char* what;
    const char* text;
    QHash<QString, char32_t> expected;
};

TEST(IconCodePointsTest, ReadsTheEntriesAndPassesOverTheRest)
{
    const CodePointCase cases[] = {
        {"the table's own form", "$map: map-merge((\n\t\"10k\": e951,\n\t\"add\": E145\n));",
         {{QStringLiteral("10k"), 0xe951}, {QStringLiteral("add"), 0xe145}}},
        {"spaces around the colon, five and six digits", "\"a_b\" :\n 1f4a9, \"c\":10fffe",
         {{QStringLiteral("a_b"), 0x1f4a9}, {QStringLiteral("c"), 0x10fffe}}},
        {"only the first six digits count", "\"long\": 1234567", {{QStringLiteral("long"), 0x123456}}},
        {"too few digits", "\"short\": e95", {}},
        {"a name with other characters", "\"Add\": e145, \"a-b\": e146, \"\": e147", {}},
        {"a quote left open does not hide the next entry", "\"open \"next\": e148", {{QStringLiteral("next"), 0xe148}}},
        {"no colon", "\"x\" e149", {}},
        {"the text ends inside an entry", "\"end\": ", {}},
        {"nothing", "", {}},
    };
    for (const CodePointCase& c : cases)
        EXPECT_EQ(Icons::parseCodePoints(QByteArrayView(c.text)), c.expected) << c.what;
}

// The installed table read as the pattern it is documented by.
TEST(IconCodePointsTest, TheInstalledTableReadsAsItsPatternSays)
{
    QFile file(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    // The font package is optional on a test machine, so its absence skips the test instead of
    // failing it.
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the icon font's code-point table is not installed";
    const QByteArray bytes = file.readAll();
    QHash<QString, char32_t> byPattern;
    // The digit run is greedy but capped at six, so 1234567 would give 123456, the same cut the
    // snippets above expect.
    static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-fA-F]{4,6})"));
    for (auto it = entry.globalMatch(QString::fromUtf8(bytes)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // insert replaces, so a name listed twice keeps its last value here.
        byPattern.insert(m.captured(1), m.captured(2).toUInt(nullptr, 16));
    }
    // Without this floor, two empty hashes would compare equal and the test would pass without
    // having read anything.
    ASSERT_GT(byPattern.size(), 1000);
    EXPECT_EQ(Icons::parseCodePoints(bytes), byPattern);
}

} // namespace
