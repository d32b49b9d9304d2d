/*
 * Turns stored recipes and the meals of a plan into a shopping list and checks the lines that come
 * out. The fixture signs a cook in and stores seven recipes; plan() then writes meals under plan
 * P, and generate() hands the planner the cookbook and shopping repositories it reads from and
 * writes to. Results are read back from the stored list document and through the shopping
 * repository. Besides merging, scaling and order, the tests watch the commits made and check that
 * a failed call leaves no list behind.
 */
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/features/shopping/repositories/shopping_repository.h"

#include "tests/support/app_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace menu_shopping_list_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// One ingredient as a recipe stores it. An empty quantity is a "to taste" line, which cannot be
// scaled or added up; an empty unit is a plain count.
struct ListLine {
    const char* name;
    std::optional<double> quantity;
    std::optional<const char*> unit;
};

// The position of a line in `lines` becomes its sort order, and `servings` is what a meal's own
// servings are divided by.
struct StoredRecipe {
    const char* id;
    const char* title;
    int servings;
    std::vector<ListLine> lines;
};

// A meal of the plan: a recipe with the servings the person set, or a note
// when `recipeId` is null.
struct StoredMeal {
    const char* recipeId;
    const char* title;
    std::optional<int> servings;
};

// One expected line of the list. `size` is the scaled total over the meals, and the name carries
// the recipe's title in brackets when the line has no quantity.
struct ListItem {
    const char* name;
    std::optional<double> size;
    std::optional<const char*> unit;
};

// Chilli and tacos spell the same ingredients differently ("beef mince " with a trailing blank,
// "G" for "g"), so their lines merge only if case and outer blanks are ignored. The spelling met
// first is the one the list shows.
const StoredRecipe kChilli {"chilli", "Chilli", 4, {{"Beef mince", 500, "g"}, {"Onion", 1, {}}, {"salt", {}, {}}}};
const StoredRecipe kTacos {"tacos", "Tacos", 2, {{"beef mince ", 250, "G"}, {"onion", 2, {}}, {"salt", {}, {}}}};
const StoredRecipe kRisotto {"risotto", "Risotto", 4, {{"Rice", 100, "g"}, {"salt", {}, "pinch"}}};
// Grams and kilograms are not converted into each other: 200 g and 100 " G" make 300 g, while the
// 0.5 kg stays a line of its own.
const StoredRecipe kBread {"bread", "Bread", 1, {{"Flour", 200, "g"}, {"flour", 0.5, "kg"}, {"FLOUR", 100, " G"}}};
// With 0 servings there is nothing to divide by, so the quantities must be taken as written.
const StoredRecipe kNoServings {"party", "Party", 0, {{"Crisps", 150, "g"}}};
const StoredRecipe kTea {"tea", "Tea", 2, {}};
const StoredRecipe kDotted {"lemon.v2", "Lemon tart", 2, {{"Lemon", 3, {}}}};

class MenuShoppingList : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(u"cook@example.com"_s);
        for (const StoredRecipe* r : {&kChilli, &kTacos, &kRisotto, &kBread, &kNoServings, &kTea, &kDotted}) {
            Recipe recipe;
            recipe.title = QString::fromUtf8(r->title);
            recipe.servings = r->servings;
            for (const ListLine& line : r->lines) {
                RecipeIngredient ingredient;
                ingredient.ingredientName = QString::fromUtf8(line.name);
                ingredient.quantity = line.quantity;
                if (line.unit)
                    ingredient.unit = QString::fromUtf8(*line.unit);
                // Taken before the push, so the first ingredient gets 0.
                ingredient.sortOrder = int(recipe.ingredients.size());
                recipe.ingredients.push_back(ingredient);
            }
            put(u"recipes/"_s + QString::fromUtf8(r->id), recipe.toJson());
        }
    }

    // The meals go in under ids that keep their order, as the store hands
    // back a plan's meals by id when no order is asked for.
    void plan(const std::vector<StoredMeal>& meals)
    {
        int n = 0;
        for (const StoredMeal& m : meals) {
            PlannedMeal meal;
            // One day further for each meal, so that the order by date and the order by id agree.
            meal.date = QDateTime(QDate(2025, 3, 3), QTime(0, 0)).addDays(n);
            if (m.recipeId) {
                meal.recipeId = QString::fromUtf8(m.recipeId);
                meal.recipeTitle = QString::fromUtf8(m.title);
            } else {
                meal.customText = QString::fromUtf8(m.title);
            }
            meal.servings = m.servings;
            // Two digits keep the ids in order as text: m02 sorts before m10, where m2 would come
            // after it. The counter moves on only here, after the date has used it.
            put(u"meal_plans/P/meals/m%1"_s.arg(n++, 2, 10, QLatin1Char('0')), meal.toJson());
        }
    }

    QString generate()
    {
        // The id has to match the path plan() writes to. Only meals are put there; the tests store
        // no document for the plan itself.
        return await(planner_.generateShoppingList(ShoppingPeriod::weekly, u"P"_s, u"Week 10"_s, cookbook_, u"Harbour Foods"_s, shopping_));
    }

    const MenuPlannerRepository planner_;
    const RecipeRepository cookbook_ {u"recipes"_s, u"recipe_images"_s};
    const ShoppingRepository shopping_;
};

} // namespace

