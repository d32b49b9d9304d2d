/*
 * Builds the card of a shopping template in one pass: the period icon, a column of name, subtitle
 * and ownership, and the menu button from shoppingCardMenuButton(). The constructor reads
 * ownership and actions from the state without keeping a reference to it, stores a copy of the
 * template, and passes menu choices on through actionChosen.
 */
#include "app/features/shopping/widgets/template_card.h"

#include "app/features/shopping/widgets/shopping_list_card.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

TemplateCard::TemplateCard(const ShoppingTemplate& item, const ShoppingHomeState& state, QWidget* parent)
    : Card(parent)
    , template_(item)
{
    setObjectName(u"templateCard"_s);
    setClickable(true);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 10, 8, 10);
    line->setSpacing(12);
    line->addWidget(iconLabel(shoppingPeriodIcon(item.period), 24, shoppingPeriodColour(item.period), this), 0,
        Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = new QLabel(item.name, this);
    name->setObjectName(u"cardTitle"_s);
    setTextStyle(name, TextRole::titleMedium);
    column->addWidget(name);
    subtitle_ = new QLabel(item.shopName + u" · "_s + shoppingPeriodLabel(item.period), this);
    subtitle_->setObjectName(u"cardSubtitle"_s);
    setTextStyle(subtitle_, TextRole::bodySmall);
    subtitle_->setStyleSheet(u"color: %1;"_s.arg(colors.onSurfaceVariant.name()));
    column->addWidget(subtitle_);

    const ShoppingOwnership owner = state.ownershipOf(item);
    // Only a household template gets the primary colour. A group's template stays neutral here,
    // whereas ShoppingListCard shows a group in the secondary colour.
    const QColor colour
        = owner.kind == ShoppingOwnership::Kind::household ? colors.primary : colors.onSurfaceVariant;
    auto* ownerRow = new QHBoxLayout;
    ownerRow->setSpacing(4);
    ownerRow->addWidget(iconLabel(owner.iconName, 12, colour, this));
    ownership_ = new QLabel(owner.text, this);
    ownership_->setObjectName(u"cardOwnership"_s);
    setTextStyle(ownership_, TextRole::labelSmall);
    ownership_->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    ownerRow->addWidget(ownership_, 1);
    column->addLayout(ownerRow);
    // The stretch gives the text column the spare width, which keeps the menu button at the right
    // edge.
    line->addLayout(column, 1);

    menuButton_ = shoppingCardMenuButton(
        state.templateActions(item), this, [this](ShoppingCardAction a) { emit actionChosen(a); });
    line->addWidget(menuButton_, 0, Qt::AlignTop);
}

} // namespace orvello
