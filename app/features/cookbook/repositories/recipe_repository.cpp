/*
 * Reads and writes one recipe collection, its version records and its cover pictures. The live
 * lists are queries whose snapshots are turned into Recipe values and handed to the caller's
 * handler. Saves and level changes run in a transaction that reads the stored recipe, and the
 * roles document where publishing rights matter, before it writes a version record and the recipe
 * together. The other sharing writes and deletion first load the recipe through requireOwnRecipe
 * and go on from that snapshot. An object holds only a collection name and a picture folder, and
 * every path is built from these two.
 */
#include "app/features/cookbook/repositories/recipe_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/object_storage.h"

#include <QDateTime>

#include <algorithm>
#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The common part of the streams that want the newest recipe first. The query comes in with its
// filter already set, and the ordering is added here. Each snapshot is rebuilt into a fresh
// vector, so a handler may replace its whole list with what it gets and needs no merging. Either
// handler may be empty: its delivery is then dropped.
docstore::ListenerRegistration listenToRecipes(const docstore::Query& query, RecipeRepository::RecipesHandler onRecipes,
    RecipeRepository::ErrorHandler onError)
{
    const docstore::Query ordered = query.orderBy(u"updatedAt"_s, docstore::Direction::Descending);
    return ordered.listen(
        [onRecipes = std::move(onRecipes), onError](const docstore::QuerySnapshot& snapshot) {
            std::vector<Recipe> recipes;
            recipes.reserve(snapshot.docs().size());
            for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                recipes.push_back(Recipe::fromJson(doc.id(), doc.data()));
            if (onRecipes)
                onRecipes(recipes);
        },
        [onError](const docstore::StoreError& error) {
            if (onError)
                onError(QString::fromUtf8(error.what()));
        });
}

// Every refusal goes through here, so that callers can tell a missing right by its code,
// "permission-denied", whatever the message says.
docstore::StoreError recipeRefused(const QString& message) { return {u"permission-denied"_s, message}; }

const QString kRecipeNotEditable = u"Only the recipe's owner and its editors can change it."_s;
const QString kRecipeNotShareable = u"Only the recipe's owner can change who sees it."_s;
const QString kRecipeNotDeletable = u"Only the recipe's owner can delete it."_s;
const QString kRecipeNotPublishable = u"Only the book's publishers can publish a recipe."_s;
const QString kRecipeNotWithdrawable = u"Only the book's publishers can take a published recipe back."_s;

// arrayUnion and arrayRemove are given an array of the elements to add or take out, so a single
// uid is wrapped in a list of one.
docstore::Array recipeUidArray(const QString& uid)
{
    docstore::Array one;
    one.emplace_back(uid);
    return one;
}

// Being in either list of the roles document is enough to publish or to withdraw; admins have no
// further right here than editors. These editors belong to the whole book and are not the editors
// named in one recipe's access.
bool recipeRolesAllow(const docstore::DocumentSnapshot& roles, const QString& uid)
{
    const docstore::Map data = roles.data();
    return fields::stringList(data, "admins").contains(uid) || fields::stringList(data, "editors").contains(uid);
}

// Finds both ways a patch can reach the sharing data: the whole map under "access", or a dotted
// path into it such as "access.level". The dot in the prefix matters: a key like "accessories" is
// ordinary content and does not count.
bool recipeTouchesAccess(const docstore::Map& fields)
{
    return std::any_of(fields.begin(), fields.end(),
        [](const auto& entry) { return entry.first == u"access" || entry.first.startsWith(u"access."); });
}

// Throws when no storage plugin is there, so callers never get a null pointer. uploadCoverImage
// lets that reach its caller; deleteRecipe calls this inside its try block, where it is only
// logged.
std::shared_ptr<platform::ObjectStorage> recipeObjectStorage()
{
    auto storage = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    if (!storage)
        throw docstore::StoreError::unavailable(u"No object storage"_s);
    return storage;
}

