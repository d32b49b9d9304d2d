#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/shared/services/store_access.h"

#include <QString>

#include <functional>
#include <vector>

namespace orvello {

// One recipe book's gateway: the cook book on ("recipes", "recipe_images"),
// the cocktail book on ("cocktails", "cocktail_images"). Cheap: every screen
// and card makes its own. Nothing is caught: a failure reaches the caller,
// and a stream passes its listener's errors to the subscriber.
class RecipeRepository {
public:
    using RecipesHandler = std::function<void(const std::vector<Recipe>&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    RecipeRepository(QString collection, QString imageFolder);

    QString collection() const { return collection_; }
    QString imageFolder() const { return imageFolder_; }

    // Live, newest updatedAt first, the whole list again on every change.
    // A document that cannot be read fails that delivery: the error handler
    // is told instead, and the stream stays open. The first two throw
    // "unauthenticated" at once when nobody is signed in.
    //
    // The signed-in user's own recipes.
    docstore::ListenerRegistration streamMyRecipes(RecipesHandler onRecipes, ErrorHandler onError = {}) const;
    // Recipes naming the signed-in user among their viewers, at any level.
    docstore::ListenerRegistration streamSharedWithMe(RecipesHandler onRecipes, ErrorHandler onError = {}) const;
    // Every published recipe of the book, the user's own included.
    docstore::ListenerRegistration streamPublished(RecipesHandler onRecipes, ErrorHandler onError = {}) const;

private:
    docstore::CollectionReference recipes() const;

    QString collection_;
    QString imageFolder_;
};

} // namespace orvello
