/*
 * Checks the currency models against fixed values: the built-in list, the ISO name table, lookup
 * by code, search, and conversion to and from a map. The tests call the functions directly and
 * need no fixture. Counts and positions are pinned, so adding or reordering a built-in currency
 * means changing the numbers here as well.
 */
#include "app/shared/models/currency.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orvello;

TEST(Currency, builtInListInPickerOrder)
{
    const auto& list = builtInCurrencies();
    ASSERT_EQ(list.size(), 33u);
    EXPECT_EQ(list.front().code, "GBP");
    EXPECT_EQ(list[3].symbol, "CA$");
    EXPECT_EQ(list.back().code, "TRY");
    QSet<QString> codes;
    for (const Currency& c : list)
        codes.insert(c.code);
    // The set drops repeats, so 33 entries from 33 rows means no code is listed twice.
    EXPECT_EQ(codes.size(), 33);
}

TEST(Currency, lookupsAndFallbacks)
{
    EXPECT_FALSE(currencyFromCode("gbp"));
    EXPECT_EQ(currencyFromCode("GBP")->searchAliases.size(), 7);

    struct Case {
        const char* code;
        const char* expectCode;
        QString symbol;
        QString name;
        bool hasAliases;
    };
    const Case cases[] = {
        {"gbp", "GBP", "£", "British Pound", false},
        {"XXX", "GBP", "£", "British Pound", false},
        {"", "GBP", "£", "British Pound", false},
        {"ARS", "ARS", "$", "Argentine Peso", false},
        {"BBD", "BBD", "Bds$", "Barbadian Dollar", false},
        {"DZD", "DZD", QString::fromUtf8("دج"), "Algerian Dinar", false},
        {"NZD", "NZD", "NZ$", "New Zealand Dollar", true},
        // Completed from ICU's English currency data.
        {"KZT", "KZT", QString::fromUtf8("₸"), "Kazakhstani Tenge", false},
        {"BHD", "BHD", "BHD", "Bahraini Dinar", false},
    };
    for (const Case& c : cases) {
        const Currency got = currencyFromCodeOrDefault(QString::fromLatin1(c.code));
        EXPECT_EQ(got.code, c.expectCode) << c.code;
        EXPECT_EQ(got.symbol, c.symbol) << c.code;
        EXPECT_EQ(got.name, c.name) << c.code;
        // The GBP fallback rows expect no aliases although the listed GBP has seven, so the
        // fallback is a plain value and not the listed entry.
        EXPECT_EQ(!got.searchAliases.isEmpty(), c.hasAliases) << c.code;
    }
}

TEST(Currency, isoNameTableCoversEveryListedCode)
{
    ASSERT_EQ(isoCurrencyCodes().size(), 152);
    for (const QString& code : isoCurrencyCodes()) {
        const auto row = isoCurrencyName(code);
        ASSERT_TRUE(row) << code.toStdString();
        EXPECT_FALSE(row->name.isEmpty()) << code.toStdString();
        EXPECT_NE(row->name, code) << code.toStdString();
        EXPECT_FALSE(row->symbol.isEmpty()) << code.toStdString();
    }
    EXPECT_EQ(isoCurrencyName("AED")->name, "UAE Dirham");
    EXPECT_EQ(isoCurrencyName("CRC")->name, QString::fromUtf8("Costa Rican Colón"));
    EXPECT_FALSE(isoCurrencyName("XXX"));
}

TEST(Currency, matchesSearch)
{
    struct Case {
        QString query;
        const char* code;
        bool found;
    };
    // Matching ignores case and reaches the aliases, but a symbol is not searched, an empty query
    // matches, and a leading space is not trimmed away.
    const Case cases[] = {
        {"kiwi", "NZD", true},
        {"KIWI", "NZD", true},
        {"dubai", "AED", true},
        {"usd", "USD", true},
        {"swiss fr", "CHF", true},
        {QString::fromUtf8("£"), "GBP", false},
        {"", "TRY", true},
        {" kiwi", "NZD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currencyFromCode(QString::fromLatin1(c.code))->matchesSearch(c.query), c.found)
            << c.query.toStdString();
    for (const Currency& c : allCurrencies())
        EXPECT_FALSE(c.matchesSearch(QString::fromUtf8("£")));
}

TEST(Currency, mapFormAndCustomCurrencies)
{
    const Currency custom = Currency::fromJson({{"code", "BTC"}, {"name", "Bitcoin"}});
    EXPECT_EQ(custom.symbol, "");
    EXPECT_TRUE(custom.searchAliases.isEmpty());
    // Aliases are left out of the map, so its three entries read back as a EUR without "Europe".
    const docstore::Map json = Currency("EUR", "€", "Euro", {"Europe"}).toJson();
    EXPECT_EQ(json.size(), 3u);
    EXPECT_EQ(Currency::fromJson(json), Currency("EUR", "€", "Euro"));
    // A number where text belongs reads as empty text.
    EXPECT_EQ(Currency::fromJson({{"code", 5}, {"symbol", nullptr}}).code, "");

    const auto all = allCurrencies({Currency("EUR", "€", "Euro")});
    // The custom EUR goes after the 33 built-in rows, at index 33, and the listed EUR at index 1
    // stays: duplicates are not merged.
    ASSERT_EQ(all.size(), 34u);
    EXPECT_EQ(all[1].code, "EUR");
    EXPECT_EQ(all[33].code, "EUR");
}