// The version record of the copy an update replaces: the stored map as it
// is, so that nothing of it is lost to a reader that does not know a field.
docstore::Map recipeVersionRecord(docstore::Map stored, const QString& uid)
{
    // The recipe's own two times are left out of the snapshot; changedAt below dates the record by
    // the moment the copy was replaced.
    stored.erase(u"createdAt"_s);
    stored.erase(u"updatedAt"_s);
    // Must be read before `stored` is moved into the record. A recipe stored without a version
    // number counts as version 1.
    const qint64 number = fields::optInteger(stored, "version").value_or(1);
    docstore::Map record;
    record[u"versionNumber"_s] = number;
    record[u"snapshot"_s] = std::move(stored);
    record[u"changedByUid"_s] = uid;
    record[u"changedByName"_s] = nullptr;
    record[u"changedAt"_s] = docstore::FieldValue::serverTimestamp();
    record[u"note"_s] = nullptr;
    return record;
}

// One save, read and written in one transaction: see updateRecipe.
QCoro::Task<> saveRecipeInTransaction(docstore::Transaction& tx, docstore::DocumentReference doc,
    docstore::DocumentReference roles, QString uid, Recipe recipe)
{
    // The reads of the recipe and of the roles come before the first write, and every decision
    // below rests on what the transaction read, not on the copy the caller sends.
    const docstore::DocumentSnapshot snapshot = co_await tx.get(doc);
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(u"No recipe %1"_s.arg(recipe.id));
    const docstore::Map storedMap = snapshot.data();
    const Recipe stored = Recipe::fromJson(recipe.id, storedMap);
    const bool owner = stored.ownerId == uid;
    const AccessLevel was = stored.access.level;
    const AccessLevel asked = recipe.access.level;
    const bool editor = stored.access.canEdit(uid, stored.ownerId);
    // Only an owner's save can publish. An editor who sends a copy marked published over a private
    // recipe is not refused: this stays false, the content is saved and the stored level is kept.
    const bool publishing = owner && was != AccessLevel::published && asked == AccessLevel::published;
    // Only published to private counts as withdrawing. A save that asks for any other new level
    // leaves the level as it is; setAccessLevel and updateAccess are the ways to change it.
    bool withdrawing = was == AccessLevel::published && asked == AccessLevel::private_;
    // The roles document is read only when the answer depends on it. An owner who takes a recipe
    // back needs no publishing right, so that case skips the read.
    if (publishing || (withdrawing && !owner)) {
        const docstore::DocumentSnapshot roleDoc = co_await tx.get(roles);
        // Without the right, the outcome depends on who asks. A publishing owner is refused, and
        // so is a stranger to the recipe who tries to withdraw it. One of the recipe's editors
        // goes on with an ordinary save, and the recipe stays published.
        if (!recipeRolesAllow(roleDoc, uid)) {
            if (publishing)
                throw recipeRefused(kRecipeNotPublishable);
            if (!editor)
                throw recipeRefused(kRecipeNotWithdrawable);
            // An editor's copy from before the recipe was published.
            withdrawing = false;
        }
    }
    // Whoever passes here may edit the recipe, or is one of the book's publishers taking it back.
    // Clearing `withdrawing` above therefore must stay limited to editors, or the save would be
    // refused with the wrong message.
    if (!editor && !withdrawing)
        throw recipeRefused(kRecipeNotEditable);

    // Someone who only takes the recipe back changes nothing else of it.
    Recipe next = editor && (owner || !withdrawing) ? recipe : stored;
    // Owner, access and version are set from the stored recipe whatever the caller sent, so a
    // stale copy cannot change them. A copy that still says version 3, saved over a stored version
    // 5, becomes version 6. The level is the one part of access that may then differ, and only
    // after the checks above.
    next.ownerId = stored.ownerId;
    next.access = stored.access;
    if (publishing || withdrawing)
        next.access.level = asked;
    next.version = stored.version + 1;
    docstore::Map content = next.toJson();
    content[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    // Asking for a document without giving an id makes a new one, so each save adds a version
    // record and overwrites none. The record gets the raw stored map rather than the parsed
    // recipe, and both writes belong to the same transaction: neither the old copy nor the new one
    // is kept alone.
    const docstore::DocumentReference version = doc.collection(u"versions"_s).doc();
    tx.set(version, recipeVersionRecord(storedMap, uid));
    tx.update(doc, std::move(content));
}

// One change of level, read and written in one transaction: see
// setAccessLevel.
QCoro::Task<> setLevelInTransaction(docstore::Transaction& tx, docstore::DocumentReference doc,
    docstore::DocumentReference roles, QString uid, AccessLevel asked)
{
    const docstore::DocumentSnapshot snapshot = co_await tx.get(doc);
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(u"No recipe %1"_s.arg(doc.id()));
    const docstore::Map storedMap = snapshot.data();
    const Recipe stored = Recipe::fromJson(doc.id(), storedMap);
    const bool owner = stored.ownerId == uid;
    const AccessLevel was = stored.access.level;
    // Asking for the level it already has publishes nothing, so it needs no
    // role (an owner who lost theirs is not refused a change that writes
    // nothing).
    const bool publishing = was != AccessLevel::published && asked == AccessLevel::published;
    // Taking a recipe from published to private is the one change open to someone other than the
    // owner. Going from published to any other level, household for instance, falls to the
    // owner-only branch below.
    const bool withdrawing = was == AccessLevel::published && asked == AccessLevel::private_;
    // Checked before the roles document is read: a publisher who does not own the recipe is told
    // that sharing is the owner's, and the publishing right cannot make up for that.
    if (publishing && !owner)
        throw recipeRefused(kRecipeNotShareable);
    if (publishing || (withdrawing && !owner)) {
        const docstore::DocumentSnapshot roleDoc = co_await tx.get(roles);
        if (!recipeRolesAllow(roleDoc, uid))
            throw recipeRefused(publishing ? kRecipeNotPublishable : kRecipeNotWithdrawable);
    } else if (!owner) {
        throw recipeRefused(kRecipeNotShareable);
    }
    // Stands after the checks on purpose: someone who is neither owner nor publisher is refused
    // even when the level would not change. For the owner it ends the transaction without a
    // version record, a higher version number or a new updatedAt.
    if (was == asked)
        co_return;

    docstore::Map change;
    // The dotted path changes the level alone and leaves the lists of viewers and editors and the
    // household id beside it. Writing a whole map under "access" would replace them.
    change[u"access.level"_s] = accessLevelName(asked);
    change[u"version"_s] = qint64(stored.version + 1);
    change[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::DocumentReference version = doc.collection(u"versions"_s).doc();
    tx.set(version, recipeVersionRecord(storedMap, uid));
    tx.update(doc, std::move(change));
}

} // namespace

RecipeRepository::RecipeRepository(QString collection, QString imageFolder)
    : collection_(std::move(collection))
    , imageFolder_(std::move(imageFolder))
{
}

RecipeRepository RecipeRepository::cookBook() { return {u"recipes"_s, u"recipe_images"_s}; }

RecipeRepository RecipeRepository::cocktailBook() { return {u"cocktails"_s, u"cocktail_images"_s}; }

// A collection other than the cocktail book's keeps its own name and only borrows the cook book's
// picture folder. rolesPath divides the books the same way, so such a collection also uses the
// cook book's roles.
RecipeRepository RecipeRepository::forCollection(const QString& collection)
{
    if (collection == cocktailBook().collection())
        return cocktailBook();
    // Any other collection keeps the cook book's pictures.
    return {collection, cookBook().imageFolder()};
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

docstore::ListenerRegistration RecipeRepository::streamEditableByMe(RecipesHandler onRecipes, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.streamEditableByMe");
    return listenToRecipes(recipes().where(u"access.editorUids"_s, docstore::Op::ArrayContains, uid),
        std::move(onRecipes), std::move(onError));
}

docstore::ListenerRegistration RecipeRepository::streamSharedWithHousehold(
    QStringList householdIds, RecipesHandler onRecipes, ErrorHandler onError) const
{
    // The sign-in check comes before the test for an empty list, so it is made even when there is
    // no household to ask for.
    const QString uid = requireSignedInUser(u"RecipeRepository.streamSharedWithHousehold");
    if (householdIds.isEmpty()) {
        if (onRecipes)
            onRecipes({});
        return {};
    }
    docstore::Array ids;
    // Only the first kMaxHouseholdIds ids go into the query: with 35 households, the last 5 are
    // not asked for and their recipes do not show up.
    for (const QString& id : householdIds.mid(0, kMaxHouseholdIds))
        ids.emplace_back(id);
    const docstore::Query query = recipes().where(u"access.householdId"_s, docstore::Op::In, std::move(ids));
    return query.listen(
        [uid, onRecipes = std::move(onRecipes)](const docstore::QuerySnapshot& snapshot) {
            std::vector<Recipe> recipes;
            for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
                Recipe recipe = Recipe::fromJson(doc.id(), doc.data());
                // The query matches on the household id alone. It therefore also returns the
                // user's own recipes and those that still carry a household id while their level
                // is another one, and both are dropped here.
                if (recipe.ownerId != uid && recipe.access.level == AccessLevel::household)
                    recipes.push_back(std::move(recipe));
            }
            if (onRecipes)
                onRecipes(recipes);
        },
        [onError](const docstore::StoreError& error) {
            if (onError)
                onError(QString::fromUtf8(error.what()));
        });
}

docstore::ListenerRegistration RecipeRepository::streamPublished(RecipesHandler onRecipes, ErrorHandler onError) const
{
    return listenToRecipes(recipes().where(u"access.level"_s, docstore::Op::Equal, accessLevelName(AccessLevel::published)),
        std::move(onRecipes), std::move(onError));
}

QCoro::Task<std::optional<Recipe>> RecipeRepository::getRecipe(QString id) const
{
    // No sign-in is asked for here, and the id is looked up only in this book's collection: the id
    // of a cocktail gives none from the cook book.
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
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(Recipe::fromJson(doc.id(), doc.data()));
    co_return out;
}

QCoro::Task<QStringList> RecipeRepository::getHouseholdMembers(QString householdId) const
{
    const docstore::DocumentReference doc = defaultStore()->doc(u"households/"_s + householdId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    QStringList members = fields::stringList(snapshot.data(), "members");
    co_return members;
}

QCoro::Task<std::vector<std::pair<QString, QString>>> RecipeRepository::getMyHouseholds() const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.getMyHouseholds");
    // Households are stored outside the books: both books read the same collection, whatever
    // collection_ is.
    const docstore::Query query = defaultStore()->collection(u"households"_s).where(u"members"_s, docstore::Op::ArrayContains, uid);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    std::vector<std::pair<QString, QString>> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const QString name = fields::optString(doc.data(), "name").value_or(u"Household"_s);
        out.emplace_back(doc.id(), name);
    }
    co_return out;
}

