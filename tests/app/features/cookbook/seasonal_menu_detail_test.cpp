// One seasonal menu's screen and its state over the app's local store.
#include "app/features/cookbook/screens/seasonal_menu_detail_screen.h"

#include "app/features/cookbook/screens/seasonal_cover_thumb.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "tests/app/features/cookbook/seasonal_fixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace seasonal_menu_detail_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// An unknown id gives the first menu instead of failing, so a mistyped id makes a test run on the
// wrong menu.
const SeasonalMenu& menuOf(const QString& id)
{
    for (const SeasonalMenu& m : seasonalMenus())
        if (m.id == id)
            return m;
    return seasonalMenus().front();
}

// Rows are found by an object name that ends in the drink's name. The result is null when the
// screen has no such row, so check it before use where that can happen.
QWidget* rowOf(QWidget& screen, const QString& drink) { return screen.findChild<QWidget*>(u"seasonalDrink_"_s + drink); }

// Autumn: "Pear & Ginger Collins" is linked to the published "pub1" with a
// cover, "Autumn Punch" to "priv", which is not published, and a link for a
// drink not on the menu is kept. "pub2" is published without a cover.
class SeasonalMenuDetailTest : public SeasonalFixture {
protected:
    // The times put "pub1" (20) before "pub2" (10) in the published list. "priv" (30) would come
    // first if it were listed, and it has a cover, so a row that wrongly used it would show a
    // picture.
    void SetUp() override
    {
        SeasonalFixture::SetUp();
        cover_ = coverAddress(u"pub1"_s);
        cocktail(u"pub1"_s, u"Spiced Rum Punch"_s, "published", 20, cover_, u"Rum"_s);
        cocktail(u"pub2"_s, u"Gin Garden"_s, "published", 10, std::nullopt, u"Gin"_s);
        cocktail(u"priv"_s, u"Cleo's Punch"_s, "private", 30, coverAddress(u"priv"_s));
        links({{u"autumn"_s, {{u"Pear & Ginger Collins"_s, u"pub1"_s}, {u"Autumn Punch"_s, u"priv"_s}, {u"Not on the menu"_s, u"pub2"_s}}}});
    }

    // Two cocktails because "priv" is left out, three links because the one off the menu is kept.
    // Both are awaited, as a row's cover needs the link and the cocktail it points to. The counts
    // fit the autumn menu only.
    static bool loaded(SeasonalMenuDetailScreen& screen)
    {
        return screen.state().publishedCocktails().size() == 2 && screen.state().seasonLinks().size() == 3;
    }

    QString cover_;
};

} // namespace

TEST_F(SeasonalMenuDetailTest, APublisherGetsLinkButtonsAndUnlinkingOthersSeeHourglasses)
{
    // Both passes use the same data, so any difference between them comes from canLink alone.
    for (const bool canLink : {true, false}) {
        SCOPED_TRACE(canLink ? "publisher" : "reader");
        SeasonalMenuDetailScreen screen(menuOf(u"autumn"_s), canLink, cocktails_);
        screen.resize(900, 1200);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));

        EXPECT_EQ(screen.findChild<AppHeader*>()->titleLabel()->text(), u"Autumn Menu"_s);
        EXPECT_EQ(screen.findChild<QLabel*>(u"seasonalMenuBandTitle"_s)->text(), u"\U0001F342  Autumn Menu"_s);

        QWidget* pear = rowOf(screen, u"Pear & Ginger Collins"_s);
        ASSERT_NE(pear, nullptr);
        EXPECT_NE(pear->findChild<QWidget*>(u"drinkArrow"_s), nullptr);
        auto* cover = pear->findChild<SeasonalCoverThumb*>(u"drinkCover"_s);
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(cover->address(), cover_);
        // The address is known as soon as the row exists, but the picture loads afterwards, so
        // hasPicture() means something only once the thumb has settled.
        EXPECT_TRUE(waitUntil([&] { return cover->isSettled(); }));
        EXPECT_TRUE(cover->hasPicture());

        // Linked, but not published: the arrow, no picture.
        QWidget* punch = rowOf(screen, u"Autumn Punch"_s);
        ASSERT_NE(punch, nullptr);
        EXPECT_NE(punch->findChild<QWidget*>(u"drinkArrow"_s), nullptr);
        // "priv" does have a cover in the store, so its absence here shows that covers are taken
        // from published cocktails only.
        EXPECT_EQ(punch->findChild<QWidget*>(u"drinkCover"_s), nullptr);
        EXPECT_EQ(punch->findChild<QLabel*>(u"drinkHint"_s)->text(), u"apple + orange + spice mix"_s);
        // The link is in seasonLinks(), but rows are made from the menu's own drinks.
        EXPECT_EQ(rowOf(screen, u"Not on the menu"_s), nullptr);

        QWidget* unlinked = rowOf(screen, u"Spiced Old Fashioned"_s);
        ASSERT_NE(unlinked, nullptr);
        auto* link = unlinked->findChild<QToolButton*>(u"drinkLinkButton"_s);
        auto* hourglass = unlinked->findChild<QLabel*>(u"drinkHourglass"_s);
        // An unlinked row has exactly one of the two: the button for a publisher, the hourglass
        // for a reader.
        EXPECT_EQ(link != nullptr, canLink);
        EXPECT_EQ(hourglass != nullptr, !canLink);
        if (link) {
            EXPECT_EQ(link->toolTip(), u"Link to a recipe"_s);
        }
        if (hourglass) {
            EXPECT_EQ(hourglass->toolTip(), u"Recipe not yet added"_s);
        }

        // The pointer deletes the menu at the end of each pass, before the screen that is its
        // parent, so it is not deleted twice.
        std::unique_ptr<QMenu> menu(screen.drinkMenu(u"Pear & Ginger Collins"_s, &screen));
        EXPECT_EQ(menu != nullptr, canLink);
        if (menu) {
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions().front()->text(), u"Unlink recipe"_s);
        }
        // Null for a publisher too, since an unlinked drink has nothing to unlink.
        EXPECT_EQ(std::unique_ptr<QMenu>(screen.drinkMenu(u"Spiced Old Fashioned"_s, &screen)), nullptr);
    }
}

