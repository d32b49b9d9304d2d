/*
 * Turns a fixed list of cocktails into recipes and stores them for the signed-in user. The list
 * holds plain text literals; small helpers convert one text, amount or ingredient, buildSample
 * assembles one unsaved recipe with their help, and importSamples hands the results to the
 * cocktail book repository one at a time. The list is created on first use and afterwards only
 * read. sampleCount and buildSample both take their limits from it, so a new entry needs no other
 * change to be imported.
 */
#include "app/features/cookbook/services/cocktail_seed_service.h"

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"

#include <QStringList>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The last two members default to null, so an entry may stop after its name. To give a section
// without a preparation, nullptr must stand in between, as the Mojito's mint garnish does.
struct CocktailSeedIngredient {
    double quantity;
    const char* unit;
    const char* name;
    // Null leaves the recipe's preparation unset and adds nothing to the original text.
    const char* prep = nullptr;
    // Becomes the ingredient's section heading; it is left out of the original text.
    const char* section = nullptr;
};

// As the list keeps it: difficulty and dietary flags in lower case,
// capitalised only when a cocktail is built from it.
struct CocktailSeedEntry {
    const char* title;
    const char* description;
    // Ends up in the recipe's cuisine field, since that is where buildSample puts it.
    const char* baseSpirit;
    int servings;
    int prepMinutes;
    const char* difficulty;
    std::vector<const char*> dietaryFlags;
    // Adds a second tag beside the one all samples get.
    bool longDrink;
    const char* source;
    std::vector<CocktailSeedIngredient> ingredients;
    // In working order; the position decides both the step's id and its number.
    std::vector<const char*> steps;
    const char* notes;
};

