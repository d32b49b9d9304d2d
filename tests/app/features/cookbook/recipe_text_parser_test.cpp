// Reading a whole pasted recipe: title, sections, meta lines, sub-headings,
// the two books' templates, and the unsaved recipe a parse turns into.
#include "app/features/cookbook/services/recipe_parser.h"
#include "tests/app/features/cookbook/recipe_parser_test_support.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_text_parser_test {

using orvello::ParsedRecipe;
using orvello::RecipeParser;

namespace {

// Decodes as UTF-8, so literals in the tables may hold characters outside ASCII.
QString s(const char* text) { return QString::fromUtf8(text); }

// A null pointer stands for an expected nullopt, while "" would still be a held, empty text. The
// tables rely on this to say that a title or difficulty must be absent.
std::optional<QString> opt(const char* text) { return text ? std::optional<QString>(s(text)) : std::nullopt; }

// Keeps the order and repeats of its arguments, so comparing with it checks order and count as
// well as content.
QStringList list(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << s(t);
    return out;
}

// Readable in a failure message, where a QStringList prints as bytes.
std::vector<std::string> strs(const QStringList& texts)
{
    std::vector<std::string> out;
    for (const QString& t : texts)
        out.push_back(t.toStdString());
    return out;
}

// Copies the steps into a QStringList, so that strs() can make them printable for a failure
// message.
QStringList stepsOf(const ParsedRecipe& r) { return QStringList(r.steps.begin(), r.steps.end()); }

// Takes the names alone, in parsed order. Amount, unit and section are left out here, so tests
// that care about those read r.ingredients directly.
QStringList namesOf(const ParsedRecipe& r)
{
    QStringList out;
    for (const auto& i : r.ingredients)
        out << i.name;
    return out;
}

// These two must match the parser's warnings character for character, since the tests compare
// whole strings. A change of wording there needs the same change here.
const QString kNoIngredients = QStringLiteral("No ingredients detected. Check the source format.");
const QString kNoSteps = QStringLiteral("No method steps detected. Check the source format.");

// The defaults describe a text without any meta line, so a row names only what its text changes.
// The fields are filled by position, so a row that expects a cook time but no prep time writes {}
// in the prep place.
struct MetaCase {
    const char* label = "";
    const char* text = "";
    // Four is what the parser gives when no usable servings number is found. A row that expects 4
    // therefore shows that nothing was read.
    int servings = 4;
    std::optional<int> prep {};
    std::optional<int> cook {};
    // Null means that no difficulty is expected. It is compared through opt().
    const char* difficulty = nullptr;
    // What the method section kept: a meta line is never a step.
    std::vector<const char*> steps {};
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// MetaCase. With it a failing case is reported by its label.
void PrintTo(const MetaCase& c, std::ostream* os) { *os << c.label; }

class RecipeTextMeta : public testing::TestWithParam<MetaCase> { };

// Each case is checked twice over: the value has to arrive in its field, and the step list has to
// show whether the line that held it was used up.
TEST_P(RecipeTextMeta, takesTheLaterValueAndConsumesTheLine)
{
    const MetaCase& c = GetParam();
    const ParsedRecipe r = RecipeParser::parseText(s(c.text));
    EXPECT_EQ(r.servings, c.servings);
    EXPECT_EQ(r.prepMinutes, c.prep);
    EXPECT_EQ(r.cookMinutes, c.cook);
    EXPECT_EQ(r.difficulty, opt(c.difficulty));
    QStringList steps;
    for (const char* t : c.steps)
        steps << s(t);
    // A meta line left behind would appear here as an extra step, so this comparison is the check
    // that it was consumed.
    EXPECT_EQ(strs(stepsOf(r)), strs(steps));
}

// Hours become minutes: "1 hour" gives 60 and "2 hrs" gives 120. In laterServingsWin, 8 replaces 2
// even though its line comes after the method has begun, and it adds no step. A difficulty
// placeholder has no single value, so under Method it stays a step. "Cook 10 minutes until soft."
// gives 10 and is then gone from the steps. In hugeNumberIgnored the servings number is too big
// for 64 bits and the hours are too big for an int, so both fields keep their defaults instead of
// a wrapped number.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeTextMeta,
    testing::Values(MetaCase {"noServings", "Soup\nMethod\nStir.", 4, {}, {}, nullptr, {"Stir."}},
        MetaCase {"serves", "Soup\nServes: 6\nMethod\nStir.", 6, {}, {}, nullptr, {"Stir."}},
        MetaCase {"laterServingsWin", "Soup\nServes 2\nMethod\nStir.\nServings: 8", 8, {}, {}, nullptr, {"Stir."}},
        MetaCase {"prepMinutes", "Soup\nPrep time: 15 minutes", 4, 15},
        MetaCase {"cookHour", "Soup\nCook time: 1 hour", 4, {}, 60},
        MetaCase {"bothOnOneLine", "Soup\nPrep: 10 mins, Cook: 2 hrs", 4, 10, 120},
        MetaCase {"difficultyCapitalised", "Soup\nDifficulty: mEDIUM", 4, {}, {}, "Medium"},
        MetaCase {"difficultyPlaceholder", "Soup\nMethod\nDifficulty: [Easy / Medium / Hard]", 4, {}, {}, nullptr,
            {"Difficulty: [Easy / Medium / Hard]"}},
        MetaCase {"cookInAMethodLine", "Soup\nMethod\nCook 10 minutes until soft.\nServe.", 4, {}, 10, nullptr,
            {"Serve."}},
        MetaCase {"makesInAMethodLine", "Muffins\nMethod\nThis makes 12 muffins.\nBake.", 12, {}, {}, nullptr,
            {"Bake."}},
        // A header before anything else: the line opens the method.
        MetaCase {"preparationIsAHeader", "Soup\nPreparation time: 20 minutes\nStir.", 4, {}, {}, nullptr, {"Stir."}},
        MetaCase {"hugeNumberIgnored", "Soup\nServes 99999999999999999999\nCook: 99999999999 hours", 4}));

// Ingredients are listed by the name the parser leaves, without amount and with a capital: "2
// eggs" is expected as "Eggs". An empty list means that the section must have stayed empty.
struct SectionCase {
    const char* label = "";
    const char* text = "";
    // Null means that the first line must not be taken as a title.
    const char* title = nullptr;
    std::vector<const char*> ingredients {};
    std::vector<const char*> steps {};
};

void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.label; }

