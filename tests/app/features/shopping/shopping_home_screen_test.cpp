// What a person sees on the shopping home: the header's tabs and buttons,
// the floating button of each tab, the welcome, the cards and the help.
#include "app/features/shopping/screens/shopping_home_screen.h"
#include "app/features/shopping/widgets/period_badge.h"
#include "app/features/shopping/widgets/shopping_list_card.h"
#include "app/features/shopping/widgets/template_card.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"
#include "tests/support/page_width.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

using namespace orvello;

namespace shopping_home_screen_test {

// The id is also the name, so a test can find a card by the text it gave here. The counts come as
// items first, then ticked. The creation time is fixed, so nothing depends on the clock.
ShoppingList makeList(const QString& id, qint64 items, qint64 ticked)
{
    ShoppingList l;
    l.id = id;
    l.name = id;
    l.shopName = QStringLiteral("Tesco");
    l.period = ShoppingPeriod::weekly;
    l.itemCount = items;
    l.tickedCount = ticked;
    l.createdAt = QDateTime::fromSecsSinceEpoch(1700000000);
    return l;
}

// Reads the entries in menu order without opening the menu. The button must already have its menu,
// as the pointer is used unchecked.
QStringList menuTexts(QToolButton* button)
{
    QStringList out;
    for (QAction* a : button->menu()->actions())
        out << a->text();
    return out;
}

} // namespace shopping_home_screen_test

using namespace shopping_home_screen_test;

// Starting on show is switched off before show() is called, here and in the tests below. They then
// feed the screen through the apply calls of its state, so each one decides what has been loaded.
TEST(ShoppingHomeScreenTest, TheHeaderCarriesTheThreeTabsAndTheFloatingButtonFollowsThem)
{
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.resize(420, 800);
    screen.show();
    ASSERT_NE(screen.tabBar(), nullptr);
    QStringList tabs;
    for (int i = 0; i < screen.tabBar()->count(); ++i)
        tabs << screen.tabBar()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Active", "Templates", "Archived"}));
    EXPECT_EQ(screen.productGroupsButton()->toolTip(), QStringLiteral("Manage product groups"));

    // An empty tooltip stands for a tab that has no floating button, which is the case for
    // Archived.
    const std::vector<std::pair<int, QString>> fabs
        = {{0, QStringLiteral("New shopping list")}, {1, QStringLiteral("New template")}, {2, QString()}};
    for (const auto& [index, tooltip] : fabs) {
        screen.tabBar()->setCurrentIndex(index);
        // The enum's values have to match the positions in the tab bar, so a reordered tab or
        // enumerator fails here.
        EXPECT_EQ(static_cast<int>(screen.state()->tab()), index);
        // Fetched again for each tab, because the answer changes with the tab and may be null.
        FloatingActionButton* fab = screen.addButton();
        if (tooltip.isEmpty()) {
            EXPECT_EQ(fab, nullptr);
            // A null from addButton() is not enough: a button left over from another tab could
            // still be on screen, so every one in the widget tree is checked.
            for (auto* button : screen.findChildren<FloatingActionButton*>())
                EXPECT_FALSE(button->isVisible());
        } else {
            ASSERT_NE(fab, nullptr);
            EXPECT_EQ(fab->toolTip(), tooltip);
            EXPECT_TRUE(fab->isVisible());
        }
    }
}

// Not loaded and loaded but empty are different states. Before the first apply call a tab has no
// content widget at all; an empty result gives it one, with the text for an empty tab.
TEST(ShoppingHomeScreenTest, TabsShowASpinnerThenTheirEmptyTexts)
{
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.show();
    EXPECT_EQ(screen.tabContent(ShoppingHomeTab::active), nullptr);
    screen.state()->applyActive({});
    screen.state()->applyTemplates({});
    screen.state()->applyArchived({});
    // Finds labels on tabs that are not selected too, since findChildren does not ask for
    // visibility. It needs content to exist, so it is called only after the three apply calls.
    const auto labels = [&](ShoppingHomeTab tab) {
        QStringList out;
        for (QLabel* l : screen.tabContent(tab)->findChildren<QLabel*>())
            out << l->text();
        return out;
    };
    EXPECT_TRUE(labels(ShoppingHomeTab::active).contains(QStringLiteral("No active lists yet")));
    EXPECT_TRUE(labels(ShoppingHomeTab::active).contains(QStringLiteral("Tap + to create your first shopping list")));
    EXPECT_TRUE(labels(ShoppingHomeTab::templates).contains(QStringLiteral("No templates yet")));
    EXPECT_TRUE(labels(ShoppingHomeTab::templates).contains(QStringLiteral("Tap + to create a reusable template")));
    EXPECT_TRUE(labels(ShoppingHomeTab::archived).contains(QStringLiteral("No archived lists yet")));
}

