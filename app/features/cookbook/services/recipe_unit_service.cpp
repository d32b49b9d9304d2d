/*
 * Converts recipe quantities between kitchen units and formats them for display. Two fixed tables
 * give each unit's size in grams or millilitres, and a unit belongs to a group simply by being
 * listed in that group's table. Conversion inside a group is a ratio of two sizes. Crossing
 * between weight and volume goes through grams and millilitres, using a density found by searching
 * the ingredient's name for known keys. The tables are built on first use and never change
 * afterwards, so results depend on the arguments alone.
 */
#include "app/features/cookbook/services/recipe_unit_service.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace orvello {

namespace {

    struct RecipeUnitSize {
        QString name;
        double size; // grams or millilitres
    };

    // The one source for weight units: the names offered to callers, the membership test and the
    // factors all come from these rows. A row added here is at once listed, recognised and
    // convertible.
    const std::vector<RecipeUnitSize>& recipeWeightSizes()
    {
        static const std::vector<RecipeUnitSize> sizes {
            {QStringLiteral("mg"), 0.001},
            {QStringLiteral("g"), 1},
            {QStringLiteral("kg"), 1000},
            {QStringLiteral("oz"), 28.3495},
            {QStringLiteral("lb"), 453.592},
        };
        return sizes;
    }

    // Sizes are in millilitres. The plain cup is 240 and the metric cup 250, so 1 "cup (metric)"
    // converts to 250 / 240, about 1.04 "cup".
    const std::vector<RecipeUnitSize>& recipeVolumeSizes()
    {
        static const std::vector<RecipeUnitSize> sizes {
            {QStringLiteral("tsp"), 5},
            {QStringLiteral("tbsp"), 15},
            {QStringLiteral("fl oz"), 29.5735},
            {QStringLiteral("cup"), 240},
            {QStringLiteral("cup (metric)"), 250},
            {QStringLiteral("ml"), 1},
            {QStringLiteral("l"), 1000},
            {QStringLiteral("pint"), 473.176},
            {QStringLiteral("pint (UK)"), 568.261},
        };
        return sizes;
    }

    // None means that the unit is not in this table, which is how callers tell the groups apart.
    // The comparison is exact, so an alias or another letter case is not found.
    std::optional<double> recipeUnitSizeIn(const std::vector<RecipeUnitSize>& sizes, const QString& unit)
    {
        for (const RecipeUnitSize& s : sizes) {
            if (s.name == unit)
                return s.size;
        }
        return std::nullopt;
    }

    QStringList recipeUnitNames(const std::vector<RecipeUnitSize>& sizes)
    {
        QStringList names;
        for (const RecipeUnitSize& s : sizes)
            names << s.name;
        return names;
    }

