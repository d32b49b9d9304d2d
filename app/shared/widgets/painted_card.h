#pragma once

#include "app/shared/widgets/row_actions.h"

#include <QFont>
#include <QPainterPath>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QHelpEvent;
class QModelIndex;
class QPainter;

namespace orvello {

// What the delegates that paint a row as a card share.

// Draws a card's rounded fill and outline in the current theme (its card
// border, or a faint outline where the theme has none) and returns the
// card's shape, for clipping what is drawn inside it.
QPainterPath paintCardFrame(QPainter* painter, const QRect& card);

// Answers a delegate's tooltip event: `toolTip` for the control under the
// pointer, kept while the pointer stays inside `rect`; no tooltip when it
// is empty (over no control, or one without).
void showCardToolTip(QHelpEvent* event, QAbstractItemView* view, const QString& toolTip, const QRect& rect);

// The theme's font at `pixelSize` and `weight`, for a card's texts.
QFont paintedCardFont(int pixelSize, int weight = QFont::Normal);

// The theme's font now.
const QFont& paintedCardThemeFont();

// A delegate's fonts and their metrics, made by `Fonts(themeFont)` with the
// theme's font kept as `base`: made again only when the theme's font
// changes, as every row's size is asked for when a long list is laid out.
template <class Fonts>
const Fonts& cachedCardFonts()
{
    static std::optional<Fonts> cached;
    const QFont& now = paintedCardThemeFont();
    if (!cached || cached->base != now)
        cached.emplace(now);
    return *cached;
}

// Gives `view`'s painted cards their row menu, named `menuName`, and its
// keys, both from `actionsFor`; nothing once `delegate` is gone.
void installCardRowActions(QAbstractItemView* view, QObject* delegate, const QString& menuName,
                           std::function<std::vector<RowAction>(const QModelIndex& index)> actionsFor);

} // namespace orvello
