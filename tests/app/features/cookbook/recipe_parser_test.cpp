// Reading one ingredient line and a quantity field's text; what a parsed
// line turns into.
#include "app/features/cookbook/services/recipe_parser.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

#include <optional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_parser_test {

using orvello::ParsedIngredient;
using orvello::RecipeParser;

namespace {

// Decodes as UTF-8, since the literals hold characters such as ½, ⅓, • and the en dash, which a
// Latin-1 reading would split into several wrong characters.
QString s(const char* text) { return QString::fromUtf8(text); }

// A null pointer becomes an empty optional, so a case can tell "no unit" from a unit that is an
// empty text.
std::optional<QString> opt(const char* text) { return text ? std::optional<QString>(s(text)) : std::nullopt; }

struct QuantityCase {
    const char* text = "";
    std::optional<double> expected {};
};

// The test library finds this by the namespace of its argument, so it has to stay beside
// QuantityCase. The quotes make blank inputs such as "   " visible in a failure.
void PrintTo(const QuantityCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class RecipeParserQuantity : public testing::TestWithParam<QuantityCase> { };

TEST_P(RecipeParserQuantity, readsNumbersAndFractionsOnly)
{
    const std::optional<double> got = RecipeParser::parseQuantity(s(GetParam().text));
    // Asserted, not just expected: past this line either both optionals hold a value or neither
    // does, so dereferencing both below is valid.
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
    if (got) {
        EXPECT_DOUBLE_EQ(*got, *GetParam().expected);
    }
}

// A whole number and a fraction add up, with or without a space: "1½" and "1 ½" are both 1 + 0.5 =
// 1.5. A zero denominator, two fraction signs or a trailing word refuse the whole text. A range
// such as "2-3" is refused here although a full ingredient line accepts it, and so are "-1", "1e3"
// and "inf".
INSTANTIATE_TEST_SUITE_P(Cases, RecipeParserQuantity,
    testing::Values(QuantityCase {"0.25", 0.25}, QuantityCase {"0.333", 0.333}, QuantityCase {"2", 2.0},
        QuantityCase {" 1.5 ", 1.5}, QuantityCase {"1/2", 0.5}, QuantityCase {"3 / 4", 0.75},
        QuantityCase {"1 1/2", 1.5}, QuantityCase {"½", 0.5}, QuantityCase {"1½", 1.5}, QuantityCase {"1 ½", 1.5},
        QuantityCase {"⅓", 1.0 / 3.0}, QuantityCase {"2⅔", 2 + 2.0 / 3.0}, QuantityCase {"½½", std::nullopt},
        QuantityCase {"x½", std::nullopt}, QuantityCase {"", std::nullopt}, QuantityCase {"   ", std::nullopt},
        QuantityCase {"abc", std::nullopt}, QuantityCase {"1/0", std::nullopt},
        QuantityCase {"1 1/0", std::nullopt}, QuantityCase {"2-3", std::nullopt},
        QuantityCase {"a", std::nullopt}, QuantityCase {"2 cups", std::nullopt},
        QuantityCase {"-1", std::nullopt}, QuantityCase {"1e3", std::nullopt},
        QuantityCase {"inf", std::nullopt}));

// Cases are filled in by position, so the order of the fields matters. Whatever a case leaves out
// at its end is expected to be absent, or false for the optional flag.
struct LineCase {
    const char* line = "";
    // Null: no ingredient at all.
    const char* name = nullptr;
    std::optional<double> qty {};
    // Set for a range only: "2-3" expects 2 here above and 3 as the upper end, while a single
    // amount leaves it empty.
    std::optional<double> qtyMax {};
    const char* unit = nullptr;
    const char* notes = nullptr;
    bool optional = false;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << "\"" << c.line << "\""; }

class RecipeParserLine : public testing::TestWithParam<LineCase> { };

TEST_P(RecipeParserLine, splitsAmountUnitNameAndNotes)
{
    const LineCase& c = GetParam();
    const std::optional<ParsedIngredient> got = RecipeParser::parseIngredientLine(s(c.line));
    // Returns early because the checks below read both the parsed value and the expected name, and
    // neither exists in these cases.
    if (!c.name) {
        EXPECT_FALSE(got.has_value());
        return;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->name, s(c.name));
    ASSERT_EQ(got->qty.has_value(), c.qty.has_value());
    if (got->qty) {
        EXPECT_DOUBLE_EQ(*got->qty, *c.qty);
    }
    EXPECT_EQ(got->qtyMax, c.qtyMax);
    EXPECT_EQ(got->unit, opt(c.unit));
    EXPECT_EQ(got->notes, opt(c.notes));
    EXPECT_EQ(got->optional, c.optional);
}

// In the longest case the list number "2." is dropped, 100 and "ml" are taken as amount and unit,
// and "fl oz of cream" stays as the name, since one unit has been read already. Of the parts after
// the commas, "optional" sets the flag and "cold" becomes the notes. "200g flour" has no space
// after its number and stays whole as the name, whereas "200 g" has an amount and a unit but no
// name and gives nothing.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeParserLine,
    testing::Values(LineCase {"2 tbsp olive oil", "Olive oil", 2.0, {}, "tbsp"},
        LineCase {"a pinch of salt", "Salt", 1.0, {}, "pinch"},
        LineCase {"An onion", "Onion", 1.0},
        LineCase {"1½ cups milk", "Milk", 1.5, {}, "cup"},
        LineCase {"1 1/2 cups milk", "Milk", 1.5, {}, "cup"},
        LineCase {"- ¾ tsp baking soda", "Baking soda", 0.75, {}, "tsp"},
        LineCase {"2-3 cloves garlic, crushed", "Garlic", 2.0, 3.0, "cloves", "crushed"},
        LineCase {"2 to 3 sprigs thyme", "Thyme", 2.0, 3.0, "sprigs"},
        LineCase {"3 large eggs", "Large eggs", 3.0},
        LineCase {"200g flour", "200g flour"},
        LineCase {"1/0 cup sugar", "1/0 cup sugar"}, // no division by zero
        LineCase {"Salt (optional)", "Salt", {}, {}, nullptr, nullptr, true},
        LineCase {"Salt, optional", "Salt", {}, {}, nullptr, nullptr, true},
        LineCase {"Flour (about 250 g), sifted", "Flour", {}, {}, nullptr, "sifted"},
        LineCase {"Parmesan", "Parmesan"},
        LineCase {"fresh basil", "Fresh basil"},
        LineCase {"2. 100 ml fl oz of cream, optional, cold", "Fl oz of cream", 100.0, {}, "ml", "cold", true},
        LineCase {"1 fl. oz. gin", "Gin", 1.0, {}, "fl oz"},
        LineCase {"200 g", nullptr}, LineCase {"", nullptr}, LineCase {"  •  ", nullptr}));

TEST(RecipeParser, aLineKeepsTheSectionItIsGiven)
{
    EXPECT_EQ(RecipeParser::parseIngredientLine(s("500 g flour"), s("Dough"))->section, s("Dough"));
    EXPECT_EQ(RecipeParser::parseIngredientLine(s("500 g flour"))->section, std::nullopt);
}

TEST(RecipeParser, summaryShowsTheRangeAndTheIngredientKeepsItsLowerEnd)
{
    // The id made further down is built from the clock, so the time must be fixed before the
    // conversion.
    orvello::Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1700000000123));
    const ParsedIngredient garlic = *RecipeParser::parseIngredientLine(s("2-3 cloves garlic, crushed"), s("Base"));
    EXPECT_EQ(garlic.displaySummary(), s("2–3 cloves Garlic, crushed"));

    const orvello::RecipeIngredient stored = garlic.toRecipeIngredient(7);
    // The clock is shared state, so it goes back as soon as the one ingredient with a checked id
    // exists.
    orvello::Clock::reset();
    // The stored form has a single quantity, so the range 2–3 shrinks to 2 in the text as well as
    // in the number.
    EXPECT_EQ(stored.originalText, s("2 cloves Garlic, crushed"));
    EXPECT_EQ(stored.quantity, 2.0);
    EXPECT_EQ(stored.unit, s("cloves"));
    EXPECT_EQ(stored.ingredientName, s("Garlic"));
    EXPECT_EQ(stored.prep, s("crushed"));
    EXPECT_EQ(stored.section, s("Base"));
    EXPECT_EQ(stored.sortOrder, 7);
    // The fixed milliseconds 1700000000123 followed by the sort order 7 padded to four digits,
    // 0007.
    EXPECT_EQ(stored.id, s("17000000001230007"));

    const ParsedIngredient salt = *RecipeParser::parseIngredientLine(s("⅓ tsp salt (optional)"));
    // A third is cut to two decimals in the text. The optional mark appears in the summary only;
    // the stored text omits it and the flag carries it instead.
    EXPECT_EQ(salt.displaySummary(), s("0.33 tsp Salt (optional)"));
    EXPECT_EQ(salt.toRecipeIngredient(0).originalText, s("0.33 tsp Salt"));
    EXPECT_TRUE(salt.toRecipeIngredient(0).optional);
    const ParsedIngredient basil = *RecipeParser::parseIngredientLine(s("fresh basil"));
    EXPECT_EQ(basil.displaySummary(), s("Fresh basil"));
    EXPECT_EQ(basil.toRecipeIngredient(0).originalText, s("Fresh basil"));
}

} // namespace

} // namespace recipe_parser_test
