#pragma once

#include "app/shared/widgets/row_actions.h"

#include <QFont>
#include <QPainterPath>
#include <QRect>
#include <QString>

#include <functional>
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

// Gives `view`'s painted cards their row menu, named `menuName`, and its
// keys, both from `actionsFor`; nothing once `delegate` is gone.
void installCardRowActions(QAbstractItemView* view, QObject* delegate, const QString& menuName,
                           std::function<std::vector<RowAction>(const QModelIndex& index)> actionsFor);

} // namespace orvello
