/*
 * Stores and edits a user's product groups as documents, one per group, with the product names
 * held in an items array. Built-in definitions flow from the platform's list into the shared
 * system collection, and from there the stored documents are copied into the user's own
 * collection. Operations on the user's groups resolve the user id first and stop early when it is
 * empty, then address that user's collection. Reads turn documents into ProductGroup values and
 * sort them here, while item edits send array transforms without reading the group. The two sync
 * operations leave the store alone and call server functions instead.
 */
#include "app/shared/services/product_group_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/log.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/functions/built_in_product_groups.h"
#include "platform/functions/functions.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace orvello {

namespace {

using docstore::FieldValue;

// A commit holds at most this many writes.
constexpr int kMaxWrites = 500;

QString key(const char* name) { return QString::fromLatin1(name); }

using Store = std::shared_ptr<docstore::DocumentStore>;

// Each operation takes the store once and keeps it to the end, so that it
// never mixes two stores when the app's store is replaced meanwhile.
docstore::CollectionReference systemCollection(const Store& store)
{
    return store->collection(QStringLiteral("systemProductGroups"));
}

docstore::CollectionReference userCollection(const Store& store, const QString& uid)
{
    return users::productGroups(uid, store);
}

// Reads the order through the same ProductGroup conversion that groupsOf uses, so raw documents
// and converted groups sort by the same value.
int sortOrderOf(const docstore::DocumentSnapshot& doc) { return ProductGroup::fromFirestore(doc.id(), doc.data()).sortOrder; }

// Sorted here rather than by the query: a store query leaves out documents
// that lack the ordering field, and such a group must still be shown.
std::vector<docstore::DocumentSnapshot> bySortOrder(std::vector<docstore::DocumentSnapshot> docs)
{
    std::stable_sort(docs.begin(), docs.end(), [](const docstore::DocumentSnapshot& a, const docstore::DocumentSnapshot& b) {
        return sortOrderOf(a) < sortOrderOf(b);
    });
    return docs;
}

// Converts first and sorts afterwards, so the last element holds the highest sortOrder;
// addCustomGroup relies on that when it picks the next position.
std::vector<ProductGroup> groupsOf(const docstore::QuerySnapshot& snapshot)
{
    std::vector<ProductGroup> groups;
    groups.reserve(std::size_t(snapshot.size()));
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        groups.push_back(ProductGroup::fromFirestore(doc.id(), doc.data()));
    std::stable_sort(groups.begin(), groups.end(),
        [](const ProductGroup& a, const ProductGroup& b) { return a.sortOrder < b.sortOrder; });
    return groups;
}

// Hands back raw documents rather than ProductGroup values, so that the copies made from them
// carry the stored data as it is. The store is taken by value because the coroutine may outlive
// the caller's variable while it is suspended.
QCoro::Task<std::vector<docstore::DocumentSnapshot>> systemDocuments(Store store)
{
    const docstore::CollectionReference collection = systemCollection(store);
    const docstore::QuerySnapshot snapshot = co_await collection.get();
    co_return bySortOrder(snapshot.docs());
}

// The first copy goes under the built-in documents' own ids, read and written
// in one transaction: a second client seeding the same user at the same time
// finds the copy on its retry and writes nothing.
QCoro::Task<bool> copyUnlessPresent(
    docstore::Transaction& tx, docstore::CollectionReference target, std::vector<docstore::DocumentSnapshot> source)
{
    // All the reads come before the first set: finding a single copy returns false with nothing
    // queued, so the user never gets only part of the set from here.
    for (const docstore::DocumentSnapshot& doc : source) {
        const docstore::DocumentReference ref = target.doc(doc.id());
        const docstore::DocumentSnapshot current = co_await tx.get(ref);
        if (current.exists())
            co_return false;
    }
    for (const docstore::DocumentSnapshot& doc : source)
        tx.set(target.doc(doc.id()), doc.data());
    co_return true;
}

// Reading one document is enough to tell whether the collection is empty. A collection that holds
// even one document is left as it is, so this neither completes nor updates an existing set. Both
// seedUserGroups and resetToSystemDefaults call it before they read the system documents.
QCoro::Task<> seedSystemGroupsIn(Store store)
{
    const docstore::CollectionReference collection = systemCollection(store);
    const docstore::Query first = collection.limit(1);
    const docstore::QuerySnapshot existing = co_await first.get();
    if (!existing.empty())
        co_return;
    docstore::WriteBatch batch = store->batch();
    for (const ProductGroup& group : ProductGroupRepository::builtInGroups())
        batch.set(collection.doc(group.id), group.toFirestore());
    co_await batch.commit();
}

// Throws FunctionsError with the code "unavailable" when the plugin cannot be had, and lets errors
// of the call itself pass through. The local shared pointer keeps the plugin alive while the call
// is suspended, and the by-value name and data last just as long.
QCoro::Task<> callFunction(QString name, QVariantMap data)
{
    const auto functions = PlatformServices::get<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions));
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
    const QVariantMap answer = co_await functions->call(name, data);
    Q_UNUSED(answer);
}

} // namespace