TEST_F(MenuShoppingList, IngredientsAreMergedByNameAndUnitAndScaledByEachMealsServings)
{
    // Chilli for 6 from a recipe for 4 is 1.5 times: 750 g of mince plus the 250 g of the tacos is
    // 1000 g, and 1.5 onions plus 2 is 3.5. The risotto counts 50, 100 and 100 g of rice, since
    // unset servings mean the recipe as written. Its salt appears once for the three days, without
    // the stored "pinch", because it has no quantity.
    const struct {
        const char* what;
        std::vector<StoredMeal> meals;
        std::vector<ListItem> items;
    } cases[] = {
        {"the chilli and tacos week",
            {{"chilli", "Chilli", 6}, {"tacos", "Tacos", {}}},
            {{"Beef mince", 1000, "g"}, {"Onion", 3.5, {}}, {"salt (Chilli)", {}, {}}, {"salt (Tacos)", {}, {}}}},
        {"one name in three units, two of them equal but for case and blanks",
            {{"bread", "Bread", {}}},
            {{"Flour", 300, "g"}, {"flour", 0.5, "kg"}}},
        {"one recipe on three days: halved, as written and unset",
            {{"risotto", "Risotto", 2}, {"risotto", "Risotto", 4}, {"risotto", "Risotto", {}}},
            {{"Rice", 250, "g"}, {"salt (Risotto)", {}, {}}}},
        {"a recipe of no servings counts once whatever the meal says",
            {{"party", "Party", 8}},
            {{"Crisps", 150, "g"}}},
        {"a deleted recipe, an id that names nothing and a note are passed over",
            {{"gone", "Gone", 2}, {nullptr, "Eat out", {}}, {"a/b", "Odd", {}}, {"", "Blank", {}}, {"party", "Party", {}}},
            {{"Crisps", 150, "g"}}},
        {"a recipe id holding a dot still names its recipe",
            {{"lemon.v2", "Lemon tart", {}}},
            {{"Lemon", 3, {}}}},
        {"recipes without ingredients and notes only",
            {{"tea", "Tea", 4}, {nullptr, "Leftovers", {}}},
            {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share plan P, so the meals of the case before must go first or they would be
        // counted again.
        const auto old = await(store().collection(u"meal_plans/P/meals"_s).get());
        for (const docstore::DocumentSnapshot& doc : old.docs())
            await(doc.reference().remove());
        plan(c.meals);
        // Cleared after the meals are stored, so that only the commits of generate() are compared.
        engine_->commitSizes.clear();

        const QString listId = generate();

        // One commit makes the list, one more adds every item with the count.
        const std::vector<int> expectedCommits
            = c.items.empty() ? std::vector<int> {1} : std::vector<int> {1, int(c.items.size()) + 1};
        // The four items of the first case give sizes 1 and 5; a list without items gets no second
        // commit.
        EXPECT_EQ(engine_->commitSizes, expectedCommits);
        const Map list = read(u"shoppingLists/"_s + listId);
        EXPECT_EQ(list.at(u"name"_s).toString(), u"Week 10"_s);
        EXPECT_EQ(list.at(u"shopName"_s).toString(), u"Harbour Foods"_s);
        EXPECT_EQ(list.at(u"period"_s).toString(), u"weekly"_s);
        EXPECT_EQ(list.at(u"itemCount"_s).toInteger(), qint64(c.items.size()));

        const std::vector<ShoppingListItem> items = await(shopping_.getListItems(listId));
        // An assertion, as the loop below indexes the expected items by the position of the real
        // ones.
        ASSERT_EQ(items.size(), c.items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].name, QString::fromUtf8(c.items[i].name));
            EXPECT_EQ(items[i].size, c.items[i].size) << c.items[i].name;
            EXPECT_EQ(items[i].sizeUnit, c.items[i].unit ? std::optional(QString::fromUtf8(*c.items[i].unit)) : std::nullopt)
                << c.items[i].name;
            // The amount goes into the size and its unit; the count of pieces is left for the
            // person to fill in.
            EXPECT_FALSE(items[i].itemCount) << c.items[i].name;
            EXPECT_FALSE(items[i].ticked);
        }
    }
}

