/*
 * Shows one seasonal menu as a scrolling page whose drinks can be opened, linked to a recipe or
 * unlinked. The fixed parts are laid out once, while the drink rows are made again from
 * SeasonalMenuDetailState each time it signals a change. A tile's click, button or menu starts a
 * coroutine on that state in the background, and no handler edits a tile directly. Because a
 * dialog or coroutine may still be running when the screen goes, the callbacks hold the screen
 * through a QPointer and test it before use.
 */
#include "app/features/cookbook/screens/seasonal_menu_detail_screen.h"

#include "app/features/cookbook/screens/recipe_search_dialog.h"
#include "app/features/cookbook/screens/recipe_tap_frame.h"
#include "app/features/cookbook/screens/seasonal_cover_thumb.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/scroll_page.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// In pixels. drinkRow adds 16 for its 8 above and 8 below, giving tiles a minimum height of 60;
// change those margins and the 16 there together.
constexpr int kSeasonalDrinkCoverSide = 44;
constexpr int kSeasonalLinkListMaxHeight = 320;

// Emoji draw from the colour emoji font beside the app's own.
QString seasonalEmojiFontCss(int pixelSize, bool bold)
{
    // Ends in a semicolon so that callers can append further declarations, as the band title does
    // with its colour. With 26 and true the size and weight come out as "font-size: 26px;
    // font-weight: bold;".
    return u"font-family: '%1', 'Noto Color Emoji'; font-size: %2px; font-weight: %3;"_s.arg(
        AppThemes::fontFamily(), QString::number(pixelSize), bold ? u"bold"_s : u"normal"_s);
}

QWidget* seasonalSectionHeader(const QString& iconName, const QString& title, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(8);
    row->addWidget(iconLabel(iconName, 22, colors.primary, header));
    auto* label = new QLabel(title, header);
    setTextStyle(label, TextRole::titleMedium);
    // The stretch gives the title all the spare width, which keeps the icon at the left edge.
    row->addWidget(label, 1);
    return header;
}

} // namespace

// The order matters: build() makes the row layouts that rebuildRows() fills, and the signal is
// connected before start(), so no change that start() sets off is missed. The rebuildRows() call
// in between shows the drinks without waiting for that.
SeasonalMenuDetailScreen::SeasonalMenuDetailScreen(SeasonalMenu menu, bool canLink, RecipeRepository repo, QWidget* parent)
    : QWidget(parent)
    , state_(new SeasonalMenuDetailState(std::move(menu), canLink, std::move(repo), this))
{
    setObjectName(u"seasonalMenuDetailScreen"_s);
    build();
    connect(state_, &SeasonalMenuDetailState::changed, this, &SeasonalMenuDetailScreen::rebuildRows);
    rebuildRows();
    state_->start();
}

// The state is a child of the screen and is deleted only later, by the QObject base, so it is
// still alive for this call.
SeasonalMenuDetailScreen::~SeasonalMenuDetailScreen() { state_->stop(); }

