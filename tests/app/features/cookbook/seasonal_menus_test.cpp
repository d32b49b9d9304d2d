// The four built-in seasonal menus and the season of a date.
#include "app/features/cookbook/services/seasonal_menus.h"

#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace seasonal_menus_test {

using namespace orvello;
using namespace Qt::StringLiterals;

namespace {

class ClockReset : public ::testing::Test {
protected:
    // The fixed time is shared by the whole process. Resetting it here, and not at the end of a
    // test, also covers a test that a failed assertion ends early.
    void TearDown() override { Clock::reset(); }
};

// Keeps the order of the drinks, so comparing the names checks their order as well.
QStringList namesOf(const std::vector<SeasonalDrinkEntry>& drinks)
{
    QStringList out;
    for (const SeasonalDrinkEntry& d : drinks)
        out << d.name;
    return out;
}

} // namespace

TEST(SeasonalMenus, TheFourMenusInOrderWithTheirEmojiDrinksAndHints)
{
    const std::vector<SeasonalMenu>& menus = seasonalMenus();
    // An assertion that stops the test, because the code below indexes both lists by position.
    ASSERT_EQ(menus.size(), 4u);
    struct Expected {
        QString id, emoji, title, tagline;
        size_t cocktails, mocktails;
    };
    // The sun and the snowflake carry U+FE0F, so they draw as colour emoji.
    const std::vector<Expected> expected = {
        {u"spring"_s, u"\U0001F343"_s, u"Spring Menu"_s, u"Fresh, Floral, Light"_s, 4, 4},
        {u"summer"_s, u"\u2600\uFE0F"_s, u"Summer Menu"_s, u"Refreshing, Fruity, High Volume"_s, 5, 5},
        {u"autumn"_s, u"\U0001F342"_s, u"Autumn Menu"_s, u"Warm, Spiced, Rich"_s, 4, 4},
        {u"winter"_s, u"\u2744\uFE0F"_s, u"Winter Menu"_s, u"Rich, Indulgent, Festive"_s, 4, 4},
    };
    for (size_t i = 0; i < menus.size(); ++i) {
        const SeasonalMenu& m = menus[i];
        SCOPED_TRACE(m.id.toStdString());
        EXPECT_EQ(m.id, expected[i].id);
        EXPECT_EQ(m.emoji, expected[i].emoji);
        EXPECT_EQ(m.title, expected[i].title);
        EXPECT_EQ(m.tagline, expected[i].tagline);
        EXPECT_FALSE(m.description.isEmpty());
        // These counts come from the two filtering methods; the loop below checks the order within
        // drinks itself.
        EXPECT_EQ(m.cocktails().size(), expected[i].cocktails);
        EXPECT_EQ(m.mocktails().size(), expected[i].mocktails);
        // Cocktails first; every mocktail has a hint, no cocktail has one.
        for (size_t d = 0; d < m.drinks.size(); ++d) {
            const SeasonalDrinkEntry& drink = m.drinks[d];
            // With 4 cocktails, places 0 to 3 must be cocktails and places 4 to 7 mocktails.
            EXPECT_EQ(drink.isMocktail, d >= expected[i].cocktails) << drink.name.toStdString();
            EXPECT_EQ(drink.hint.has_value(), drink.isMocktail) << drink.name.toStdString();
        }
    }
    EXPECT_EQ(namesOf(menus[1].cocktails()),
        (QStringList {u"Mojito"_s, u"Piña Colada"_s, u"Frozen Margarita"_s, u"Aperol Spritz"_s, u"Paloma"_s}));
    EXPECT_EQ(namesOf(menus[2].mocktails()),
        (QStringList {u"Apple & Spice Fizz"_s, u"Ginger Pear Cooler"_s, u"Maple Lemon Smash"_s, u"Autumn Punch"_s}));
    // Index 1 counts among the mocktails only, so this is the menu's sixth drink. A missing hint
    // would compare unequal.
    EXPECT_EQ(menus[0].mocktails()[1].hint, u"strawberry purée + lemon + sparkling water"_s);
    EXPECT_EQ(menus[3].description, u"Warm drinks increase winter sales. Comfort and dessert crossover."_s);
}

TEST_F(ClockReset, TheSeasonFollowsTheLocalMonthOfTheClock)
{
    // First and last days of seasons, where a month off by one would show. Winter spans the turn
    // of the year, so both February and December of 2027 belong to it.
    const std::vector<std::pair<QDate, QString>> days = {
        {QDate(2027, 3, 1), u"spring"_s},
        {QDate(2027, 11, 30), u"autumn"_s},
        {QDate(2027, 12, 1), u"winter"_s},
        {QDate(2027, 2, 28), u"winter"_s},
        {QDate(2027, 6, 1), u"summer"_s},
        {QDate(2027, 8, 31), u"summer"_s},
        {QDate(2027, 9, 1), u"autumn"_s},
        {QDate(2027, 5, 31), u"spring"_s},
    };
    for (const auto& [day, season] : days) {
        // Just after midnight and just before it, local time.
        for (const QTime at : {QTime(0, 0, 1), QTime(23, 59, 59)}) {
            // Local time matters at these edges: 1 March 00:00:01 in a zone one hour ahead of UTC
            // is still 28 February in UTC, which would give winter instead of spring.
            Clock::setFixed(QDateTime(day, at, Qt::LocalTime));
            EXPECT_EQ(currentSeasonId(), season) << day.toString(Qt::ISODate).toStdString();
        }
    }
    const QStringList byMonth {u"winter"_s, u"winter"_s, u"spring"_s, u"spring"_s, u"spring"_s, u"summer"_s, u"summer"_s,
        u"summer"_s, u"autumn"_s, u"autumn"_s, u"autumn"_s, u"winter"_s};
    for (int month = 1; month <= 12; ++month) {
        // Months count from 1 and the list from 0, so month 12 reads entry 11, winter.
        EXPECT_EQ(seasonIdForMonth(month), byMonth[month - 1]) << month;
    }
}

TEST(SeasonalMenus, LinkedCountCountsOnlyTheMenusOwnDrinks)
{
    const SeasonalMenu& autumn = seasonalMenus()[2];
    const QMap<QString, QString> links {{u"Pear & Ginger Collins"_s, u"r1"_s}, {u"Autumn Punch"_s, u"r2"_s},
        {u"Mojito"_s, u"r3"_s}, {u"pear & ginger collins"_s, u"r4"_s}, {u"Not a drink"_s, u"r5"_s}};
    // Only the first two count. Mojito is on the summer menu, the lower-case pear fails because
    // names must match exactly, and the last is on no menu.
    EXPECT_EQ(autumn.linkedCount(links), 2);
    EXPECT_EQ(autumn.linkedCount({}), 0);
    QMap<QString, QString> all;
    for (const SeasonalDrinkEntry& d : autumn.drinks)
        all.insert(d.name, u"r"_s);
    all.insert(u"Mulled Wine"_s, u"elsewhere"_s);
    // All 4 cocktails and 4 mocktails are linked; Mulled Wine is not an autumn drink and adds
    // nothing.
    EXPECT_EQ(autumn.linkedCount(all), 8);
}

} // namespace seasonal_menus_test
