// The cocktail book's inspiration page: its four season cards over the
// app's local store.
#include "app/features/cookbook/screens/inspiration_tab.h"

#include "app/features/cookbook/screens/seasonal_cover_thumb.h"
#include "app/features/cookbook/screens/seasonal_menu_detail_screen.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/navigator.h"
#include "tests/app/features/cookbook/seasonal_fixture.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace inspiration_tab_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// The menus are in the order of the year: 0 spring, 1 summer, 2 autumn, 3 winter.
const SeasonalMenu& seasonMenu(int index) { return seasonalMenus()[size_t(index)]; }

// Releases the clock in TearDown and not at the end of a test, so a fixed date does not leak into
// later tests even when a failed ASSERT leaves the test early.
class InspirationTabTest : public SeasonalFixture {
protected:
    void TearDown() override
    {
        Clock::reset();
        SeasonalFixture::TearDown();
    }
};

} // namespace

// cardModel() works from its arguments alone, so this needs neither a store nor a widget. A link
// counts only if its drink is on the menu, which keeps the stray link from making it 9 of 8.
TEST(InspirationCards, CountLinksOfTheMenuAndShowAtMostFiveCachedCovers)
{
    const SeasonalMenu& spring = seasonMenu(0);
    SeasonLinks springLinks;
    for (const SeasonalDrinkEntry& d : spring.drinks)
        springLinks.insert(d.name, u"id_"_s + d.name.left(3));
    springLinks.insert(u"Not a spring drink"_s, u"stray"_s);
    // Summer has one link to a drink on its menu and one to "Nope", giving 1 of 10. Winter has no
    // entry at all and must come out as 0 of 8.
    const SeasonalLinks links {{u"spring"_s, springLinks}, {u"summer"_s, {{u"Mojito"_s, u"m"_s}, {u"Nope"_s, u"n"_s}}}};
    InspirationTab::ImageCache cache;
    for (const QString& id : springLinks)
        cache.insert(id, u"file:///covers/"_s + id + u"?x"_s);
    // Read, but without a cover; and one empty address.
    cache.insert(u"id_Cuc"_s, std::nullopt);
    // An id can lack a picture in two ways: no value, meaning it was read and had none, and an
    // empty address. Both must be skipped without using up one of the five places.
    cache.insert(u"id_Ele"_s, QString());

    const SeasonCardModel full = InspirationTab::cardModel(spring, links, cache, u"spring"_s);
    EXPECT_EQ(full.linked, 8);
    EXPECT_EQ(full.total, 8);
    EXPECT_TRUE(full.allLinked());
    EXPECT_TRUE(full.current);
    EXPECT_EQ(full.linkedLine(), u"8 of 8 recipes linked"_s);
    ASSERT_EQ(full.thumbnails.size(), InspirationTab::kMaxThumbnails);
    // In the links' order, skipping ids without a cached address.
    QStringList expected;
    // Repeats the selection by hand, so the test does not depend on which covers come first in the
    // links' order.
    for (const QString& id : springLinks) {
        const auto cached = cache.value(id);
        if (cached && !cached->isEmpty() && expected.size() < 5)
            expected << *cached;
    }
    EXPECT_EQ(full.thumbnails, expected);
    EXPECT_FALSE(full.thumbnails.contains(QString()));

    const SeasonCardModel summer = InspirationTab::cardModel(seasonMenu(1), links, cache, u"spring"_s);
    EXPECT_EQ(summer.linkedLine(), u"1 of 10 recipes linked"_s);
    EXPECT_FALSE(summer.allLinked());
    EXPECT_FALSE(summer.current);
    // Mojito is linked, but its id is not in the cache, so the card counts the link and shows no
    // picture for it yet.
    EXPECT_TRUE(summer.thumbnails.isEmpty());

    const SeasonCardModel winter = InspirationTab::cardModel(seasonMenu(3), links, cache, u"winter"_s);
    EXPECT_EQ(winter.linkedLine(), u"0 of 8 recipes linked"_s);
    EXPECT_TRUE(winter.current);
}