    // Grams in one 240 ml cup, in table order; kept as written so that keys
    // of equal length are tried in this order.
    const std::vector<std::pair<QString, double>>& recipeDensityTable()
    {
        // Keys must be lower case, because the name is lowered before it is searched for them. A
        // general key such as "flour" also serves names that match none of the longer ones.
        static const std::vector<std::pair<QString, double>> table {
            {QStringLiteral("self raising flour"), 120},
            {QStringLiteral("self-raising flour"), 120},
            {QStringLiteral("wholemeal flour"), 130},
            {QStringLiteral("whole wheat flour"), 130},
            {QStringLiteral("plain flour"), 120},
            {QStringLiteral("bread flour"), 127},
            {QStringLiteral("cake flour"), 100},
            {QStringLiteral("flour"), 120},
            {QStringLiteral("caster sugar"), 190},
            {QStringLiteral("granulated sugar"), 200},
            {QStringLiteral("brown sugar"), 220},
            {QStringLiteral("demerara sugar"), 210},
            {QStringLiteral("icing sugar"), 120},
            {QStringLiteral("powdered sugar"), 120},
            {QStringLiteral("sugar"), 200},
            {QStringLiteral("butter"), 227},
            {QStringLiteral("olive oil"), 216},
            {QStringLiteral("vegetable oil"), 218},
            {QStringLiteral("sunflower oil"), 218},
            {QStringLiteral("coconut oil"), 220},
            {QStringLiteral("oil"), 218},
            {QStringLiteral("double cream"), 240},
            {QStringLiteral("single cream"), 240},
            {QStringLiteral("cream"), 240},
            {QStringLiteral("water"), 240},
            {QStringLiteral("milk"), 240},
            {QStringLiteral("yoghurt"), 245},
            {QStringLiteral("yogurt"), 245},
            {QStringLiteral("basmati rice"), 185},
            {QStringLiteral("rice"), 180},
            {QStringLiteral("quinoa"), 170},
            {QStringLiteral("lentils"), 200},
            {QStringLiteral("rolled oats"), 90},
            {QStringLiteral("oats"), 90},
            {QStringLiteral("maple syrup"), 315},
            {QStringLiteral("golden syrup"), 330},
            {QStringLiteral("treacle"), 330},
            {QStringLiteral("honey"), 340},
            {QStringLiteral("cocoa powder"), 100},
            {QStringLiteral("cocoa"), 100},
            {QStringLiteral("cornflour"), 120},
            {QStringLiteral("cornstarch"), 120},
            {QStringLiteral("baking powder"), 220},
            {QStringLiteral("bicarbonate of soda"), 270},
            {QStringLiteral("bicarbonate"), 270},
            {QStringLiteral("baking soda"), 270},
            {QStringLiteral("peanut butter"), 258},
            {QStringLiteral("almond butter"), 256},
            {QStringLiteral("nuts"), 150},
            {QStringLiteral("grated cheddar"), 110},
            {QStringLiteral("cheddar"), 110},
            {QStringLiteral("parmesan"), 100},
            {QStringLiteral("mozzarella"), 125},
            {QStringLiteral("table salt"), 288},
            {QStringLiteral("kosher salt"), 176},
            {QStringLiteral("sea salt"), 160},
            {QStringLiteral("salt"), 288},
            {QStringLiteral("chocolate chips"), 170},
            {QStringLiteral("chocolate"), 150},
            {QStringLiteral("breadcrumbs"), 110},
            {QStringLiteral("ground almonds"), 96},
            {QStringLiteral("desiccated coconut"), 80},
        };
        return table;
    }

