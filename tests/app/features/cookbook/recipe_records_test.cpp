#include "app/features/cookbook/models/recipe.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_records_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;

namespace {

class RecipeRecords : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(now_); }
    void TearDown() override { Clock::reset(); }
    const QDateTime now_ = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

Map ingredient(const char* id, qint64 sortOrder)
{
    return {{u"id"_s, id}, {u"ingredientName"_s, id}, {u"sortOrder"_s, sortOrder}};
}

Map step(const char* id, qint64 order) { return {{u"id"_s, id}, {u"text"_s, id}, {u"order"_s, order}}; }

} // namespace

TEST_F(RecipeRecords, MissingKeysTakeTheirDefaults)
{
    const std::optional<Recipe> recipe = Recipe::fromJson(u"r1"_s, Map {{u"title"_s, "Soup"}});
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->id, u"r1"_s);
    EXPECT_EQ(recipe->title, u"Soup"_s);
    EXPECT_EQ(recipe->ownerId, QString());
    EXPECT_EQ(recipe->servings, 4);
    EXPECT_EQ(recipe->version, 1);
    EXPECT_EQ(recipe->cookedCount, 0);
    EXPECT_FALSE(recipe->rating);
    EXPECT_EQ(recipe->createdAt, now_);
    EXPECT_FALSE(recipe->updatedAt);
    // No access map at all: private to its owner.
    EXPECT_EQ(recipe->access.level, AccessLevel::private_);
    EXPECT_FALSE(recipe->access.householdId);
    EXPECT_TRUE(recipe->access.viewerUids.isEmpty());
    EXPECT_TRUE(recipe->access.editorUids.isEmpty());
    EXPECT_TRUE(recipe->access.inviterUids.isEmpty());
    // Null is as good as missing.
    const std::optional<Recipe> nulls = Recipe::fromJson(u"r2"_s,
        Map {{u"servings"_s, nullptr}, {u"access"_s, nullptr}, {u"tags"_s, nullptr}, {u"updatedAt"_s, nullptr}});
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->servings, 4);
    EXPECT_EQ(nulls->access.level, AccessLevel::private_);
}

TEST_F(RecipeRecords, AccessLevelsReadByNameAndAnUnknownOneIsPrivate)
{
    const std::vector<std::pair<Value, AccessLevel>> cases = {
        {"private", AccessLevel::private_},
        {"household", AccessLevel::household},
        {"specific", AccessLevel::specific},
        {"published", AccessLevel::published},
        {"Published", AccessLevel::private_},
        {"public", AccessLevel::private_},
        {"", AccessLevel::private_},
    };
    for (const auto& [stored, level] : cases) {
        SCOPED_TRACE(stored.debugString().toStdString());
        const std::optional<Recipe> recipe = Recipe::fromJson(
            u"r"_s, Map {{u"access"_s, Map {{u"level"_s, stored}, {u"viewerUids"_s, Array {Value("v")}}}}});
        ASSERT_TRUE(recipe);
        EXPECT_EQ(recipe->access.level, level);
        EXPECT_EQ(recipe->access.viewerUids, QStringList {u"v"_s});
    }
    for (const AccessLevel level : {AccessLevel::private_, AccessLevel::household, AccessLevel::specific, AccessLevel::published})
        EXPECT_EQ(accessLevelFromName(accessLevelName(level)), level);
}