// Three lists cover the cases: 0 of 0 has no bar, 3 of 7 has one that is not complete, and 7 of 7
// is complete and filled to its maximum. The colour itself is not read; the bar's "complete"
// property stands for it.
TEST(ShoppingHomeScreenTest, AListCardShowsProgressOnlyWithItemsAndGreenWhenAllAreTicked)
{
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.show();
    screen.state()->applyActive({makeList("empty", 0, 0), makeList("part", 7, 3), makeList("done", 7, 7)});
    // Keyed by id, so the checks do not depend on the order in which the cards are found.
    std::map<QString, ShoppingListCard*> cards;
    for (ShoppingListCard* card : screen.tabContent(ShoppingHomeTab::active)->findChildren<ShoppingListCard*>())
        cards[card->list().id] = card;
    // Must stop the test when a card is missing, because operator[] on the map would add a null
    // pointer for the absent id and the next line would use it.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards["empty"]->progressBar(), nullptr);
    EXPECT_EQ(cards["part"]->progressLabel()->text(), QStringLiteral("3/7"));
    EXPECT_FALSE(cards["part"]->progressBar()->property("complete").toBool());
    EXPECT_EQ(cards["done"]->progressLabel()->text(), QStringLiteral("7/7"));
    EXPECT_TRUE(cards["done"]->progressBar()->property("complete").toBool());
    EXPECT_EQ(cards["done"]->progressBar()->value(), cards["done"]->progressBar()->maximum());
    EXPECT_EQ(cards["part"]->findChild<PeriodBadge*>()->text(), QStringLiteral("Weekly"));
    EXPECT_EQ(cards["part"]->ownershipLabel()->text(), QStringLiteral("Personal"));
    // This screen was made without a household id, and Delete is then the only entry.
    EXPECT_EQ(menuTexts(cards["part"]->menuButton()), (QStringList{"Delete"}));
}

// The app's style sheet sets each text role's weight, so a weight given to
// the label's font alone is drawn over; the card's name must stay bold.
TEST(ShoppingHomeScreenTest, AListCardNamesItsListInBoldUnderTheAppsStyle)
{
    // Applied before the screen is built, so the label is checked under the style the app really
    // uses.
    AppThemes::apply(AppThemeMode::light);
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.show();
    screen.state()->applyActive({makeList("part", 7, 3)});
    auto* card = screen.tabContent(ShoppingHomeTab::active)->findChild<ShoppingListCard*>();
    ASSERT_NE(card, nullptr);
    auto* title = card->findChild<QLabel*>(QStringLiteral("cardTitle"));
    ASSERT_NE(title, nullptr);
    // A style sheet reaches a widget's font when the widget is polished. Forcing that here means
    // the weight read below is the styled one.
    title->ensurePolished();
    EXPECT_GE(title->font().weight(), QFont::Bold);
}

// A list card shows its name, badge, shop, owner and progress; its "⋮" comes
// with the pointer or the focus, and a right click opens the same menu.
TEST(ShoppingHomeScreenTest, AListCardsMenuButtonComesWithThePointerAndItsRightClickOpensTheMenu)
{
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.show();
    screen.state()->applyActive({makeList("part", 7, 3)});
    auto* card = screen.tabContent(ShoppingHomeTab::active)->findChild<ShoppingListCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->menuButton()->isVisible());
    EXPECT_TRUE(card->findChild<PeriodBadge*>()->isVisible());
    EXPECT_TRUE(card->progressLabel()->isVisible());

    // The events are sent by hand, so the result does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(card->menuButton()->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->menuButton()->isVisible());

    // A widget takes the keyboard focus only in the active window, so the window is activated
    // first. Processing the events then lets the focus change arrive before the button is checked.
    QApplication::setActiveWindow(&screen);
    card->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(card->menuButton()->isVisible());

    // The click goes to a label inside the card, not to the card itself. A context menu event that
    // a child ignores passes to its parent, so this shows that the whole card answers a right
    // click.
    const QPoint at = card->ownershipLabel()->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, card->ownershipLabel()->mapToGlobal(at));
    QApplication::sendEvent(card->ownershipLabel(), &click);
    // This line is reached with the menu still open, so the handler must show it without waiting
    // for a choice; a blocking menu would hold up sendEvent.
    EXPECT_TRUE(card->menuButton()->menu()->isVisible());
    // Closes the popup, so that it does not stay open and take input during later tests.
    card->menuButton()->menu()->close();
}

