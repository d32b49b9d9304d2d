/*
 * Gives card-painting delegates their common frame, tooltip, fonts and row actions. The frame and
 * fonts read the current theme at each call, so a repaint after a theme change picks up the new
 * look without any state kept here.
 */
#include "app/shared/widgets/painted_card.h"

#include "app/shared/themes/app_themes.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace orvello {

QPainterPath paintCardFrame(QPainter* painter, const QRect& card)
{
    const AppTheme& theme = AppThemes::current();
    const qreal radius = theme.components.cardRadius;
    QPainterPath path;
    // The pen is centred on the path, so half a pixel of inset keeps a 1 px outline inside the
    // card: a card 100 wide at 0 gets a path from 0.5 to 99.5, and the line covers 0 to 100.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->setPen(theme.components.cardBorderWidth > 0
            ? QPen(theme.components.cardBorder, theme.components.cardBorderWidth)
            : QPen(withAlpha(theme.colors.outlineVariant, 0.8), 1));
    painter->setBrush(theme.components.cardBackground);
    painter->drawPath(path);
    return path;
}

void showCardToolTip(QHelpEvent* event, QAbstractItemView* view, const QString& toolTip, const QRect& rect)
{
    if (toolTip.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPos(), toolTip, view ? view->viewport() : nullptr, rect);
}

QFont paintedCardFont(int pixelSize, int weight)
{
    // A copy, so the size and weight set here leave the theme's own font alone.
    QFont font = AppThemes::current().font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

const QFont& paintedCardThemeFont() { return AppThemes::current().font; }

void installCardRowActions(QAbstractItemView* view, QObject* delegate, const QString& menuName,
                           std::function<std::vector<RowAction>(const QModelIndex& index)> actionsFor)
{
    // The callbacks below can outlive the delegate; the guarded pointer turns null when it is
    // destroyed, and then actionsFor, which may use it, isn't called.
    const QPointer<QObject> self(delegate);
    new RowActionsView(
        view,
        [self, menuName, actionsFor](const QModelIndex& index, QWidget* parent) -> QMenu* {
            if (!self)
                return nullptr;
            // Actions are asked for afresh for each menu and each key lookup, so they follow the
            // row's present state.
            auto* menu = new QMenu(parent);
            menu->setObjectName(menuName);
            addRowActions(menu, actionsFor(index));
            return menu;
        },
        [self, actionsFor](const QModelIndex& index) {
            std::vector<RowAction> keys;
            if (self)
                keys = actionsFor(index);
            return keys;
        });
}

} // namespace orvello
