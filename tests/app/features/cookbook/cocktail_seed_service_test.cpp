/*
 * Checks the built-in sample cocktails twice over: first as plain recipes built in memory, then as
 * documents imported for the signed-in user. The building tests call buildSample() with a fixed
 * owner and time and compare the result with a table in list order, so index n means the same
 * drink on both sides. The import tests run importSamples() on a local store and read the result
 * back through the recipe repository, which shows that ids, order and sections survive storage.
 * They also pin what an import does when repeated, when nobody is signed in and when a write fails
 * midway.
 */
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/services/cocktail_seed_service.h"

#include "tests/app/features/cookbook/cookbook_refusing_store.h"
#include "tests/support/app_fixture.h"

#include <algorithm>
#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace cocktail_seed_service_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// A fixed moment handed to the builder, so that createdAt can be compared exactly.
const QDateTime kSeedNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// What the bar list says of each drink, in its order.
struct SampleFacts {
    const char* title;
    // Compared with the recipe's cuisineType: a cocktail keeps its base spirit in that field.
    const char* baseSpirit;
    int prepMinutes;
    const char* difficulty;
    QStringList dietaryFlags;
    QStringList tags;
    const char* source;
    int ingredients;
    int steps;
};

const QStringList kCocktail {u"Cocktail"_s};
const QStringList kLongDrink {u"Cocktail"_s, u"Long Drink"_s};
const QStringList kVeganGf {u"Vegan"_s, u"Gluten-free"_s};
const QStringList kVegan {u"Vegan"_s};

// The position in this table is the sample index passed to buildSample() and also shows up in the
// ids, as in step9_2 for Whiskey Sour. Reordering the samples means reordering these rows and the
// indexes used further down.
const std::vector<SampleFacts> kSampleFacts {
    {"Mojito", "Rum", 5, "Easy", kVeganGf, kLongDrink, "Cuba", 6, 4},
    {"Margarita", "Tequila / Mezcal", 5, "Easy", kVeganGf, kCocktail, "Mexico", 4, 3},
    {"Old Fashioned", "Whisky", 5, "Easy", {u"Gluten-free"_s}, kCocktail, "USA", 4, 4},
    {"Cosmopolitan", "Vodka", 5, "Easy", kVegan, kCocktail, "USA", 4, 2},
    {"Negroni", "Gin", 3, "Easy", kVegan, kCocktail, "Italy", 3, 2},
    {"Daiquiri", "Rum", 4, "Easy", kVegan, kCocktail, "Cuba", 3, 2},
    {"Piña Colada", "Rum", 5, "Easy", kVegan, kLongDrink, "Puerto Rico", 3, 2},
    {"Martini", "Gin", 3, "Medium", kVegan, kCocktail, "International", 2, 2},
    {"Bloody Mary", "Vodka", 5, "Easy", {}, kLongDrink, "USA", 4, 2},
    {"Whiskey Sour", "Whisky", 5, "Medium", {}, kCocktail, "USA", 3, 3},
};

} // namespace

