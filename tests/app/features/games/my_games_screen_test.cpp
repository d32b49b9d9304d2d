/*
 * Checks the games hub: the texts, icons and colours of its cards, the pixels of the icon drawn
 * when a picture is absent, the header's help, the page opened by a card and the column width on
 * wide windows. SetUp() attaches the shared Navigator to a stack in a visible window before it
 * builds the screen, so clicks have a place to push to. Card content is found through object
 * names, which makes those names part of what the tests rely on. Navigator and registry are
 * singletons, so pages are popped in TearDown() and a fake builder is removed by the test that
 * sets it.
 */
#include "app/features/games/my_games_screen.h"

#include "app/features/games/games_feature.h"

#include "app/shared/help/dashboard_help.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/placeholder_page.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace my_games_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

struct Expected {
    QString title;
    QString tagline;
    QString description;
    QString icon;
    QColor accent;
};

// Returns an empty string for a null card or a missing label, so a renamed label shows up as a
// failed comparison with the expected text and not as a crash.
QString labelText(const QWidget* card, const QString& name)
{
    const QLabel* label = card ? card->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

// A navigator stack with a root page, so pushed pages have somewhere to go.
class MyGamesScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        stack_ = new QStackedWidget(&window_);
        (new QVBoxLayout(&window_))->addWidget(stack_);
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        window_.resize(520, 900);
        window_.show();
        // Unlike a screen that reads stored data, this one needs nothing prepared by the test, so
        // it is built here for all of them, after the navigator has its stack.
        screen_ = std::make_unique<MyGamesScreen>();
        screen_->resize(520, 900);
        screen_->show();
    }

    void TearDown() override
    {
        // The pages are popped while stack_ is still alive, then the pause lets them go before the
        // screen and the fixture follow.
        Navigator::instance().popUntilRoot();
        waitUntil([] { return false; }, 20);
        screen_.reset();
        AppFixture::TearDown();
    }

    QWidget window_;
    QStackedWidget* stack_ = nullptr;
    std::unique_ptr<MyGamesScreen> screen_;
};

TEST_F(MyGamesScreenTest, ShowsTheFourGamesInOrderWithTheirTexts)
{
    const Expected games[] = {
        {u"Sudoku"_s, u"5 grid sizes  •  3 difficulty levels  •  Championship"_s,
            u"Fill the grid using logic — no guessing. Choose from Mini 4×4 to Admiral 16×16. Single puzzles or "
            u"championship survival mode with an escalating difficulty."_s,
            u"grid_4x4"_s, QColor(0x15, 0x65, 0xC0)},
        {u"Battleships"_s, u"Quick  •  Classic  •  Admiral  •  Championship"_s,
            u"Place your fleet and seek out the enemy's. Single games on 6×6, 10×10 or 15×15 grids. Championship mode "
            u"escalates through all three grids and both AI difficulties."_s,
            u"sailing"_s, QColor(0x37, 0x47, 0x4F)},
        {u"Connect 4"_s, u"Single game  •  Championship  •  Online challenge"_s,
            u"Drop discs to connect four in a row on a 7×6 grid. Chain reactions explode charged cells for bonus "
            u"points. Seven power-ups, four AI difficulty levels, and online duels."_s,
            u"grid_4x4"_s, QColor(0xB7, 0x1C, 0x1C)},
        {u"Word Search"_s, u"Casual  •  Blitz  •  Championship  •  Daily puzzle"_s,
            u"Swipe the letter grid to find hidden words across 11 themes. Relaxed solo, 45-second blitz, timed "
            u"challenge with lives, championship survival, or the shared worldwide daily puzzle."_s,
            u"search"_s, QColor(0x00, 0x69, 0x5C)},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(games[i].title.toStdString());
        const QWidget* card = screen_->card(i);
        // The checks below call findChild on the card, so a null card has to end the test here.
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(labelText(card, u"gameTitle"_s), games[i].title);
        EXPECT_EQ(labelText(card, u"gameTagline"_s), games[i].tagline);
        EXPECT_EQ(labelText(card, u"gameDescription"_s), games[i].description);
        // Bold through its own style: the app's sheet would override a font.
        EXPECT_TRUE(card->findChild<QLabel*>(u"gameTitle"_s)->styleSheet().contains(u"font-weight: 700"_s));
        EXPECT_TRUE(card->findChild<QLabel*>(u"gameDescription"_s)->wordWrap());
        EXPECT_NE(card->findChild<QWidget*>(u"accentStripe"_s), nullptr);
        EXPECT_NE(card->findChild<QLabel*>(u"icon_chevron_right"_s), nullptr);
        // This tree holds no game pictures: each card shows its stand-in.
        EXPECT_EQ(card->findChild<QLabel*>(u"gameImage"_s), nullptr);
        const auto* fallback = card->findChild<FallbackIcon*>();
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->size(), QSize(64, 64));
        EXPECT_EQ(fallback->iconName(), games[i].icon);
        EXPECT_EQ(fallback->accent(), games[i].accent);
        EXPECT_FALSE(fallback->iconLabel()->text().isEmpty()) << "the icon font has no glyph for it";
    }
    // One past the last card gives null, so the accessor tolerates an index that is out of range
    // and the hub has no fifth card.
    EXPECT_EQ(screen_->card(4), nullptr);
}