const std::vector<CocktailSeedEntry>& cocktailSeedEntries()
{
    // An entry's position is part of the ids of its ingredients and steps, so moving entries
    // changes the ids that later imports produce.
    static const std::vector<CocktailSeedEntry> entries {
        {"Mojito", "A refreshing Cuban classic with mint and lime", "Rum", 1, 5, "easy", {"vegan", "gluten-free"}, true,
            "Cuba",
            {{50, "ml", "white rum"}, {25, "ml", "lime juice", "freshly squeezed"}, {2, "tsp", "sugar"},
                {6, "leaves", "mint"}, {100, "ml", "soda water"}, {1, "sprig", "mint", nullptr, "garnish"}},
            {"Muddle mint, lime juice and sugar in a glass.", "Add rum and ice.", "Top with soda water and stir.",
                "Garnish with mint."},
            "Serve over crushed ice for best texture."},
        {"Margarita", "A zesty tequila cocktail with lime and salt rim", "Tequila / Mezcal", 1, 5, "easy",
            {"vegan", "gluten-free"}, false, "Mexico",
            {{50, "ml", "tequila"}, {25, "ml", "lime juice"}, {20, "ml", "triple sec"},
                {1, "slice", "lime", nullptr, "garnish"}},
            {"Shake all ingredients with ice.", "Strain into a salt-rimmed glass.", "Garnish with lime."},
            "Use fresh lime juice for best flavour."},
        {"Old Fashioned", "A timeless whiskey cocktail with bitters", "Whisky", 1, 5, "easy", {"gluten-free"}, false,
            "USA",
            {{50, "ml", "bourbon"}, {1, "tsp", "sugar"}, {2, "dash", "Angostura bitters"},
                {1, "piece", "orange peel", nullptr, "garnish"}},
            {"Muddle sugar and bitters in a glass.", "Add bourbon and ice.", "Stir well.", "Garnish with orange peel."},
            "Stir, don't shake."},
        {"Cosmopolitan", "A stylish vodka cocktail with cranberry and lime", "Vodka", 1, 5, "easy", {"vegan"}, false,
            "USA",
            {{40, "ml", "vodka"}, {15, "ml", "triple sec"}, {20, "ml", "cranberry juice"}, {10, "ml", "lime juice"}},
            {"Shake all ingredients with ice.", "Strain into a chilled martini glass."}, "Serve in a martini glass."},
        {"Negroni", "A bold Italian aperitif with equal parts gin, vermouth and Campari", "Gin", 1, 3, "easy",
            {"vegan"}, false, "Italy", {{25, "ml", "gin"}, {25, "ml", "Campari"}, {25, "ml", "sweet vermouth"}},
            {"Stir all ingredients with ice.", "Strain into a glass with a large ice cube."},
            "Garnish with orange peel."},
        {"Daiquiri", "A crisp rum cocktail with lime and sugar", "Rum", 1, 4, "easy", {"vegan"}, false, "Cuba",
            {{50, "ml", "white rum"}, {25, "ml", "lime juice"}, {10, "ml", "sugar syrup"}},
            {"Shake all ingredients with ice.", "Strain into a chilled coupe glass."}, "Keep it simple and fresh."},
        {"Piña Colada", "A tropical blend of rum, coconut and pineapple", "Rum", 1, 5, "easy", {"vegan"}, true,
            "Puerto Rico", {{50, "ml", "white rum"}, {50, "ml", "coconut cream"}, {100, "ml", "pineapple juice"}},
            {"Blend all ingredients with ice until smooth.", "Pour into a chilled glass."},
            "Garnish with a pineapple wedge and cherry."},
        {"Martini", "A classic gin cocktail with dry vermouth", "Gin", 1, 3, "medium", {"vegan"}, false,
            "International", {{60, "ml", "gin"}, {10, "ml", "dry vermouth"}},
            {"Stir gin and vermouth with ice for 30 seconds.", "Strain into a chilled martini glass."},
            "Garnish with an olive or lemon twist."},
        {"Bloody Mary", "A savoury vodka cocktail with tomato and spice", "Vodka", 1, 5, "easy", {}, true, "USA",
            {{50, "ml", "vodka"}, {100, "ml", "tomato juice"}, {2, "dash", "Worcestershire sauce"},
                {1, "dash", "hot sauce"}},
            {"Build all ingredients in a highball glass over ice.", "Stir gently."},
            "Garnish with a celery stick and lemon wedge."},
        {"Whiskey Sour", "A balanced mix of whiskey, lemon and sugar", "Whisky", 1, 5, "medium", {}, false, "USA",
            {{50, "ml", "bourbon"}, {25, "ml", "lemon juice"}, {15, "ml", "sugar syrup"}},
            {"Dry shake all ingredients without ice to emulsify.", "Add ice and shake again.", "Strain into a glass."},
            "Add egg white to the dry shake for a silky foam on top."},
    };
    return entries;
}

// First character in upper case, the rest as it was ("gluten-free" gives
// "Gluten-free").
QString cocktailSeedCapitalised(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// A whole amount without decimals, any other with one ("25", "1.5").
QString cocktailSeedQuantityText(double quantity)
{
    // The cast cuts off the fraction, so the comparison holds for whole amounts alone: 50.0 gives
    // "50", while 1.5 is compared with 1 and goes on to the decimal form. The cast needs a value
    // that fits qint64, which kitchen amounts do.
    if (quantity == double(qint64(quantity)))
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'f', 1);
}

std::optional<QString> cocktailSeedText(const char* text)
{
    // Keeps "not given" apart from an empty text.
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

RecipeIngredient cocktailSeedIngredient(const CocktailSeedIngredient& entry, int recipeIndex, int index)
{
    RecipeIngredient ingredient;
    // Both numbers count from 0, so the Mojito's rum is "ing0_0" and its garnish "ing0_5". The ids
    // differ within one run over the samples, but a second import produces the same ones again.
    ingredient.id = u"ing%1_%2"_s.arg(recipeIndex).arg(index);
    ingredient.quantity = entry.quantity;
    ingredient.unit = cocktailSeedText(entry.unit);
    ingredient.ingredientName = QString::fromUtf8(entry.name);
    ingredient.prep = cocktailSeedText(entry.prep);
    ingredient.optional = false;
    ingredient.sortOrder = index;
    if (entry.section)
        ingredient.section = cocktailSeedCapitalised(QString::fromUtf8(entry.section));

    // Rebuilds the line a cook would have typed, in the order amount, unit, name, preparation: the
    // Mojito's second ingredient becomes "25 ml lime juice freshly squeezed".
    QStringList parts {cocktailSeedQuantityText(entry.quantity)};
    for (const char* part : {entry.unit, entry.name, entry.prep}) {
        // Skipping null and empty parts keeps doubled blanks out of the joined line.
        if (part && *part)
            parts << QString::fromUtf8(part);
    }
    ingredient.originalText = parts.join(u' ');
    return ingredient;
}

} // namespace