// Lays out what stays the same while the screen lives: header, coloured band, description and
// section headings. The drinks themselves are left to rebuildRows(), so the texts taken from the
// menu here are not refreshed by a change.
void SeasonalMenuDetailScreen::build()
{
    const ColorScheme& colors = AppThemes::current().colors;
    const SeasonalMenu& menu = state_->menu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = menu.title;
    options.subtitle = QString();
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"seasonalMenuHeader"_s);
    layout->addWidget(header);

    auto* body = new QWidget(this);
    layout->addWidget(body, 1);
    const ScrollPage page = makeScrollPage(body, QMargins(16, 16, 16, 24), 6, PageWidth::Form);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    auto* band = new QFrame(content);
    band->setObjectName(u"seasonalMenuBand"_s);
    // The selector names the band, so its background and rounding do not spread to the labels
    // inside, as a bare declaration's would.
    band->setStyleSheet(u"#seasonalMenuBand { background: %1; border-radius: 16px; }"_s.arg(cssColor(colors.primaryContainer)));
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(20, 18, 20, 18);
    bandLayout->setSpacing(4);
    auto* bandTitle = new QLabel(menu.emoji + u"  "_s + menu.title, band);
    bandTitle->setObjectName(u"seasonalMenuBandTitle"_s);
    bandTitle->setStyleSheet(seasonalEmojiFontCss(26, true) + u" color: %1;"_s.arg(cssColor(colors.onPrimaryContainer)));
    bandLayout->addWidget(bandTitle);
    auto* tagline = new QLabel(menu.tagline, band);
    tagline->setObjectName(u"seasonalMenuTagline"_s);
    setTextStyle(tagline, TextRole::bodyLarge);
    tagline->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.onPrimaryContainer)));
    bandLayout->addWidget(tagline);
    column->addWidget(band);

    auto* description = new QLabel(menu.description, content);
    description->setObjectName(u"seasonalMenuDescription"_s);
    description->setWordWrap(true);
    setTextStyle(description, TextRole::bodyMedium);
    // Works on a copy of the font that setTextStyle left on the label, so only the slant changes.
    QFont italic = description->font();
    italic.setItalic(true);
    description->setFont(italic);
    description->setStyleSheet(u"font-style: italic;"_s);
    description->setContentsMargins(4, 10, 4, 6);
    column->addWidget(description);
    column->addWidget(new Divider(content));

    // A menu without cocktails gets neither the heading nor the layout; rebuildRows() tests the
    // layout pointer for that reason. The mocktails below follow the same rule.
    if (!menu.cocktails().empty()) {
        column->addWidget(seasonalSectionHeader(u"local_bar"_s, u"Cocktails"_s, content));
        auto* list = new QWidget(content);
        list->setObjectName(u"seasonalCocktailRows"_s);
        cocktailRows_ = new QVBoxLayout(list);
        cocktailRows_->setContentsMargins(0, 0, 0, 0);
        cocktailRows_->setSpacing(2);
        column->addWidget(list);
    }
    if (!menu.mocktails().empty()) {
        column->addWidget(new Divider(content));
        column->addWidget(seasonalSectionHeader(u"local_drink"_s, u"Mocktails"_s, content));
        auto* list = new QWidget(content);
        list->setObjectName(u"seasonalMocktailRows"_s);
        mocktailRows_ = new QVBoxLayout(list);
        mocktailRows_->setContentsMargins(0, 0, 0, 0);
        mocktailRows_->setSpacing(2);
        column->addWidget(list);
    }
    // Takes up spare height, so a short menu stays packed at the top and its rows are not spread
    // apart.
    column->addStretch(1);
}

// Makes every tile anew from the state's current rows instead of updating tiles in place. Anything
// put on a tile is therefore lost at the next change, and lasting data belongs in the state.
void SeasonalMenuDetailScreen::rebuildRows()
{
    // The layout's parentWidget() is the list widget build() installed it on, which becomes the
    // parent of each new tile.
    if (cocktailRows_) {
        clearLayoutLater(cocktailRows_);
        for (const SeasonalDrinkRow& row : state_->cocktailRows())
            cocktailRows_->addWidget(drinkRow(row, cocktailRows_->parentWidget()));
    }
    if (mocktailRows_) {
        clearLayoutLater(mocktailRows_);
        for (const SeasonalDrinkRow& row : state_->mocktailRows())
            mocktailRows_->addWidget(drinkRow(row, mocktailRows_->parentWidget()));
    }
}