class RecipeTextSections : public testing::TestWithParam<SectionCase> { };

// Title, ingredients and steps are all compared for each case, so a line that lands in the wrong
// section fails in two places: missing from one list and extra in the other.
TEST_P(RecipeTextSections, sortsLinesIntoIngredientsAndSteps)
{
    const SectionCase& c = GetParam();
    const ParsedRecipe r = RecipeParser::parseText(s(c.text));
    EXPECT_EQ(r.title, opt(c.title));
    QStringList ingredients;
    for (const char* t : c.ingredients)
        ingredients << s(t);
    QStringList steps;
    for (const char* t : c.steps)
        steps << s(t);
    EXPECT_EQ(strs(namesOf(r)), strs(ingredients));
    EXPECT_EQ(strs(stepsOf(r)), strs(steps));
}

// The first line is the title unless it is a header, a numbered step or bare hashes. "Step 1:" and
// "2)" are stripped, but "Step one of the method." is kept whole because its number is a word.
// "Step:" alone is consumed as a header. A header is known by how it begins, so "Methods vary by
// region" opens the method, while "Notes on serving" does not open the notes. "1." leaves one step
// with empty text, not an empty list. Before any header, "- 2 apples" opens the ingredients, and
// "sugar" then follows without an amount.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeTextSections,
    testing::Values(SectionCase {"firstLineIngredientsHeader", "\n\nIngredients:\n2 eggs\n", nullptr, {"Eggs"}},
        SectionCase {"hashTitle", "# Lemon Tart\nIngredients\n2 lemons", "Lemon Tart", {"Lemons"}},
        SectionCase {"hashesAloneNameNothing", "###\n1 lemon", nullptr, {"Lemon"}},
        SectionCase {"firstLineStep", "Step 1: Preheat the oven.\nBake it.", nullptr, {},
            {"Preheat the oven.", "Bake it."}},
        SectionCase {"numberedAndWordedSteps", "Tart\nMethod\nStep 1: Preheat the oven.\nStep one of the method.", "Tart",
            {}, {"Preheat the oven.", "Step one of the method."}},
        SectionCase {"stepsAloneIsAHeader", "Tart\nSteps\n- Mix.\nStep:\n2) Bake.", "Tart", {}, {"Mix.", "Bake."}},
        SectionCase {"methodColonIsAHeader", "Tart\n1 egg\nMethod:\nMix.", "Tart", {"Egg"}, {"Mix."}},
        SectionCase {"headerByItsBeginning", "Tart\nIngredients for the sauce\n1 egg\nMethods vary by region\nMix.",
            "Tart", {"Egg"}, {"Mix."}},
        SectionCase {"notesOnServingIsAStep", "Tart\nMethod\nMix.\nNotes on serving", "Tart", {},
            {"Mix.", "Notes on serving"}},
        SectionCase {"numberAloneIsAnEmptyStep", "Tart\nMethod\n1.", "Tart", {}, {""}},
        SectionCase {"introIngredientOpensIngredients", "Tart\nA crisp tart.\n- 2 apples\nsugar", "Tart",
            {"Apples", "Sugar"}},
        SectionCase {"introAliasOpensIngredients", "Tart\npinch of salt\nflour", "Tart", {"Salt", "Flour"}},
        SectionCase {"methodSentenceUnderIngredients", "Tart\nIngredients\nPreheat the oven to 180C and grease a tin.",
            "Tart", {"Preheat the oven to 180C and grease a tin."}},
        // Nothing of an ingredient is left in either line: the short one
        // is dropped, the long one kept as a step.
        SectionCase {"emptyLinesUnderIngredients",
            "Tart\nIngredients\n200 g\n(about 200 g) (about 300 g) (about 400 g) (about 500 g) (approx 600 g)", "Tart",
            {}, {"(about 200 g) (about 300 g) (about 400 g) (about 500 g) (approx 600 g)"}},
        SectionCase {"carriageReturns", "Tart\r\nIngredients\r\n1 egg\rMethod\rMix.", "Tart", {"Egg"}, {"Mix."}}));