TEST(ShoppingHomeScreenTest, ATemplateCardOffersCopyAndTheHouseholdViewOffersTheMove)
{
    // The id passed here makes this a household view, which is what puts "Move to household" into
    // the menu.
    ShoppingHomeScreen screen(QStringLiteral("h1"));
    screen.setStartsOnShow(false);
    screen.show();
    ShoppingTemplate t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("Staples");
    t.shopName = QStringLiteral("Aldi");
    t.period = ShoppingPeriod::monthly;
    screen.state()->applyTemplates({t});
    auto* card = screen.tabContent(ShoppingHomeTab::templates)->findChild<TemplateCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->subtitleLabel()->text(), QStringLiteral("Aldi · Monthly"));
    // Compares the whole list, so a missing, added or reordered entry fails.
    EXPECT_EQ(menuTexts(card->menuButton()), (QStringList{"Move to household", "Copy to...", "Delete"}));
}

// The welcome needs four things at once: it has not been seen, and active lists, templates and
// archived lists have all arrived empty. The test supplies them one after another and checks that
// the tabs stay until the last is there.
TEST(ShoppingHomeScreenTest, TheWelcomeStandsInPlaceOfTheTabsAndTheFloatingButton)
{
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.show();
    screen.state()->applyWelcomeSeen(false);
    // Nothing is known of the user's lists yet: the tabs stay.
    EXPECT_EQ(screen.welcomeGuide(), nullptr);
    EXPECT_NE(screen.tabBar(), nullptr);
    screen.state()->applyActive({});
    screen.state()->applyTemplates({});
    // Two of the three are known to be empty, but an archived list could still turn up, so the
    // welcome waits.
    EXPECT_EQ(screen.welcomeGuide(), nullptr);
    screen.state()->applyArchived({});

    // While the welcome stands, the accessors for the tab bar and the button return null, so
    // callers have to check them.
    EXPECT_EQ(screen.tabBar(), nullptr);
    EXPECT_EQ(screen.addButton(), nullptr);
    ASSERT_NE(screen.welcomeGuide(), nullptr);
    ASSERT_NE(screen.welcomeGuide()->continueButton(), nullptr);
    QStringList texts;
    for (QLabel* l : screen.welcomeGuide()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Welcome to My Shopping Lists")));
    // The phrase may be part of a longer text, so all the labels are joined and searched as one.
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("Quick-add bar")));
    // The header's product groups button is not part of the swap and stays available beside the
    // welcome.
    EXPECT_NE(screen.productGroupsButton(), nullptr);

    // Marking the welcome as seen is enough to bring the tabs back; the lists are not applied
    // again.
    screen.state()->applyWelcomeSeen(true);
    EXPECT_EQ(screen.welcomeGuide(), nullptr);
    ASSERT_NE(screen.tabBar(), nullptr);
    EXPECT_NE(screen.addButton(), nullptr);
}

