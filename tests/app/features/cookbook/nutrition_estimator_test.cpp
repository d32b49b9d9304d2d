// The nutrition estimate: which table row a line takes, what it weighs, how
// the sums are shared out, and the table itself.
#include "app/features/cookbook/services/nutrition_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace nutrition_estimator_test {

using orvello::NutritionEstimate;
using orvello::NutritionEstimator;
using orvello::RecipeIngredient;

namespace {

    // Turns short descriptions of ingredient lines into RecipeIngredient values, runs them through
    // NutritionEstimator::perServing and compares the six figures and two counts that come back.
    // The tests on weighing and on finding a row set one estimate against another of a known
    // weight or key, so they hold no table figures of their own. Separate tests pin the key list
    // and a set of rows, and check that each row makes sense by itself. The helpers keep no state
    // between calls, so the tests do not depend on their order.
    constexpr double kNone = std::numeric_limits<double>::lowest(); // no quantity

    // Filled by position, as in {200, "g", "chicken breast"}, so the order of the fields is part
    // of how the cases read. The strings are borrowed pointers and must live until ingredient()
    // has copied them into QStrings.
    struct Line {
        double qty = kNone;
        const char* unit = nullptr; // none
        const char* name = "";
        bool optional = false;
    };

    RecipeIngredient ingredient(const Line& line)
    {
        RecipeIngredient i;
        // The lowest double stands for "no quantity" instead of NaN, because NaN is itself a case
        // under test. NaN compares unequal to kNone, so it passes this check and reaches the
        // estimator as a quantity, as do zero, -100 and infinity.
        if (line.qty != kNone)
            i.quantity = line.qty;
        // A null unit leaves the field as RecipeIngredient makes it, while "" or blanks are set as
        // a unit. Both kinds occur in the cases, since a blank unit has to behave like a missing
        // one.
        if (line.unit)
            i.unit = QString::fromUtf8(line.unit);
        i.ingredientName = QString::fromUtf8(line.name);
        i.optional = line.optional;
        return i;
    }

    // With the default of one serving the result is the total of the whole list, which lets the
    // weighing and table tests compare figures without dividing.
    NutritionEstimate estimate(const std::vector<Line>& lines, int servings = 1)
    {
        std::vector<RecipeIngredient> ingredients;
        for (const Line& line : lines)
            ingredients.push_back(ingredient(line));
        return NutritionEstimator::perServing(ingredients, servings);
    }

    // The yardstick of the other tests: a weight in grams needs no kitchen measure and no item
    // weight. At 100 g the figures are those of the table row itself.
    NutritionEstimate estimateOf(double grams, const char* name)
    {
        return estimate({{grams, "g", name}});
    }