// The text enters the ingredients twice, with a method between, to show how long a sub-heading
// lasts and what ends it.
TEST(RecipeTextParser, subHeadingsGroupTheIngredientsUnderThem)
{
    const ParsedRecipe r = RecipeParser::parseText(
        s("Pasta\nIngredients\n200 g pasta\nFor the sauce:\n100 ml cream\nSalt\nStep 1:\nMethod:\nBoil.\n"
          "Ingredients\n1 lemon"));
    // Stops the test on a wrong count, because the lines below index up to 4 and would read past
    // the end.
    ASSERT_EQ(r.ingredients.size(), 5u);
    // The pasta stands before the first sub-heading, so it belongs to no group.
    EXPECT_EQ(r.ingredients[0].section, std::nullopt);
    // The heading is stored without its colon, and it holds for each ingredient below it until
    // something replaces or clears it.
    EXPECT_EQ(r.ingredients[1].section, s("For the sauce"));
    EXPECT_EQ(r.ingredients[2].section, s("For the sauce"));
    // A step number is never a sub-heading, even ending in a colon.
    EXPECT_EQ(r.ingredients[3].name, s("Step 1:"));
    EXPECT_EQ(r.ingredients[3].section, s("For the sauce"));
    // A new ingredient header starts again without one.
    EXPECT_EQ(r.ingredients[4].name, s("Lemon"));
    EXPECT_EQ(r.ingredients[4].section, std::nullopt);
    // "Step 1:" under the ingredients did not open the method. Only "Method:" did, so "Boil." is
    // the single step.
    EXPECT_EQ(strs(stepsOf(r)), strs(list({"Boil."})));
}