// Follows the tab against the store through three states of the links: the first read, an added
// link, and links taken away after a cover has changed.
TEST_F(InspirationTabTest, TheCardsFollowTheLinksReadEachCoverOnceAndMarkTheCurrentSeason)
{
    // Mid-October makes autumn the current season. The clock is set before the tab is built, so
    // the cards see that date from the start.
    Clock::setFixed(QDateTime(QDate(2027, 10, 15), QTime(12, 0), Qt::LocalTime));
    const SeasonalMenu& autumn = seasonMenu(2);
    SeasonLinks autumnLinks;
    for (int i = 0; i < 7; ++i) {
        const QString id = u"a%1"_s.arg(i);
        // The last one has no cover; one id is not a recipe at all.
        cocktail(id, autumn.drinks[size_t(i)].name, "published", i, i < 6 ? std::optional(coverAddress(id)) : std::nullopt);
        autumnLinks.insert(autumn.drinks[size_t(i)].name, id);
    }
    autumnLinks.insert(autumn.drinks[7].name, u"missing"_s);
    // Winter reuses a0, so the two seasons name nine links but only eight different ids: a0 to a6
    // and "missing".
    links({{u"autumn"_s, autumnLinks}, {u"winter"_s, {{u"Hot Toddy"_s, u"a0"_s}}}});

    InspirationTab tab(false, cocktails_);
    tab.resize(1000, 900);
    tab.show();
    // The size is what proves that "missing" and a6 were recorded as read, since value() also
    // gives nullopt for an id that is not in the cache.
    ASSERT_TRUE(waitUntil([&] { return tab.imageCache().size() == 8; }));
    EXPECT_EQ(tab.imageCache().value(u"missing"_s), std::nullopt);
    EXPECT_EQ(tab.imageCache().value(u"a6"_s), std::nullopt);
    EXPECT_TRUE(tab.imageCache().value(u"a0"_s).has_value());

    QStringList cards;
    for (QWidget* w : tab.findChildren<QWidget*>())
        if (w->objectName().startsWith(u"seasonCard_"_s))
            cards << w->objectName();
    EXPECT_EQ(cards.size(), 4);
    auto* autumnCard = tab.findChild<QWidget*>(u"seasonCard_autumn"_s);
    ASSERT_NE(autumnCard, nullptr);
    EXPECT_TRUE(autumnCard->property("current").toBool());
    EXPECT_NE(autumnCard->findChild<QLabel*>(u"seasonNowBadge"_s), nullptr);
    EXPECT_EQ(autumnCard->findChild<QLabel*>(u"seasonNowBadge"_s)->text(), u"Now"_s);
    EXPECT_EQ(tab.findChild<QWidget*>(u"seasonCard_spring"_s)->findChild<QLabel*>(u"seasonNowBadge"_s), nullptr);
    auto* line = autumnCard->findChild<QLabel*>(u"seasonLinkedLine"_s);
    // The count goes by links and not by recipes found, so the id without a recipe still counts.
    EXPECT_EQ(line->text(), u"8 of 8 recipes linked"_s);
    EXPECT_TRUE(line->property("allLinked").toBool());
    // Six of the linked recipes have covers, a0 to a5, and the card stops at five.
    EXPECT_EQ(autumnCard->findChildren<SeasonalCoverThumb*>(u"seasonThumbnail"_s).size(), 5);
    EXPECT_EQ(tab.findChild<QWidget*>(u"seasonCard_winter"_s)->findChildren<SeasonalCoverThumb*>(u"seasonThumbnail"_s).size(), 1);
    EXPECT_EQ(tab.findChild<QWidget*>(u"seasonCard_winter"_s)->findChild<QLabel*>(u"seasonLinkedLine"_s)->text(),
        u"1 of 8 recipes linked"_s);

    // A later change of the links reads only the new id.
    cocktail(u"b1"_s, u"Mulled Wine"_s, "published", 50, coverAddress(u"b1"_s));
    links({{u"autumn"_s, autumnLinks}, {u"winter"_s, {{u"Hot Toddy"_s, u"a0"_s}, {u"Mulled Wine"_s, u"b1"_s}}}});
    // Only b1 is new, so the cache grows from 8 to 9.
    ASSERT_TRUE(waitUntil([&] { return tab.imageCache().size() == 9; }));
    // Covers changed after they were read stay as first read.
    cocktail(u"a0"_s, autumn.drinks[0].name, "published", 0, std::nullopt);
    links({{u"autumn"_s, autumnLinks}});
    ASSERT_TRUE(waitUntil([&] { return tab.links().value(u"winter"_s).isEmpty(); }));
    // Nothing signals that a read did not happen, so this allows time for a mistaken second read
    // to arrive and overwrite the entry.
    QTest::qWait(50);
    EXPECT_TRUE(tab.imageCache().value(u"a0"_s).has_value());
}

// The same tab is used for both clicks, with the flag changed in between. A tab that kept the
// value from its construction would open the second menu without linking.
TEST_F(InspirationTabTest, ACardOpensItsMenuWithThePublisherFlagOfTheMoment)
{
    QStackedWidget stack;
    // Gives the stack a page to return to when a menu is popped; the stack owns the label.
    stack.addWidget(new QLabel);
    Navigator::instance().attach(&stack);
    InspirationTab tab(false, cocktails_);
    tab.resize(1000, 900);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.findChild<QWidget*>(u"seasonCard_summer"_s) != nullptr; }));

    QTest::mouseClick(tab.findChild<QWidget*>(u"seasonCard_summer"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<SeasonalMenuDetailScreen*>(Navigator::instance().top()) != nullptr; }));
    auto* first = qobject_cast<SeasonalMenuDetailScreen*>(Navigator::instance().top());
    EXPECT_EQ(first->state().menu().id, u"summer"_s);
    EXPECT_FALSE(first->state().canLink());
    // Closes the summer menu first, because the wait below accepts a screen of this type for any
    // season.
    Navigator::instance().pop();

    tab.setCanPublish(true);
    QTest::mouseClick(tab.findChild<QWidget*>(u"seasonCard_winter"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<SeasonalMenuDetailScreen*>(Navigator::instance().top()) != nullptr; }));
    auto* second = qobject_cast<SeasonalMenuDetailScreen*>(Navigator::instance().top());
    EXPECT_EQ(second->state().menu().id, u"winter"_s);
    EXPECT_TRUE(second->state().canLink());
    Navigator::instance().pop();
    // The navigator outlives this test while the stack is a local, so it must let go of the stack
    // before that is destroyed.
    Navigator::instance().attach(nullptr);
}

} // namespace inspiration_tab_test
