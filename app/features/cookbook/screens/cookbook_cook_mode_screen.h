#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"

#include <QWidget>

namespace orvello {

// Guides the cook through a recipe one step at a time, full screen, with a
// timer per step; finishing records one cooking.
class CookbookCookModeScreen : public QWidget {
    Q_OBJECT
public:
    // The recipe as stored (not scaled by the detail screen).
    CookbookCookModeScreen(Recipe recipe, RecipeRepository repo, QWidget* parent = nullptr);
    ~CookbookCookModeScreen() override;

private:
    Recipe recipe_;
    RecipeRepository repo_;
};

} // namespace orvello