// One long text puts repeated and competing lines against each other, to fix which of them wins:
// the first cuisine and source are kept, while tags add up over their lines.
TEST(RecipeTextParser, readsCuisineTagsDietaryNotesAndSource)
{
    const ParsedRecipe r = RecipeParser::parseText(
        s("Stew\nA hearty stew.\nFor cold nights.\nServed hot.\nWith bread.\nCuisine type: [e.g. Italian, Asian, French]\n"
          "Cuisine: Thai\nTags: [e.g. Dinner, Lunch]\nmeal type: soup, , weeknight\n"
          "Dietary flags: [e.g. Vegan, Gluten-free]\nSource: Grandma\n1 onion\nMethod\nSource: Aunt\n"
          "Notes\nFreezes well.\nKeeps 3 days.\nSource\nBook one\nBook two"));
    // Of the four introductory lines only the first three are kept, joined by spaces, so "With
    // bread." is missing. "Served hot." holds no number and is not taken as servings.
    EXPECT_EQ(r.description, s("A hearty stew. For cold nights. Served hot."));
    // The placeholder line already yields "Asian", although it lists Italian first, and the later
    // "Cuisine: Thai" does not replace it.
    EXPECT_EQ(r.cuisineType, s("Asian"));
    // Two lines feed this list. The brackets and "e.g." of the first are removed, the empty entry
    // between the commas of the second is dropped, and "soup" gains a capital while "weeknight"
    // stays as typed.
    EXPECT_EQ(strs(r.tags), strs(list({"Dinner", "Lunch", "Soup", "weeknight"})));
    // Unlike the tags, dietary flags are simply split at the commas, so the bracket and "e.g."
    // remain in the first entry and the closing bracket in the last.
    EXPECT_EQ(strs(r.dietaryFlags), strs(list({"[e.g. Vegan", "Gluten-free]"})));
    EXPECT_EQ(r.source, s("Grandma"));
    // With a source held, a second source line is only a line of its section.
    EXPECT_EQ(strs(stepsOf(r)), strs(list({"Source: Aunt"})));
    // Notes keep their line breaks, where the description is joined by spaces. The bare "Source"
    // line ends them, so neither book line is added.
    EXPECT_EQ(r.notes, s("Freezes well.\nKeeps 3 days."));
    EXPECT_TRUE(r.warnings.isEmpty());

    // A cuisine written without a placeholder is taken as it stands.
    EXPECT_EQ(RecipeParser::parseText(s("Stew\nCuisine: Sichuan\nSource\nBook one\nBook two")).cuisineType, s("Sichuan"));
    // Under a bare "Source" header the first line is the source. The second neither replaces it
    // nor is added to it.
    EXPECT_EQ(RecipeParser::parseText(s("Stew\nSource\nBook one\nBook two")).source, s("Book one"));
}

// A missing section is reported as a warning and not as a failure: the parse still returns a
// result with its defaults.
TEST(RecipeTextParser, warnsOfWhatItDidNotFind)
{
    // A null QString, the least that can be passed in. Each field must still have its default.
    const ParsedRecipe empty = RecipeParser::parseText(QString());
    EXPECT_EQ(empty.title, std::nullopt);
    EXPECT_EQ(empty.servings, 4);
    EXPECT_TRUE(empty.ingredients.empty());
    EXPECT_TRUE(empty.steps.empty());
    EXPECT_EQ(empty.description, std::nullopt);
    EXPECT_EQ(empty.notes, std::nullopt);
    // The order counts as well: the ingredient warning comes before the one for steps.
    EXPECT_EQ(strs(empty.warnings), strs(QStringList({kNoIngredients, kNoSteps})));

    EXPECT_EQ(strs(RecipeParser::parseText(s("Toast\nIngredients\n1 slice bread")).warnings), strs(QStringList({kNoSteps})));
    EXPECT_EQ(strs(RecipeParser::parseText(s("Toast\nMethod\nToast it.")).warnings), strs(QStringList({kNoIngredients})));
}

// An empty entry becomes a blank line, which is how the templates below space their sections.
QString joined(std::initializer_list<const char*> lines) { return list(lines).join(QLatin1Char('\n')); }

// The import screen's two templates, line for line.
QString cookbookTemplate()
{
    // Nearly all values are bracketed placeholders, so this shows what a user gets who imports the
    // template without filling it in.
    return joined({"Recipe Title", "", "A short description of the dish.", "",
        "Cuisine type: [e.g. Italian, Asian, French, British]", "Meal type: [e.g. Dinner, Lunch, Dessert, Snack]",
        "Servings: [number]", "Prep time: [number] minutes", "Cook time: [number] minutes",
        "Difficulty: [Easy / Medium / Hard]", "Dietary flags: [e.g. Vegan, Vegetarian, Gluten-free]", "", "Ingredients",
        "[quantity] [unit] ingredient", "[quantity] [unit] ingredient", "", "For the sauce:",
        "[quantity] [unit] ingredient", "", "Method", "Step one of the method.", "Step two of the method.",
        "Step three of the method.", "", "Notes", "Any tips, substitutions or serving suggestions.", "", "Source",
        "[e.g. Custom creation / Book name / Website]"});
}