TEST(CocktailSamples, AreTheTenClassicsAsPrivateUnstoredCocktailsOfTheOwner)
{
    // An assertion that stops the test, because the loop below indexes the table by sample number
    // and would run past its end if there were more samples than rows.
    ASSERT_EQ(CocktailSeedService::sampleCount(), int(kSampleFacts.size()));
    for (int n = 0; n < CocktailSeedService::sampleCount(); ++n) {
        const SampleFacts& facts = kSampleFacts[size_t(n)];
        SCOPED_TRACE(facts.title);
        const Recipe r = CocktailSeedService::buildSample(n, u"alice"_s, kSeedNow);
        EXPECT_EQ(r.title, QString::fromUtf8(facts.title));
        EXPECT_EQ(r.cuisineType, QString::fromUtf8(facts.baseSpirit));
        EXPECT_EQ(r.prepMinutes, facts.prepMinutes);
        EXPECT_EQ(r.difficulty, QString::fromUtf8(facts.difficulty));
        EXPECT_EQ(r.dietaryFlags, facts.dietaryFlags);
        EXPECT_EQ(r.tags, facts.tags);
        EXPECT_EQ(r.source, QString::fromUtf8(facts.source));
        EXPECT_EQ(int(r.ingredients.size()), facts.ingredients);
        EXPECT_EQ(int(r.steps.size()), facts.steps);
        EXPECT_TRUE(r.description && !r.description->isEmpty());
        EXPECT_TRUE(r.notes && !r.notes->isEmpty());

        // The id stays empty because a built sample has not been stored yet.
        EXPECT_EQ(r.id, QString());
        EXPECT_EQ(r.ownerId, u"alice"_s);
        EXPECT_EQ(r.servings, 1);
        EXPECT_FALSE(r.cookMinutes);
        EXPECT_TRUE(r.collections.isEmpty());
        EXPECT_TRUE(r.allergens.isEmpty());
        EXPECT_EQ(r.access.level, AccessLevel::private_);
        EXPECT_TRUE(r.access.viewerUids.isEmpty() && r.access.editorUids.isEmpty() && r.access.inviterUids.isEmpty());
        EXPECT_FALSE(r.access.householdId);
        EXPECT_EQ(r.version, 1);
        EXPECT_EQ(r.cookedCount, 0);
        EXPECT_EQ(r.createdAt, kSeedNow);
        for (size_t i = 0; i < r.ingredients.size(); ++i) {
            const RecipeIngredient& ing = r.ingredients[i];
            // Ids are made from the sample index and the position, both counted from 0, so they
            // differ between drinks. Two imports of the same drink carry the same ingredient ids.
            EXPECT_EQ(ing.id, u"ing%1_%2"_s.arg(n).arg(i));
            EXPECT_EQ(ing.sortOrder, int(i));
            EXPECT_FALSE(ing.optional);
            ASSERT_TRUE(ing.quantity);
            // Casting to an integer and back changes a number with a fraction: 25 stays 25, while
            // 22.5 would come back as 22 and fail.
            EXPECT_EQ(*ing.quantity, double(qint64(*ing.quantity))) << "every amount is whole";
        }
        for (size_t i = 0; i < r.steps.size(); ++i) {
            const RecipeStep& step = r.steps[i];
            EXPECT_EQ(step.id, u"step%1_%2"_s.arg(n).arg(i));
            // Steps count from 1 although their ids count from 0, so step9_2 has order 3. The
            // ingredients' sortOrder starts at 0.
            EXPECT_EQ(step.order, int(i) + 1);
            EXPECT_FALSE(step.timerSeconds);
            EXPECT_FALSE(step.imageUrl);
            EXPECT_TRUE(step.ingredientIds.isEmpty());
        }
    }
}

TEST(CocktailSamples, IngredientLinesCarryTheirOwnTextSectionAndNote)
{
    struct Line {
        int sample;
        int index;
        const char* originalText;
        const char* unit;
        const char* name;
        std::optional<QString> prep;
        std::optional<QString> section;
    };
    // The original text is amount, unit, name and then any preparation, joined by spaces: 25, ml,
    // lime juice, freshly squeezed.
    const std::vector<Line> lines {
        {0, 0, "50 ml white rum", "ml", "white rum", {}, {}},
        {0, 1, "25 ml lime juice freshly squeezed", "ml", "lime juice", u"freshly squeezed"_s, {}},
        {0, 3, "6 leaves mint", "leaves", "mint", {}, {}},
        // The section is not part of the line's text.
        {0, 5, "1 sprig mint", "sprig", "mint", {}, u"Garnish"_s},
        {1, 3, "1 slice lime", "slice", "lime", {}, u"Garnish"_s},
        {2, 2, "2 dash Angostura bitters", "dash", "Angostura bitters", {}, {}},
        {2, 3, "1 piece orange peel", "piece", "orange peel", {}, u"Garnish"_s},
        {4, 1, "25 ml Campari", "ml", "Campari", {}, {}},
        {8, 2, "2 dash Worcestershire sauce", "dash", "Worcestershire sauce", {}, {}},
        {9, 2, "15 ml sugar syrup", "ml", "sugar syrup", {}, {}},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.originalText);
        const Recipe r = CocktailSeedService::buildSample(line.sample, u"alice"_s, kSeedNow);
        const RecipeIngredient& ing = r.ingredients.at(size_t(line.index));
        EXPECT_EQ(ing.originalText, QString::fromUtf8(line.originalText));
        EXPECT_EQ(ing.unit, QString::fromUtf8(line.unit));
        EXPECT_EQ(ing.ingredientName, QString::fromUtf8(line.name));
        EXPECT_EQ(ing.prep, line.prep);
        EXPECT_EQ(ing.section, line.section);
    }
    const Recipe sour = CocktailSeedService::buildSample(9, u"alice"_s, kSeedNow);
    EXPECT_EQ(sour.steps.back().text, u"Strain into a glass."_s);
    EXPECT_EQ(sour.notes, u"Add egg white to the dry shake for a silky foam on top."_s);
}

