#pragma once

#include "app/features/cookbook/repositories/recipe_repository.h"

#include <QWidget>

namespace orvello {

// The cocktail book's inspiration page: one card per seasonal menu, with how
// many of its drinks are linked to recipes and their covers; a card opens
// its menu. It follows the links document while it exists.
class InspirationTab : public QWidget {
    Q_OBJECT
public:
    InspirationTab(bool canPublish, RecipeRepository repo, QWidget* parent = nullptr);
    ~InspirationTab() override;

    // The publisher flag handed to the menus opened from now on.
    void setCanPublish(bool canPublish);

private:
    bool canPublish_ = false;
    RecipeRepository repo_;
};

} // namespace orvello