QCoro::Task<QString> RecipeRepository::createRecipe(Recipe recipe) const
{
    docstore::Map fields = recipe.toJson();
    // Set after toJson, so that the server's time replaces any times the recipe brought along.
    fields[u"createdAt"_s] = docstore::FieldValue::serverTimestamp();
    fields[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::CollectionReference collection = recipes();
    const docstore::DocumentReference added = co_await collection.add(std::move(fields));
    co_return added.id();
}

// Must name the document that the book's admin service keeps, because the publishing checks here
// read their rights from it.
QString RecipeRepository::rolesPath() const
{
    return collection_ == u"cocktails" ? u"app_config/cocktailbook_roles"_s : u"app_config/cookbook_roles"_s;
}

// For the cook book, owner u1 and recipe r7 this gives "recipe_images/u1/r7/cover.jpg".
// deleteRecipe tests the beginning and the end of a path against this layout, so the two have to
// change together.
QString RecipeRepository::coverPath(const QString& ownerId, const QString& id) const
{
    return imageFolder_ + u'/' + ownerId + u'/' + id + u"/cover.jpg"_s;
}

// Loads the recipe and lets only its owner through. The snapshot is returned so that callers can
// use its data and its reference without a second read. A missing recipe fails before the owner is
// compared, so "not-found" is told apart from a refusal; `refusal` is the message for the latter.
QCoro::Task<docstore::DocumentSnapshot> RecipeRepository::requireOwnRecipe(QString id, QString uid, QString refusal) const
{
    const docstore::DocumentReference doc = recipes().doc(id);
    docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(u"No recipe %1"_s.arg(id));
    if (fields::string(snapshot.data(), "ownerId") != uid)
        throw recipeRefused(refusal);
    co_return snapshot;
}

QCoro::Task<> RecipeRepository::patchRecipe(QString id, docstore::Map fields) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.patchRecipe");
    const docstore::DocumentReference doc = recipes().doc(id);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(u"No recipe %1"_s.arg(id));
    const Recipe stored = Recipe::fromJson(id, snapshot.data());
    // One key under access makes the whole patch the owner's. An editor who sends a new title
    // together with "access.householdId" is refused both, while the title alone would pass.
    if (recipeTouchesAccess(fields) ? stored.ownerId != uid : !stored.access.canEdit(uid, stored.ownerId))
        throw recipeRefused(recipeTouchesAccess(fields) ? kRecipeNotShareable : kRecipeNotEditable);
    fields[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    co_await doc.update(std::move(fields));
}

QCoro::Task<> RecipeRepository::updateRecipe(Recipe recipe) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.updateRecipe");
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = recipes().doc(recipe.id);
    const docstore::DocumentReference roles = store->doc(rolesPath());
    // The body copies what it captured into the coroutine's parameters, so the coroutine does not
    // depend on the lambda's own storage, and every call of the body starts from the same values.
    // It is a named local and stays alive until the transaction has been awaited.
    const std::function<QCoro::Task<>(docstore::Transaction&)> body
        = [doc, roles, uid, recipe](docstore::Transaction& tx) { return saveRecipeInTransaction(tx, doc, roles, uid, recipe); };
    co_await store->runTransaction<void>(body);
}

