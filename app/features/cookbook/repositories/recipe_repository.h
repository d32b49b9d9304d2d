#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/shared/services/store_access.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <QByteArray>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// One recipe book's gateway: the cook book on ("recipes", "recipe_images"),
// the cocktail book on ("cocktails", "cocktail_images"). Cheap: every screen
// and card makes its own. Nothing is caught: a failure reaches the caller,
// and a stream passes its listener's errors to the subscriber.
//
// The server decides who may do what; the writes check the same rights
// first, so that a refusal comes with words a person understands (code
// "permission-denied"): content is changed by the owner and the editors,
// who sees a recipe (sharing, publishing) and deleting are the owner's,
// publishing needs the book's publishing right, and any of the book's
// publishers takes a published recipe back to private.
class RecipeRepository {
public:
    using RecipesHandler = std::function<void(const std::vector<Recipe>&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    RecipeRepository(QString collection, QString imageFolder);
    // The two books, each on its collection and its pictures' folder.
    static RecipeRepository cookBook();
    static RecipeRepository cocktailBook();
    // The book of `collection`: the cocktail book for "cocktails", else the
    // cook book's pictures.
    static RecipeRepository forCollection(const QString& collection);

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
    // Recipes naming the signed-in user among their editors.
    docstore::ListenerRegistration streamEditableByMe(RecipesHandler onRecipes, ErrorHandler onError = {}) const;
    // Every published recipe of the book, the user's own included.
    docstore::ListenerRegistration streamPublished(RecipesHandler onRecipes, ErrorHandler onError = {}) const;
    // Other people's recipes shared at the household level with one of the
    // first kMaxHouseholdIds of `householdIds`, in the store's order. No ids:
    // one empty list at once, without a query.
    static constexpr int kMaxHouseholdIds = 30;
    docstore::ListenerRegistration streamSharedWithHousehold(
        QStringList householdIds, RecipesHandler onRecipes, ErrorHandler onError = {}) const;

    // The member ids of households/{householdId}; empty when it or its
    // list is missing.
    QCoro::Task<QStringList> getHouseholdMembers(QString householdId) const;
    // (id, name) of each household the signed-in user is a member of; a
    // household without a name is "Household".
    QCoro::Task<std::vector<std::pair<QString, QString>>> getMyHouseholds() const;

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
    // Keys under `access` are the owner's alone.
    QCoro::Task<> patchRecipe(QString id, docstore::Map fields) const;

    // Saves `recipe` over the stored recipe of its id, in one transaction
    // with a version record of the stored copy: the new version number is
    // the stored one plus one, so two saves at once never share a number.
    // Who sees the recipe is kept as stored (a stale copy in an editor
    // never undoes a sharing change made meanwhile); only publishing, by
    // the owner, and taking back to private change its level here. A
    // publisher who is not the owner takes it back with nothing else of it
    // changed. Fails with "not-found" for a missing recipe.
    QCoro::Task<> updateRecipe(Recipe recipe) const;
    // Changes only the stored recipe's access.level, in one transaction with
    // a version record of the stored copy, the stored version one higher as
    // updateRecipe raises it: nothing else of the stored recipe changes, so
    // content saved elsewhere meanwhile stays. Publishing is the owner's with
    // the book's publishing right; any of the book's publishers takes a
    // published recipe back to private; any other change of level is the
    // owner's. The level the recipe already has writes nothing. Fails with
    // "not-found" for a missing recipe.
    QCoro::Task<> setAccessLevel(QString id, AccessLevel level) const;
    // One more cooking, counted by the store so that none is lost.
    QCoro::Task<> recordCooked(QString id) const;
    // The recipe, its version records (in batches the store accepts) and
    // then its cover picture.
    QCoro::Task<> deleteRecipe(QString id) const;

    // The sharing writes, the owner's.
    QCoro::Task<> updateAccess(QString id, RecipeAccess access) const;
    // An editor is no longer listed among the viewers.
    QCoro::Task<> addEditor(QString id, QString uid) const;
    QCoro::Task<> addViewer(QString id, QString uid) const;
    QCoro::Task<> removeEditor(QString id, QString uid) const;
    QCoro::Task<> removeViewer(QString id, QString uid) const;

    // Stores `jpeg` as the recipe's cover and gives the address to keep in
    // coverImageUrl: it differs after every upload ("&_cb=" and the time),
    // so a picture cached under the old address is not shown again.
    QCoro::Task<QString> uploadCoverImage(QString id, QByteArray jpeg) const;
    // Where a cover of `ownerId`'s recipe `id` is stored.
    QString coverPath(const QString& ownerId, const QString& id) const;

private:
    docstore::CollectionReference recipes() const;
    // app_config/<book>_roles: who may publish to this book.
    QString rolesPath() const;
    QCoro::Task<docstore::DocumentSnapshot> requireOwnRecipe(QString id, QString uid, QString refusal) const;
    // One change of who sees or edits a recipe: its owner's, stamped.
    QCoro::Task<> changeSharing(QString id, QString where, docstore::Map fields) const;

    QString collection_;
    QString imageFolder_;
};

} // namespace orvello