const std::vector<ProductGroup>& ProductGroupRepository::builtInGroups()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The language makes this initialisation run once even when several threads
    // arrive together.
    static const std::vector<ProductGroup> groups = [] {
        std::vector<ProductGroup> out;
        for (const platform::BuiltInProductGroup& g : platform::builtInProductGroups())
            out.push_back(ProductGroup::fromFirestore(g.id, g.document));
        return out;
    }();
    return groups;
}

ProductGroupRepository::ProductGroupRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

// An empty result means that nobody is signed in. The callers ask once at their start and keep the
// answer, so a change of user during an await does not redirect an operation already under way.
QString ProductGroupRepository::currentUid() const
{
    return signedInUserId(currentUserId_);
}

QCoro::Task<> ProductGroupRepository::seedSystemGroups()
{
    const Store store = defaultStore();
    co_await seedSystemGroupsIn(store);
}

QCoro::Task<> ProductGroupRepository::seedUserGroups(QString uid)
{
    // The whole sequence sits inside the try block because callers are promised no failure: an
    // exception is logged and the task then ends normally. A caller therefore cannot tell from the
    // result whether groups were written.
    try {
        const Store store = defaultStore();
        const docstore::CollectionReference mine = userCollection(store, uid);
        const docstore::Query firstOfMine = mine.limit(1);
        // This check outside the transaction is only a shortcut that spares users who already have
        // groups the remaining reads. The check that guards against a simultaneous seeding is the
        // one in copyUnlessPresent.
        const docstore::QuerySnapshot existing = co_await firstOfMine.get();
        if (!existing.empty())
            co_return;
        co_await seedSystemGroupsIn(store);
        const std::vector<docstore::DocumentSnapshot> source = co_await systemDocuments(store);
        if (source.empty())
            co_return;
        // The lambda owns copies of the collection and the documents and passes fresh copies to
        // the coroutine on each run. A retried transaction thus starts again with the full source
        // list.
        const std::function<QCoro::Task<bool>(docstore::Transaction&)> body
            = [mine, source](docstore::Transaction& tx) { return copyUnlessPresent(tx, mine, source); };
        co_await store->runTransaction<bool>(body);
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"ProductGroupRepository.seedUserGroups", e);
    }
}

QCoro::Task<std::vector<ProductGroup>> ProductGroupRepository::getMyGroups() const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return std::vector<ProductGroup>{};
    const docstore::CollectionReference mine = userCollection(defaultStore(), uid);
    const docstore::QuerySnapshot snapshot = co_await mine.get();
    co_return groupsOf(snapshot);
}