// A guide never hides the user's lists: one list, one template or one
// archived list is enough for the tabs, welcome dismissed or not.
TEST(ShoppingHomeScreenTest, AUserWithAnyListSeesTheTabsWhetherOrNotTheWelcomeWasDismissed)
{
    // Each pass fills just one of the three collections and leaves the other two empty, so every
    // kind of list has to keep the welcome away on its own.
    const std::vector<std::pair<const char*, ShoppingHomeTab>> cases
        = {{"an active list", ShoppingHomeTab::active}, {"a template", ShoppingHomeTab::templates},
            {"an archived list", ShoppingHomeTab::archived}};
    for (const auto& [name, tab] : cases) {
        SCOPED_TRACE(name);
        ShoppingHomeScreen screen;
        screen.setStartsOnShow(false);
        screen.show();
        screen.state()->applyWelcomeSeen(false);
        // Built in every pass but handed over only in the templates pass.
        ShoppingTemplate item;
        item.id = QStringLiteral("t1");
        item.name = QStringLiteral("Weekly Shop");
        // The empty branch names its vector type in full because both branches of the conditional
        // must have the same type.
        screen.state()->applyActive(tab == ShoppingHomeTab::active ? std::vector{makeList("Market", 3, 1)}
                                                                   : std::vector<ShoppingList>{});
        screen.state()->applyTemplates(tab == ShoppingHomeTab::templates ? std::vector{item} : std::vector<ShoppingTemplate>{});
        screen.state()->applyArchived(tab == ShoppingHomeTab::archived ? std::vector{makeList("Old", 2, 2)}
                                                                       : std::vector<ShoppingList>{});
        EXPECT_EQ(screen.welcomeGuide(), nullptr);
        ASSERT_NE(screen.tabBar(), nullptr);
        // The list arriving later, over the welcome, takes its place too.
        if (tab == ShoppingHomeTab::active) {
            // With the other two collections empty and the welcome not yet seen, taking the only
            // list away brings the welcome up. The next call can then replace it with the tabs.
            screen.state()->applyActive({});
            ASSERT_NE(screen.welcomeGuide(), nullptr);
            screen.state()->applyActive({makeList("Market", 3, 1)});
            EXPECT_EQ(screen.welcomeGuide(), nullptr);
            ASSERT_NE(screen.tabBar(), nullptr);
            EXPECT_TRUE(screen.tabContent(ShoppingHomeTab::active)->isVisible());
        }
    }
}

// After "Continue" the empty Active tab says it is empty; it does not bring
// the welcome's card of points back, and nothing of it is under the button.
TEST(ShoppingHomeScreenTest, AfterContinueTheEmptyActiveTabShowsNoGuideAndClearsTheButton)
{
    // Goes through the welcome first instead of starting with it dismissed, so anything the
    // welcome leaves behind would be noticed.
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    // Short enough for the old guide's card to reach the button.
    screen.resize(480, 560);
    screen.show();
    screen.state()->applyWelcomeSeen(false);
    screen.state()->applyActive({});
    screen.state()->applyTemplates({});
    screen.state()->applyArchived({});
    ASSERT_NE(screen.welcomeGuide(), nullptr);
    screen.state()->applyWelcomeSeen(true);
    // Lets the new content be laid out; until then the positions compared below would not be the
    // final ones.
    QCoreApplication::processEvents();

    // A guide may still exist in the widget tree, so the check is that none is visible, not that
    // none is found.
    for (const EmptyStateGuide* guide : screen.findChildren<EmptyStateGuide*>())
        EXPECT_FALSE(guide->isVisible()) << guide->objectName().toStdString();
    QWidget* empty = screen.tabContent(ShoppingHomeTab::active);
    ASSERT_NE(empty, nullptr);
    // Stops here if the content is hidden, because the geometry of a hidden widget would prove
    // nothing about overlap.
    ASSERT_TRUE(empty->isVisible());
    FloatingActionButton* fab = screen.addButton();
    ASSERT_NE(fab, nullptr);
    // The button and the labels may have different parents, so both rectangles are mapped to the
    // screen widget before they are compared. They intersect only if they share at least one
    // pixel; standing edge to edge is allowed.
    const QRect button(fab->mapTo(&screen, QPoint(0, 0)), fab->size());
    for (const QLabel* label : empty->findChildren<QLabel*>()) {
        const QRect drawn(label->mapTo(&screen, QPoint(0, 0)), label->size());
        EXPECT_FALSE(drawn.intersects(button)) << label->text().toStdString();
    }
}

// The help texts and the favourite come from static functions, so no screen is built. The phrases
// looked for describe things the screen does not have, and must stay out of every section.
TEST(ShoppingHomeScreenTest, TheHelpPromisesOnlyWhatTheScreenOffers)
{
    const std::vector<HelpSection> help = ShoppingHomeScreen::helpSections();
    QStringList titles;
    for (const HelpSection& s : help) {
        titles << s.title;
        // No edit icon on a card, no list menu that saves templates.
        EXPECT_FALSE(s.body.contains(QStringLiteral("edit icon"))) << s.title.toStdString();
        EXPECT_FALSE(s.body.contains(QStringLiteral("Save any list as a template"))) << s.title.toStdString();
        EXPECT_FALSE(s.body.contains(QStringLiteral("My Tools"))) << s.title.toStdString();
    }
    // The number is fixed on purpose: adding or removing a section means changing this test as
    // well.
    EXPECT_EQ(titles.size(), 5);
    EXPECT_TRUE(titles.contains(QStringLiteral("Product Groups")));
    const FavouriteConfig favourite = ShoppingHomeScreen::favourite();
    EXPECT_EQ(favourite.routeKey, QStringLiteral("shopping"));
    EXPECT_EQ(favourite.label, QStringLiteral("Shopping"));
    // The shopping home opens from its route key alone, so the favourite carries no parameters.
    EXPECT_TRUE(favourite.params.isEmpty());
}

