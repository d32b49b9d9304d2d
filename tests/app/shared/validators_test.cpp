/*
 * Table tests for the functions that check and read what a user types: amounts in several number
 * formats, the format that goes with a currency, and email addresses. Amounts come back as an
 * optional, so unreadable text is told apart from zero.
 */
#include "app/shared/utils/validators.h"

#include <gtest/gtest.h>

using namespace orvello;

TEST(ParseAmountInput, readsEachNumberFormat)
{
    struct Case {
        const char* text;
        const char* format;
        std::optional<double> value;
    };
    // A named format drops its grouping mark wherever it stands: "1,5" is 15 in ukUs and "12.5" is
    // 125 in european. With "auto" the later of two different marks is the decimal one, and a
    // repeated mark is grouping. A single mark before three digits depends on what precedes it:
    // "1,234" gives 1.234, but "12,345" gives 12345. Exponents are read, yet 1e999 overflows a
    // double and yields nothing.
    const Case cases[] = {
        {"1,234.56", "ukUs", 1234.56},
        {"1,5", "ukUs", 15},
        {"  7  ", "ukUs", 7},
        {"1.234,56", "european", 1234.56},
        {"12.5", "european", 125},
        {"0,99", "european", 0.99},
        {"1.234,56", "auto", 1234.56},
        {"1,234.56", "auto", 1234.56},
        {"1,234,567", "auto", 1234567},
        {"1.234.567", "auto", 1234567},
        {"1,5", "auto", 1.5},
        {"1,234", "auto", 1.234},
        {"1.234", "auto", 1.234},
        {"12,345", "auto", 12345},
        {"12.345", "auto", 12345},
        {"12,34a", "auto", std::nullopt},
        {"10.50", "", 10.5},
        {"12.3456", "", 12.3456},
        {"-4.5", "ukUs", -4.5},
        {"2e3", "ukUs", 2000},
        {"1e999", "ukUs", std::nullopt},
        {"-1e999", "european", std::nullopt},
        {"abc", "ukUs", std::nullopt},
        {"abc", "european", std::nullopt},
        {"abc", "auto", std::nullopt},
        {"", "ukUs", std::nullopt},
        {"   ", "auto", std::nullopt},
        {"1..2", "ukUs", std::nullopt},
        {"£5", "ukUs", std::nullopt},
        {"١٢", "ukUs", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parseAmountInput(QString::fromUtf8(c.text), QString::fromLatin1(c.format));
        // Has to stop the test on a mismatch, since got is dereferenced below whenever a value is
        // expected.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text << " / " << c.format;
        if (c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.text << " / " << c.format;
        }
    }
}

TEST(NumberFormatForCurrency, decimalCommaCurrenciesAreEuropean)
{
    for (const char* code : {"EUR", "CHF", "NOK", "SEK", "DKK", "BRL", "PLN", "CZK", "HUF", "RON", "TRY", "ISK"})
        EXPECT_EQ(numberFormatForCurrency(QString::fromLatin1(code)), "european") << code;
    // Codes are matched in upper case only, so "eur" falls to the default just as an empty code
    // does.
    for (const char* code : {"GBP", "USD", "JPY", "eur", ""})
        EXPECT_EQ(numberFormatForCurrency(QString::fromLatin1(code)), "ukUs") << code;
}

TEST(IsValidEmail, acceptsOnlyTheWholePattern)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Outer spaces are tolerated, inner ones are not. A domain label may not start or end with a
    // hyphen, and the last label needs at least two characters, all letters: "c" and "c0m" both
    // fail. The row with a line break makes sure the match does not stop at the end of the first
    // line.
    const Case cases[] = {
        {"ann.lee@mail.example.co", true},
        {"  ann@example.org  ", true},
        {"o'neil+tag@sub-domain.example.uk", true},
        {"ann@example.c", false},
        {"ann.example.com", false},
        {"ann lee@example.com", false},
        {"ann@-example.com", false},
        {"ann@example-.com", false},
        {"ann@example.com\nx", false},
        {"", false},
        {"ann@example.c0m", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}