docstore::ListenerRegistration ProductGroupRepository::streamMyGroups(GroupsHandler onGroups, ErrorHandler onError) const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        return {};
    // The listener captures the caller's handler and nothing of this repository, so the repository
    // object may go away while the registration is still delivering. Each snapshot is converted
    // and sorted again from scratch.
    return userCollection(defaultStore(), uid).listen(
        [onGroups = std::move(onGroups)](const docstore::QuerySnapshot& snapshot) { onGroups(groupsOf(snapshot)); },
        std::move(onError));
}

QCoro::Task<QString> ProductGroupRepository::addCustomGroup(QString name) const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        throw NoUserLoggedInError(QStringLiteral("Not signed in"));
    const docstore::CollectionReference mine = userCollection(defaultStore(), uid);
    const docstore::QuerySnapshot snapshot = co_await mine.get();
    const std::vector<ProductGroup> groups = groupsOf(snapshot);
    // The first group gets 0; after groups with orders 0, 3 and 9 the new one gets 10. At the
    // largest int the value is repeated instead of increased, since adding one would overflow; the
    // new group then ties with the last.
    int sortOrder = 0;
    if (!groups.empty())
        sortOrder = groups.back().sortOrder < std::numeric_limits<int>::max() ? groups.back().sortOrder + 1 : groups.back().sortOrder;
    // The id is left empty here because it is known only once add() has created the document,
    // whose id is then returned.
    const docstore::Map data = ProductGroup(QString(), name, sortOrder, QStringList(), false).toFirestore();
    const docstore::DocumentReference added = co_await mine.add(data);
    co_return added.id();
}

QCoro::Task<> ProductGroupRepository::deleteGroup(QString groupId) const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return;
    // The product names live inside the group's document, so they go with it; nothing moves them
    // to another group.
    const docstore::DocumentReference ref = userCollection(defaultStore(), uid).doc(groupId);
    co_await ref.remove();
}

QCoro::Task<> ProductGroupRepository::resetToSystemDefaults() const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return;
    const Store store = defaultStore();
    const docstore::CollectionReference mine = userCollection(store, uid);

    // The fresh copy is read before anything is deleted, and the deletes and
    // the copy commit together, so a failure leaves the old groups in place.
    co_await seedSystemGroupsIn(store);
    const std::vector<docstore::DocumentSnapshot> source = co_await systemDocuments(store);
    // Going on with an empty source would delete every group of the user and put nothing back, so
    // this stops before the first delete.
    if (source.empty())
        throw docstore::StoreError::failedPrecondition(QStringLiteral("The built-in product groups could not be read."));
    const docstore::QuerySnapshot current = co_await mine.get();

    const std::vector<docstore::DocumentSnapshot>& old = current.docs();
    // Only a user with hundreds of groups needs the surplus deletes ahead of
    // the final commit; that commit still holds the whole new copy.
    const std::size_t room = std::size_t(kMaxWrites) - std::min(source.size(), std::size_t(kMaxWrites));
    // Counts the old groups already queued for deletion. It carries over from the surplus loop
    // into the final one, so that each old group is removed exactly once.
    std::size_t next = 0;
    // With 10 built-in groups, room is 490. Given 1000 old groups, the first pass deletes 500 and
    // leaves 500; the second deletes 10 and stops at 490. The final commit then holds 490 deletes
    // and 10 copies, exactly 500 writes. The unsigned difference cannot wrap, because next
    // advances only while more than room groups remain.
    while (old.size() - next > room) {
        docstore::WriteBatch ahead = store->batch();
        for (int n = 0; n < kMaxWrites && old.size() - next > room; ++n)
            ahead.remove(old[next++].reference());
        co_await ahead.commit();
    }
    docstore::WriteBatch batch = store->batch();
    for (; next < old.size(); ++next)
        batch.remove(old[next].reference());
    // Each copy gets a new id instead of the built-in one. The user's old groups may sit under the
    // built-in ids from the first seeding, and this same commit deletes them.
    for (const docstore::DocumentSnapshot& doc : source)
        batch.set(mine.doc(), doc.data());
    co_await batch.commit();
}