TEST_F(SeasonalMenuDetailTest, ALinkedRecipeOpensWhenPublishedAndOnlyThen)
{
    // A reader's screen, because opening a recipe does not depend on the right to link.
    SeasonalMenuDetailScreen screen(menuOf(u"autumn"_s), false, cocktails_);
    QStringList opened;
    // Takes the place of navigation and records which recipe would be opened.
    screen.state().setOpenRecipe([&](const Recipe& r) { opened << r.id; });
    screen.resize(900, 1200);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));

    QTest::mouseClick(rowOf(screen, u"Pear & Ginger Collins"_s), Qt::LeftButton);
    // The recipe is opened asynchronously, so the click alone does not mean the callback has run.
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList {u"pub1"_s});

    // An unpublished one and an unlinked row open nothing.
    EXPECT_FALSE(await(screen.state().openRecipe(u"priv"_s)));
    QTest::mouseClick(rowOf(screen, u"Spiced Old Fashioned"_s), Qt::LeftButton);
    // There is no event to wait for when nothing should happen; the pause gives a wrongly opened
    // recipe time to show up in the list.
    QTest::qWait(50);
    EXPECT_EQ(opened, QStringList {u"pub1"_s});

    // Before its stream has delivered, a state finds a published recipe by
    // reading the list once; a missing one is not found.
    SeasonalMenuDetailState fresh(menuOf(u"autumn"_s), false, cocktails_);
    // Records titles instead of ids, so "Gin Garden" at the end shows that a whole recipe was read
    // and handed over.
    fresh.setOpenRecipe([&](const Recipe& r) { opened << r.title; });
    EXPECT_TRUE(await(fresh.openRecipe(u"pub2"_s)));
    EXPECT_FALSE(await(fresh.openRecipe(u"gone"_s)));
    EXPECT_EQ(opened, (QStringList {u"pub1"_s, u"Gin Garden"_s}));
}