int CocktailSeedService::sampleCount() { return int(cocktailSeedEntries().size()); }

// Fields not assigned here keep the defaults of Recipe.
Recipe CocktailSeedService::buildSample(int index, const QString& ownerId, const QDateTime& now)
{
    const std::vector<CocktailSeedEntry>& entries = cocktailSeedEntries();
    // The check must come before the cast to size_t below, which would turn -1 into a huge index.
    // With ten entries, 0 to 9 are accepted.
    if (index < 0 || index >= int(entries.size()))
        throw docstore::StoreError::invalidArgument(u"there is no sample cocktail %1"_s.arg(index));
    const CocktailSeedEntry& entry = entries[size_t(index)];

    Recipe recipe;
    recipe.ownerId = ownerId;
    recipe.title = QString::fromUtf8(entry.title);
    recipe.description = QString::fromUtf8(entry.description);
    // An entry with zero or negative servings is taken as one serving.
    recipe.servings = entry.servings > 0 ? entry.servings : 1;
    recipe.prepMinutes = entry.prepMinutes;
    recipe.cuisineType = QString::fromUtf8(entry.baseSpirit);
    recipe.difficulty = cocktailSeedCapitalised(QString::fromUtf8(entry.difficulty));
    // The Mojito carries both tags, the Negroni this one alone.
    recipe.tags << u"Cocktail"_s;
    if (entry.longDrink)
        recipe.tags << u"Long Drink"_s;
    for (const char* flag : entry.dietaryFlags)
        recipe.dietaryFlags << cocktailSeedCapitalised(QString::fromUtf8(flag));
    for (size_t i = 0; i < entry.ingredients.size(); ++i)
        recipe.ingredients.push_back(cocktailSeedIngredient(entry.ingredients[i], index, int(i)));
    for (size_t i = 0; i < entry.steps.size(); ++i) {
        RecipeStep step;
        // The id counts from 0 but the order from 1: the Mojito's first step is "step0_0" with
        // order 1.
        step.id = u"step%1_%2"_s.arg(index).arg(i);
        step.order = int(i) + 1;
        step.text = QString::fromUtf8(entry.steps[i]);
        recipe.steps.push_back(std::move(step));
    }
    recipe.notes = QString::fromUtf8(entry.notes);
    recipe.source = QString::fromUtf8(entry.source);
    recipe.version = 1;
    recipe.cookedCount = 0;
    recipe.createdAt = now;
    return recipe;
}

QCoro::Task<int> CocktailSeedService::importSamples()
{
    // Static, so the repository outlives the suspensions of this coroutine.
    static const RecipeRepository cocktails = RecipeRepository::cocktailBook();
    // Read once before the first write, so the whole import goes to one owner even if the session
    // changes while it is suspended.
    const QString uid = requireSignedInUser(u"CocktailSeedService.importSamples");
    int stored = 0;
    for (int i = 0; i < sampleCount(); ++i) {
        // One after the other: a failure stops the import with the ones
        // before it kept, so the user sees how far it got.
        Recipe recipe = buildSample(i, uid, Clock::now());
        // The recipe is moved because it is not needed again; the result of the creation is
        // dropped on purpose, which the cast makes explicit.
        static_cast<void>(co_await cocktails.createRecipe(std::move(recipe)));
        // Reached only after the creation succeeded. When one throws, the exception leaves the
        // coroutine and the caller gets no count.
        ++stored;
    }
    co_return stored;
}

} // namespace orvello
