/*
 * Builds a page with a fixed header above a scrolling column of game cards, made from one static
 * table. A game's position in that table becomes part of its card's object name, and the lookup by
 * index later relies on that name. Each card shows the game's picture, or a tinted icon of the
 * same size when the picture does not load. A click pushes the game's screen through the screen
 * registry as a background task.
 */
#include "app/features/games/my_games_screen.h"

#include "app/shared/help/dashboard_help.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/asset_image.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Used for both the picture and its fallback, so the texts start at the same place whichever of
// them is shown.
constexpr int kImageSize = 64;
constexpr int kStripeWidth = 6;

// The registry knows every game's home screen and stands a placeholder in
// for one that is not built yet.
void openGame(const GameCard& game)
{
    // Only the screen name is copied into the coroutine's parameter, where it outlives both the
    // lambda and the `game` reference while the push is suspended.
    runInBackground(
        [](QString screen) -> QCoro::Task<> { static_cast<void>(co_await ScreenRegistry::instance().push(screen)); }(
            game.screen),
        u"MyGamesScreen.open"_s);
}

} // namespace

const std::vector<GameCard>& gameCards()
{
    // The order here sets the order on the page and the index that card() takes: 0 is Sudoku, 3 is
    // Word Search.
    static const std::vector<GameCard> cards = {
        {u"assets/images/sudoku_icon.png"_s, u"grid_4x4"_s, u"Sudoku"_s,
            u"5 grid sizes  •  3 difficulty levels  •  Championship"_s,
            u"Fill the grid using logic — no guessing. Choose from Mini 4×4 to Admiral 16×16. Single puzzles or "
            u"championship survival mode with an escalating difficulty."_s,
            QColor(0x15, 0x65, 0xC0), screens::kSudokuHome},
        {u"assets/images/battleship_icon.png"_s, u"sailing"_s, u"Battleships"_s,
            u"Quick  •  Classic  •  Admiral  •  Championship"_s,
            u"Place your fleet and seek out the enemy's. Single games on 6×6, 10×10 or 15×15 grids. Championship mode "
            u"escalates through all three grids and both AI difficulties."_s,
            QColor(0x37, 0x47, 0x4F), screens::kBattleshipsHome},
        {u"assets/images/connect4_icon.png"_s, u"grid_4x4"_s, u"Connect 4"_s,
            u"Single game  •  Championship  •  Online challenge"_s,
            u"Drop discs to connect four in a row on a 7×6 grid. Chain reactions explode charged cells for bonus "
            u"points. Seven power-ups, four AI difficulty levels, and online duels."_s,
            QColor(0xB7, 0x1C, 0x1C), screens::kConnect4Home},
        {u"assets/images/wordsearch_icon.png"_s, u"search"_s, u"Word Search"_s,
            u"Casual  •  Blitz  •  Championship  •  Daily puzzle"_s,
            u"Swipe the letter grid to find hidden words across 11 themes. Relaxed solo, 45-second blitz, timed "
            u"challenge with lives, championship survival, or the shared worldwide daily puzzle."_s,
            QColor(0x00, 0x69, 0x5C), screens::kWordSearchHome},
    };
    return cards;
}

