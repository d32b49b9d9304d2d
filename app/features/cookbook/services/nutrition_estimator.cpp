/*
 * Estimates the energy and nutrients in one serving of a recipe from its ingredient lines and
 * built-in figures per 100 g. For a line that takes part, perServing picks the table row with the
 * longest key found in the name, converts the amount to grams and adds the row's share to a sum,
 * which is divided by the servings at the end. Lines with no row or no usable weight add nothing
 * but still raise the counted number, so matched against counted tells how much of the recipe the
 * estimate covers. The tables are built on first use and then only read.
 */
#include "app/features/cookbook/services/nutrition_estimator.h"

#include "app/features/cookbook/services/recipe_unit_service.h"

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

    // The form used for lookups; its key is already a QString, so no conversion is needed each
    // time a name is searched.
    struct NutritionRow {
        // Must be lower case and not empty. The lookup lowers the ingredient's name but not the
        // key, so a capital here would never match, while an empty key would be found in any name.
        QString key {};
        // Per 100 g: kcal, then grams.
        double kcal = 0;
        double protein = 0;
        double carbs = 0;
        double fat = 0;
        double fibre = 0;
        double salt = 0;
    };

    // The literal form of a row. Its values are given by position, and the figures all have one
    // type, so swapping two of them here or in the table compiles without complaint and gives
    // wrong estimates.
    struct NutritionSeedRow {
        const char* key;
        double kcal;
        double protein;
        double carbs;
        double fat;
        double fibre;
        double salt;
    };

    // Per 100 g as usually bought (raw, dried or canned). Where assets/README.md
    // names no other food, a row is the food its key names; salt is sodium × 2.5.
    // Variants, synonyms and a specific key beside its general one carry the
    // same figures on purpose, so that the wording of a line does not change
    // the estimate.
    const std::vector<NutritionSeedRow>& nutritionSeedRows()
    {
        // A row's place matters only between keys of equal length, because longer keys are tried
        // first: "coconut milk" beats "milk" wherever the two stand. A singular key also finds a
        // plural that merely adds letters, as "carrot" finds "carrots".
        static const std::vector<NutritionSeedRow> rows {
            // key, kcal, protein, carbohydrate, fat, fibre, salt
            {"chicken breast", 165, 31, 0, 3.6, 0, 0.09},
            {"chicken thigh", 121, 19.7, 0, 4.1, 0, 0.24},
            {"chicken leg", 214, 16.4, 0, 16, 0, 0.21},
            {"chicken", 165, 31, 0, 3.6, 0, 0.09},
            {"turkey", 114, 23.7, 0.1, 1.5, 0, 0.17},
            {"duck", 132, 18.3, 0.9, 6, 0, 0.19},
            {"lamb", 282, 16.6, 0, 23.4, 0, 0.15},
            {"beef mince", 254, 17, 0, 20, 0, 0.07},
            {"beef", 198, 19.4, 0, 12.7, 0, 0.14},
            {"pork mince", 263, 16.9, 0, 21.2, 0, 0.14},
            {"pork belly", 518, 9.3, 0, 53, 0, 0.08},
            {"pork", 198, 19.7, 0, 12.6, 0, 0.13},
            {"bacon", 417, 12.6, 1.3, 39.7, 0, 2.08},
            {"ham", 163, 16.6, 3.8, 8.6, 0, 3.01},
            {"sausage", 268, 14, 0, 23.4, 0, 1.83},
            {"chorizo", 455, 24.1, 1.9, 38.3, 0, 3.09},
            {"salami", 425, 21.7, 1.2, 37, 0, 4.73},
            {"mince", 254, 17, 0, 20, 0, 0.07},
            {"salmon", 208, 20, 0, 13, 0, 0.07},
            {"cod", 82, 17.8, 0, 0.7, 0, 0.14},
            {"haddock", 74, 16.3, 0, 0.5, 0, 0.53},
            {"tuna", 116, 25.5, 0, 0.8, 0, 0.85},
            {"mackerel", 205, 18.6, 0, 13.9, 0, 0.23},
            {"sardine", 208, 24.6, 0, 11.5, 0, 0.77},
            {"anchovy", 210, 28.9, 0, 9.7, 0, 9.17},
            {"prawn", 106, 20.3, 0.9, 1.7, 0, 0.37},
            {"shrimp", 106, 20.3, 0.9, 1.7, 0, 0.37},
            {"mussel", 86, 11.9, 3.7, 2.2, 0, 0.72},
            {"squid", 92, 15.6, 3.1, 1.4, 0, 0.11},
            {"egg", 155, 13, 1.1, 11, 0, 0.37},
            {"cheddar", 403, 25, 0.1, 34, 0, 1.76},
            {"parmesan", 392, 35.8, 3.2, 25.8, 0, 4.01},
            {"mozzarella", 300, 22.2, 2.2, 22.4, 0, 1.57},
            {"feta", 264, 14.2, 4.1, 21.3, 0, 2.79},
            {"brie", 334, 20.8, 0.5, 27.7, 0, 1.57},
            {"cream cheese", 342, 5.9, 4.1, 34.2, 0, 0.8},
            {"cottage cheese", 98, 11.1, 3.4, 4.3, 0, 0.91},
            {"cheese", 403, 25, 0.1, 34, 0, 1.76},
            {"butter", 717, 0.9, 0.1, 81, 0, 0.9},
            {"double cream", 340, 2.8, 2.7, 36.1, 0, 0.07},
            {"single cream", 195, 2.7, 3.7, 19.3, 0, 0.1},
            {"whipping cream", 292, 2.2, 3, 30.9, 0, 0.09},
            {"creme fraiche", 340, 2.8, 2.7, 36.1, 0, 0.07},
            {"sour cream", 198, 2.4, 4.6, 19.4, 0, 0.08},
            {"cream", 292, 2.2, 3, 30.9, 0, 0.09},
            {"greek yogurt", 97, 9, 4, 5, 0, 0.09},
            {"greek yoghurt", 97, 9, 4, 5, 0, 0.09},
            {"yogurt", 61, 3.5, 4.7, 3.3, 0, 0.12},
            {"yoghurt", 61, 3.5, 4.7, 3.3, 0, 0.12},
            {"milk", 42, 3.4, 5, 1, 0, 0.1},
            {"pasta", 352, 13, 71, 1.5, 2.5, 0.01},
            {"spaghetti", 352, 13, 71, 1.5, 2.5, 0.01},
            {"penne", 352, 13, 71, 1.5, 2.5, 0.01},
            {"rice", 360, 7, 80, 0.7, 1.3, 0.01},
            {"bread", 266, 7.6, 50.6, 3.3, 2.4, 1.23},
            {"self-raising flour", 354, 9.9, 74.2, 1, 2.7, 3.18},
            {"plain flour", 364, 10, 77, 1, 2.7, 0.01},
            {"flour", 364, 10, 77, 1, 2.7, 0.01},
            {"oat", 389, 16.9, 66.3, 6.9, 10.6, 0.01},
            {"noodle", 384, 14.2, 71.3, 4.4, 3.3, 0.05},
            {"couscous", 376, 12.8, 77.4, 0.6, 5, 0.03},
            {"quinoa", 368, 14.1, 64.2, 6.1, 7, 0.01},
            {"bulgur", 342, 12.3, 75.9, 1.3, 12.5, 0.04},
            {"barley", 352, 9.9, 77.7, 1.2, 15.6, 0.02},
            {"polenta", 370, 7.1, 79.5, 1.8, 3.9, 0.02},
            {"breadcrumb", 395, 13.4, 72, 5.3, 4.5, 1.83},
            {"panko", 395, 13.4, 72, 5.3, 4.5, 1.83},
            {"cornflour", 381, 0.3, 91.3, 0.1, 0.9, 0.02},
            {"cornstarch", 381, 0.3, 91.3, 0.1, 0.9, 0.02},
            {"lentil", 352, 24.6, 63.4, 1.1, 10.7, 0.02},
            {"chickpea", 139, 7, 22.5, 2.8, 6.4, 0.6},
            {"kidney bean", 113, 7.5, 20.4, 0.5, 6.6, 0.6},
            {"black bean", 91, 6, 16.6, 0.3, 6.9, 0.96},
            {"butter bean", 79, 4.9, 14.9, 0.2, 4.8, 0.84},
            {"cannellini bean", 114, 7.3, 21.4, 0.3, 4.8, 0.3},
            {"baked bean", 94, 4.8, 21.1, 0.4, 4.1, 0.86},
            {"edamame", 121, 11.9, 8.9, 5.2, 5.2, 0.02},
            {"tofu", 144, 17.3, 2.8, 8.7, 2.3, 0.04},
            {"sweet potato", 86, 1.6, 20.1, 0.1, 3, 0.14},
            {"potato", 77, 2, 17, 0.1, 2.2, 0.01},
            {"cherry tomato", 18, 0.9, 3.9, 0.2, 1.2, 0.01},
            {"tomato puree", 82, 4.3, 18.9, 0.5, 4.1, 0.15},
            {"tomato paste", 82, 4.3, 18.9, 0.5, 4.1, 0.15},
            {"tomato sauce", 24, 1.2, 5.3, 0.3, 1.5, 1.19},
            {"tomato", 18, 0.9, 3.9, 0.2, 1.2, 0.01},
            {"red onion", 40, 1.1, 9.3, 0.1, 1.7, 0.01},
            {"spring onion", 32, 1.8, 7.3, 0.2, 2.6, 0.04},
            {"onion", 40, 1.1, 9.3, 0.1, 1.7, 0.01},
            {"garlic", 149, 6.4, 33.1, 0.5, 2.1, 0.04},
            {"spinach", 23, 2.9, 3.6, 0.4, 2.2, 0.2},
            {"kale", 49, 4.3, 8.8, 0.9, 3.6, 0.1},
            {"carrot", 41, 0.9, 9.6, 0.2, 2.8, 0.17},
            {"broccoli", 34, 2.8, 6.6, 0.4, 2.6, 0.08},
            {"cauliflower", 25, 1.9, 5, 0.3, 2, 0.08},
            {"red pepper", 31, 1, 6, 0.3, 2.1, 0.01},
            {"yellow pepper", 27, 1, 6.3, 0.2, 0.9, 0.01},
            {"green pepper", 20, 0.9, 4.6, 0.2, 1.7, 0.01},
            {"bell pepper", 31, 1, 6, 0.3, 2.1, 0.01},
            {"mushroom", 22, 3.1, 3.3, 0.3, 1, 0.01},
            {"courgette", 17, 1.2, 3.1, 0.3, 1, 0.02},
            {"zucchini", 17, 1.2, 3.1, 0.3, 1, 0.02},
            {"aubergine", 25, 1, 5.9, 0.2, 3, 0.01},
            {"eggplant", 25, 1, 5.9, 0.2, 3, 0.01},
            {"cucumber", 15, 0.7, 3.6, 0.1, 0.5, 0.01},
            {"lettuce", 14, 0.9, 3, 0.1, 1.2, 0.03},
            {"celery", 16, 0.7, 3, 0.2, 1.6, 0.2},
            {"leek", 61, 1.5, 14.2, 0.3, 1.8, 0.05},
            {"pea", 77, 5.2, 13.6, 0.4, 4.5, 0.27},
            {"sweetcorn", 86, 3.3, 18.7, 1.4, 2, 0.04},
            {"corn", 86, 3.3, 18.7, 1.4, 2, 0.04},
            {"asparagus", 20, 2.2, 3.9, 0.1, 2.1, 0.01},
            {"green bean", 31, 1.8, 7, 0.2, 2.7, 0.02},
            {"runner bean", 31, 1.8, 7, 0.2, 2.7, 0.02},
            {"broad bean", 72, 5.6, 11.7, 0.6, 4.2, 0.13},
            {"butternut squash", 45, 1, 11.7, 0.1, 2, 0.01},
            {"squash", 34, 1, 8.6, 0.1, 1.5, 0.01},
            {"parsnip", 75, 1.2, 18, 0.3, 4.9, 0.03},
            {"beetroot", 43, 1.6, 9.6, 0.2, 2.8, 0.2},
            {"fennel", 31, 1.2, 7.3, 0.2, 3.1, 0.13},
            {"watercress", 11, 2.3, 1.3, 0.1, 0.5, 0.1},
            {"passata", 38, 1.7, 9, 0.2, 1.9, 0.07},
            {"olive oil", 884, 0, 0, 100, 0, 0},
            {"vegetable oil", 884, 0, 0, 100, 0, 0},
            {"sunflower oil", 884, 0, 0, 100, 0, 0},
            {"coconut oil", 892, 0, 0, 99.1, 0, 0},
            {"rapeseed oil", 884, 0, 0, 100, 0, 0},
            {"sesame oil", 884, 0, 0, 100, 0, 0},
            {"oil", 884, 0, 0, 100, 0, 0},
            {"apple", 52, 0.3, 13.8, 0.2, 2.4, 0},
            {"banana", 89, 1.1, 22.8, 0.3, 2.6, 0},
            {"lemon", 29, 1.1, 9.3, 0.3, 2.8, 0.01},
            {"lime", 30, 0.7, 10.5, 0.2, 2.8, 0.01},
            {"orange", 47, 0.9, 11.8, 0.1, 2.4, 0},
            {"mango", 60, 0.8, 15, 0.4, 1.6, 0},
            {"avocado", 160, 2, 8.5, 14.7, 6.7, 0.02},
            {"strawberry", 32, 0.7, 7.7, 0.3, 2, 0},
            {"blueberry", 57, 0.7, 14.5, 0.3, 2.4, 0},
            {"raspberry", 52, 1.2, 11.9, 0.7, 6.5, 0},
            {"grape", 69, 0.7, 18.1, 0.2, 0.9, 0.01},
            {"pineapple", 50, 0.5, 13.1, 0.1, 1.4, 0},
            {"peach", 39, 0.9, 9.5, 0.3, 1.5, 0},
            {"pear", 57, 0.4, 15.2, 0.1, 3.1, 0},
            {"soy sauce", 53, 5.6, 4.9, 0.1, 0.6, 7.7},
            {"fish sauce", 35, 5.1, 3.6, 0, 0, 19.63},
            {"worcestershire sauce", 78, 0, 19.5, 0, 0, 2.45},
            {"worcestershire", 78, 0, 19.5, 0, 0, 2.45},
            {"oyster sauce", 51, 1.4, 10.9, 0.3, 0.3, 6.83},
            {"ketchup", 101, 1, 27.4, 0.1, 0.3, 2.27},
            {"mayonnaise", 680, 1, 0.6, 74.9, 0, 1.59},
            {"mustard", 60, 3.7, 5.8, 3.3, 4, 2.76},
            {"pesto", 418, 5, 6, 41, 1.5, 2.3},
            {"hummus", 166, 7.9, 14.3, 9.6, 6, 0.95},
            {"tahini", 595, 17, 21.2, 53.8, 9.3, 0.29},
            {"coconut milk", 197, 2, 2.8, 21.3, 0, 0.03},
            {"stock", 36, 2.5, 3.5, 1.2, 0, 0.86},
            {"vinegar", 21, 0, 0.9, 0, 0, 0.01},
            {"white wine", 82, 0.1, 2.6, 0, 0, 0.01},
            {"red wine", 85, 0.1, 2.6, 0, 0, 0.01},
            {"wine", 83, 0.1, 2.7, 0, 0, 0.01},
            {"brown sugar", 380, 0.1, 98.1, 0, 0, 0.07},
            {"icing sugar", 389, 0, 99.8, 0, 0, 0.01},
            {"sugar", 387, 0, 100, 0, 0, 0},
            {"honey", 304, 0.3, 82.4, 0, 0.2, 0.01},
            {"maple syrup", 260, 0, 67, 0.1, 0, 0.03},
            {"golden syrup", 269, 0, 73.1, 0, 0, 0.15},
            {"peanut butter", 588, 25.1, 19.6, 50.4, 6, 1.15},
            {"almond", 579, 21.2, 21.6, 49.9, 12.5, 0},
            {"walnut", 654, 15.2, 13.7, 65.2, 6.7, 0.01},
            {"peanut", 567, 25.8, 16.1, 49.2, 8.5, 0.05},
            {"cashew", 553, 18.2, 30.2, 43.9, 3.3, 0.03},
            {"pistachio", 560, 20.2, 27.2, 45.3, 10.6, 0},
            {"pine nut", 673, 13.7, 13.1, 68.4, 3.7, 0.01},
            {"sesame seed", 573, 17.7, 23.5, 49.7, 11.8, 0.03},
            {"sesame", 573, 17.7, 23.5, 49.7, 11.8, 0.03},
            {"chia seed", 486, 16.5, 42.1, 30.7, 34.4, 0.04},
            {"pumpkin seed", 559, 30.2, 10.7, 49.1, 6, 0.02},
            {"sunflower seed", 584, 20.8, 20, 51.5, 8.6, 0.02},
            {"flaxseed", 534, 18.3, 28.9, 42.2, 27.3, 0.08},
            {"dark chocolate", 598, 7.8, 45.9, 42.6, 10.9, 0.05},
            {"milk chocolate", 535, 7.7, 59.4, 29.7, 3.4, 0.2},
            {"white chocolate", 539, 5.9, 59.2, 32.1, 0.2, 0.23},
            {"cocoa powder", 228, 19.6, 57.9, 13.7, 37, 0.05},
            {"chocolate", 480, 4.2, 63.1, 30, 5.9, 0.03},
            {"salt", 0, 0, 0, 0, 0, 100},
            {"black pepper", 251, 10.4, 64, 3.3, 25.3, 0.05},
            {"white pepper", 296, 10.4, 68.6, 2.1, 26.2, 0.01},
            {"chilli flakes", 318, 12, 56.6, 17.3, 27.2, 0.08},
            {"chilli", 40, 1.9, 8.8, 0.4, 1.5, 0.02},
            {"paprika", 282, 14.1, 54, 12.9, 34.9, 0.17},
            {"cumin", 375, 17.8, 44.2, 22.3, 10.5, 0.42},
            {"coriander", 23, 2.1, 3.7, 0.5, 2.8, 0.12},
            {"turmeric", 312, 9.7, 67.1, 3.3, 22.7, 0.07},
            {"ginger", 80, 1.8, 17.8, 0.8, 2, 0.03},
            {"cinnamon", 247, 4, 80.6, 1.2, 53.1, 0.03},
            {"oregano", 265, 9, 68.9, 4.3, 42.5, 0.06},
            {"basil", 23, 3.2, 2.7, 0.6, 1.6, 0.01},
            {"thyme", 101, 5.6, 24.5, 1.7, 14, 0.02},
            {"rosemary", 131, 3.3, 20.7, 5.9, 14.1, 0.07},
            {"parsley", 36, 3, 6.3, 0.8, 3.3, 0.14},
            {"dill", 43, 3.5, 7, 1.1, 2.1, 0.15},
            {"mint", 44, 3.3, 8.4, 0.7, 6.8, 0.08},
            {"curry powder", 325, 14.3, 55.8, 14, 53.2, 0.13},
            {"baking powder", 53, 0, 27.7, 0, 0.2, 26.5},
            {"bicarbonate", 0, 0, 0, 0, 0, 68.4},
            {"vanilla", 288, 0.1, 12.7, 0.1, 0, 0.02},
            {"stock cube", 229, 7.7, 27, 10, 0.4, 50},
            {"nutritional yeast", 325, 40.4, 41.2, 7.6, 26.9, 0.13},
        };
        return rows;
    }

    // The converted table with its search order. All three members are filled together by
    // nutritionTable and must describe the same rows.
    struct NutritionTable {
        // In the order of the seed table; the search order lives in longestFirst.
        std::vector<NutritionRow> rows;
        // The key of each row at the same position, kept as a list of its own so that tableKeys
        // can return it by reference.
        QStringList keys;
        // Indices into rows, longest key first; equal lengths keep table
        // order, so which of two such keys wins is fixed by the table.
        std::vector<std::size_t> longestFirst;
    };

    // Serves two tables that are searched differently: unit spellings must equal the whole unit,
    // item names need only begin a word in the ingredient's name.
    struct NutritionGramsPer {
        // Lower case, because it is compared with lowered text.
        const char* unit;
        // The weight of one unit or one item; the callers multiply it by the quantity.
        double grams;
    };

    // Kitchen measures as a cook weighs them, not as a converter would: the
    // ounce and pound are rounded and a can holds its usual 400 g.
    const std::vector<NutritionGramsPer>& nutritionUnitGrams()
    {
        // Millilitres count as grams, whatever the liquid: 250 ml of milk and 250 ml of oil both
        // weigh 250 g here. Since a unit must match as a whole, a plural is recognised only when
        // it has its own entry.
        static const std::vector<NutritionGramsPer> units {
            {"g", 1}, {"gram", 1}, {"grams", 1},
            {"kg", 1000}, {"kilogram", 1000}, {"kilograms", 1000},
            {"ml", 1}, {"millilitre", 1}, {"milliliter", 1}, {"millilitres", 1}, {"milliliters", 1},
            {"l", 1000}, {"litre", 1000}, {"liter", 1000}, {"litres", 1000}, {"liters", 1000},
            {"tbsp", 15}, {"tablespoon", 15}, {"tablespoons", 15},
            {"tsp", 5}, {"teaspoon", 5}, {"teaspoons", 5},
            {"cup", 240}, {"cups", 240},
            {"oz", 28.35}, {"ounce", 28.35}, {"ounces", 28.35},
            {"lb", 453.6}, {"lbs", 453.6}, {"pound", 453.6}, {"pounds", 453.6},
            {"pinch", 0.5}, {"pinches", 0.5},
            {"handful", 30}, {"handfuls", 30},
            {"clove", 5}, {"cloves", 5},
            {"can", 400}, {"tin", 400}, {"cans", 400}, {"tins", 400},
            {"slice", 25}, {"slices", 25},
            {"sprig", 3}, {"sprigs", 3},
            {"bunch", 50}, {"bunches", 50},
            {"pack", 500}, {"packet", 500}, {"packets", 500},
            {"sheet", 20}, {"sheets", 20},
        };
        return units;
    }

    // In search order: "egg" comes first, so an eggplant weighs as an egg.
    const std::vector<NutritionGramsPer>& nutritionItemGrams()
    {
        // The first hit wins, not the longest, so a specific name must stand before a general one
        // it contains. With "potato" ahead of "sweet potato", a sweet potato would weigh 150 g and
        // not 200 g.
        static const std::vector<NutritionGramsPer> items {
            {"egg", 60}, {"sweet potato", 200}, {"potato", 150}, {"tomato", 120}, {"onion", 150},
            {"garlic", 5}, {"lemon", 100}, {"lime", 80}, {"orange", 150}, {"apple", 150},
            {"banana", 120}, {"avocado", 200}, {"carrot", 80}, {"courgette", 200}, {"zucchini", 200},
            {"red pepper", 160}, {"green pepper", 160}, {"yellow pepper", 160}, {"bell pepper", 160},
            {"chicken breast", 200}, {"chicken thigh", 150}, {"chicken leg", 200}, {"sausage", 85},
            {"bacon", 25}, {"rasher", 25},
        };
        return items;
    }

    // The weight of one piece of anything the item table does not name: 2 peaches count as 200 g.
    constexpr double kNutritionGramsPerPlainItem = 100;

    const NutritionTable& nutritionTable()
    {
        // Built by a lambda so that the finished table can be const; the language guarantees that
        // this happens once, even with several threads calling.
        static const NutritionTable table = [] {
            NutritionTable t;
            const std::vector<NutritionSeedRow>& seed = nutritionSeedRows();
            t.rows.reserve(seed.size());
            for (const NutritionSeedRow& r : seed) {
                // Filled by position, so the order here has to follow the members of NutritionRow.
                t.rows.push_back({QString::fromUtf8(r.key), r.kcal, r.protein, r.carbs, r.fat, r.fibre, r.salt});
                t.keys << t.rows.back().key;
            }
            // Starts as 0, 1, 2 and so on. Indices are used and not pointers, so they stay right
            // however the table is moved out of the lambda.
            t.longestFirst.resize(t.rows.size());
            for (std::size_t i = 0; i < t.rows.size(); ++i)
                t.longestFirst[i] = i;
            // Sorts the indices and leaves the rows alone, so rows and keys keep the table's
            // order. The sort has to be stable, or the winner between two keys of equal length
            // could differ from one library to another.
            std::stable_sort(t.longestFirst.begin(), t.longestFirst.end(),
                [&t](std::size_t a, std::size_t b) { return t.rows[a].key.size() > t.rows[b].key.size(); });
            return t;
        }();
        return table;
    }

    // The unit service's own spelling of a unit given in any letter case:
    // its names are compared exactly ("pint (UK)"), while a recipe line's
    // unit is looked at in lower case.
    std::optional<QString> nutritionServiceUnit(const QString& lowered)
    {
        // Weights are searched before volumes, so a name in both lists would be taken from the
        // weights. The pointers spare copying the lists.
        for (const QStringList* names : {&RecipeUnitService::weightUnits(), &RecipeUnitService::volumeUnits()}) {
            for (const QString& name : *names) {
                // Lower case is used for the comparison only; the name goes back as the service
                // spells it, because the conversion needs that exact form.
                if (name.toLower() == lowered)
                    return name;
            }
        }
        // Sends the caller on to weighing by item.
        return std::nullopt;
    }

    // Whether `word` occurs in `text` where a word begins. Only the start
    // is held to a word: "eggs" and "tomatoes" still find their rows, but the
    // oil inside "boiling water" or the ham inside "champagne" is no
    // ingredient (half a litre of boiling water came to 4,400 kcal).
    template <typename Word>
    bool nutritionHasWordStart(const QString& text, const Word& word)
    {
        // The search resumes one character after a rejected hit, so a later occurrence still
        // counts. In "boiled egg in olive oil" the "oil" inside "boiled" is refused because a "b"
        // stands before it, and the last word is accepted.
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
            // The test for position 0 must come first, since there is no character before it to
            // read. Anything but a letter opens a word, so a key is also found after a digit, a
            // hyphen or a bracket.
            if (at == 0 || !text.at(at - 1).isLetter())
                return true;
        }
        return false;
    }

    // The row of the longest key found in the name; none when no key is.
    const NutritionRow* nutritionLookup(const QString& name)
    {
        // The table lives until the program ends, so the pointer returned from it stays valid for
        // the caller.
        const NutritionTable& table = nutritionTable();
        const QString lowered = name.toLower().trimmed();
        // The first hit is the longest key. "Peanut butter" contains "pea", "peanut" and "butter"
        // at word starts too, but its own row has 13 characters and is tried before them.
        for (std::size_t i : table.longestFirst) {
            if (nutritionHasWordStart(lowered, table.rows[i].key))
                return &table.rows[i];
        }
        return nullptr;
    }

    // Weighs a line by pieces: the quantity times the weight of the first item named in the text,
    // so 3 onions give 3 × 150 = 450 g. It may choose by another word than nutritionLookup does,
    // because that one goes by length and this one by list order.
    double nutritionDefaultGramsPerItem(const QString& name, double quantity)
    {
        const QString lowered = name.toLower();
        for (const NutritionGramsPer& item : nutritionItemGrams()) {
            if (nutritionHasWordStart(lowered, QLatin1String(item.unit)))
                return quantity * item.grams;
        }
        return quantity * kNutritionGramsPerPlainItem;
    }

    // Tries three sources in a fixed order: the kitchen table, the unit service, then the weight
    // per item. The kitchen table goes first so that its figures win for units both know. The
    // result may be zero, negative or not finite if the quantity is; the caller has to check it.
    double nutritionToGrams(std::optional<double> quantity, const std::optional<QString>& unit, const QString& name)
    {
        // A line with a unit but no number means one of it: "pinch" alone gives 0.5 g.
        const double qty = quantity.value_or(1);
        // A missing unit becomes an empty text, which equals no entry of the kitchen table.
        const QString lowered = unit ? unit->toLower().trimmed() : QString();
        for (const NutritionGramsPer& u : nutritionUnitGrams()) {
            // Compared as a whole, so "g" is not taken for the start of "grams" or of some unknown
            // unit.
            if (lowered == QLatin1String(u.unit))
                return qty * u.grams;
        }
        // A measure the kitchen table leaves out but the converter knows ("pint",
        // "mg") is a real amount: weighing it as items would make 500 mg of salt
        // 50 kg.
        if (const std::optional<QString> serviceUnit = nutritionServiceUnit(lowered)) {
            // Volumes are asked for in millilitres and then used as grams, the same simplification
            // the kitchen table makes.
            const QString target
                = RecipeUnitService::isWeight(*serviceUnit) ? QStringLiteral("g") : QStringLiteral("ml");
            // Without a conversion the line is not given up but falls through to the weight per
            // item.
            if (const std::optional<double> amount = RecipeUnitService::convertSameGroup(*serviceUnit, target, qty))
                return *amount;
        }
        // Reached without a unit or with one that gave no weight. In the second case the unit is
        // ignored and the quantity is read as a number of pieces.
        return nutritionDefaultGramsPerItem(name, qty);
    }

} // namespace