QString cocktailTemplate()
{
    // Unlike the cookbook template, this one has real numbers for servings, preparation and
    // amounts, and it has no cook time line.
    return joined({"Cocktail Title", "", "A short description of the cocktail.", "",
        "Base spirit: [e.g. Gin, Vodka, Rum, Whisky, Tequila / Mezcal]",
        "Type: [e.g. Cocktail, Long Drink, Mocktail, Shooter]", "Servings: 1", "Prep time: 5 minutes",
        "Difficulty: [Easy / Medium / Hard]", "Dietary flags: [e.g. Vegan, Gluten-free]", "", "Ingredients",
        "25 ml [spirit]", "25 ml [mixer]", "15 ml [syrup or juice]", "", "Garnish:", "1 slice [fruit]", "", "Method",
        "Combine all ingredients in a shaker with ice.", "Shake well and strain into a chilled glass.",
        "Garnish and serve immediately.", "", "Notes", "Any tips or variations here.", "", "Source",
        "[e.g. Custom creation / Book name / Website]"});
}

TEST(RecipeTextParser, cookbookTemplateReadsAsItsPlaceholdersSay)
{
    const ParsedRecipe r = RecipeParser::parseText(cookbookTemplate());
    EXPECT_EQ(r.title, s("Recipe Title"));
    // The placeholder lines hold no number, so they stay introductory.
    EXPECT_EQ(r.description, s("A short description of the dish. Servings: [number] Prep time: [number] minutes"));
    // "[number]" gives no value, so the default stays. The lines for cook time and difficulty are
    // in neither field nor description, which is already full with three lines.
    EXPECT_EQ(r.servings, 4);
    EXPECT_EQ(r.prepMinutes, std::nullopt);
    EXPECT_EQ(r.cookMinutes, std::nullopt);
    EXPECT_EQ(r.difficulty, std::nullopt);
    EXPECT_EQ(r.cuisineType, s("Asian"));
    // These come from the "Meal type" line, with the brackets and "e.g." taken off.
    EXPECT_EQ(strs(r.tags), strs(list({"Dinner", "Lunch", "Dessert", "Snack"})));
    EXPECT_EQ(strs(r.dietaryFlags), strs(list({"[e.g. Vegan", "Vegetarian", "Gluten-free]"})));
    ASSERT_EQ(r.ingredients.size(), 3u);
    for (const auto& ingredient : r.ingredients) {
        // The line starts with a bracket and not a number, so nothing is split off and the whole
        // of it becomes the name.
        EXPECT_EQ(ingredient.name, s("[quantity] [unit] ingredient"));
        EXPECT_EQ(ingredient.qty, std::nullopt);
    }
    EXPECT_EQ(r.ingredients[1].section, std::nullopt);
    // Only the third ingredient stands below "For the sauce:". The one before it has no section.
    EXPECT_EQ(r.ingredients[2].section, s("For the sauce"));
    EXPECT_EQ(strs(stepsOf(r)), strs(list({"Step one of the method.", "Step two of the method.", "Step three of the method."})));
    EXPECT_EQ(r.notes, s("Any tips, substitutions or serving suggestions."));
    EXPECT_EQ(r.source, s("[e.g. Custom creation / Book name / Website]"));
    EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(RecipeTextParser, cocktailTemplateReadsAsItsPlaceholdersSay)
{
    const ParsedRecipe r = RecipeParser::parseText(cocktailTemplate());
    EXPECT_EQ(r.title, s("Cocktail Title"));
    // Only two introductory lines are left over here, so the unfilled difficulty line fits within
    // the three and becomes part of the description.
    EXPECT_EQ(r.description, s("A short description of the cocktail. Difficulty: [Easy / Medium / Hard]"));
    // Differs from the default of 4, so it proves that the line was read.
    EXPECT_EQ(r.servings, 1);
    EXPECT_EQ(r.prepMinutes, 5);
    // The "Base spirit" line fills the cuisine field, and the "Type" line below fills the tags.
    EXPECT_EQ(r.cuisineType, s("Gin"));
    EXPECT_EQ(strs(r.tags), strs(list({"Cocktail", "Long Drink", "Mocktail", "Shooter"})));
    // Guards the loop and the indexes below, which count on four ingredients.
    ASSERT_EQ(r.ingredients.size(), 4u);
    // Small whole numbers are exact in a double, so plain equality is enough.
    const double amounts[] {25, 25, 15, 1};
    const char* units[] {"ml", "ml", "ml", "slice"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.ingredients[i].qty, amounts[i]) << i;
        EXPECT_EQ(r.ingredients[i].unit, s(units[i])) << i;
    }
    // Amount and unit are split off from "25 ml [spirit]", and the bracketed rest is kept as the
    // name.
    EXPECT_EQ(r.ingredients[0].name, s("[spirit]"));
    EXPECT_EQ(r.ingredients[2].section, std::nullopt);
    EXPECT_EQ(r.ingredients[3].section, s("Garnish"));
    // "Garnish and serve immediately." counts as the third step: the word opens a sub-heading only
    // in "Garnish:" under the ingredients.
    EXPECT_EQ(r.steps.size(), 3u);
    EXPECT_EQ(r.notes, s("Any tips or variations here."));
    EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(RecipeTextParser, turnsIntoAnUnsavedPrivateRecipe)
{
    // The odd 123 milliseconds show that the ids below are built from the full millisecond time
    // and not from whole seconds.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000123);
    // Has to come before toRecipe(), which takes the creation time and the ids from the clock.
    orvello::Clock::setFixed(now);
    ParsedRecipe parsed = RecipeParser::parseText(s("Ingredients\n2-3 cloves garlic, crushed\n1 egg\nMethod\nMix.\nBake."));
    parsed.warnings << s("kept out");
    const orvello::Recipe r = parsed.toRecipe(s("owner-1"));
    // Put back before the first check, because a failed ASSERT leaves the test at once and would
    // hand the fixed time on to later tests.
    orvello::Clock::reset();

    // Empty because the recipe has not been saved yet.
    EXPECT_EQ(r.id, QString());
    EXPECT_EQ(r.ownerId, s("owner-1"));
    // The text opens with a header and so has no title. This is the name used in its place.
    EXPECT_EQ(r.title, s("Imported Recipe"));
    EXPECT_EQ(r.servings, 4);
    EXPECT_EQ(r.createdAt, now);
    EXPECT_EQ(r.updatedAt, std::nullopt);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.cookedCount, 0);
    EXPECT_EQ(r.access.level, orvello::AccessLevel::private_);
    EXPECT_EQ(r.access.householdId, std::nullopt);
    EXPECT_TRUE(r.access.viewerUids.isEmpty() && r.access.editorUids.isEmpty() && r.access.inviterUids.isEmpty());
    EXPECT_TRUE(r.collections.isEmpty() && r.allergens.isEmpty());
    EXPECT_EQ(r.coverImageUrl, std::nullopt);
    EXPECT_EQ(r.rating, std::nullopt);

    ASSERT_EQ(r.ingredients.size(), 2u);
    // A range such as "2-3" is stored by its lower number.
    EXPECT_EQ(r.ingredients[0].quantity, 2.0);
    // Built again from the parsed parts and not copied from the pasted line: "2-3 cloves garlic"
    // has become "2 cloves Garlic".
    EXPECT_EQ(r.ingredients[0].originalText, s("2 cloves Garlic, crushed"));
    EXPECT_EQ(r.ingredients[1].sortOrder, 1);
    // The id is the time in milliseconds, 1700000000123, followed by the index in four digits,
    // 0001.
    EXPECT_EQ(r.ingredients[1].id, s("17000000001230001"));

    ASSERT_EQ(r.steps.size(), 2u);
    EXPECT_EQ(r.steps[0].id, s("17000000001230000"));
    // The same id as that of the second ingredient. Steps and ingredients are numbered separately
    // from zero, so an id is unique only within its own list.
    EXPECT_EQ(r.steps[1].id, s("17000000001230001"));
    // Steps count from 1, while the sortOrder of ingredients counts from 0.
    EXPECT_EQ(r.steps[0].order, 1);
    EXPECT_EQ(r.steps[1].order, 2);
    EXPECT_EQ(r.steps[1].text, s("Bake."));
    EXPECT_EQ(r.steps[1].timerSeconds, std::nullopt);
    EXPECT_TRUE(r.steps[1].ingredientIds.isEmpty());

    // The counterpart of "Imported Recipe" above: a parsed title is kept.
    EXPECT_EQ(RecipeParser::parseText(s("Soup")).toRecipe(s("u")).title, s("Soup"));
}

} // namespace

} // namespace recipe_text_parser_test