FallbackIcon::FallbackIcon(const QString& iconName, const QColor& accent, QWidget* parent)
    : QFrame(parent)
    , iconName_(iconName)
    , accent_(accent)
{
    setObjectName(u"fallbackIcon"_s);
    setFixedSize(kImageSize, kImageSize);
    // The rule is tied to the object name set above, so the tint and the rounding do not spread to
    // the icon label inside. Changing only one of the two names would lose the background.
    setStyleSheet(u"QFrame#fallbackIcon { background-color: %1; border-radius: 8px; }"_s.arg(
        cssColor(withAlpha(accent, 0.12))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The namespace is spelled out because the class has a member iconLabel() that hides the free
    // function of the same name.
    icon_ = orvello::iconLabel(iconName, 36, accent, this);
    layout->addWidget(icon_, 0, Qt::AlignCenter);
}

MyGamesScreen::MyGamesScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"MyGamesScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = u"My Games"_s;
    options.helpSections = dashboardHelpSections();
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"myGamesHeader"_s);
    layout->addWidget(header_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setObjectName(u"myGamesContent"_s);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    const std::vector<GameCard>& games = gameCards();
    // The index goes into the card's object name, so it must stay the position in gameCards().
    for (int i = 0; i < int(games.size()); ++i)
        column->addWidget(gameCard(games[std::size_t(i)], i, content_));
    column->addStretch(1);
    scroll->setWidget(boundedColumn(content_, PageWidth::List));
    layout->addWidget(scroll, 1);
}

QWidget* MyGamesScreen::card(int index) const
{
    // Finds the card by the name gameCard() gave it. An index outside the table matches nothing:
    // with four games, 4 looks for "gameCard_4" and gives null.
    return content_->findChild<QWidget*>(u"gameCard_"_s + QString::number(index));
}

// Lays out one row: the accent stripe, the picture or its fallback, the column of texts, and the
// arrow. The whole card is the click target.
QWidget* MyGamesScreen::gameCard(const GameCard& game, int index, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const int radius = AppThemes::current().components.cardRadius;
    auto* card = new Card(parent);
    card->setObjectName(u"gameCard_"_s + QString::number(index));
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    // The stripe runs to the card's left edge; the rest keeps its padding.
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);

    auto* stripe = new QFrame(card);
    stripe->setObjectName(u"accentStripe"_s);
    stripe->setFixedWidth(kStripeWidth);
    stripe->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The stripe rounds its own left corners by the card's radius, as it lies right against them.
    // The first arg() fills %1 with the colour, the second fills both places of %2.
    stripe->setStyleSheet(u"QFrame#accentStripe { background-color: %1; border-top-left-radius: %2px; "
                          u"border-bottom-left-radius: %2px; }"_s.arg(cssColor(game.accent))
                              .arg(radius));
    row->addWidget(stripe);

    auto* body = new QHBoxLayout;
    // The row itself has no spacing, so the gap between the stripe and the picture is this left
    // margin. The right margin is left to the row, which already has 12.
    body->setContentsMargins(14, 14, 0, 14);
    body->setSpacing(14);
    const QPixmap image = loadAssetImage(game.imagePath);
    if (image.isNull()) {
        body->addWidget(new FallbackIcon(game.fallbackIcon, game.accent, card), 0, Qt::AlignVCenter);
    } else {
        auto* picture = new QLabel(card);
        picture->setObjectName(u"gameImage"_s);
        picture->setFixedSize(kImageSize, kImageSize);
        picture->setAlignment(Qt::AlignCenter);
        // Scaling keeps the proportions, so a picture of 128×64 becomes 64×32 and is centred in
        // the square label.
        picture->setPixmap(image.scaled(kImageSize, kImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        body->addWidget(picture, 0, Qt::AlignVCenter);
    }

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* title = new QLabel(game.title, card);
    title->setObjectName(u"gameTitle"_s);
    setTextStyle(title, TextRole::titleMedium);
    // The app's style sheet sets a label's weight over the font it is given.
    title->setStyleSheet(u"font-weight: 700;"_s);
    text->addWidget(title);
    auto* tagline = new QLabel(game.tagline, card);
    tagline->setObjectName(u"gameTagline"_s);
    setTextStyle(tagline, TextRole::labelSmall);
    tagline->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(cssColor(game.accent)));
    tagline->setWordWrap(true);
    text->addWidget(tagline);
    auto* description = new QLabel(game.description, card);
    description->setObjectName(u"gameDescription"_s);
    setTextStyle(description, TextRole::bodySmall);
    setTextTone(description, TextTone::muted);
    description->setWordWrap(true);
    text->addWidget(description);
    // The stretch gives the texts all the spare width and so pushes the arrow to the right edge.
    body->addLayout(text, 1);
    body->addWidget(iconLabel(u"chevron_right"_s, 24, colors.onSurfaceVariant, card), 0, Qt::AlignVCenter);
    row->addLayout(body, 1);

    // The handler keeps a copy, so a later click does not depend on the caller's reference.
    const GameCard opened = game;
    connect(card, &Card::clicked, this, [opened] { openGame(opened); });
    return card;
}

} // namespace orvello