TEST_F(MyGamesScreenTest, TheFallbackIsTintedWithTheAccentAndHoldsTheIconInIt)
{
    const QColor accent(0xB7, 0x1C, 0x1C);
    // A white, opaque host gives the translucent tint a known colour to blend with. Without it the
    // expected pixel values could not be computed.
    QWidget host;
    host.setAutoFillBackground(true);
    host.setStyleSheet(u"QWidget { background-color: white; }"_s);
    auto* fallback = new FallbackIcon(u"grid_4x4"_s, accent, &host);
    // The host has no layout, so the icon stays at its origin and, with equal sizes, a position in
    // the grabbed image is a position in the icon.
    host.resize(fallback->size());
    host.show();
    const QImage shot = host.grab().toImage();
    // Allows a difference of 4 in each channel, which absorbs rounding in the blend but still
    // tells the tint from plain white.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
    };
    // Clear of the glyph and the rounded corners: the accent at 12 % over white.
    const auto tint = [&](int c) { return int(std::lround(255 + (c - 255) * 0.12)); };
    // Three pixels in from the left edge and halfway down the 64 pixel square.
    EXPECT_TRUE(near(shot.pixelColor(3, 32), QColor(tint(accent.red()), tint(accent.green()), tint(accent.blue()))))
        << shot.pixelColor(3, 32).name().toStdString();
    // The glyph is drawn in the accent itself.
    bool glyph = false;
    // Both loop conditions test glyph, so the search ends at the first pixel in the accent colour.
    // One is enough, since the tint alone, about (246, 228, 228), is far from (183, 28, 28).
    for (int y = 0; y < shot.height() && !glyph; ++y)
        for (int x = 0; x < shot.width() && !glyph; ++x)
            glyph = near(shot.pixelColor(x, y), accent);
    EXPECT_TRUE(glyph);
}

TEST_F(MyGamesScreenTest, TheHeaderIsMyGamesWithTheDashboardsHelp)
{
    EXPECT_EQ(screen_->header()->titleLabel()->text(), u"My Games"_s);
    const AppHeaderOptions& options = screen_->header()->state().options();
    ASSERT_TRUE(options.helpSections.has_value());
    // Compared with the dashboard's own list, so the two cannot drift apart; the count below also
    // notices a change made to that shared list.
    EXPECT_EQ(*options.helpSections, dashboardHelpSections());
    EXPECT_EQ(options.helpSections->size(), 10u);
    EXPECT_TRUE(options.actions.isEmpty());
    EXPECT_FALSE(options.favourite.has_value());
}

TEST_F(MyGamesScreenTest, ACardOpensItsGamesHomeScreenOrItsPlaceholder)
{
    ScreenRegistry& registry = ScreenRegistry::instance();
    // A fake page stands in for the game's home screen. Its object name is what the wait below
    // looks for.
    registry.setBuilder(screens::kBattleshipsHome, [](const QVariantMap&) -> QWidget* {
        auto* page = new QLabel(u"fleet"_s);
        page->setObjectName(u"fakeBattleships"_s);
        return page;
    });
    QTest::mouseClick(screen_->card(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        const QWidget* top = Navigator::instance().top();
        return top && top->objectName() == u"fakeBattleships";
    }));
    // Cleared once the page has been built, because the registry outlives this test and the fake
    // would otherwise open elsewhere.
    registry.setBuilder(screens::kBattleshipsHome, {});
    Navigator::instance().popUntilRoot();
    waitUntil([] { return false; }, 20);

    // No game has its own screens yet: the rest open as placeholders named
    // after the game.
    QTest::mouseClick(screen_->card(2), Qt::LeftButton);
    PlaceholderPage* page = nullptr;
    // The predicate also stores its result: page is set by the successful round and used below.
    // Until the push the cast yields null, because the root page is a plain QWidget.
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<PlaceholderPage*>(Navigator::instance().top())) != nullptr; }));
    EXPECT_EQ(page->title(), u"Connect 4"_s);
    EXPECT_EQ(page->screenName(), screens::kConnect4Home);
}

TEST_F(MyGamesScreenTest, TheRegistryBuildsTheHubByName)
{
    registerGamesFeature();
    // The caller owns the built widget here, as it is given no parent, so a unique_ptr takes it.
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kMyGames));
    EXPECT_NE(qobject_cast<MyGamesScreen*>(built.get()), nullptr);
}

TEST_F(MyGamesScreenTest, TheCardsKeepAListsCentredColumnOnAWideWindow)
{
    // The same screen is resized from the wider to the narrower window, so the column has to be
    // worked out again and not only at first layout.
    for (const int width : {1920, 1280}) {
        screen_->resize(width, 900);
        testing_support::expectBoundedPage(screen_.get(), PageWidth::List, "my games");
    }
}

} // namespace
} // namespace my_games_screen_test
