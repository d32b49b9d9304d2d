/*
 * Checks how a planned meal is read from and written to its stored map, above all what stands in
 * for keys that are missing or hold the wrong kind of value. The clock is fixed for each test,
 * since a meal without a date takes the current time. One test also sends a meal through the
 * store, so that the written form is checked as it comes back.
 */
#include "app/features/menu_planner/models/planned_meal.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace planned_meal_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;

namespace {

QDateTime plannedMealDay(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0)); }

class PlannedMeals : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(now_);
    }
    void TearDown() override
    {
        // The fixed time is shared by the whole program and would otherwise reach the tests that
        // run after this one.
        Clock::reset();
        AppFixture::TearDown();
    }
};

} // namespace

TEST_F(PlannedMeals, TheSlotIsReadByItsExactNameAndAnythingElseIsDinner)
{
    // The match is case-sensitive, so "Lunch" falls back to dinner just as a number or an empty
    // text does. An empty `stored` leaves the key out altogether, which differs from storing an
    // empty value.
    const struct {
        std::optional<Value> stored;
        MealType slot;
    } cases[] = {
        {Value(u"breakfast"_s), MealType::breakfast},
        {Value(u"lunch"_s), MealType::lunch},
        {Value(u"snack"_s), MealType::snack},
        {Value(u"Dinner"_s), MealType::dinner},
        {Value(u"Lunch"_s), MealType::dinner},
        {Value(QString()), MealType::dinner},
        {Value(qint64(1)), MealType::dinner},
        {std::nullopt, MealType::dinner},
    };
    for (const auto& c : cases) {
        Map map;
        if (c.stored)
            map[u"mealType"_s] = *c.stored;
        EXPECT_EQ(PlannedMeal::fromJson(u"m"_s, map).mealType, c.slot) << (c.stored ? c.stored->toString() : u"missing"_s).toStdString();
    }
    // Guards the pairing of names and slots: a slot whose name could not be read back would
    // silently turn into dinner.
    for (MealType type : kMealTypes)
        EXPECT_EQ(mealTypeFromString(mealTypeName(type)), type);
    EXPECT_EQ(mealTypeLabel(MealType::snack), u"Snack"_s);
}

TEST_F(PlannedMeals, AMealWithNothingStoredIsANoteMealOfTodayAtTheTop)
{
    // Text where a number belongs reads as 0, and a null counts as unset; neither makes the
    // reading fail.
    const PlannedMeal bare = PlannedMeal::fromJson(u"m"_s, Map {{u"sortOrder"_s, u"first"_s}, {u"servings"_s, nullptr}});
    EXPECT_EQ(bare.id, u"m"_s);
    EXPECT_EQ(bare.date, now_);
    EXPECT_EQ(bare.sortOrder, 0);
    EXPECT_FALSE(bare.isRecipeMeal());
    EXPECT_FALSE(bare.servings);
    EXPECT_EQ(bare.displayText(), QString());
}

TEST_F(PlannedMeals, AllNineKeysAreWrittenAndReadBack)
{
    PlannedMeal note;
    note.date = plannedMealDay(2025, 3, 5);
    note.mealType = MealType::lunch;
    note.customText = u"Leftovers"_s;
    note.sortOrder = 2;
    put(u"meal_plans/p/meals/m"_s, note.toJson());
    const Map stored = read(u"meal_plans/p/meals/m"_s);
    // Unset fields are written as nulls and not left out, so a note still has its nine keys.
    EXPECT_EQ(stored.size(), 9u);
    for (const char* key : {"recipeId", "recipeTitle", "recipeServings", "servings"})
        EXPECT_TRUE(stored.at(QString::fromLatin1(key)).isNull()) << key;
    // The note never set this time; it is filled in on writing.
    EXPECT_TRUE(stored.at(u"createdAt"_s).isTimestamp());

    const PlannedMeal back = PlannedMeal::fromJson(u"m"_s, stored);
    EXPECT_EQ(back.date, note.date);
    EXPECT_EQ(back.mealType, MealType::lunch);
    EXPECT_EQ(back.displayText(), u"Leftovers"_s);
    EXPECT_EQ(back.sortOrder, 2);

    // The copy still carries the text "Leftovers", yet displays "Chilli": once there is a recipe,
    // its title wins over the note.
    PlannedMeal recipe = back;
    recipe.recipeId = u"r1"_s;
    recipe.recipeTitle = u"Chilli"_s;
    recipe.recipeServings = 4;
    recipe.servings = 6;
    const PlannedMeal again = PlannedMeal::fromJson(u"m"_s, recipe.toJson());
    EXPECT_TRUE(again.isRecipeMeal());
    EXPECT_EQ(again.displayText(), u"Chilli"_s);
    EXPECT_EQ(again.recipeServings, 4);
    EXPECT_EQ(again.servings, 6);
}

} // namespace planned_meal_test
