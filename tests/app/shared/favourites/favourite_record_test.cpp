/*
 * Checks how a favourite passes between its descriptor, its in-memory item and its stored map. A
 * descriptor becomes a FavouriteItem through toItem, the item becomes a map through toJson, and
 * fromJson turns a map back into an optional item, left empty when a required field is missing or
 * has the wrong type. The reading tests start from one valid map and alter single fields, so a
 * failure points at the field that was changed.
 */
#include "app/shared/models/favourite.h"
#include "app/shared/utils/icons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orvello;
using docstore::Map;
using docstore::Value;

namespace {

// A valid record with six keys; parentRouteKey is left out because it is optional. Each call
// builds a new map, so a test may damage its copy without affecting another.
Map storedBudget()
{
    Map params;
    params["id"] = "g1";
    Map m;
    m["id"] = "budget";
    m["label"] = "Budget Tracker";
    m["routeKey"] = "budget";
    m["params"] = params;
    m["iconCodePoint"] = 0xe26b;
    m["iconFontFamily"] = "MaterialIcons";
    return m;
}

TEST(FavouriteRecord, WritesTheSevenKeysAndReadsThemBack)
{
    FavouriteItem item = favourites::groupDetail("g1", "Flat", "home", true).toItem();
    const Map json = item.toJson();
    EXPECT_EQ(json.size(), 7u);
    EXPECT_EQ(json.at("parentRouteKey").toString(), "group_list");
    EXPECT_EQ(json.at("params").toMap().at("archived").toString(), "true");
    EXPECT_EQ(FavouriteItem::fromJson(json), item);

    item.parentRouteKey.reset();
    EXPECT_EQ(item.toJson().count("parentRouteKey"), 0u) << "written only when set";
    EXPECT_EQ(FavouriteItem::fromJson(item.toJson()), item);
}

TEST(FavouriteRecord, ReadsARealCodePointAsTheIntegerAndMissingParamsAsEmpty)
{
    Map m = storedBudget();
    // A number may come back from storage as a double, so 58987.0 has to read as the int 58987
    // instead of being refused as the wrong type.
    m["iconCodePoint"] = 58987.0;
    m.erase("params");
    const auto item = FavouriteItem::fromJson(m);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->iconCodePoint, 58987);
    EXPECT_TRUE(item->params.isEmpty());
    EXPECT_FALSE(item->parentRouteKey);

    m["iconCodePoint"] = 58987.9;
    EXPECT_EQ(FavouriteItem::fromJson(m)->iconCodePoint, 58987) << "a fraction is cut, not rounded";
}

TEST(FavouriteRecord, RefusesAMissingOrMistypedField)
{
    struct Case {
        const char* what;
        std::function<void(Map&)> damage;
    };
    // Each entry breaks one field only. The value 1 << 40 is 1099511627776, beyond the 2147483647
    // a 32-bit int can hold, and NaN has no integer value, so neither can become a code point.
    const std::vector<Case> cases = {
        {"no id", [](Map& m) { m.erase("id"); }},
        {"no label", [](Map& m) { m.erase("label"); }},
        {"label a number", [](Map& m) { m["label"] = 3; }},
        {"no routeKey", [](Map& m) { m.erase("routeKey"); }},
        {"no font family", [](Map& m) { m.erase("iconFontFamily"); }},
        {"code point a text", [](Map& m) { m["iconCodePoint"] = "e26b"; }},
        {"code point missing", [](Map& m) { m.erase("iconCodePoint"); }},
        {"code point past int", [](Map& m) { m["iconCodePoint"] = qint64(1) << 40; }},
        {"code point NaN", [](Map& m) { m["iconCodePoint"] = std::nan(""); }},
        {"params a list", [](Map& m) { m["params"] = docstore::Array{Value("id")}; }},
        {"params value a number", [](Map& m) {
             // Here params is still a map and only the value inside it has the wrong type, so the
             // reader has to check the entries as well as the container.
             Map p;
             p["id"] = 7;
             m["params"] = p;
         }},
    };
    // The undamaged record must be readable first; otherwise every refusal below could come from
    // the base record and prove nothing.
    ASSERT_TRUE(FavouriteItem::fromJson(storedBudget()));
    for (const Case& c : cases) {
        Map m = storedBudget();
        c.damage(m);
        EXPECT_FALSE(FavouriteItem::fromJson(m)) << c.what;
    }
}

TEST(FavouriteRecord, DescriptorsTakeTheirGlyphFromTheIconFont)
{
    // Stops the test here if the font table is absent, because the code point is dereferenced
    // further down.
    ASSERT_TRUE(Icons::instance().codePoint("group")) << "the Material icon font's code points are installed";
    const FavouriteItem groups = favourites::groupList().toItem();
    EXPECT_EQ(groups.id, "group_list");
    EXPECT_EQ(groups.label, "My Groups");
    EXPECT_EQ(groups.iconCodePoint, int(*Icons::instance().codePoint("group")));
    EXPECT_EQ(groups.iconFontFamily, "MaterialIcons");
    EXPECT_TRUE(groups.params.isEmpty());
    EXPECT_FALSE(groups.parentRouteKey);

    const std::vector<FavouriteConfig> all = {favourites::groupList(), favourites::budget(), favourites::netWorth(),
        favourites::quickTools(), favourites::expenseReports(), favourites::todo(), favourites::shopping(),
        favourites::contacts(), favourites::cookbook(), favourites::cocktailBook(), favourites::currencyConverter(),
        favourites::myTools(), favourites::householdHub(), favourites::countdown(),
        favourites::groupDetail("g1", "Flat", "home", false)};
    for (const FavouriteConfig& c : all) {
        EXPECT_NE(c.toItem().iconCodePoint, 0) << c.iconName.toStdString() << " is a glyph of the font";
        // Single-screen favourites use the route key as their id. A group adds its own id, giving
        // "group_detail:g1" against the route key "group_detail", so several groups can be
        // favourites at once.
        EXPECT_EQ(c.id == c.routeKey, c.routeKey != "group_detail") << c.id.toStdString();
    }

    const FavouriteConfig group = favourites::groupDetail("g1", "Flat", "home", false);
    EXPECT_EQ(group.id, "group_detail:g1");
    EXPECT_EQ(group.label, "Flat");
    const QMap<QString, QString> params{{"id", "g1"}, {"name", "Flat"}, {"type", "home"}, {"archived", "false"}};
    EXPECT_EQ(group.params, params);
    EXPECT_EQ(group.parentRouteKey, QString("group_list"));
}

} // namespace