TEST_F(MenuShoppingList, TheListFollowsTheWeekNotTheOrderTheMealsWereStoredIn)
{
    // Tuesday's tacos stored first, under the id that sorts first; then
    // Monday's dinner and, on the same Monday, a breakfast planned later.
    const auto meal = [](int day, MealType slot, const char* recipeId, const char* title) {
        PlannedMeal m;
        // Day 0 is Monday 3 March 2025.
        m.date = QDateTime(QDate(2025, 3, 3), QTime(0, 0)).addDays(day);
        m.mealType = slot;
        m.recipeId = QString::fromUtf8(recipeId);
        m.recipeTitle = QString::fromUtf8(title);
        return m.toJson();
    };
    // The ids run against the week on purpose: by id the tacos would lead, by day and slot the
    // risotto does.
    put(u"meal_plans/P/meals/a"_s, meal(1, MealType::dinner, "tacos", "Tacos"));
    put(u"meal_plans/P/meals/b"_s, meal(0, MealType::dinner, "chilli", "Chilli"));
    put(u"meal_plans/P/meals/c"_s, meal(0, MealType::breakfast, "risotto", "Risotto"));
    // A meal whose day was never stored still counts.
    put(u"meal_plans/P/meals/d"_s, Map {{u"mealType"_s, u"snack"_s}, {u"recipeId"_s, u"party"_s}});

    QStringList names;
    for (const ShoppingListItem& item : await(shopping_.getListItems(generate())))
        names << item.name;
    // Mince and onion stand where the chilli first brought them in, so Tuesday's tacos add only
    // their own salt. The undated meal comes last.
    EXPECT_EQ(names, (QStringList {u"Rice"_s, u"salt (Risotto)"_s, u"Beef mince"_s, u"Onion"_s, u"salt (Chilli)"_s,
                         u"salt (Tacos)"_s, u"Crisps"_s}));
}

TEST_F(MenuShoppingList, EveryCallMakesANewListAndAFailedReadMakesNone)
{
    plan({{"chilli", "Chilli", {}}});
    const QString first = generate();
    const QString second = generate();
    // The second list is a full one, with the three lines of the chilli, and not an addition to
    // the first.
    EXPECT_NE(first, second);
    EXPECT_EQ(await(shopping_.getListItems(second)).size(), 3u);

    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(planner_.generateShoppingList(
                  ShoppingPeriod::daily, u"P"_s, u"Week 10"_s, cookbook_, u"Harbour Foods"_s, shopping_)),
        u"unavailable"_s);
    // Reads must work again before the lists can be counted. The count is still two, so the failed
    // call left no empty list behind.
    setReadsFail(false);
    EXPECT_EQ(await(shopping_.getMyAllLists()).size(), 2u);

    // A slash cannot be part of a document id. As a plan id it fails the whole call, whereas a
    // meal's recipe id with a slash is merely passed over.
    EXPECT_EQ(errorCodeOf(planner_.generateShoppingList(
                  ShoppingPeriod::daily, u"a/b"_s, u"Week 10"_s, cookbook_, u"Harbour Foods"_s, shopping_)),
        u"invalid-argument"_s);
    EXPECT_EQ(await(shopping_.getMyAllLists()).size(), 2u);
}

} // namespace menu_shopping_list_test