    // The table longest key first; a stable sort keeps table order among
    // keys of equal length.
    const std::vector<std::pair<QString, double>>& recipeDensitiesLongestFirst()
    {
        // Sorts a copy, once, so the table itself keeps its written order. Length order is what
        // lets "peanut butter" (258) be tried before "butter" (227).
        static const std::vector<std::pair<QString, double>> sorted = [] {
            std::vector<std::pair<QString, double>> rows = recipeDensityTable();
            std::stable_sort(rows.begin(), rows.end(),
                [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
            return rows;
        }();
        return sorted;
    }

    // The mass of one cup, the table's unit.
    constexpr double kRecipeCupMl = 240;

} // namespace

const QStringList& RecipeUnitService::weightUnits()
{
    static const QStringList units = recipeUnitNames(recipeWeightSizes());
    return units;
}

const QStringList& RecipeUnitService::volumeUnits()
{
    static const QStringList units = recipeUnitNames(recipeVolumeSizes());
    return units;
}

bool RecipeUnitService::isWeight(const QString& unit) { return recipeUnitSizeIn(recipeWeightSizes(), unit).has_value(); }

bool RecipeUnitService::isVolume(const QString& unit) { return recipeUnitSizeIn(recipeVolumeSizes(), unit).has_value(); }

std::optional<QString> RecipeUnitService::unitGroup(const QString& unit)
{
    if (isVolume(unit))
        return QStringLiteral("volume");
    if (isWeight(unit))
        return QStringLiteral("weight");
    return std::nullopt;
}

// Returns the first key contained anywhere in the name, even inside a longer word. "Unsalted
// Butter" becomes "unsalted butter", which holds both "butter" and "salt"; "butter" is longer and
// so tried first, giving 227 and not 288.
std::optional<double> RecipeUnitService::lookupDensity(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    // A blank name could match no key, so the scan is skipped.
    if (lower.isEmpty())
        return std::nullopt;
    for (const auto& [key, density] : recipeDensitiesLongestFirst()) {
        if (lower.contains(key))
            return density;
    }
    return std::nullopt;
}

// For "g" and "honey" this gives mg, kg, oz and lb, then every volume unit; without a name that
// has a density the list stops after lb.
QStringList RecipeUnitService::targetUnitsFor(const QString& unit, const std::optional<QString>& name)
{
    const bool volume = isVolume(unit);
    if (!volume && !isWeight(unit))
        return {};
    QStringList targets = volume ? volumeUnits() : weightUnits();
    // Works on a copy of the shared list, so taking the unit out does not affect later calls.
    targets.removeAll(unit);
    if (name && lookupDensity(*name))
        targets << (volume ? weightUnits() : volumeUnits());
    return targets;
}

std::optional<double> RecipeUnitService::convertSameGroup(const QString& from, const QString& to, double qty)
{
    // Equal units return before any lookup, so even a unit in neither table, such as "cloves",
    // converts to itself.
    if (from == to)
        return qty;
    // Both units must be found in the same table; one from each leaves both rounds unmatched and
    // ends in none. Multiplying by the source size gives the base unit, and dividing by the target
    // size leaves it: 2 tbsp to tsp is 2 * 15 / 5 = 6.
    for (const auto* sizes : {&recipeVolumeSizes(), &recipeWeightSizes()}) {
        const std::optional<double> fromSize = recipeUnitSizeIn(*sizes, from);
        const std::optional<double> toSize = recipeUnitSizeIn(*sizes, to);
        if (fromSize && toSize)
            return qty * *fromSize / *toSize;
    }
    return std::nullopt;
}

std::optional<double> RecipeUnitService::convert(
    double qty, const QString& from, const QString& to, const std::optional<QString>& name)
{
    if (from == to)
        return qty;
    // Tried before the name is looked at, so conversions within a group need no ingredient and are
    // never affected by a density.
    if (const std::optional<double> same = convertSameGroup(from, to, qty))
        return same;
    if (!name || name->isEmpty())
        return std::nullopt;
    const std::optional<double> density = lookupDensity(*name);
    if (!density)
        return std::nullopt;
    // The table's figures are per cup, so they are divided by the cup's millilitres: sugar at 200
    // gives about 0.833 g per ml.
    const double gramsPerMl = *density / kRecipeCupMl;
    const std::optional<double> fromMl = recipeUnitSizeIn(recipeVolumeSizes(), from);
    // Volume to weight: millilitres, then grams, then the target unit. For 2 tbsp of honey to g, 2
    // * 15 = 30 ml, times 340 / 240 gives 42.5.
    if (fromMl && isWeight(to))
        return convertSameGroup(QStringLiteral("g"), to, qty * *fromMl * gramsPerMl);
    const std::optional<double> toMl = recipeUnitSizeIn(recipeVolumeSizes(), to);
    // Weight to volume runs the same steps backwards. For 100 g of sugar to cups, 100 / 0.833 =
    // 120 ml, and 120 / 240 = 0.5.
    if (isWeight(from) && toMl) {
        const std::optional<double> grams = convertSameGroup(from, QStringLiteral("g"), qty);
        if (grams)
            return *grams / gramsPerMl / *toMl;
    }
    return std::nullopt;
}

QString RecipeUnitService::fmtQty(double value)
{
    // Whole numbers are printed without decimals. The finite and size checks come with the cast:
    // converting a double that does not fit a qint64 is undefined, and 1e15 is well inside its
    // range.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Two decimals are always written first, so the trimming below can count on a fixed shape.
    // "00" has to be tested before "0": 2.004 gives "2.00" and loses three characters, the point
    // included, while 1.5 gives "1.50" and loses one.
    QString text = QString::number(value, 'f', 2);
    if (text.endsWith(QLatin1String("00")))
        text.chop(3);
    else if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

} // namespace orvello
