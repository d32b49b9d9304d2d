#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/shared/services/store_access.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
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

    // One-time reads. getRecipe gives none when the document does not
    // exist; getMyRecipes is the signed-in user's own, newest updatedAt
    // first, and fails with "unauthenticated" when nobody is signed in.
    QCoro::Task<std::optional<Recipe>> getRecipe(QString id) const;
    QCoro::Task<std::vector<Recipe>> getMyRecipes() const;

    // A new document with a generated id, stamped with the server's time
    // as created and updated; gives the id.
    QCoro::Task<QString> createRecipe(Recipe recipe) const;
    // Changes the given fields in place (dotted paths such as
    // "access.householdId" reach into maps) and stamps updatedAt; no
    // version is recorded. Fails with "not-found" for a missing recipe.
    QCoro::Task<> patchRecipe(QString id, docstore::Map fields) const;

private:
    docstore::CollectionReference recipes() const;

    QString collection_;
    QString imageFolder_;
};

} // namespace orvello
