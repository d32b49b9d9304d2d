/*
 * Builds a small label for a shopping period out of an icon and a text on a tinted, rounded
 * background. All looks are worked out once in the constructor from the period.
 */
#include "app/features/shopping/widgets/period_badge.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace orvello {

using namespace Qt::StringLiterals;

PeriodBadge::PeriodBadge(ShoppingPeriod period, QWidget* parent)
    : QFrame(parent)
    , period_(period)
{
    // The style sheet selects by this name, which keeps the background off the child labels;
    // renaming the badge from outside would drop its tint.
    setObjectName(u"periodBadge"_s);
    const QColor colour = shoppingPeriodColour(period);
    QColor tint = colour;
    tint.setAlphaF(0.15);
    setStyleSheet(u"#periodBadge { background: %1; border-radius: 10px; }"_s.arg(cssColor(tint)));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 2, 8, 2);
    line->setSpacing(4);
    line->addWidget(iconLabel(shoppingPeriodIcon(period), 12, colour, this));
    auto* label = new QLabel(shoppingPeriodLabel(period), this);
    label->setObjectName(u"periodBadgeLabel"_s);
    setTextStyle(label, TextRole::labelSmall);
    label->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(colour.name()));
    line->addWidget(label);
    // Maximum stops a layout from stretching the pill beyond its content's width.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString PeriodBadge::text() const { return shoppingPeriodLabel(period_); }

} // namespace orvello
