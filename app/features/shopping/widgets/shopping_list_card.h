#pragma once

#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/screens/shopping_home_state.h"
#include "app/shared/widgets/card.h"

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace orvello {

// A card's "⋮" button and its menu, whose entries carry the action. The
// button shows while the pointer is over the card or the card has the
// focus (row_actions.h); the card's right-click menu is the same menu.
QToolButton* shoppingCardMenuButton(const std::vector<ShoppingCardAction>& actions, QWidget* card,
    std::function<void(ShoppingCardAction)> onChosen);

// One active list: name, period badge and menu; shop; ownership; progress.
class ShoppingListCard : public Card {
    Q_OBJECT
public:
    ShoppingListCard(const ShoppingList& list, const ShoppingHomeState& state, QWidget* parent = nullptr);

    const ShoppingList& list() const { return list_; }
    QToolButton* menuButton() const { return menuButton_; }
    QLabel* ownershipLabel() const { return ownership_; }
    // Null without items.
    QProgressBar* progressBar() const { return progress_; }
    QLabel* progressLabel() const { return progressText_; }

signals:
    void actionChosen(ShoppingCardAction action);

private:
    ShoppingList list_;
    QToolButton* menuButton_ = nullptr;
    QLabel* ownership_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
};

// One archived list: shop, period, total and completion date; group or
// household line; "Unarchive" and "Delete".
class ArchivedListCard : public Card {
    Q_OBJECT
public:
    ArchivedListCard(const ShoppingList& list, const ShoppingHomeState& state, QWidget* parent = nullptr);

    const ShoppingList& list() const { return list_; }
    QToolButton* menuButton() const { return menuButton_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // Null for a personal list.
    QLabel* ownershipLabel() const { return ownership_; }

signals:
    void actionChosen(ShoppingCardAction action);

private:
    ShoppingList list_;
    QToolButton* menuButton_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* ownership_ = nullptr;
};

} // namespace orvello