// Builds one drink's tile: cover if there is one, name and hint, then a mark at the right end.
// What the tile reacts to is decided here from the row, and stays so until the tile is replaced.
QWidget* SeasonalMenuDetailScreen::drinkRow(const SeasonalDrinkRow& row, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* tile = new RecipeTapFrame(parent);
    tile->setObjectName(u"seasonalDrink_"_s + row.drink.name);
    tile->setProperty("linked", row.linked());
    // By a property: a drink's name is no valid selector.
    tile->setProperty("seasonalTile", true);
    tile->setStyleSheet(u"QFrame[seasonalTile=\"true\"] { border-radius: 10px; } QFrame[seasonalTile=\"true\"]:hover { background: %1; }"_s.arg(
        cssColor(colors.surfaceContainerHigh)));
    // Rows with and without a cover stand equally high.
    tile->setMinimumHeight(kSeasonalDrinkCoverSide + 16);
    if (row.linked())
        tile->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);

    // Without an address no thumbnail is made and the texts start at the left margin. With one,
    // the glyph stands in until the cover is there, and stays if it cannot be read.
    if (row.coverUrl) {
        auto* cover = new SeasonalCoverThumb(*row.coverUrl, kSeasonalDrinkCoverSide, SeasonalCoverThumb::Shape::rounded,
            u"local_bar"_s, tile);
        cover->setObjectName(u"drinkCover"_s);
        layout->addWidget(cover);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(row.drink.name, tile);
    name->setObjectName(u"drinkName"_s);
    setTextStyle(name, TextRole::bodyLarge);
    setTextTone(name, row.linked() ? TextTone::normal : TextTone::muted);
    texts->addWidget(name);
    if (row.drink.hint) {
        auto* hint = new QLabel(*row.drink.hint, tile);
        hint->setObjectName(u"drinkHint"_s);
        hint->setWordWrap(true);
        setTextStyle(hint, TextRole::bodySmall);
        setTextTone(hint, TextTone::muted);
        texts->addWidget(hint);
    }
    // The stretch lets the texts fill the row, which pushes the mark to the right edge.
    layout->addLayout(texts, 1);

    // The handlers below run long after this call, so they keep their own copy of the name and do
    // not refer to `row`.
    const QString drinkName = row.drink.name;
    QPointer<SeasonalMenuDetailScreen> self(this);
    switch (row.mark) {
    case SeasonalDrinkMark::arrow: {
        auto* arrow = iconLabel(u"arrow_forward_ios"_s, 18, colors.onSurfaceVariant, tile);
        arrow->setObjectName(u"drinkArrow"_s);
        layout->addWidget(arrow);
        break;
    }
    // The button takes its own left clicks, so pressing it does not also run the tile's onClick.
    case SeasonalDrinkMark::linkButton: {
        auto* link = new QToolButton(tile);
        link->setObjectName(u"drinkLinkButton"_s);
        link->setIcon(icon(u"link"_s, colors.primary));
        link->setIconSize(QSize(22, 22));
        link->setToolTip(u"Link to a recipe"_s);
        link->setAccessibleName(u"Link to a recipe"_s);
        link->setAutoRaise(true);
        connect(link, &QToolButton::clicked, this, [self, drinkName] {
            if (self)
                runInBackground(self->showLinkDialog(drinkName), u"SeasonalMenuDetailScreen.showLinkDialog"_s, log::recipes());
        });
        layout->addWidget(link);
        break;
    }
    case SeasonalDrinkMark::hourglass: {
        auto* mark = iconLabel(u"hourglass_empty"_s, 18, colors.onSurfaceVariant, tile);
        mark->setObjectName(u"drinkHourglass"_s);
        mark->setToolTip(u"Recipe not yet added"_s);
        // The opacity effect dims the glyph alone to 45 percent; the label owns the effect once it
        // is set.
        auto* faded = new QGraphicsOpacityEffect(mark);
        faded->setOpacity(0.45);
        mark->setGraphicsEffect(faded);
        layout->addWidget(mark);
        break;
    }
    }

    // With no recipe id onClick stays empty, and RecipeTapFrame then ignores clicks and passes
    // Return, Enter and Space on.
    if (row.recipeId) {
        const QString recipeId = *row.recipeId;
        // The inner lambda is a coroutine and captures nothing on purpose. Its parameters are
        // copied into the coroutine's frame, whereas captures would live in the temporary lambda
        // object, which is gone once the coroutine first suspends and this handler returns.
        tile->onClick = [self, recipeId] {
            if (self)
                runInBackground(
                    [](QPointer<SeasonalMenuDetailScreen> screen, QString id) -> QCoro::Task<> {
                        if (screen)
                            static_cast<void>(co_await screen->state_->openRecipe(std::move(id)));
                    }(self, recipeId),
                    u"SeasonalMenuDetailScreen.openRecipe"_s, log::recipes());
        };
    }
    // Capturing the bare `tile` works because the function is stored in that same tile and called
    // from its event handler. If drinkMenu() returns null nothing pops up, though the frame still
    // accepts the event.
    tile->onMenu = [self, drinkName, tile](QPoint at) {
        if (!self)
            return;
        QMenu* menu = self->drinkMenu(drinkName, tile);
        if (!menu)
            return;
        // popup() returns at once, so the menu cannot be a local object; this attribute deletes it
        // when it closes, and as a child of the tile it goes with the tile at the latest.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    };
    return tile;
}

// Returns a new menu owned by `parent`, or null when the name is not on the menu or its row offers
// no unlinking. The row is worked out again at the time of asking, not taken from when the tile
// was built.
QMenu* SeasonalMenuDetailScreen::drinkMenu(const QString& drinkName, QWidget* parent)
{
    const auto drinks = state_->menu().drinks;
    // Drinks are matched by name alone, so of two with the same name the first one counts.
    const auto it = std::find_if(drinks.begin(), drinks.end(), [&](const SeasonalDrinkEntry& d) { return d.name == drinkName; });
    if (it == drinks.end() || !state_->rowFor(*it).offersUnlink)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"seasonalDrinkMenu"_s);
    QAction* unlink = menu->addAction(icon(u"link_off"_s), u"Unlink recipe"_s);
    unlink->setObjectName(u"unlinkRecipeAction"_s);
    QPointer<SeasonalMenuDetailScreen> self(this);
    connect(unlink, &QAction::triggered, this, [self, drinkName] {
        if (self)
            runInBackground(self->state_->unlink(drinkName), u"SeasonalMenuDetailScreen.unlink"_s, log::recipes());
    });
    return menu;
}