TEST(CocktailSamples, AnIndexOutsideTheListIsRefused)
{
    // The two nearest indexes outside the range: one below the first, and the count itself, which
    // is one past the last.
    for (const int index : {-1, CocktailSeedService::sampleCount()})
        EXPECT_EQ(errorCodeOf([&] { (void)CocktailSeedService::buildSample(index, u"alice"_s, kSeedNow); }),
            u"invalid-argument"_s);
}

class CocktailSeedImport : public AppFixture {
protected:
    // Asks as whoever is signed in, so the answer changes once another account signs up.
    std::vector<Recipe> myCocktails() const { return await(cocktails_.getMyRecipes()); }
    // Counts the documents of a collection directly in the store, whoever owns them. That makes it
    // fit to prove that nothing was written.
    int stored(const char* collection)
    {
        return int(await(store().collection(QString::fromLatin1(collection)).get()).docs().size());
    }
    const RecipeRepository cocktails_ {u"cocktails"_s, u"cocktail_images"_s};
};

TEST_F(CocktailSeedImport, TwoImportsGiveTwentyPrivateCocktailsOfTheImporter)
{
    const QString alice = signUp(u"alice@example.com"_s).uid;
    // The result is the number of cocktails created. A second import does not look for the first
    // one's and adds ten more.
    EXPECT_EQ(await(CocktailSeedService::importSamples()), 10);
    EXPECT_EQ(await(CocktailSeedService::importSamples()), 10);

    const std::vector<Recipe> mine = myCocktails();
    ASSERT_EQ(mine.size(), 20u);
    std::map<QString, int> copies;
    for (const Recipe& r : mine) {
        ++copies[r.title];
        EXPECT_EQ(r.ownerId, alice);
        EXPECT_EQ(r.access.level, AccessLevel::private_);
        EXPECT_TRUE(r.updatedAt);
    }
    EXPECT_EQ(copies.size(), 10u);
    EXPECT_EQ(copies[u"Piña Colada"_s], 2);
    EXPECT_EQ(stored("recipes"), 0) << "the cook book is left alone";

    // Read back from the store, not just as built.
    const auto titled = [&](const QString& title) {
        // Returns a copy of the first match. The title must be present, since the end iterator
        // would be dereferenced otherwise. Which of the two copies is found does not matter for
        // the fields checked.
        return *std::find_if(mine.begin(), mine.end(), [&](const Recipe& r) { return r.title == title; });
    };
    EXPECT_EQ(titled(u"Mojito"_s).ingredients.front().id, u"ing0_0"_s);
    const RecipeStep last = titled(u"Whiskey Sour"_s).steps.back();
    EXPECT_EQ(last.id, u"step9_2"_s);
    EXPECT_EQ(last.order, 3);
    const RecipeIngredient garnish = titled(u"Old Fashioned"_s).ingredients.back();
    EXPECT_EQ(garnish.section, u"Garnish"_s);
    EXPECT_EQ(garnish.sortOrder, 3);

    // Nobody else sees them.
    signUp(u"bob@example.com"_s);
    // Signing up bob also makes him the current user, so this list is his and must not contain the
    // cocktails alice imported.
    EXPECT_TRUE(myCocktails().empty());
}

TEST_F(CocktailSeedImport, WithNobodySignedInNothingIsStored)
{
    EXPECT_EQ(errorCodeOf(CocktailSeedService::importSamples()), u"unauthenticated"_s);
    EXPECT_EQ(stored("cocktails"), 0);
}

TEST_F(CocktailSeedImport, AFailedCreationEndsTheImportAndKeepsTheOnesBefore)
{
    signUp(u"alice@example.com"_s);
    int creations = 0;
    // The predicate is asked about each write and refuses the fourth. Its counter also shows how
    // far the import went: a fifth attempt would raise it to 5.
    useCookbookRefusingStore(registry_, filePath(), [&](const std::vector<docstore::WriteOperation>&) {
        return ++creations == 4;
    });
    EXPECT_EQ(errorCodeOf(CocktailSeedService::importSamples()), u"unavailable"_s);
    EXPECT_EQ(creations, 4) << "nothing is tried after the failure";
    QStringList titles;
    // The repository lists the latest creation first, so prepending restores the order of import.
    // The three cocktails stored before the refusal stay; the import is not rolled back.
    for (const Recipe& r : myCocktails())
        titles.prepend(r.title);
    EXPECT_EQ(titles, (QStringList {u"Mojito"_s, u"Margarita"_s, u"Old Fashioned"_s}));
}

} // namespace cocktail_seed_service_test