QCoro::Task<> RecipeRepository::setAccessLevel(QString id, AccessLevel level) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.setAccessLevel");
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference doc = recipes().doc(id);
    const docstore::DocumentReference roles = store->doc(rolesPath());
    const std::function<QCoro::Task<>(docstore::Transaction&)> body
        = [doc, roles, uid, level](docstore::Transaction& tx) { return setLevelInTransaction(tx, doc, roles, uid, level); };
    co_await store->runTransaction<void>(body);
}

QCoro::Task<> RecipeRepository::recordCooked(QString id) const
{
    docstore::Map fields;
    // The store adds the one itself, so two cookings recorded at once on a count of 4 give 6. The
    // new updatedAt also moves the recipe to the top of the lists ordered by it.
    fields[u"cookedCount"_s] = docstore::FieldValue::increment(1);
    fields[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = recipes().doc(id);
    co_await doc.update(std::move(fields));
}

QCoro::Task<> RecipeRepository::deleteRecipe(QString id) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.deleteRecipe");
    const docstore::DocumentSnapshot snapshot = co_await requireOwnRecipe(id, uid, kRecipeNotDeletable);
    // Kept from the snapshot read before the deletion, because afterwards the document can no
    // longer tell where the cover lies.
    const std::optional<QString> cover = fields::optString(snapshot.data(), "coverImageUrl");
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::CollectionReference versions = snapshot.reference().collection(u"versions"_s);
    const docstore::QuerySnapshot stored = co_await versions.get();
    const std::vector<docstore::DocumentSnapshot>& docs = stored.docs();

    // The recipe goes in the last batch, so that its version records are
    // never left behind without it.
    constexpr std::size_t kPerBatch = docstore::detail::WriteQueue::kMaxWrites;
    std::size_t next = 0;
    for (;;) {
        docstore::WriteBatch batch = store->batch();
        // The batch that takes the recipe needs one place free for it. Were the limit 10, then 9
        // records and the recipe would fit in one batch. With 10 records the first batch is filled
        // with them, and a second one holds only the recipe.
        const std::size_t room = docs.size() - next < kPerBatch ? kPerBatch - 1 : kPerBatch;
        const std::size_t end = std::min(docs.size(), next + room);
        for (; next < end; ++next)
            batch.remove(docs[next].reference());
        // Having no records left is not enough: a batch filled to the limit has no place for the
        // recipe, so the loop goes round once more. A recipe without versions ends in the first
        // round.
        const bool last = next == docs.size() && room == kPerBatch - 1;
        if (last)
            batch.remove(snapshot.reference());
        co_await batch.commit();
        if (last)
            break;
    }

    if (!cover)
        co_return;
    // The recipe is gone already; a cover left behind is only logged.
    try {
        const std::shared_ptr<platform::ObjectStorage> storage = recipeObjectStorage();
        // An editor's upload lies in the editor's folder; the address says.
        QString path = storage->pathFromDownloadUrl(cover->section(u"&_cb="_s, 0, 0)).value_or(QString());
        // The path read from the address is used only if it lies in this book's folder and ends
        // with this recipe's cover. An address pointing elsewhere, or one that gives no path,
        // falls back to the owner's own cover path, so another recipe's picture is not removed.
        if (!path.startsWith(imageFolder_ + u'/') || !path.endsWith(u'/' + id + u"/cover.jpg"_s))
            path = coverPath(uid, id);
        co_await storage->remove(path);
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"RecipeRepository.deleteRecipe", e);
    }
}

