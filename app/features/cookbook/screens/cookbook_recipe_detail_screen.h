#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"

#include <QWidget>

#include <optional>

namespace orvello {

// One recipe of either book: where it is scaled, ticked, edited, shared,
// recorded as cooked, published, deleted and cooked step by step.
class CookbookRecipeDetailScreen : public QWidget {
    Q_OBJECT
public:
    // No repository is the cook book's.
    CookbookRecipeDetailScreen(Recipe recipe, std::optional<RecipeRepository> repo = std::nullopt,
        bool isCocktail = false, QWidget* parent = nullptr);
    ~CookbookRecipeDetailScreen() override;
};

} // namespace orvello
