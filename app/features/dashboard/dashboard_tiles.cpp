/*
 * Holds the fixed table of home screen tiles, finds tiles by id and draws a tile's picture. The
 * look-ups scan the one static table, so the references they return stay valid for the rest of the
 * run. Two id lists split the table's ten ids without overlap: four for the top row, six for App
 * Tools. The picture function takes a tile from the table and tries its image first, then falls
 * back to a glyph of the icon font.
 */
#include "app/features/dashboard/dashboard_tiles.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/asset_image.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

const std::vector<DashboardTile>& dashboardTiles()
{
    static const std::vector<DashboardTile> tiles = {
        {u"my_tools"_s, u"apps"_s, {}, u"My Tools"_s, u"Finance, To Do, Ideas, Travel, Shopping & Contacts for me"_s,
            screens::kMyTools},
        {u"groups"_s, u"groups"_s, {}, u"My Groups"_s,
            u"Trip planning, shared expenses and bill splitting with friends, family or colleagues"_s, screens::kGroupList},
        {u"quick_tools"_s, u"build_circle"_s, {}, u"Quick Tools"_s,
            u"Tip calculator & quick split, currency converter and exchange rates"_s, screens::kQuickTools},
        {u"settings"_s, u"settings"_s, {}, u"App Settings"_s, u"Manage your details, group members and defaults"_s,
            screens::kAppSettings},
        {u"assistant"_s, u"smart_toy"_s, {}, u"AI Assistant"_s, u"Ask questions about your data and how to use the app"_s,
            screens::kAiAssistant},
        {u"sudoku"_s, u"grid_4x4"_s, u"assets/images/sudoku_icon.png"_s, u"Sudoku"_s,
            u"Puzzles from 4\u00d74 beginner to 16\u00d716 expert"_s, screens::kSudokuHome},
        {u"battleships"_s, u"sailing"_s, u"assets/images/battleship_icon.png"_s, u"Battleships"_s,
            u"Play solo vs the computer or challenge a contact"_s, screens::kBattleshipsHome},
        {u"connect4"_s, u"grid_4x4"_s, u"assets/images/connect4_icon.png"_s, u"Connect 4"_s,
            u"Chain reactions, power-ups \u2014 play solo or challenge a contact"_s, screens::kConnect4Home},
        {u"word_search"_s, u"search"_s, u"assets/images/wordsearch_icon.png"_s, u"Word Search"_s,
            u"Find hidden words \u2014 solo, challenge, or the daily puzzle"_s, screens::kWordSearchHome},
        {u"my_games"_s, u"sports_esports"_s, {}, u"My Games"_s, u"Sudoku, Battleships, Connect 4 and Word Search"_s,
            screens::kMyGames},
    };
    return tiles;
}

// An unknown id yields the "my_tools" tile, which looks like a real hit, so a caller that must
// tell the two apart asks isDashboardTile first.
const DashboardTile& dashboardTileById(const QString& id)
{
    for (const DashboardTile& tile : dashboardTiles())
        if (tile.id == id)
            return tile;
    return dashboardTiles().front();
}

bool isDashboardTile(const QString& id)
{
    const std::vector<DashboardTile>& tiles = dashboardTiles();
    return std::any_of(tiles.begin(), tiles.end(), [&id](const DashboardTile& t) { return t.id == id; });
}

const QStringList& topAppIds()
{
    static const QStringList ids = {u"my_tools"_s, u"groups"_s, u"quick_tools"_s, u"my_games"_s};
    return ids;
}

const QStringList& defaultAppToolsOrder()
{
    static const QStringList ids
        = {u"assistant"_s, u"sudoku"_s, u"battleships"_s, u"connect4"_s, u"word_search"_s, u"settings"_s};
    return ids;
}

QWidget* dashboardTilePicture(const DashboardTile& tile, int size, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    picture->setFixedSize(size, size);
    picture->setAlignment(Qt::AlignCenter);
    // An empty asset path and an image that fails to load both end as a null pixmap, so both take
    // the icon branch below.
    const QPixmap image = tile.imageAsset.isEmpty() ? QPixmap() : loadAssetImage(tile.imageAsset);
    if (!image.isNull()) {
        picture->setObjectName(u"tileImage"_s);
        QPixmap rounded(size, size);
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The radius follows the size: at 48 it is 10.56 here, while the icon branch rounds it to
        // 11 because its style sheet takes whole pixels.
        clip.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        painter.setClipPath(clip);
        // Expanding fills the square without distortion. A 200x100 image at size 48 becomes 96x48
        // and is drawn from the top left, so its right half falls outside the pixmap.
        painter.drawPixmap(0, 0, image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        // Painting ends before the label takes the pixmap, which should not be copied while a
        // painter is still active on it.
        painter.end();
        picture->setPixmap(rounded);
        return picture;
    }
    const ColorScheme& colors = AppThemes::current().colors;
    picture->setObjectName(u"tileIcon"_s);
    picture->setFont(iconFont(int(std::lround(size * 0.55))));
    picture->setText(iconGlyph(tile.icon));
    // The two-string arg fills %1 and %2 in one pass and leaves %3 for the radius. The theme's
    // colours are written into the text here, so the label keeps them if the theme changes later.
    picture->setStyleSheet(u"QLabel { background-color: %1; color: %2; border-radius: %3px; }"_s
                               .arg(cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer))
                               .arg(int(std::lround(size * 0.22))));
    return picture;
}

} // namespace orvello
