#include "platform/functions/user_data_functions.h"

#include "platform/docstore/document_store.h"
#include "platform/functions/function_paths.h"
#include "platform/functions/functions.h"

#include <vector>

namespace platform {

namespace {

// Stays within one write batch per round.
constexpr qint64 kDeleteChunk = 400;

// A collection and the subcollections each of its documents may hold, so
// that removing a document leaves nothing of it behind.
struct Subtree {
    QString name;
    std::vector<Subtree> children;
};

// A top-level collection of records that one user owns through `ownerField`.
// With `personalOnly`, a record goes only when nobody else shares it: no
// other member and no group or household link; one shared with others stays
// with them.
struct OwnedRecords {
    Subtree tree;
    QString ownerField;
    bool personalOnly = true;
};

const std::vector<OwnedRecords>& ownedRecords()
{
    static const std::vector<OwnedRecords> records = {
        {{QStringLiteral("todoLists"), {{QStringLiteral("tasks"), {{QStringLiteral("comments"), {}}}}}}, QStringLiteral("createdBy"), true},
        {{QStringLiteral("ideaLists"), {{QStringLiteral("ideas"), {}}}}, QStringLiteral("createdBy"), true},
        {{QStringLiteral("shoppingLists"), {{QStringLiteral("items"), {}}}}, QStringLiteral("createdBy"), true},
        {{QStringLiteral("shoppingTemplates"), {{QStringLiteral("items"), {}}}}, QStringLiteral("createdBy"), true},
        {{QStringLiteral("countdownEvents"), {}}, QStringLiteral("uid"), false},
        {{QStringLiteral("vehicles"), {}}, QStringLiteral("uid"), false},
        // Each co-owner keeps a copy of their own, so the user's copies go
        // and the other side's stay.
        {{QStringLiteral("netWorthItems"), {{QStringLiteral("history"), {}}}}, QStringLiteral("userId"), false},
    };
    return records;
}

bool hasText(const docstore::Map& data, const QString& key)
{
    const auto it = data.find(key);
    return it != data.end() && it->second.isString() && !it->second.toString().isEmpty();
}

// A list is the user's alone when no one else is among its members and it
// belongs to no group or household.
bool isPersonal(const docstore::Map& data, const QString& uid)
{
    const auto members = data.find(QStringLiteral("members"));
    if (members != data.end()) {
        if (!members->second.isArray())
            return false;
        for (const docstore::Value& member : members->second.toArray())
            if (member.toString() != uid)
                return false;
    }
    return !hasText(data, QStringLiteral("linkedGroupId")) && !hasText(data, QStringLiteral("groupId"))
        && !hasText(data, QStringLiteral("householdId"));
}

QCoro::Task<> deleteCollection(std::shared_ptr<docstore::DocumentStore> store, docstore::CollectionReference collection,
    const std::vector<Subtree>& children)
{
    for (;;) {
        const docstore::Query chunk = collection.limit(kDeleteChunk);
        const docstore::QuerySnapshot snapshot = co_await chunk.get();
        if (snapshot.empty())
            co_return;
        docstore::WriteBatch batch = store->batch();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            for (const Subtree& child : children) {
                const docstore::CollectionReference below = doc.reference().collection(child.name);
                co_await deleteCollection(store, below, child.children);
            }
            batch.remove(doc.reference());
        }
        co_await batch.commit();
    }
}

QCoro::Task<> deleteDocument(std::shared_ptr<docstore::DocumentStore> store, docstore::DocumentReference doc,
    const std::vector<Subtree>& children)
{
    for (const Subtree& child : children) {
        const docstore::CollectionReference below = doc.collection(child.name);
        co_await deleteCollection(store, below, child.children);
    }
    co_await doc.remove();
}

QCoro::Task<> deleteOwnedRecords(std::shared_ptr<docstore::DocumentStore> store, const OwnedRecords& records, QString uid)
{
    const docstore::Query mine
        = store->collection(records.tree.name).where(docstore::FieldPath(records.ownerField), docstore::Op::Equal, docstore::Value(uid));
    const docstore::QuerySnapshot snapshot = co_await mine.get();
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (records.personalOnly && !isPersonal(doc.data(), uid))
            continue;
        co_await deleteDocument(store, doc.reference(), records.tree.children);
    }
}

QCoro::Task<> removeFolder(std::shared_ptr<ObjectStorage> storage, QString folder)
{
    const ListResult listed = co_await storage->list(folder);
    for (const QString& item : listed.items)
        co_await storage->remove(item);
    for (const QString& prefix : listed.prefixes)
        co_await removeFolder(storage, prefix);
}

QCoro::Task<QVariantMap> clearUserData(std::shared_ptr<docstore::DocumentStore> store, std::shared_ptr<ObjectStorage> storage,
    CallContext context)
{
    if (!context.signedIn())
        throw FunctionsError(QStringLiteral("unauthenticated"), QStringLiteral("Sign in to delete your data."));
    if (!store)
        throw FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The document store is not available."));
    const QString uid = context.uid;
    docstore::DocumentStore::checkSegment(uid);

    for (const OwnedRecords& records : ownedRecords())
        co_await deleteOwnedRecords(store, records, uid);
    static const std::vector<Subtree> travelChildren = {{QStringLiteral("countries"), {}}};
    const docstore::DocumentReference travel = store->collection(QStringLiteral("travelProfiles")).doc(uid);
    co_await deleteDocument(store, travel, travelChildren);

    static const std::vector<Subtree> leaves;
    const docstore::DocumentReference user = paths::user(store, uid);
    for (const QString& name : userDataSubcollections()) {
        const docstore::CollectionReference sub = user.collection(name);
        co_await deleteCollection(store, sub, leaves);
    }

    if (storage) {
        const QString photo = QStringLiteral("profile_photos/") + uid + QStringLiteral(".jpg");
        bool present = true;
        try {
            co_await storage->metadata(photo);
        } catch (const StorageError&) {
            // No photo (or no photo folder yet): nothing to remove.
            present = false;
        }
        if (present)
            co_await storage->remove(photo);
        // The traveller's own documents (the passport scan).
        co_await removeFolder(storage, QStringLiteral("traveller_documents/") + uid);
    }

    // Last, so that a failure part-way leaves a profile to retry from.
    co_await user.remove();
    co_return QVariantMap();
}

} // namespace

const QStringList& userDataSubcollections()
{
    static const QStringList names = {
        QStringLiteral("contacts"),
        QStringLiteral("contactRequests"),
        QStringLiteral("relationshipRequests"),
        QStringLiteral("notifications"),
        QStringLiteral("productGroups"),
        QStringLiteral("budgetHistory"),
        QStringLiteral("game_data"),
        QStringLiteral("shopLayouts"),
        QStringLiteral("netWorthSnapshots"),
        QStringLiteral("traveller_profile"),
        QStringLiteral("traveller_medical"),
    };
    return names;
}

void registerUserDataFunctions(Functions& functions, UserDataStoreProvider store, ObjectStorageProvider storage)
{
    functions.registerHandler(QStringLiteral("clearUserData"), [store, storage](CallContext context, QVariantMap) {
        return clearUserData(store ? store() : nullptr, storage ? storage() : nullptr, std::move(context));
    });
}

} // namespace platform