TEST_F(RecipeRecords, IngredientsAndStepsComeBackInTheirStoredOrder)
{
    const std::optional<Recipe> recipe = Recipe::fromJson(u"r"_s,
        Map {{u"ingredients"_s, Array {Value(ingredient("c", 2)), Value(ingredient("a", 0)), Value(ingredient("b", 1))}},
            {u"steps"_s, Array {Value(step("two", 1)), Value(step("three", 2)), Value(step("one", 0))}}});
    ASSERT_TRUE(recipe);
    QStringList ingredients;
    for (const RecipeIngredient& i : recipe->ingredients)
        ingredients << i.id;
    QStringList steps;
    for (const RecipeStep& s : recipe->steps)
        steps << s.id;
    EXPECT_EQ(ingredients, (QStringList {u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(steps, (QStringList {u"one"_s, u"two"_s, u"three"_s}));
}

TEST_F(RecipeRecords, AValueOfTheWrongKindFailsTheWholeRead)
{
    const std::vector<std::pair<const char*, Map>> cases = {
        {"text under servings", {{u"servings"_s, "four"}}},
        {"a number as the title", {{u"title"_s, qint64(3)}}},
        {"a decimal count", {{u"cookedCount"_s, 1.5}}},
        {"a tag that is not text", {{u"tags"_s, Array {Value("Quick"), Value(qint64(1))}}}},
        {"tags that are not a list", {{u"tags"_s, "Quick"}}},
        {"access that is not a map", {{u"access"_s, "published"}}},
        {"a level that is not text", {{u"access"_s, Map {{u"level"_s, qint64(3)}}}}},
        {"viewers that are not a list", {{u"access"_s, Map {{u"viewerUids"_s, "bob"}}}}},
        {"an ingredient that is not a map", {{u"ingredients"_s, Array {Value("salt")}}}},
        {"a quantity in words", {{u"ingredients"_s, Array {Value(Map {{u"quantity"_s, "two"}})}}}},
        {"a timer in words", {{u"steps"_s, Array {Value(Map {{u"timerSeconds"_s, "90"}})}}}},
        {"a creation time as text", {{u"createdAt"_s, "2024-01-01"}}},
        {"a rating in words", {{u"rating"_s, "good"}}},
    };
    for (const auto& [what, map] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(Recipe::fromJson(u"r"_s, map));
    }
    // Whole numbers are numbers too where a number is asked for.
    const std::optional<Recipe> whole = Recipe::fromJson(
        u"r"_s, Map {{u"rating"_s, qint64(4)}, {u"ingredients"_s, Array {Value(Map {{u"quantity"_s, qint64(2)}})}}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->rating, 4.0);
    EXPECT_EQ(whole->ingredients.at(0).quantity, 2.0);
}

TEST_F(RecipeRecords, WhatIsWrittenReadsBackAndCarriesNoTimestamps)
{
    Recipe recipe;
    recipe.id = u"r9"_s;
    recipe.ownerId = u"alice"_s;
    recipe.title = u"Mojito"_s;
    recipe.servings = 1;
    recipe.prepMinutes = 5;
    recipe.cuisineType = u"Rum"_s;
    recipe.tags = {u"Cocktail"_s};
    RecipeIngredient mint;
    mint.id = u"i1"_s;
    mint.quantity = 6;
    mint.unit = u"leaves"_s;
    mint.ingredientName = u"mint"_s;
    mint.section = u"garnish"_s;
    recipe.ingredients = {mint};
    RecipeStep muddle;
    muddle.id = u"s1"_s;
    muddle.text = u"Muddle"_s;
    muddle.timerSeconds = 30;
    muddle.ingredientIds = {u"i1"_s};
    recipe.steps = {muddle};
    recipe.access.level = AccessLevel::household;
    recipe.access.householdId = u"h"_s;
    recipe.access.viewerUids = {u"bob"_s};
    recipe.version = 3;
    recipe.rating = 4.5;

    const Map stored = recipe.toJson();
    EXPECT_EQ(stored.count(u"createdAt"_s), 0u);
    EXPECT_EQ(stored.count(u"updatedAt"_s), 0u);
    EXPECT_EQ(stored.count(u"id"_s), 0u);
    EXPECT_TRUE(stored.at(u"description"_s).isNull());
    EXPECT_TRUE(stored.at(u"cookMinutes"_s).isNull());

    const std::optional<Recipe> back = Recipe::fromJson(u"r9"_s, stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), stored);
    EXPECT_EQ(back->access.householdId, u"h"_s);
    EXPECT_EQ(back->steps.at(0).timerSeconds, 30);
    EXPECT_EQ(back->ingredients.at(0).section, u"garnish"_s);
}

TEST(RecipeAccessRules, TheOwnerAndTheEditorsMayEdit)
{
    RecipeAccess access;
    EXPECT_TRUE(access.canEdit(u"owner"_s, u"owner"_s));
    EXPECT_FALSE(access.canEdit(u"bob"_s, u"owner"_s));
    access.viewerUids = {u"bob"_s};
    EXPECT_FALSE(access.canEdit(u"bob"_s, u"owner"_s));
    access.editorUids = {u"bob"_s};
    EXPECT_TRUE(access.canEdit(u"bob"_s, u"owner"_s));
}

} // namespace recipe_records_test
