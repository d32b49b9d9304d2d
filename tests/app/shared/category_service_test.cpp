/*
 * Pins down the fixed table of spending categories: its size and order, the link from each
 * category to its parent, and what lookups return for ids they do not know. It also covers the
 * translation of older category names into current ids.
 */
#include "app/shared/services/category_service.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orvello;

TEST(CategoryService, tableShape)
{
    const auto& rows = CategoryService::all();
    ASSERT_EQ(rows.size(), 87u);
    ASSERT_EQ(CategoryService::parents().size(), 13u);
    // Collects the ids in a set, so a duplicate would make it smaller than the 87 rows.
    QSet<QString> ids;
    for (const SpendingCategory& c : rows) {
        ids.insert(c.id);
        // Every row repeats its parent's label.
        EXPECT_EQ(c.parentName, CategoryService::parentLabel(c.parentId)) << c.id.toStdString();
    }
    EXPECT_EQ(ids.size(), 87);
    EXPECT_EQ(rows.front().id, "HOUSING_RENT");
    EXPECT_EQ(rows.back().id, "OTHER_EMERGENCY");
}

TEST(CategoryService, lookups)
{
    struct Case {
        QString got;
        QString expected;
    };
    // Ids match by exact case, and an unknown one is handed back or falls to a default. The
    // fallbacks differ: parentLabel gives "Other" for an id that is no parent, while parentNameFor
    // gives the OTHER parent's full label. In migrate, "food" is translated but "Food" passes
    // through unchanged.
    const Case cases[] = {
        {CategoryService::displayName("HOUSING_RENT"), "Rent / Mortgage"},
        {CategoryService::displayName("housing_rent"), "housing_rent"},
        {CategoryService::parentLabel("OTHER"), "Other & Giving"},
        {CategoryService::parentLabel("HOUSING_RENT"), "Other"},
        {CategoryService::parentNameFor("NOPE"), "Other & Giving"},
        {CategoryService::parentNameFor("PET_VET"), "Pets"},
        {CategoryService::parentIdFor("NOPE"), "OTHER"},
        {CategoryService::parentIdFor("SUB_NEWS"), "SUBSCRIPTIONS"},
        {SpendingCategory::migrate(QStringLiteral("food")), "FOOD_GROCERIES"},
        {SpendingCategory::migrate(QStringLiteral("accommodation")), "HOUSING_RENT"},
        {SpendingCategory::migrate(QStringLiteral("Food")), "Food"},
        {SpendingCategory::migrate(QStringLiteral("TRAVEL_FERRY")), "TRAVEL_FERRY"},
        {SpendingCategory::migrate(std::nullopt), "OTHER_MISC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(CategoryService, childrenInTableOrder)
{
    QStringList pets;
    for (const SpendingCategory& c : CategoryService::childrenOf("PETS"))
        pets << c.id;
    // Compared as a list, so moving a pet row within the table fails here.
    EXPECT_EQ(pets, QStringList({"PET_FOOD", "PET_VET", "PET_INSURANCE", "PET_SUPPLIES"}));
    EXPECT_TRUE(CategoryService::childrenOf("pets").empty());
}

TEST(CategoryService, documentedRowDetails)
{
    const auto rent = *CategoryService::byId("HOUSING_RENT");
    EXPECT_EQ(rent.topGroup, "LIFE_ESSENTIALS");
    EXPECT_EQ(rent.altName1, "Rent/Mortgage");
    EXPECT_EQ(rent.altName4, "Rent");
    EXPECT_EQ(rent.altName5, "Mortgage");
    EXPECT_EQ(rent.key, "housing_rent");
    // Keys cannot be worked out from ids: HOUSING_PROPERTY_TAX has housing_tax, and UTIL_TRASH
    // spells its prefix out as utilities_trash.
    EXPECT_EQ(CategoryService::byId("HOUSING_PROPERTY_TAX")->key, "housing_tax");
    EXPECT_EQ(CategoryService::byId("FOOD_TAKEAWAY")->key, "food_delivery");
    EXPECT_EQ(CategoryService::byId("UTIL_TRASH")->key, "utilities_trash");
    EXPECT_EQ(CategoryService::byId("UTIL_TRASH")->altName5, "Trash");
    EXPECT_EQ(CategoryService::byId("UTIL_TV_LICENCE")->altName5, "");
    EXPECT_EQ(CategoryService::byId("GIFT_GIFTS")->key, "other_gifts");
    EXPECT_EQ(CategoryService::byId("SHOP_LUGGAGE")->key, "shopping_luggage");
    // This is the key of HOUSING_RENT, not its id, and byId finds nothing by key.
    EXPECT_FALSE(CategoryService::byId("housing_rent"));
}
