/*
 * Makes a configured QToolButton that belongs to the given parent; with a null parent the caller
 * owns it.
 */
#include "app/shared/widgets/icon_tool_button.h"

#include "app/shared/utils/icons.h"

#include <QToolButton>

namespace orvello {

QToolButton* makeIconToolButton(const char* name, const QString& iconName, const QString& tip, const QColor& colour,
                                QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon(iconName, colour));
    button->setToolTip(tip);
    // The button has no text, so the tip is what names it for screen readers.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace orvello
