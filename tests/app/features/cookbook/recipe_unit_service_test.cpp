// Kitchen unit conversion: factors within a group, densities between them,
// the targets offered and the short quantity text.
#include "app/features/cookbook/services/recipe_unit_service.h"

#include <gtest/gtest.h>

#include <optional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_unit_service_test {

using orvello::RecipeUnitService;

namespace {

// Decodes as UTF-8, for units and names alike.
QString s(const char* text) { return QString::fromUtf8(text); }

// A row that leaves out the expected value says that there must be no conversion.
struct ConvertCase {
    double qty = 0;
    const char* from = "";
    const char* to = "";
    const char* name = nullptr; // none
    std::optional<double> expected {};
    // Tight enough for rows whose expected value is worked out from the factors. Rows with a
    // rounded figure, such as 0.526, set a wider one of their own.
    double tolerance = 1e-9;
};

// The null check is needed because streaming a null char pointer is undefined.
void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.qty << " " << c.from << " -> " << c.to << " (" << (c.name ? c.name : "no name") << ")";
}

class RecipeUnitConvert : public testing::TestWithParam<ConvertCase> { };

TEST_P(RecipeUnitConvert, givesTheQuantityInTheTargetUnitOrNone)
{
    const ConvertCase& c = GetParam();
    // Null becomes no name at all, and "" a name that is held but empty. The two reach convert()
    // differently and both are tested.
    const std::optional<QString> name = c.name ? std::optional<QString>(s(c.name)) : std::nullopt;
    const std::optional<double> got = RecipeUnitService::convert(c.qty, s(c.from), s(c.to), name);
    // Ends the test when only one side has a value, so that neither optional is read while empty
    // below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_NEAR(*got, *c.expected, c.tolerance);
    }
}

// Densities are grams per cup of 240 ml. For 100 g of caster sugar at 190 g a cup, 100 / (190 /
// 240) is about 126.3 ml, and divided by 240 that is 0.526 cups. One tablespoon of butter is 15
// ml, so 15 * 227 / 240 = 14.1875 g. The two cups differ, 240 ml against 250, hence 0.96, and so
// do the two pints. "clove" and "quart" belong to no group, so they convert only to themselves.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeUnitConvert,
    testing::Values(
        // Across groups by the ingredient's density.
        ConvertCase {1, "cup", "g", "plain flour", 120.0},
        ConvertCase {100, "g", "cup", "caster sugar", 100 / (190.0 / 240) / 240},
        ConvertCase {100, "g", "cup", "caster sugar", 0.526, 1e-3},
        ConvertCase {1, "tbsp", "g", "butter", 15 * 227.0 / 240},
        ConvertCase {2, "cup", "kg", "plain flour", 0.24},
        ConvertCase {1, "lb", "cup", "water", 453.592 / 240},
        // Within a group the name does not matter.
        ConvertCase {2, "tbsp", "tsp", nullptr, 6.0},
        ConvertCase {2, "tbsp", "tsp", "sugar", 6.0},
        ConvertCase {1, "lb", "oz", nullptr, 453.592 / 28.3495},
        ConvertCase {1, "cup", "cup (metric)", nullptr, 0.96},
        ConvertCase {1, "pint", "pint (UK)", nullptr, 0.8327, 5e-5},
        ConvertCase {3, "kg", "kg", nullptr, 3.0},
        // Nothing to go by.
        ConvertCase {1, "g", "cup", nullptr, std::nullopt},
        ConvertCase {1, "g", "cup", "", std::nullopt},
        ConvertCase {1, "g", "cup", "lemon juice", std::nullopt},
        ConvertCase {1, "clove", "g", "garlic", std::nullopt},
        ConvertCase {1, "quart", "ml", nullptr, std::nullopt},
        // Units compare exactly, case included.
        ConvertCase {1, "Cup", "ml", nullptr, std::nullopt},
        // Equal units are the quantity itself, whatever they are.
        ConvertCase {2, "pinch", "pinch", nullptr, 2.0}));

// The amount comes last here, after both units, whereas convert() takes it first.
TEST(RecipeUnitService, sameGroupConversionRefusesMixedGroups)
{
    EXPECT_NEAR(*RecipeUnitService::convertSameGroup(s("l"), s("ml"), 1.5), 1500, 1e-9);
    // No ingredient can be given here, so there is no density to cross from volume to weight.
    EXPECT_EQ(RecipeUnitService::convertSameGroup(s("cup"), s("g"), 1), std::nullopt);
    EXPECT_EQ(RecipeUnitService::convertSameGroup(s("clove"), s("g"), 1), std::nullopt);
}

// The lists are compared in order, and that order is also the one in which targets are offered.
TEST(RecipeUnitService, groupsFollowTheTables)
{
    EXPECT_EQ(RecipeUnitService::weightUnits(), QStringList({"mg", "g", "kg", "oz", "lb"}));
    EXPECT_EQ(RecipeUnitService::volumeUnits(),
        QStringList({"tsp", "tbsp", "fl oz", "cup", "cup (metric)", "ml", "l", "pint", "pint (UK)"}));
    // Looked up as a whole: "fl oz" is a volume although it ends in "oz", which is a weight.
    EXPECT_EQ(RecipeUnitService::unitGroup(s("fl oz")), s("volume"));
    EXPECT_EQ(RecipeUnitService::unitGroup(s("oz")), s("weight"));
    EXPECT_EQ(RecipeUnitService::unitGroup(s("gallon")), std::nullopt);
    EXPECT_TRUE(RecipeUnitService::isWeight(s("mg")));
    EXPECT_FALSE(RecipeUnitService::isVolume(s("G")));
}

