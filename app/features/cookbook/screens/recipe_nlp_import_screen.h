#pragma once

#include "app/features/cookbook/repositories/recipe_repository.h"

#include <QWidget>

#include <optional>

namespace orvello {

// Makes a recipe from text that exists elsewhere: pasted text, a web page or
// a photo. Each ends in the editor on the parsed, unsaved recipe.
class RecipeNlpImportScreen : public QWidget {
    Q_OBJECT
public:
    // The repository and flag are handed to the editor unchanged (none: the
    // cook book's).
    explicit RecipeNlpImportScreen(std::optional<RecipeRepository> repo = std::nullopt, bool isCocktail = false,
        QWidget* parent = nullptr);
    ~RecipeNlpImportScreen() override;
};

} // namespace orvello
