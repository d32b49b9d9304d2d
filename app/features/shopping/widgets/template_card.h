/*
 * Declares a card widget that is filled once in its constructor and afterwards only hands out its
 * template and child widgets and reports menu choices.
 */
#pragma once

#include "app/features/shopping/models/shopping_template.h"
#include "app/features/shopping/screens/shopping_home_state.h"
#include "app/shared/widgets/card.h"

class QLabel;
class QToolButton;

namespace orvello {

// One template: period icon, name, shop and period, ownership and menu.
class TemplateCard : public Card {
    Q_OBJECT
public:
    TemplateCard(const ShoppingTemplate& item, const ShoppingHomeState& state, QWidget* parent = nullptr);

    const ShoppingTemplate& shoppingTemplate() const { return template_; }
    QToolButton* menuButton() const { return menuButton_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* ownershipLabel() const { return ownership_; }

signals:
    void actionChosen(ShoppingCardAction action);

private:
    ShoppingTemplate template_;
    // Children of the card, made in the constructor and deleted with it, so they are non-null
    // while it lives.
    QToolButton* menuButton_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* ownership_ = nullptr;
};

} // namespace orvello