    // Relative, since the figures run from hundredths of a gram to thousands of kcal.
    void expectSameFigures(const NutritionEstimate& got, const NutritionEstimate& want)
    {
        // The tolerance scales with the wanted figure but does not shrink below 1e-9: for 884 kcal
        // it is 8.84e-7, for 0.01 g of salt 1e-9. A NaN on either side makes the comparison false
        // and so fails.
        const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); };
        EXPECT_PRED2(near, got.kcal, want.kcal);
        EXPECT_PRED2(near, got.protein, want.protein);
        EXPECT_PRED2(near, got.carbs, want.carbs);
        EXPECT_PRED2(near, got.fat, want.fat);
        EXPECT_PRED2(near, got.fibre, want.fibre);
        EXPECT_PRED2(near, got.salt, want.salt);
        // The counts are compared exactly. They tell a row of zeros from no row at all, which the
        // six figures alone cannot do.
        EXPECT_EQ(got.matched, want.matched);
        EXPECT_EQ(got.counted, want.counted);
    }

    // Compares without tolerance and leaves the counts out. It serves to show that two rows
    // differ, where a tolerance could take close rows for the same one.
    bool sameFigures(const NutritionEstimate& a, const NutritionEstimate& b)
    {
        return a.kcal == b.kcal && a.protein == b.protein && a.carbs == b.carbs && a.fat == b.fat
            && a.fibre == b.fibre && a.salt == b.salt;
    }

    // ---- Whole estimates -------------------------------------------------

    struct EstimateCase {
        const char* what = "";
        std::vector<Line> lines {};
        int servings = 1;
        // The lines that add to the figures. It stays below counted when a name has no row, as
        // with saffron, or when the weight is not a usable positive number, as with 0 g of butter.
        int matched = 0;
        // The lines that are not optional and have a quantity or a unit that is not blank. "salt
        // and pepper" with neither is left out, while "pinch" without a number is enough.
        int counted = 0;
        // Checked when given.
        std::optional<double> kcal {};
        // In the cases the numbers after the two counts are kcal, protein, fat and salt. There is
        // no place for carbohydrate or fibre, so the third figure is fat.
        std::optional<double> protein {};
        std::optional<double> fat {};
        std::optional<double> salt {};
    };

    // GoogleTest finds this by argument-dependent lookup and names a failing case with it;
    // otherwise it would print the raw bytes of the struct.
    void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.what; }

    class NutritionPerServing : public testing::TestWithParam<EstimateCase> { };

    // Runs one list through the estimator and checks both counts, then just the figures the case
    // gives. The last loop covers the six figures in each case, given or not.
    TEST_P(NutritionPerServing, sumsTheMatchedLinesAndSharesThemOut)
    {
        const EstimateCase& c = GetParam();
        const NutritionEstimate got = estimate(c.lines, c.servings);
        EXPECT_EQ(got.matched, c.matched);
        EXPECT_EQ(got.counted, c.counted);
        // A figure left out is not checked, whereas a given 0 is a real expectation. The optional
        // keeps the two apart.
        if (c.kcal) {
            EXPECT_NEAR(got.kcal, *c.kcal, 1e-6);
        }
        if (c.protein) {
            EXPECT_NEAR(got.protein, *c.protein, 1e-6);
        }
        if (c.fat) {
            EXPECT_NEAR(got.fat, *c.fat, 1e-6);
        }
        if (c.salt) {
            EXPECT_NEAR(got.salt, *c.salt, 1e-6);
        }
        // A single NaN or infinite line would spoil a whole sum, including carbohydrate and fibre,
        // which no case states. NaN and infinity fail isfinite, and a negative line that was
        // subtracted could show up as a figure below zero.
        for (double figure : {got.kcal, got.protein, got.carbs, got.fat, got.fibre, got.salt})
            EXPECT_TRUE(std::isfinite(figure) && figure >= 0) << figure;
    }

    // Two eggs at 60 g make 120 g, so 155 kcal per 100 g gives 186. A tablespoon of oil is 15 g,
    // so 884 gives 132.6. In the recipe of several lines, chicken brings 330 kcal and oil 132.6,
    // shared by two as 231.3; saffron raises the counted lines to 3 while 2 match, and the
    // optional salt and the line without a quantity change nothing. Servings of 0 or -3 divide by
    // one.
    INSTANTIATE_TEST_SUITE_P(Cases, NutritionPerServing,
        testing::Values(
            EstimateCase {"200 g chicken breast for two", {{200, "g", "chicken breast"}}, 2, 1, 1, 165, 31, 3.6, 0.09},
            EstimateCase {"two eggs weigh 120 g", {{2, nullptr, "eggs"}}, 1, 1, 1, 186, 15.6},
            EstimateCase {"a tablespoon of olive oil", {{1, "tbsp", "olive oil"}}, 1, 1, 1, 132.6, 0, 15},
            EstimateCase {"peanut butter is neither butter nor peanut", {{100, "g", "smooth peanut butter"}}, 1, 1, 1,
                588, 25.1, 50.4, 1.15},
            EstimateCase {"salt and pepper to taste is not looked up", {{kNone, nullptr, "salt and pepper"}}, 1, 0, 0,
                0, 0, 0, 0},
            EstimateCase {"a blank unit counts as none", {{kNone, "   ", "butter"}}, 1, 0, 0, 0},
            EstimateCase {"an optional line is ignored", {{100, "g", "butter", true}}, 1, 0, 0, 0, 0, 0, 0},
            EstimateCase {"saffron is counted but not matched", {{1, "tsp", "saffron"}}, 1, 0, 1, 0},
            EstimateCase {"a unit alone is enough to count", {{kNone, "pinch", "salt"}}, 1, 1, 1, 0, 0, 0, 0.5},
            EstimateCase {"a pinch of salt before dividing", {{1, "pinch", "salt"}}, 2, 1, 1, 0, 0, 0, 0.25},
            EstimateCase {"no servings divides by one", {{100, "g", "sugar"}}, 0, 1, 1, 387},
            EstimateCase {"fewer than no servings divides by one", {{100, "g", "sugar"}}, -3, 1, 1, 387},
            EstimateCase {"an empty list", {}, 4, 0, 0, 0, 0, 0, 0},
            EstimateCase {"a recipe of several lines",
                {{200, "g", "chicken breast"}, {1, "tbsp", "olive oil"}, {1, "tsp", "saffron"},
                    {kNone, nullptr, "salt and pepper"}, {1, "pinch", "salt", true}},
                2, 2, 3, (330 + 132.6) / 2, 31, (7.2 + 15) / 2, 0.09},
            // Through the unit converter rather than as items of 100 g.
            EstimateCase {"two pints of milk", {{2, "pint", "milk"}}, 1, 1, 1, 946.352 * 0.42, 946.352 * 0.034},
            EstimateCase {"500 mg of salt", {{500, "mg", "salt"}}, 1, 1, 1, 0, 0, 0, 0.5},
            EstimateCase {"a British pint of milk", {{1, "pint (UK)", "milk"}}, 1, 1, 1, 568.261 * 0.42},
            // What a damaged document may hold weighs nothing, and spoils no figure.
            EstimateCase {"a negative quantity", {{-100, "g", "butter"}, {100, "g", "sugar"}}, 1, 1, 2, 387},
            EstimateCase {"a quantity of zero", {{0, "g", "butter"}}, 1, 0, 1, 0},
            EstimateCase {"a quantity that is not a number",
                {{std::numeric_limits<double>::quiet_NaN(), "g", "butter"}, {100, "g", "sugar"}}, 1, 1, 2, 387},
            EstimateCase {"an infinite quantity", {{std::numeric_limits<double>::infinity(), "kg", "butter"}}, 1, 0,
                1, 0}));

    // ---- Weighing a line -------------------------------------------------

    struct WeighCase {
        double qty = kNone;
        const char* unit = nullptr;
        const char* name = "";
        // The weight of the whole line, not of one unit: three cloves of garlic are 15 g, five
        // each.
        double grams = 0;
    };

    // Writes words for the two missing values. The lowest double would print as a very long
    // number, and streaming a null char pointer is undefined behaviour, so the unit has to be
    // tested first.
    void PrintTo(const WeighCase& c, std::ostream* os)
    {
        *os << (c.qty == kNone ? std::string("(none)") : std::to_string(c.qty)) << " ["
            << (c.unit ? c.unit : "no unit") << "] " << c.name << " = " << c.grams << " g";
    }

    class NutritionWeighing : public testing::TestWithParam<WeighCase> { };

    // Both estimates use the same name, so the table row is the same on both sides and just the
    // weight can make them differ. A new case needs a name that the table holds: two lines without
    // a row give equal zeros whatever they weigh.
    TEST_P(NutritionWeighing, weighsAsTheSameNameInGrams)
    {
        const WeighCase& c = GetParam();
        expectSameFigures(estimate({{c.qty, c.unit, c.name}}), estimateOf(c.grams, c.name));
    }

    // Letter case, outer blanks and plurals make no difference, and a missing quantity means one
    // of the unit. "Tbsp " is 15 g, so two are 30; "tsp" without a number is 5; two ounces at
    // 28.35 g are 56.7. Slices count 25 g, sheets 20, handfuls 30 and sprigs 3.
    INSTANTIATE_TEST_SUITE_P(KitchenMeasures, NutritionWeighing,
        testing::Values(WeighCase {2, "Tbsp ", "sugar", 30}, WeighCase {kNone, "tsp", "sugar", 5},
            WeighCase {1.5, "KG", "sugar", 1500}, WeighCase {1, "litre", "milk", 1000},
            WeighCase {1, "cup", "milk", 240}, WeighCase {2, "oz", "sugar", 56.7},
            WeighCase {1, "lb", "sugar", 453.6}, WeighCase {3, "cloves", "garlic", 15},
            WeighCase {1, "tin", "chopped tomatoes", 400}, WeighCase {2, "slices", "bread", 50},
            WeighCase {1, "bunch", "parsley", 50}, WeighCase {1, "packet", "spaghetti", 500},
            WeighCase {3, "sheets", "lasagne pasta", 60}, WeighCase {2, "handfuls", "spinach", 60},
            WeighCase {2, "sprigs", "rosemary", 6}));

    // These weights follow the unit converter, with a millilitre taken as a gram. A plain pint is
    // 473.176, so two are 946.352, while "pint (UK)" is 568.261. "Cup (Metric)" gives 250 where
    // the plain "cup" of the kitchen measures gives 240, so the two must not be merged.
    INSTANTIATE_TEST_SUITE_P(ConverterMeasures, NutritionWeighing,
        testing::Values(WeighCase {500, "mg", "salt", 0.5}, WeighCase {2, "pint", "milk", 946.352},
            WeighCase {1, "pint (UK)", "milk", 568.261}, WeighCase {1, "Pint (UK)", "milk", 568.261},
            WeighCase {2, " fl oz ", "milk", 59.147}, WeighCase {1, "Cup (Metric)", "milk", 250},
            WeighCase {kNone, "pint", "milk", 473.176}));

    // Without a unit the name decides what one item weighs: an onion 150 g, a sweet potato 200, a
    // baking potato 150, a chicken breast 200. Words such as "piece" and "large" lead to the same
    // item weight. Where neither the unit nor the name is known for a weight, as with a knob of
    // butter or a quart of milk, one counts 100 g. "pints" is among these although "pint"
    // converts.
    INSTANTIATE_TEST_SUITE_P(Items, NutritionWeighing,
        testing::Values(WeighCase {1, nullptr, "eggplant", 60}, WeighCase {2, nullptr, "red onions", 300},
            WeighCase {1, "piece", "sweet potato", 200}, WeighCase {2, "", "baking potatoes", 300},
            WeighCase {3, "rashers", "smoked bacon", 75}, WeighCase {2, "large", "chicken breasts", 400},
            WeighCase {1, "knob", "butter", 100}, WeighCase {1, "quart", "milk", 100},
            WeighCase {1, "dash", "Worcestershire sauce", 100}, WeighCase {1, "pints", "milk", 100}));

    // ---- Finding the row -------------------------------------------------

    struct LookupCase {
        const char* name = "";
        const char* key = "";       // the row it takes
        const char* shorter = "";   // a shorter key it also holds, whose row differs
    };

    void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name << " -> " << c.key; }

    class NutritionLookup : public testing::TestWithParam<LookupCase> { };

    // Weighs the full name, the expected key and the shorter key at 100 g each, so that item
    // weights play no part and the figures depend on the row alone.
    TEST_P(NutritionLookup, takesTheLongestKeyInTheName)
    {
        const LookupCase& c = GetParam();
        const NutritionEstimate got = estimateOf(100, c.name);
        expectSameFigures(got, estimateOf(100, c.key));
        // Without this check a wrong choice would go unnoticed where two keys share a row.
        // "chicken breast" and "chicken" have equal figures, for example, so that pair could not
        // serve as a case here.
        EXPECT_FALSE(sameFigures(got, estimateOf(100, c.shorter))) << "took " << c.shorter;
    }

    // Length decides, not the place in the name or in the table. "chicken stock cube" begins with
    // "chicken", which also stands far earlier in the table, yet the ten characters of "stock
    // cube" beat its seven. Blanks around the name, capitals and plural endings do not get in the
    // way.
    INSTANTIATE_TEST_SUITE_P(Cases, NutritionLookup,
        testing::Values(LookupCase {"  Smooth Peanut Butter ", "peanut butter", "butter"},
            LookupCase {"smooth peanut butter", "peanut butter", "peanut"},
            LookupCase {"chicken stock cube", "stock cube", "chicken"},
            LookupCase {"boneless chicken thighs", "chicken thigh", "chicken"},
            LookupCase {"tomato puree", "tomato puree", "tomato"},
            LookupCase {"sweet potatoes, peeled", "sweet potato", "potato"},
            LookupCase {"full-fat cream cheese", "cream cheese", "cream"},
            LookupCase {"light coconut milk", "coconut milk", "milk"},
            LookupCase {"Spring Onions", "spring onion", "onion"},
            LookupCase {"70% dark chocolate", "dark chocolate", "chocolate"},
            LookupCase {"eggplant", "eggplant", "egg"}));

    // A key found inside another word is no match: only where a word begins.
    struct InsideWordCase {
        const char* name;
        const char* takes; // the row it takes, or nullptr for none
    };

    class NutritionInsideWord : public testing::TestWithParam<InsideWordCase> { };

    // Compares with the row of the expected key, or expects no match when takes is null.
    TEST_P(NutritionInsideWord, matchesKeysOnlyWhereAWordBegins)
    {
        const InsideWordCase& c = GetParam();
        const NutritionEstimate got = estimateOf(500, c.name);
        // A line counts by having something to weigh it by, so 500 g of boiling water is counted
        // even though no row is found for it.
        EXPECT_EQ(got.counted, 1);
        if (!c.takes) {
            EXPECT_EQ(got.matched, 0) << c.name;
            EXPECT_EQ(got.kcal, 0) << c.name;
        } else {
            expectSameFigures(got, estimateOf(500, c.takes));
        }
    }

    // Each of the first four names hides a key in the middle of a word: "oil" in boiling, "ham" in
    // Champagne, "egg" in veggie and "oat" in goat's. Letters after the key are allowed, so
    // "eggs," and "tomatoes" still match.
    INSTANTIATE_TEST_SUITE_P(Cases, NutritionInsideWord,
        testing::Values(InsideWordCase {"boiling water", nullptr}, InsideWordCase {"Champagne", nullptr},
            InsideWordCase {"veggie stock", "stock"}, InsideWordCase {"goat's cheese", "cheese"},
            InsideWordCase {"eggs, beaten", "egg"}, InsideWordCase {"ripe tomatoes", "tomato"},
            InsideWordCase {"self-raising flour", "self-raising flour"}));

    // The item weight is looked up apart from the table row, so it needs the same rule about word
    // beginnings. Two sausages at 85 g make 170 g; with the weight of an egg they would come to
    // 120 g.
    TEST(NutritionInsideWord, weighsAnItemByTheWordsItBeginsWith)
    {
        // "egg" inside "veggie" must not make a sausage weigh an egg's 60 g;
        // the aubergine called eggplant still does, as the word begins so.
        expectSameFigures(estimate({{2, nullptr, "veggie sausages"}}), estimateOf(2 * 85, "veggie sausages"));
        expectSameFigures(estimate({{1, nullptr, "eggplant"}}), estimateOf(60, "eggplant"));
    }

    // ---- The table -------------------------------------------------------

    TEST(NutritionTable, holdsEveryKeyOnceInItsOrder)
    {
        // The order is compared as well as the content, so a key added to or moved in the table
        // has to be added or moved here too.
        const std::vector<const char*> expected {
        "chicken breast", "chicken thigh", "chicken leg", "chicken", "turkey", "duck", "lamb", "beef mince", "beef",
        "pork mince", "pork belly", "pork", "bacon", "ham", "sausage", "chorizo", "salami", "mince", "salmon", "cod",
        "haddock", "tuna", "mackerel", "sardine", "anchovy", "prawn", "shrimp", "mussel", "squid", "egg", "cheddar",
        "parmesan", "mozzarella", "feta", "brie", "cream cheese", "cottage cheese", "cheese", "butter",
        "double cream", "single cream", "whipping cream", "creme fraiche", "sour cream", "cream", "greek yogurt",
        "greek yoghurt", "yogurt", "yoghurt", "milk", "pasta", "spaghetti", "penne", "rice", "bread",
        "self-raising flour", "plain flour", "flour", "oat", "noodle", "couscous", "quinoa", "bulgur", "barley",
        "polenta", "breadcrumb", "panko", "cornflour", "cornstarch", "lentil", "chickpea", "kidney bean",
        "black bean", "butter bean", "cannellini bean", "baked bean", "edamame", "tofu", "sweet potato", "potato",
        "cherry tomato", "tomato puree", "tomato paste", "tomato sauce", "tomato", "red onion", "spring onion",
        "onion", "garlic", "spinach", "kale", "carrot", "broccoli", "cauliflower", "red pepper", "yellow pepper",
        "green pepper", "bell pepper", "mushroom", "courgette", "zucchini", "aubergine", "eggplant", "cucumber",
        "lettuce", "celery", "leek", "pea", "sweetcorn", "corn", "asparagus", "green bean", "runner bean",
        "broad bean", "butternut squash", "squash", "parsnip", "beetroot", "fennel", "watercress", "passata",
        "olive oil", "vegetable oil", "sunflower oil", "coconut oil", "rapeseed oil", "sesame oil", "oil", "apple",
        "banana", "lemon", "lime", "orange", "mango", "avocado", "strawberry", "blueberry", "raspberry", "grape",
        "pineapple", "peach", "pear", "soy sauce", "fish sauce", "worcestershire sauce", "worcestershire",
        "oyster sauce", "ketchup", "mayonnaise", "mustard", "pesto", "hummus", "tahini", "coconut milk", "stock",
        "vinegar", "white wine", "red wine", "wine", "brown sugar", "icing sugar", "sugar", "honey", "maple syrup",
        "golden syrup", "peanut butter", "almond", "walnut", "peanut", "cashew", "pistachio", "pine nut",
        "sesame seed", "sesame", "chia seed", "pumpkin seed", "sunflower seed", "flaxseed", "dark chocolate",
        "milk chocolate", "white chocolate", "cocoa powder", "chocolate", "salt", "black pepper", "white pepper",
        "chilli flakes", "chilli", "paprika", "cumin", "coriander", "turmeric", "ginger", "cinnamon", "oregano",
        "basil", "thyme", "rosemary", "parsley", "dill", "mint", "curry powder", "baking powder", "bicarbonate",
        "vanilla", "stock cube", "nutritional yeast"
        };
        QStringList want;
        for (const char* key : expected)
            want << QString::fromUtf8(key);
        // Guards the list typed above rather than the table. Two neighbouring literals without a
        // comma between them are joined by the compiler into one string, which would leave 206
        // entries.
        ASSERT_EQ(want.size(), 207);
        const QStringList& keys = NutritionEstimator::tableKeys();
        EXPECT_EQ(keys, want);
        // A set drops repeated keys, so equal sizes show that no key stands in the table twice.
        // The cast avoids comparing a signed with an unsigned number.
        EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()).size(), std::size_t(keys.size()));
    }

    // The figures for 100 g. Carbohydrate stands between protein and fat here, unlike in
    // EstimateCase, so numbers cannot be copied from one kind of case to the other.
    struct TableRow {
        const char* key;
        double kcal, protein, carbs, fat, fibre, salt;
    };

    TEST(NutritionTable, keepsTheGivenRowsExactly)
    {
        const std::vector<TableRow> given {
            {"chicken breast", 165, 31, 0, 3.6, 0, 0.09},
            {"chicken", 165, 31, 0, 3.6, 0, 0.09},
            {"beef mince", 254, 17, 0, 20, 0, 0.07},
            {"mince", 254, 17, 0, 20, 0, 0.07},
            {"salmon", 208, 20, 0, 13, 0, 0.07},
            {"egg", 155, 13, 1.1, 11, 0, 0.37},
            {"cheddar", 403, 25, 0.1, 34, 0, 1.76},
            {"butter", 717, 0.9, 0.1, 81, 0, 0.9},
            {"milk", 42, 3.4, 5, 1, 0, 0.1},
            {"pasta", 352, 13, 71, 1.5, 2.5, 0.01},
            {"rice", 360, 7, 80, 0.7, 1.3, 0.01},
            {"plain flour", 364, 10, 77, 1, 2.7, 0.01},
            {"potato", 77, 2, 17, 0.1, 2.2, 0.01},
            {"onion", 40, 1.1, 9.3, 0.1, 1.7, 0.01},
            {"olive oil", 884, 0, 0, 100, 0, 0},
            {"sugar", 387, 0, 100, 0, 0, 0},
            {"salt", 0, 0, 0, 0, 0, 100},
            {"stock cube", 229, 7.7, 27, 10, 0.4, 50},
            {"soy sauce", 53, 5.6, 4.9, 0.1, 0.6, 7.7},
        };
        for (const TableRow& row : given) {
            // Names the row in the failure message; without it the loop would not show which of
            // the rows was wrong.
            SCOPED_TRACE(row.key);
            NutritionEstimate want;
            want.kcal = row.kcal;
            want.protein = row.protein;
            want.carbs = row.carbs;
            want.fat = row.fat;
            want.fibre = row.fibre;
            want.salt = row.salt;
            // One line that found its row. Both counts must be set by hand because
            // expectSameFigures compares them along with the figures.
            want.matched = 1;
            want.counted = 1;
            expectSameFigures(estimateOf(100, row.key), want);
        }
    }

    // Compares at 100 g, so it says that the rows agree, not that a single item of both weighs the
    // same. A change to one half of a pair has to be made to the other as well.
    TEST(NutritionTable, givesVariantsAndGeneralKeysTheSameRow)
    {
        const std::vector<std::pair<const char*, const char*>> alike {
            {"yogurt", "yoghurt"}, {"greek yogurt", "greek yoghurt"}, {"prawn", "shrimp"},
            {"courgette", "zucchini"}, {"cornflour", "cornstarch"}, {"worcestershire sauce", "worcestershire"},
            {"pasta", "spaghetti"}, {"pasta", "penne"}, {"chicken breast", "chicken"}, {"beef mince", "mince"},
            {"plain flour", "flour"}, {"aubergine", "eggplant"},
        };
        for (const auto& [a, b] : alike) {
            SCOPED_TRACE(std::string(a) + " / " + b);
            expectSameFigures(estimateOf(100, a), estimateOf(100, b));
        }
    }

    // Catches a slipped digit or a column put in the wrong place: each row's
    // energy must agree with its protein, carbohydrate (fibre counted at
    // 2 kcal) and fat, and its grams must fit in 100 g.
    TEST(NutritionTable, rowsAgreeWithThemselves)
    {
        // Energy from alcohol or acids, which none of the columns holds, and
        // rows whose source figures its energy with factors of its own.
        const std::set<QString> ownEnergy {"white wine", "red wine", "wine", "vanilla", "vinegar", "cocoa powder",
            "baking powder"};
        for (const QString& key : NutritionEstimator::tableKeys()) {
            SCOPED_TRACE(key.toStdString());
            // The temporary byte array behind constData lives until the end of this statement,
            // which is long enough: estimateOf copies the name and returns its figures by value.
            const NutritionEstimate n = estimateOf(100, key.toUtf8().constData());
            for (double figure : {n.kcal, n.protein, n.carbs, n.fat, n.fibre, n.salt})
                EXPECT_GE(figure, 0);
            // Fibre is counted within carbohydrate, so it cannot exceed it. The 1e-9 allows for
            // rounding in the division by 100.
            EXPECT_LE(n.fibre, n.carbs + 1e-9);
            // Fibre is left out of the sum, since adding it would count it twice. The extra half
            // gram leaves room for rounded figures; pure salt comes to exactly 100.
            EXPECT_LE(n.protein + n.carbs + n.fat + n.salt, 100.5);
            if (!ownEnergy.contains(key)) {
                // For pasta this gives 4 * 13 + 4 * 68.5 + 2 * 2.5 + 9 * 1.5 = 344.5 against 352
                // in the table, well within the tolerance.
                const double fromColumns = 4 * n.protein + 4 * (n.carbs - n.fibre) + 2 * n.fibre + 9 * n.fat;
                // The flat 10 kcal matter for rows of low energy. Soy sauce comes to 41.7 from its
                // columns against 53, a gap of 11.3, while a fifth of 53 is just 10.6.
                EXPECT_NEAR(n.kcal, fromColumns, 0.2 * n.kcal + 10);
            }
        }
    }

} // namespace

} // namespace nutrition_estimator_test