QCoro::Task<> RecipeRepository::updateAccess(QString id, RecipeAccess access) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.updateAccess");
    const docstore::DocumentSnapshot snapshot = co_await requireOwnRecipe(id, uid, kRecipeNotShareable);
    const AccessLevel was = Recipe::fromJson(id, snapshot.data()).access.level;
    // The publishing right is needed only for the step to published. An owner who changes the
    // viewers of a recipe that is already published passes without the roles being read.
    if (access.level == AccessLevel::published && was != AccessLevel::published) {
        const docstore::DocumentReference roles = defaultStore()->doc(rolesPath());
        const docstore::DocumentSnapshot roleDoc = co_await roles.get();
        if (!recipeRolesAllow(roleDoc, uid))
            throw recipeRefused(kRecipeNotPublishable);
    }
    docstore::Map fields;
    // Replaces the whole access map with the given one, unlike the single-uid changes below, which
    // reach into it by dotted paths. Callers have to pass the complete lists.
    fields[u"access"_s] = access.toJson();
    fields[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = snapshot.reference();
    co_await doc.update(std::move(fields));
}

// The shared end of the four methods below: they only build the field changes and hand over their
// name as `where` for the sign-in check. They are no coroutines themselves, so everything the task
// needs is moved into its parameters.
QCoro::Task<> RecipeRepository::changeSharing(QString id, QString where, docstore::Map fields) const
{
    const QString me = requireSignedInUser(where);
    const docstore::DocumentSnapshot snapshot = co_await requireOwnRecipe(id, me, kRecipeNotShareable);
    fields[u"updatedAt"_s] = docstore::FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = snapshot.reference();
    co_await doc.update(std::move(fields));
}