// An empty expected list means that nothing can be offered for the unit.
struct TargetsCase {
    const char* unit = "";
    const char* name = nullptr;
    QStringList expected {};
};

void PrintTo(const TargetsCase& c, std::ostream* os) { *os << c.unit << " (" << (c.name ? c.name : "no name") << ")"; }

class RecipeUnitTargets : public testing::TestWithParam<TargetsCase> { };

// The comparison includes the order: units of the same group come first, then those of the other
// group.
TEST_P(RecipeUnitTargets, offersItsOwnGroupThenTheOtherWithADensity)
{
    const TargetsCase& c = GetParam();
    const std::optional<QString> name = c.name ? std::optional<QString>(s(c.name)) : std::nullopt;
    EXPECT_EQ(RecipeUnitService::targetUnitsFor(s(c.unit), name), c.expected);
}

// The source unit itself is not offered, so the volumes for "cup" lack it.
const QStringList kVolumesButCup {"tsp", "tbsp", "fl oz", "cup (metric)", "ml", "l", "pint", "pint (UK)"};
const QStringList kWeights {"mg", "g", "kg", "oz", "lb"};

// "lemon juice" has no density, so a cup of it can only become another volume, just as with an
// empty or absent name. Plain flour has one and gains all five weights. From "g" the order turns
// round: the other four weights, then all nine volumes. A clove is in no group, so its list stays
// empty even with a name.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeUnitTargets,
    testing::Values(TargetsCase {"cup", "lemon juice", kVolumesButCup},
        TargetsCase {"cup", "plain flour", kVolumesButCup + kWeights},
        TargetsCase {"cup", nullptr, kVolumesButCup},
        TargetsCase {"cup", "", kVolumesButCup},
        TargetsCase {"g", "Butter, softened",
            QStringList {"mg", "kg", "oz", "lb"} + QStringList {"tsp", "tbsp", "fl oz", "cup", "cup (metric)", "ml",
                "l", "pint", "pint (UK)"}},
        TargetsCase {"clove", "garlic", {}},
        TargetsCase {"clove", nullptr, {}}));

// The expected figure is in grams per cup, not grams per millilitre.
struct DensityCase {
    const char* name = "";
    std::optional<double> expected {};
};

void PrintTo(const DensityCase& c, std::ostream* os) { *os << "\"" << c.name << "\""; }

class RecipeUnitDensity : public testing::TestWithParam<DensityCase> { };

// Compared exactly, without a tolerance, because a density is returned as it stands in the table.
TEST_P(RecipeUnitDensity, takesTheLongestKeyInTheName)
{
    EXPECT_EQ(RecipeUnitService::lookupDensity(s(GetParam().name)), GetParam().expected);
}

// A key may stand anywhere in the name, and neither case nor outer spaces matter, so "  BREAD
// FLOUR " still gives 127. A name of spaces only finds nothing, just like an empty one.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeUnitDensity,
    testing::Values(DensityCase {"Self raising flour, sifted", 120},
        DensityCase {"Dark chocolate chips", 170}, // chocolate chips before chocolate
        DensityCase {"Sea salt flakes", 160}, // sea salt, not salt
        DensityCase {"  BREAD FLOUR ", 127},
        DensityCase {"unsalted butter", 227},
        DensityCase {"peanut butter", 258}, // not butter
        DensityCase {"basmati rice", 185},
        DensityCase {"lemon juice", std::nullopt},
        DensityCase {"   ", std::nullopt},
        DensityCase {"", std::nullopt}));

// The name puts bread flour first, which alone would give 127, yet 120 is expected: the place
// within the name does not decide.
TEST(RecipeUnitService, keysOfEqualLengthAreTriedInTableOrder)
{
    // "plain flour" and "bread flour" are both eleven letters; plain comes
    // first in the table.
    EXPECT_EQ(RecipeUnitService::lookupDensity(s("bread flour or plain flour")), 120);
    // "olive oil" (9) outranks "flour" (5) wherever it stands.
    EXPECT_EQ(RecipeUnitService::lookupDensity(s("flour and olive oil")), 216);
}

// Rounds to two decimals first and then drops the zeros at the end, so 2.004 becomes 2.00 and then
// "2". Only zeros after the point may go, which is why 120 is in the list. A tiny amount such as
// 1e-9 comes out as a plain "0".
TEST(RecipeUnitService, fmtQtyDropsNeedlessDecimals)
{
    const struct {
        double value = 0;
        const char* text = "";
    } cases[] = {
        {3.0, "3"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {2.25, "2.25"},
        {0.3333, "0.33"},
        {2.004, "2"},
        {0, "0"},
        {120, "120"},
        {0.526, "0.53"},
        {14.1875, "14.19"},
        {0.96, "0.96"},
        {1e-9, "0"},
    };
    // The value is added to the message, since all cases share one test and would otherwise be
    // hard to tell apart.
    for (const auto& c : cases) {
        EXPECT_EQ(RecipeUnitService::fmtQty(c.value), s(c.text)) << c.value;
    }
}

} // namespace

} // namespace recipe_unit_service_test
