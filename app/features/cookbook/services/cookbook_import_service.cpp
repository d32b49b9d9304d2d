/*
 * Writes cuisine, cooking time and dietary flags from a built-in table into the signed-in user's
 * own recipes. The literals are converted once into rows, which the public table and the run
 * share. A run checks the sign-in, reads the user's recipes once, indexes them by normalised
 * title, then walks the table in order and patches at most one recipe per row. A failed read ends
 * the run, while a failed write is logged and the next row is tried.
 */
#include "app/features/cookbook/services/cookbook_import_service.h"

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/log.h"

#include <exception>
#include <map>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Holds only literals and plain values, so that the table can be constexpr; the Qt strings are
// made later, on first use.
struct RecipeMetadataSource {
    const char* title;
    const char* cuisineType;
    int cookMinutes;
    bool vegetarian;
};

// The salmon dishes and the sausages are not vegetarian, whatever older
// copies of this table said.
constexpr RecipeMetadataSource kRecipeMetadataSources[] {
    {"Spaghetti Bolognese", "Italian", 100, false},
    {"Home-style Chicken Curry", "Indian", 90, false},
    {"Salmon & Roasted Vegetable Traybake", "British", 70, false},
    {"Classic British Pancakes", "British", 70, true},
    {"Beef and Ale Stew", "British", 60, false},
    {"Chicken and Mushroom Pie", "British", 60, false},
    {"Mushroom Risotto", "Italian", 60, true},
    {"Chicken Stir Fry", "Asian", 60, false},
    {"Fish Pie", "British", 50, false},
    {"Chicken Fajitas", "Mexican", 50, false},
    {"Beef Chili", "International", 50, false},
    {"Vegetable Lasagna", "International", 40, true},
    {"Sausage and Mash", "International", 30, false},
    {"Chicken Pasta Bake", "Italian", 40, false},
    {"Roast Chicken with Herbs", "British", 30, false},
    {"Chicken Korma", "International", 80, false},
    {"Beef Stir Fry", "Asian", 70, false},
    {"Greek-style Roast Chicken", "Greek", 70, false},
    {"Tomato Basil Pasta", "Italian", 60, true},
    {"Chicken and Vegetable Soup", "International", 60, false},
    {"Lentil and Vegetable Soup", "International", 70, true},
    {"Chicken Caesar Salad", "International", 50, false},
    {"Beef Burgers", "International", 40, false},
    {"Grilled Salmon with Lemon", "International", 50, false},
    {"Vegetable Coconut Curry", "Indian", 60, true},
    {"Chicken Wrap", "International", 50, false},
    {"Egg Fried Rice", "Asian", 50, true},
    {"Pesto Pasta", "Italian", 40, true},
    {"Chicken Quesadilla", "Mexican", 40, false},
    {"Vegetable Couscous", "International", 50, true},
    {"Chicken Biryani", "Indian", 90, false},
    {"Beef Curry", "Indian", 60, false},
    {"Chicken Alfredo Pasta", "Italian", 60, false},
    {"Fish Tacos", "Mexican", 50, false},
    {"Chicken Enchiladas", "International", 60, false},
    {"Beef Mince Pasta", "Italian", 40, false},
    {"Chicken Casserole", "International", 40, false},
    {"Roast Beef", "British", 50, false},
    {"Halloumi Salad", "Greek", 40, true},
    {"Chicken Pizza", "International", 40, false},
    {"Meatball Pasta", "Italian", 40, false},
    {"Chicken Meatballs", "International", 30, false},
    {"Lamb Curry", "Indian", 40, false},
    {"Tofu Stir Fry", "Asian", 40, true},
    {"Chicken Fried Noodles", "Asian", 40, false},
    {"Prawn Fried Noodles", "Asian", 70, false},
    {"Vegetable Noodles", "Asian", 50, true},
    {"Chicken Quesadilla Deluxe", "Mexican", 50, false},
    {"Vegetarian Chili", "International", 50, true},
    {"Chicken Stir-Fried Noodles", "Asian", 50, false},
    {"Sticky Toffee Pudding", "International", 50, true},
    {"Chocolate Brownies", "International", 50, true},
    {"Apple Crumble", "International", 40, true},
    {"Victoria Sponge Cake", "International", 50, true},
    {"Banana Bread", "International", 40, true},
    {"Fruit Salad", "International", 30, true},
    {"Yoghurt Parfait", "International", 30, true},
    {"Granola Bowl", "International", 30, true},
    {"Chicken Flatbread", "International", 40, false},
    {"Beef Flatbread", "International", 30, false},
    {"Vegetable Flatbread", "International", 30, true},
    {"Pasta Primavera", "Italian", 40, true},
    {"Chicken Stir Fry Deluxe", "Asian", 40, false},
    {"Roasted Vegetable Traybake", "British", 30, true},
    {"Baked Salmon with Herbs", "International", 30, false},
    {"Simple Chicken Stir Fry", "Asian", 40, false},
    {"Classic Omelette", "International", 40, true},
};