QCoro::Task<> ProductGroupRepository::addItemToGroup(QString groupId, QString productName) const
{
    // Sends the change as a union instead of writing back a list read earlier, so names added by
    // another client in the meantime are kept. A name already in the group is not added twice.
    const docstore::Value transform = FieldValue::arrayUnion(fields::stringArray(QStringList(productName)));
    co_await changeItems(groupId, transform);
}

QCoro::Task<> ProductGroupRepository::removeItemFromGroup(QString groupId, QString productName) const
{
    const docstore::Value transform = FieldValue::arrayRemove(fields::stringArray(QStringList(productName)));
    co_await changeItems(groupId, transform);
}

// Both item operations end here, so the signed-out case is handled once: the transform is dropped
// and the task ends without an error. It uses update() rather than set(), which leaves the group's
// other fields untouched.
QCoro::Task<> ProductGroupRepository::changeItems(QString groupId, docstore::Value transform) const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return;
    const docstore::DocumentReference ref = userCollection(defaultStore(), uid).doc(groupId);
    const docstore::Map change = fieldsOf(key("items"), std::move(transform));
    co_await ref.update(change);
}

QCoro::Task<> ProductGroupRepository::bulkMoveItemsToGroup(
    QStringList productNames, QString targetGroupId, Removals removals) const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return;
    const Store store = defaultStore();
    const docstore::CollectionReference mine = userCollection(store, uid);
    docstore::WriteBatch batch = store->batch();
    // The target's union is queued ahead of the removals, and the single commit means a product is
    // never seen missing from both groups. The two name lists are used as given and are not
    // compared with each other.
    batch.update(mine.doc(targetGroupId), fieldsOf(key("items"), FieldValue::arrayUnion(fields::stringArray(productNames))));
    for (const auto& [sourceId, names] : removals)
        batch.update(mine.doc(sourceId), fieldsOf(key("items"), FieldValue::arrayRemove(fields::stringArray(names))));
    co_await batch.commit();
}

QCoro::Task<QStringList> ProductGroupRepository::getMyAllItems() const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return QStringList{};
    const docstore::CollectionReference mine = userCollection(defaultStore(), uid);
    const docstore::QuerySnapshot snapshot = co_await mine.get();
    QStringList all;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        all << ProductGroup::fromFirestore(doc.id(), doc.data()).items;
    // Lower case is used only for comparing, so the names keep their spelling: "Milk", "apple",
    // "milk" becomes "apple", "Milk", "milk". Names that differ only in case stay in the order
    // they were read, and the groups' own sortOrder plays no part.
    std::stable_sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    co_return all;
}

QCoro::Task<> ProductGroupRepository::syncItemCategoryAcrossMembers(ItemCategorySync request) const
{
    if (currentUid().isEmpty())
        co_return;
    QVariantMap data;
    data.insert(key("householdId"), request.householdId);
    data.insert(key("memberUids"), request.memberUids);
    data.insert(key("itemName"), request.itemName);
    // An absent group name leaves its key out of the request altogether, which keeps it distinct
    // from a name that is present but empty.
    if (request.addToGroupName)
        data.insert(key("addToGroupName"), *request.addToGroupName);
    if (request.removeFromGroupName)
        data.insert(key("removeFromGroupName"), *request.removeFromGroupName);
    co_await callFunction(QStringLiteral("syncItemCategoryToMembers"), data);
}

// Sends only the household and its members, with no group or product names, unlike the sync of a
// single item. Signed out, it returns before the server is contacted.
QCoro::Task<> ProductGroupRepository::syncAllCategoriesToMembers(QStringList memberUids, QString householdId) const
{
    if (currentUid().isEmpty())
        co_return;
    QVariantMap data;
    data.insert(key("householdId"), householdId);
    data.insert(key("memberUids"), memberUids);
    co_await callFunction(QStringLiteral("syncHouseholdCategories"), data);
}

} // namespace orvello