// Builds the dialog without showing it. Typed text goes through `filter` to the candidates, `row`
// makes a tile for each, and a click on a tile finishes the dialog with that recipe's id, which
// showLinkDialog() is waiting for.
AppDialog* SeasonalMenuDetailScreen::makeLinkDialog(const QString& drinkName)
{
    const ColorScheme& colors = AppThemes::current().colors;
    RecipeSearchDialogOptions options;
    options.title = SeasonalMenuDetailState::linkDialogTitle(drinkName);
    options.objectName = u"seasonalLinkDialog"_s;
    options.searchHint = u"Search published cocktails…"_s;
    options.searchObjectName = u"linkSearchField"_s;
    options.listObjectName = u"linkCandidates"_s;
    options.emptyText = SeasonalMenuDetailState::noCandidatesText();
    options.emptyObjectName = u"noLinkCandidates"_s;
    options.listMaxHeight = kSeasonalLinkListMaxHeight;
    options.listMinWidth = 360;
    QPointer<SeasonalMenuDetailScreen> self(this);
    // The state answers with its own copies; they are held here while the
    // rows are built from them.
    const auto shown = std::make_shared<std::vector<Recipe>>();
    // The returned pointers lead into `*shown` and hold only until the next call overwrites it.
    // Sharing the vector keeps it alive with the filter after makeLinkDialog() has returned. Once
    // the screen is gone the answer is an empty list.
    options.filter = [self, shown](const QString& text) {
        *shown = self ? self->state_->linkCandidates(text) : std::vector<Recipe> {};
        std::vector<const Recipe*> result;
        result.reserve(shown->size());
        for (const Recipe& recipe : *shown)
            result.push_back(&recipe);
        return result;
    };
    // Captures the colours by value, since rows are built after this function and its local
    // reference are gone.
    options.row = [colors](const Recipe& recipe, AppDialog* dialog, QWidget* parent) -> QWidget* {
        auto* tile = new RecipeTapFrame(parent);
        tile->setObjectName(u"linkCandidate_"_s + recipe.id);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setProperty("seasonalTile", true);
        tile->setStyleSheet(u"QFrame[seasonalTile=\"true\"] { border-radius: 8px; } QFrame[seasonalTile=\"true\"]:hover { background: %1; }"_s.arg(
            cssColor(colors.surfaceContainerHigh)));
        auto* texts = new QVBoxLayout(tile);
        texts->setContentsMargins(8, 6, 8, 6);
        texts->setSpacing(0);
        auto* title = new QLabel(recipe.title, tile);
        setTextStyle(title, TextRole::bodyLarge);
        texts->addWidget(title);
        // The second line is left out when the type is unset or empty, so no blank label adds
        // height.
        if (recipe.cuisineType && !recipe.cuisineType->isEmpty()) {
            auto* spirit = new QLabel(*recipe.cuisineType, tile);
            setTextStyle(spirit, TextRole::bodySmall);
            setTextTone(spirit, TextTone::muted);
            texts->addWidget(spirit);
        }
        // The id must stay a QString: showLinkDialog() asks showAppDialog for that type. The guard
        // turns a click into nothing once the dialog is gone.
        const QPointer<AppDialog> guard(dialog);
        const QString id = recipe.id;
        tile->onClick = [guard, id] {
            if (guard)
                guard->finishWith(id);
        };
        return tile;
    };
    // The parent is the top-level window, not this screen, so the dialog's callbacks cannot count
    // on the screen being there.
    options.parent = window();
    return makeRecipeSearchDialog(std::move(options));
}

// Takes the name by value because it is needed again after the wait, when a reference to the
// caller's string might no longer hold.
QCoro::Task<> SeasonalMenuDetailScreen::showLinkDialog(QString drinkName)
{
    QPointer<SeasonalMenuDetailScreen> self(this);
    AppDialog* dialog = makeLinkDialog(drinkName);
    const std::optional<QString> recipeId = co_await showAppDialog<QString>(dialog);
    // Both may have changed during the wait: the screen may be gone, or the dialog ended without a
    // pick. Either way nothing is linked, and `self` has to be tested before state_ is reached
    // through it.
    if (!self || !recipeId)
        co_return;
    co_await self->state_->link(drinkName, *recipeId);
}

} // namespace orvello