// All three keys are present for any row. A row without flags still passes its empty list, so
// flags the recipe had before are replaced and not kept: "Beef Curry" ends up with none.
docstore::Map recipeMetadataFields(const RecipeMetadataRow& row)
{
    return {
        {u"cuisineType"_s, row.cuisineType},
        {u"cookMinutes"_s, qint64(row.cookMinutes)},
        {u"dietaryFlags"_s, fields::stringArray(row.dietaryFlags)},
    };
}

} // namespace

const std::vector<RecipeMetadataRow>& CookbookImportService::recipeMetadataTable()
{
    // The lambda runs once, when the table is first asked for; afterwards callers share the same
    // constant rows.
    static const std::vector<RecipeMetadataRow> table = [] {
        std::vector<RecipeMetadataRow> rows;
        for (const RecipeMetadataSource& source : kRecipeMetadataSources) {
            // The flags start empty, and "Vegetarian" is the one label this table can add.
            RecipeMetadataRow row {QString::fromUtf8(source.title), QString::fromUtf8(source.cuisineType),
                source.cookMinutes, {}};
            if (source.vegetarian)
                row.dietaryFlags << u"Vegetarian"_s;
            rows.push_back(std::move(row));
        }
        return rows;
    }();
    return table;
}

QCoro::Task<RecipeMetadataCounts> CookbookImportService::applyRecipeMetadata()
{
    // Static, so it stays alive across the suspensions below.
    static const RecipeRepository cookbook = RecipeRepository::cookBook();
    // Checked before the read, so a run without a user touches no recipe.
    if (signedInUserId().isEmpty())
        throw NoUserLoggedInError(u"Not signed in"_s);

    // Awaited outside any try block: a failure goes straight to the caller, at a point where
    // nothing has been written.
    const std::vector<Recipe> recipes = co_await cookbook.getMyRecipes();
    // Newest first, a later one replacing an earlier: of several recipes of
    // one title the least recently updated is the one that matches.
    std::map<QString, QString> idByTitle;
    // Trimming and lower case make " Fish Pie " and "fish pie" the same key.
    for (const Recipe& recipe : recipes)
        idByTitle[recipe.title.trimmed().toLower()] = recipe.id;

    RecipeMetadataCounts counts;
    for (const RecipeMetadataRow& row : recipeMetadataTable()) {
        // The table's titles have no surrounding blanks, so lower case is enough here. The whole
        // title must agree: a recipe called "Chicken Stir Fry Deluxe" is not found by the row
        // "Chicken Stir Fry".
        const auto match = idByTitle.find(row.title.toLower());
        // A recipe without an id cannot be addressed by a patch, so its row is treated like one
        // with no match.
        if (match == idByTitle.end() || match->second.isEmpty()) {
            ++counts.skipped;
            continue;
        }
        // Set only after the awaited patch has returned. A throw leaves it false, so the row falls
        // to the skipped count below and is counted exactly once.
        bool written = false;
        try {
            const QString id = match->second;
            docstore::Map fields = recipeMetadataFields(row);
            co_await cookbook.patchRecipe(id, std::move(fields));
            written = true;
        } catch (...) {
            // Catching everything keeps one failing recipe from ending the loop. The caller sees
            // such a failure only as a skipped row, so the log is where its cause can be found.
            log::logFailure(log::ui(), u"CookbookImportService.applyRecipeMetadata", std::current_exception());
        }
        if (written)
            ++counts.updated;
        else
            ++counts.skipped;
    }
    co_return counts;
}

} // namespace orvello