QCoro::Task<> RecipeRepository::addEditor(QString id, QString uid) const
{
    docstore::Map fields;
    // Both lists change in one update, so no reader sees the user in neither of them on the way
    // from viewer to editor.
    fields[u"access.editorUids"_s] = docstore::FieldValue::arrayUnion(recipeUidArray(uid));
    fields[u"access.viewerUids"_s] = docstore::FieldValue::arrayRemove(recipeUidArray(uid));
    return changeSharing(std::move(id), u"RecipeRepository.addEditor"_s, std::move(fields));
}

QCoro::Task<> RecipeRepository::addViewer(QString id, QString uid) const
{
    docstore::Map fields;
    fields[u"access.viewerUids"_s] = docstore::FieldValue::arrayUnion(recipeUidArray(uid));
    return changeSharing(std::move(id), u"RecipeRepository.addViewer"_s, std::move(fields));
}

QCoro::Task<> RecipeRepository::removeEditor(QString id, QString uid) const
{
    docstore::Map fields;
    // A former editor is not put back among the viewers. Someone who was a viewer before addEditor
    // is in neither list after this, and needs addViewer to keep seeing the recipe through these
    // lists.
    fields[u"access.editorUids"_s] = docstore::FieldValue::arrayRemove(recipeUidArray(uid));
    return changeSharing(std::move(id), u"RecipeRepository.removeEditor"_s, std::move(fields));
}

QCoro::Task<> RecipeRepository::removeViewer(QString id, QString uid) const
{
    docstore::Map fields;
    fields[u"access.viewerUids"_s] = docstore::FieldValue::arrayRemove(recipeUidArray(uid));
    return changeSharing(std::move(id), u"RecipeRepository.removeViewer"_s, std::move(fields));
}

QCoro::Task<QString> RecipeRepository::uploadCoverImage(QString id, QByteArray jpeg) const
{
    const QString uid = requireSignedInUser(u"RecipeRepository.uploadCoverImage");
    const std::shared_ptr<platform::ObjectStorage> storage = recipeObjectStorage();
    // The path uses the uploader's uid, not the recipe owner's. That is why deleteRecipe looks for
    // the folder in the stored address first.
    const QString path = coverPath(uid, id);
    const QString contentType = u"image/jpeg"_s;
    static_cast<void>(co_await storage->putData(path, jpeg, contentType));
    const QString address = co_await storage->downloadUrl(path);
    // A new upload goes to the same path as the last one by this user, so the time is what makes
    // the address differ. deleteRecipe cuts the address at "&_cb=" again to find the path, so both
    // places must use the same mark. Nothing is written to the recipe here; the caller has to save
    // the returned address.
    const QString busted = address + u"&_cb="_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    co_return busted;
}

} // namespace orvello
