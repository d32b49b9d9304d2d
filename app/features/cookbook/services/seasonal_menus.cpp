/*
 * Builds the four seasonal drink menus from fixed text and tells which season a month belongs to.
 * The list is made on the first call of seasonalMenus() and every later caller reads that same
 * constant copy. Each menu keeps all its drinks in one vector; the flag on a drink sorts it into
 * cocktails() or mocktails(), and its name is what linkedCount() looks up in the caller's links.
 * seasonIdForMonth() returns the same four ids the menus carry, so the two sets of strings must
 * stay equal for a menu to be found by the current season.
 */
#include "app/features/cookbook/services/seasonal_menus.h"

#include "app/shared/utils/clock.h"

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// These two helpers keep the flag and the hint in step: a cocktail gets no hint and a mocktail
// cannot be written without one. The braces fill SeasonalDrinkEntry by position, so they depend on
// the order of its fields.
SeasonalDrinkEntry seasonalCocktail(QString name) { return {std::move(name), false, std::nullopt}; }
SeasonalDrinkEntry seasonalMocktail(QString name, QString hint) { return {std::move(name), true, std::move(hint)}; }

std::vector<SeasonalMenu> buildSeasonalMenus()
{
    // Each entry fills SeasonalMenu by position: id, emoji, title, tagline, description, drinks.
    // The first five are all strings, so two of them swapped would still compile.
    std::vector<SeasonalMenu> menus;
    // The sun and the snowflake carry the emoji variation selector (U+FE0F),
    // so that they draw in colour rather than as text symbols.
    menus.push_back({u"spring"_s, u"\U0001F343"_s, u"Spring Menu"_s, u"Fresh, Floral, Light"_s,
        u"Light, low sugar, herb-forward. Mirrors botanical and floral cocktails."_s,
        {seasonalCocktail(u"Elderflower Spritz"_s), seasonalCocktail(u"Rhubarb Gin Fizz"_s),
            seasonalCocktail(u"Strawberry Daiquiri"_s), seasonalCocktail(u"Garden Collins"_s),
            seasonalMocktail(u"Elderflower Fizz"_s, u"elderflower cordial + soda + mint"_s),
            seasonalMocktail(u"Strawberry Lemon Spritz"_s, u"strawberry purée + lemon + sparkling water"_s),
            seasonalMocktail(u"Cucumber Mint Cooler"_s, u"cucumber juice + lime + mint"_s),
            seasonalMocktail(u"Rhubarb Spritz"_s, u"rhubarb syrup + soda"_s)}});
    // Summer has five cocktails and five mocktails where the other menus have four of each, so a
    // caller cannot count on a fixed number.
    menus.push_back({u"summer"_s, u"\u2600\uFE0F"_s, u"Summer Menu"_s, u"Refreshing, Fruity, High Volume"_s,
        u"Cold, bubbly, refreshing. Easy to batch for high-throughput service."_s,
        {seasonalCocktail(u"Mojito"_s), seasonalCocktail(u"Piña Colada"_s), seasonalCocktail(u"Frozen Margarita"_s),
            seasonalCocktail(u"Aperol Spritz"_s), seasonalCocktail(u"Paloma"_s),
            seasonalMocktail(u"Virgin Mojito"_s, u"mint + lime + sugar + soda"_s),
            seasonalMocktail(u"Nojito"_s, u"mint + lime + non-alcoholic rum"_s),
            seasonalMocktail(u"Tropical Colada"_s, u"pineapple + coconut cream"_s),
            seasonalMocktail(u"Watermelon Cooler"_s, u"watermelon juice + lime"_s),
            seasonalMocktail(u"Grapefruit Spritz"_s, u"grapefruit soda + lime"_s)}});
    menus.push_back({u"autumn"_s, u"\U0001F342"_s, u"Autumn Menu"_s, u"Warm, Spiced, Rich"_s,
        u"Comfort-driven flavours. Warmer taste profile without adding heat."_s,
        {seasonalCocktail(u"Spiced Old Fashioned"_s), seasonalCocktail(u"Apple Cider Mule"_s),
            seasonalCocktail(u"Maple Whiskey Sour"_s), seasonalCocktail(u"Pear & Ginger Collins"_s),
            seasonalMocktail(u"Apple & Spice Fizz"_s, u"apple juice + cinnamon + soda"_s),
            seasonalMocktail(u"Ginger Pear Cooler"_s, u"pear juice + ginger beer"_s),
            seasonalMocktail(u"Maple Lemon Smash"_s, u"maple syrup + lemon + soda"_s),
            seasonalMocktail(u"Autumn Punch"_s, u"apple + orange + spice mix"_s)}});
    menus.push_back({u"winter"_s, u"\u2744\uFE0F"_s, u"Winter Menu"_s, u"Rich, Indulgent, Festive"_s,
        u"Warm drinks increase winter sales. Comfort and dessert crossover."_s,
        {seasonalCocktail(u"Espresso Martini"_s), seasonalCocktail(u"Mulled Wine"_s), seasonalCocktail(u"Irish Coffee"_s),
            seasonalCocktail(u"Hot Toddy"_s),
            seasonalMocktail(u"Virgin Espresso Martini"_s, u"cold brew + vanilla + sugar syrup"_s),
            seasonalMocktail(u"Mulled Apple Punch"_s, u"heated apple juice + spices"_s),
            seasonalMocktail(u"Hot Honey Lemon"_s, u"honey + lemon + hot water"_s),
            seasonalMocktail(u"Chocolate Orange Mocktail"_s, u"cocoa + orange zest + milk"_s)}});
    return menus;
}

} // namespace

std::vector<SeasonalDrinkEntry> SeasonalMenu::cocktails() const
{
    std::vector<SeasonalDrinkEntry> out;
    // The matching drinks are copied in their menu order, and the result stays independent of the
    // menu.
    std::copy_if(drinks.begin(), drinks.end(), std::back_inserter(out), [](const SeasonalDrinkEntry& d) { return !d.isMocktail; });
    return out;
}

std::vector<SeasonalDrinkEntry> SeasonalMenu::mocktails() const
{
    std::vector<SeasonalDrinkEntry> out;
    // The exact opposite test of cocktails(), so a drink lands in one list or the other and never
    // in both.
    std::copy_if(drinks.begin(), drinks.end(), std::back_inserter(out), [](const SeasonalDrinkEntry& d) { return d.isMocktail; });
    return out;
}

int SeasonalMenu::linkedCount(const QMap<QString, QString>& links) const
{
    // Counts drinks, not links: with links for "Mojito" and "Negroni" the summer menu gives 1.
    // Only the key matters, so a drink linked to an empty recipe id still counts.
    return int(std::count_if(drinks.begin(), drinks.end(), [&](const SeasonalDrinkEntry& d) { return links.contains(d.name); }));
}

const std::vector<SeasonalMenu>& seasonalMenus()
{
    // A local static is built once, even when threads race for it, and the returned reference
    // stays good until the program ends.
    static const std::vector<SeasonalMenu> menus = buildSeasonalMenus();
    return menus;
}

QString seasonIdForMonth(int month)
{
    if (month >= 3 && month <= 5)
        return u"spring"_s;
    if (month >= 6 && month <= 8)
        return u"summer"_s;
    if (month >= 9 && month <= 11)
        return u"autumn"_s;
    // December, January and February end here, as does any number outside 1–12.
    return u"winter"_s;
}

// The month is taken after the change to local time: at 23:00 UTC on 31 May a device two hours
// ahead is already in June and gets "summer".
QString currentSeasonId() { return seasonIdForMonth(Clock::now().toLocalTime().date().month()); }

} // namespace orvello