// A list ticked, added or removed on another computer redraws the cards; the
// person stays where they had scrolled to, on each tab.
TEST(ShoppingHomeScreenTest, CardsRedrawnForAChangeKeepTheScrollPosition)
{
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.resize(420, 600);
    screen.show();
    // Thirty cards are far taller than the 600 pixel window, which leaves enough to scroll.
    std::vector<ShoppingList> lists;
    for (int i = 0; i < 30; ++i)
        lists.push_back(makeList(QStringLiteral("list %1").arg(i), 4, 0));
    screen.state()->applyActive(lists);
    screen.state()->applyArchived(lists);
    // Looks up the scroll bar anew on each call, because a redraw may replace the content widget
    // and a pointer kept from before could then dangle. It gives null when the content is not a
    // scroll area.
    const auto bar = [&](ShoppingHomeTab tab) {
        auto* scroll = qobject_cast<QScrollArea*>(screen.tabContent(tab));
        return scroll ? scroll->verticalScrollBar() : nullptr;
    };
    for (const ShoppingHomeTab tab : {ShoppingHomeTab::active, ShoppingHomeTab::archived}) {
        // The tab is selected and laid out first, as a page that has not been shown may not have
        // its scroll range yet.
        screen.tabBar()->setCurrentIndex(int(tab));
        QCoreApplication::processEvents();
        ASSERT_NE(bar(tab), nullptr);
        // A scroll bar clamps its value to its range, so with a maximum under 500 the position set
        // next would be cut short and the comparison would mean nothing.
        ASSERT_GT(bar(tab)->maximum(), 500);
        bar(tab)->setValue(500);
        // Changes one card and adds another, so the redraw has both kinds of change to deal with.
        // The vector is shared by the two passes: Active goes from 30 to 31 lists, and Archived
        // then goes from 30 to 32.
        lists[2].tickedCount = 3;
        lists.push_back(makeList(QStringLiteral("new"), 1, 0));
        if (tab == ShoppingHomeTab::active)
            screen.state()->applyActive(lists);
        else
            screen.state()->applyArchived(lists);
        // Checked twice because layout comes later: a position can hold at first and be lost when
        // the range is recalculated, or be restored only after a visible jump to the top.
        EXPECT_EQ(bar(tab)->value(), 500) << int(tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar(tab)->value(), 500) << int(tab) << " once laid out";
    }
}

// On a 1920 px window each tab's cards read in a centred column of the list
// width, while the tab's scroll area spans the window.
TEST(ShoppingHomeScreenTest, EachTabsCardsStayInABoundedColumnOnAWideWindow)
{
    ShoppingHomeScreen screen;
    screen.setStartsOnShow(false);
    screen.resize(1920, 1080);
    screen.show();
    screen.state()->applyActive({makeList("a", 3, 1), makeList("b", 0, 0)});
    screen.state()->applyArchived({makeList("old", 2, 2)});
    for (const ShoppingHomeTab tab : {ShoppingHomeTab::active, ShoppingHomeTab::archived}) {
        // Selects each tab before measuring, so that its page is laid out at the window's width.
        screen.tabBar()->setCurrentIndex(int(tab));
        QCoreApplication::processEvents();
        auto* scroll = qobject_cast<QScrollArea*>(screen.tabContent(tab));
        ASSERT_NE(scroll, nullptr) << int(tab);
        // The column is found by its object name, so renaming that widget breaks this lookup.
        QWidget* cards = scroll->findChild<QWidget*>(QStringLiteral("cards"));
        EXPECT_TRUE(testing_support::boundedAndCentred(cards, scroll->viewport(), kListPageWidth + 24)) << int(tab);
        // The bound alone would also accept a narrower column; on a window this wide the cards
        // must use the full width allowed.
        EXPECT_EQ(cards->width(), kListPageWidth + 24) << int(tab);
    }
}
