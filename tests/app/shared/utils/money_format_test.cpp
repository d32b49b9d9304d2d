#include "app/shared/utils/money_format.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace money_format_test {

using namespace orvello;

struct Case {
    const char* symbol;
    double amount;
    const char* numberFormat;
    MoneyStyle style;
    const char* expected;
};

constexpr MoneyStyle kPlain{};
constexpr MoneyStyle kPlusAbove{MoneySign::plusAboveZero, true};
constexpr MoneyStyle kBalance{MoneySign::plusFromZero, true};
constexpr MoneyStyle kUngrouped{MoneySign::negativeOnly, false};

void PrintTo(const Case& c, std::ostream* os) { *os << c.symbol << " " << c.amount << " " << c.numberFormat; }

class MoneyFormatTable : public testing::TestWithParam<Case> { };

TEST_P(MoneyFormatTable, WritesTheSignFirstThenTheSymbolThenGroupedDigits)
{
    const Case& c = GetParam();
    EXPECT_EQ(formatMoney(QString::fromUtf8(c.symbol), c.amount, QString::fromLatin1(c.numberFormat), c.style),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Amounts, MoneyFormatTable,
    testing::Values(
        // Sign before the symbol, never after it, never only in colour.
        Case{"£", 20, "ukUs", kPlain, "£20.00"},
        Case{"£", -20, "ukUs", kPlain, "-£20.00"},
        Case{"£", -50, "ukUs", kPlain, "-£50.00"},
        Case{"£", 0, "ukUs", kPlain, "£0.00"},
        // What rounds to no cents has no sign, whichever side it came from.
        Case{"£", -0.004, "ukUs", kPlain, "£0.00"},
        Case{"£", -0.0, "ukUs", kBalance, "+£0.00"},
        Case{"£", -0.004, "ukUs", kPlusAbove, "£0.00"},
        // Halves of a cent go away from zero, also where binary storage
        // keeps them a hair below the half.
        Case{"£", 0.125, "ukUs", kPlain, "£0.13"},
        Case{"£", 1.005, "ukUs", kPlain, "£1.01"},
        Case{"£", -1.005, "ukUs", kPlain, "-£1.01"},
        Case{"£", -0.005, "ukUs", kPlain, "-£0.01"},
        Case{"£", 10.535, "ukUs", kPlain, "£10.54"},
        Case{"£", 2.994999, "ukUs", kPlain, "£2.99"},
        // Grouping in threes from the decimal separator.
        Case{"£", 999.999, "ukUs", kPlain, "£1,000.00"},
        Case{"£", 1064.21, "ukUs", kPlain, "£1,064.21"},
        Case{"£", -123456.7, "ukUs", kPlain, "-£123,456.70"},
        Case{"£", 1234567.891, "ukUs", kPlain, "£1,234,567.89"},
        Case{"£", 1234.5, "ukUs", kUngrouped, "£1234.50"},
        // The European way swaps both separators; the symbol stays in front.
        Case{"€", 1064.21, "european", kPlain, "€1.064,21"},
        Case{"€", -1234567.5, "european", kPlain, "-€1.234.567,50"},
        Case{"€", 0.5, "european", kPlain, "€0,50"},
        Case{"kr", 1234.5, "european", kUngrouped, "kr1234,50"},
        // Any other name writes as UK / US.
        Case{"£", 1234.5, "", kPlain, "£1,234.50"},
        Case{"£", 1234.5, "automatic", kPlain, "£1,234.50"},
        // Symbols of several letters, and none at all.
        Case{"CHF", -1234.5, "european", kPlain, "-CHF1.234,50"},
        Case{"CA$", 12.5, "ukUs", kPlusAbove, "+CA$12.50"},
        Case{"", -1064.21, "ukUs", kPlain, "-1,064.21"},
        Case{"", 7, "ukUs", kBalance, "+7.00"},
        Case{"£", 35.5, "ukUs", kBalance, "+£35.50"},
        Case{"£", -3.05, "ukUs", kBalance, "-£3.05"}));

TEST(MoneyFormat, AValueThatIsNoAmountGivesADashInsteadOfAFigure)
{
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(formatMoney(QStringLiteral("£"), bad, QStringLiteral("ukUs")), QStringLiteral("\u2014")) << bad;
}

TEST(MoneyFormat, WithoutAFormatNamedTheSignedInUsersFormatIsUsed)
{
    setCurrentNumberFormat(QStringLiteral("european"));
    EXPECT_EQ(formatMoney(QStringLiteral("€"), -1064.21), QStringLiteral("-€1.064,21"));
    // An unknown name held is taken as the default, not kept as is.
    setCurrentNumberFormat(QStringLiteral("klingon"));
    EXPECT_EQ(currentNumberFormat(), QStringLiteral("ukUs"));
    EXPECT_EQ(formatMoney(QStringLiteral("£"), 1064.21), QStringLiteral("£1,064.21"));
}

} // namespace money_format_test