TEST_F(SeasonalMenuDetailTest, TheLinkDialogSearchesThePublishedCocktailsAndLinksTheChosenOne)
{
    SeasonalMenuDetailScreen screen(menuOf(u"summer"_s), true, cocktails_);
    screen.resize(900, 1200);
    screen.show();
    // Summer has no links in the fixture, so loaded() would never become true here.
    ASSERT_TRUE(waitUntil([&] { return screen.state().publishedCocktails().size() == 2; }));

    // "linkCandidate_" has 14 characters, so mid(14) turns "linkCandidate_pub1" into "pub1".
    // isHidden() is used because this dialog is never shown: isVisible() would be false for every
    // candidate, filtered out or not.
    const auto candidates = [](AppDialog* dialog) {
        QStringList ids;
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (w->objectName().startsWith(u"linkCandidate_"_s) && !w->isHidden())
                ids << w->objectName().mid(14);
        return ids;
    };
    std::unique_ptr<AppDialog> dialog(screen.makeLinkDialog(u"Mojito"_s));
    EXPECT_EQ(dialog->title(), u"Link \"Mojito\""_s);
    auto* search = dialog->findChild<QLineEdit*>(u"linkSearchField"_s);
    EXPECT_EQ(search->placeholderText(), u"Search published cocktails…"_s);
    EXPECT_EQ(candidates(dialog.get()), (QStringList {u"pub1"_s, u"pub2"_s}));
    // The search ignores case and outer blanks, and a blank text lists everything. "zzz" has to
    // stay last, because the check after the loop reads the label of an empty result.
    for (const auto& [text, expected] : std::vector<std::pair<QString, QStringList>> {
             {u"GIN"_s, {u"pub2"_s}}, {u"  "_s, {u"pub1"_s, u"pub2"_s}}, {u" rum "_s, {u"pub1"_s}}, {u"zzz"_s, {}}}) {
        search->setText(text);
        EXPECT_EQ(candidates(dialog.get()), expected) << text.toStdString();
    }
    EXPECT_EQ(dialog->findChild<QLabel*>(u"noLinkCandidates"_s)->text(), u"No published cocktails found."_s);
    dialog.reset();

    // Chosen from the row's button: the drink is linked, and its row follows.
    setAppDialogResponder([](AppDialog& d) {
        // Narrows the list to "pub2" and clicks it. The click itself makes the choice; no further
        // button is pressed.
        d.findChild<QLineEdit*>(u"linkSearchField"_s)->setText(u"garden"_s);
        QTest::mouseClick(d.findChild<QWidget*>(u"linkCandidate_pub2"_s), Qt::LeftButton);
    });
    rowOf(screen, u"Mojito"_s)->findChild<QToolButton*>(u"drinkLinkButton"_s)->click();
    // Kept in a variable so that the responder is cleared before the assertion. A failing ASSERT
    // leaves the test at once and would leave the responder set for later tests.
    const bool linked = waitUntil([&] { return screen.state().seasonLinks().value(u"Mojito"_s) == u"pub2"_s; });
    setAppDialogResponder({});
    ASSERT_TRUE(linked);
    // The row is looked up again on every try and may be missing for a moment, so no pointer to a
    // row from before the change is used.
    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, u"Mojito"_s) && rowOf(screen, u"Mojito"_s)->findChild<QWidget*>(u"drinkArrow"_s); }));

    // Cancel links nothing.
    setAppDialogResponder([](AppDialog& d) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == u"Cancel"_s)
                b->click();
    });
    rowOf(screen, u"Paloma"_s)->findChild<QToolButton*>(u"drinkLinkButton"_s)->click();
    QTest::qWait(100);
    setAppDialogResponder({});
    // Reads the stored document, so a link written by mistake is found even if the screen has not
    // heard of it yet.
    EXPECT_FALSE(SeasonalLinksService::linksOf(read(SeasonalLinksService::documentPath())).value(u"summer"_s).contains(u"Paloma"_s));

    // Unlinked from the row's menu.
    std::unique_ptr<QMenu> menu(screen.drinkMenu(u"Mojito"_s, &screen));
    ASSERT_NE(menu, nullptr);
    menu->actions().front()->trigger();
    // Mojito was the only summer link, so the season ends up empty and the row gets its link
    // button back.
    ASSERT_TRUE(waitUntil([&] { return screen.state().seasonLinks().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, u"Mojito"_s) && rowOf(screen, u"Mojito"_s)->findChild<QToolButton*>(u"drinkLinkButton"_s); }));
}

TEST_F(SeasonalMenuDetailTest, WithNoPublishedCocktailsTheDialogSaysSoAndFailedWritesShowNothing)
{
    // Both taken back to private: nothing is published.
    cocktail(u"pub1"_s, u"Spiced Rum Punch"_s, "private", 20);
    cocktail(u"pub2"_s, u"Gin Garden"_s, "private", 10);
    // Removes the links that SetUp wrote, so that the unlinking below meets a missing document.
    testing_support::await(store().doc(SeasonalLinksService::documentPath()).remove());
    SeasonalMenuDetailScreen screen(menuOf(u"winter"_s), true, cocktails_);
    // The lists are empty before the streams deliver as well as after, so there is no change to
    // wait for.
    QTest::qWait(100);
    std::unique_ptr<AppDialog> dialog(screen.makeLinkDialog(u"Hot Toddy"_s));
    auto* none = dialog->findChild<QLabel*>(u"noLinkCandidates"_s);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), u"No published cocktails found."_s);
    dialog.reset();

    // Unlinking without a links document fails in the store: nothing is
    // thrown at the screen, and its rows stay.
    SeasonalMenuDetailState& state = screen.state();
    // Comes back normally although the write fails: the state keeps the error to itself.
    await(state.unlink(u"Hot Toddy"_s));
    EXPECT_TRUE(state.seasonLinks().isEmpty());
    EXPECT_NE(rowOf(screen, u"Hot Toddy"_s)->findChild<QToolButton*>(u"drinkLinkButton"_s), nullptr);

    // Stopped, as the screen's end stops it: later changes reach nothing.
    state.stop();
    EXPECT_FALSE(state.isListening());
    // A state still listening would take up this winter link, so an empty result after the pause
    // shows that stop() ended the stream.
    links({{u"winter"_s, {{u"Hot Toddy"_s, u"pub1"_s}}}});
    QTest::qWait(100);
    EXPECT_TRUE(state.seasonLinks().isEmpty());
}

} // namespace seasonal_menu_detail_test
