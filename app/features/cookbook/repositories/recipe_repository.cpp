#include "app/features/cookbook/repositories/recipe_repository.h"

#include "platform/docstore/field_value.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

docstore::ListenerRegistration listenToRecipes(const docstore::Query& query, RecipeRepository::RecipesHandler onRecipes,
    RecipeRepository::ErrorHandler onError)
{
    const docstore::Query ordered = query.orderBy(u"updatedAt"_s, docstore::Direction::Descending);
    return ordered.listen(
        [onRecipes = std::move(onRecipes), onError](const docstore::QuerySnapshot& snapshot) {
            std::vector<Recipe> recipes;
            recipes.reserve(snapshot.docs().size());
            for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
                std::optional<Recipe> recipe = Recipe::fromJson(doc.id(), doc.data());
                if (!recipe) {
                    if (onError)
                        onError(u"the recipe at %1 cannot be read"_s.arg(doc.reference().path()));
                    return;
                }
                recipes.push_back(std::move(*recipe));
            }
            if (onRecipes)
                onRecipes(recipes);
        },
        [onError](const docstore::StoreError& error) {
            if (onError)
                onError(QString::fromUtf8(error.what()));
        });
}

} // namespace

RecipeRepository::RecipeRepository(QString collection, QString imageFolder)
    : collection_(std::move(collection))
    , imageFolder_(std::move(imageFolder))
{
}

docstore::CollectionReference RecipeRepository::recipes() const { return defaultStore()->collection(collection_); }

docstore::ListenerRegistration RecipeRepository::streamMyRecipes(RecipesHandler onRecipes, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.streamMyRecipes");
    return listenToRecipes(
        recipes().where(u"ownerId"_s, docstore::Op::Equal, uid), std::move(onRecipes), std::move(onError));
}

docstore::ListenerRegistration RecipeRepository::streamSharedWithMe(RecipesHandler onRecipes, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.streamSharedWithMe");
    return listenToRecipes(recipes().where(u"access.viewerUids"_s, docstore::Op::ArrayContains, uid),
        std::move(onRecipes), std::move(onError));
}

docstore::ListenerRegistration RecipeRepository::streamPublished(RecipesHandler onRecipes, ErrorHandler onError) const
{
    return listenToRecipes(recipes().where(u"access.level"_s, docstore::Op::Equal, accessLevelName(AccessLevel::published)),
        std::move(onRecipes), std::move(onError));
}

QCoro::Task<std::optional<Recipe>> RecipeRepository::getRecipe(QString id) const
{
    const docstore::DocumentReference doc = recipes().doc(id);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    std::optional<Recipe> recipe = Recipe::fromJson(snapshot.id(), snapshot.data());
    co_return recipe;
}

QCoro::Task<std::vector<Recipe>> RecipeRepository::getMyRecipes() const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.getMyRecipes");
    const docstore::Query query = recipes()
                                      .where(u"ownerId"_s, docstore::Op::Equal, uid)
                                      .orderBy(u"updatedAt"_s, docstore::Direction::Descending);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    std::vector<Recipe> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (std::optional<Recipe> recipe = Recipe::fromJson(doc.id(), doc.data()))
            out.push_back(std::move(*recipe));
    }
    co_return out;
}

QCoro::Task<QString> RecipeRepository::createRecipe(Recipe recipe) const
{
    docstore::Map fields = recipe.toJson();
    fields[u"createdAt"_s] = docstore::FieldValue::serverTimestamp();
    fields[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::CollectionReference collection = recipes();
    const docstore::DocumentReference added = co_await collection.add(std::move(fields));
    co_return added.id();
}

QCoro::Task<> RecipeRepository::patchRecipe(QString id, docstore::Map fields) const
{
    fields[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = recipes().doc(id);
    co_await doc.update(std::move(fields));
}

} // namespace orvello