// The keys in table order, not in search order. The reference stays valid until the program ends.
const QStringList& NutritionEstimator::tableKeys()
{
    return nutritionTable().keys;
}

// Returns the figures for one serving, while counted and matched stay numbers of lines for the
// whole recipe. For example, 250 g of plain flour for 4 servings gives 364 × 2.5 = 910 kcal in the
// sum and 227.5 kcal in the result, with both counters at 1.
NutritionEstimate NutritionEstimator::perServing(const std::vector<RecipeIngredient>& ingredients, int servings)
{
    // The loop adds to these members without setting them first, so it relies on a new estimate
    // starting at zero.
    NutritionEstimate sum;
    for (const RecipeIngredient& ingredient : ingredients) {
        // Skipped before the counters, so an optional line does not make the estimate look
        // incomplete.
        if (ingredient.optional)
            continue;
        // A unit of blanks only is treated as no unit.
        const bool hasUnit = ingredient.unit && !ingredient.unit->trimmed().isEmpty();
        // With neither a number nor a unit, as in "salt to taste", there is no amount to work
        // from. Such a line stays out of both counters; without this test it would weigh as one
        // whole item.
        if (!ingredient.quantity && !hasUnit)
            continue;
        const NutritionRow* row = nutritionLookup(ingredient.ingredientName);
        // Raised before the row is checked, so an ingredient the table does not know shows up as
        // counted but not matched.
        ++sum.counted;
        if (!row)
            continue;
        // Uses the full name again and not the row found, because the weight per piece comes from
        // a table of its own.
        const double grams = nutritionToGrams(ingredient.quantity, ingredient.unit, ingredient.ingredientName);
        // A quantity read from a damaged document may be NaN or infinite;
        // it must not turn every figure of the panel into one.
        if (!std::isfinite(grams) || grams <= 0)
            continue;
        // Raised only once both a row and a usable weight exist, so it can never exceed counted.
        ++sum.matched;
        // The rows hold figures per 100 g: 250 g gives a factor of 2.5, and half a gram of salt
        // gives 0.005.
        const double factor = grams / 100;
        sum.kcal += row->kcal * factor;
        sum.protein += row->protein * factor;
        sum.carbs += row->carbs * factor;
        sum.fat += row->fat * factor;
        sum.fibre += row->fibre * factor;
        sum.salt += row->salt * factor;
    }
    // Zero or negative servings are read as one, which avoids a division by zero and a change of
    // sign; the result is then the total of the whole recipe.
    const double divisor = servings < 1 ? 1.0 : servings;
    // Dividing once after the loop lets the lines be added up as written, for the full recipe. A
    // new nutrient needs a line here as well as in the loop, or it would be reported for all
    // servings together.
    sum.kcal /= divisor;
    sum.protein /= divisor;
    sum.carbs /= divisor;
    sum.fat /= divisor;
    sum.fibre /= divisor;
    sum.salt /= divisor;
    return sum;
}

} // namespace orvello
