#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// Where a recipe of either book is written or changed; nothing is stored
// until Save.
class CookbookRecipeEditScreen : public QWidget {
    Q_OBJECT
public:
    // No recipe, or one whose id is "", writes a new one; no repository is
    // the cookbook's. The cocktail flag switches the texts and fields.
    CookbookRecipeEditScreen(std::optional<Recipe> recipe = std::nullopt,
        std::optional<RecipeRepository> repo = std::nullopt, bool isCocktail = false, QWidget* parent = nullptr);
    ~CookbookRecipeEditScreen() override;

    // Pushes the editor on the app's navigator; the saved recipe when a save succeeded, none otherwise.
    static QCoro::Task<std::optional<Recipe>> open(
        std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail);
};

} // namespace orvello
