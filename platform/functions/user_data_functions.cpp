#include "platform/functions/user_data_functions.h"

#include "platform/docstore/document_store.h"
#include "platform/functions/functions.h"

namespace platform {

namespace {

// Stays within one write batch per round.
constexpr qint64 kDeleteChunk = 400;

QCoro::Task<> deleteCollection(std::shared_ptr<docstore::DocumentStore> store, docstore::CollectionReference collection)
{
    for (;;) {
        const docstore::Query chunk = collection.limit(kDeleteChunk);
        const docstore::QuerySnapshot snapshot = co_await chunk.get();
        if (snapshot.empty())
            co_return;
        docstore::WriteBatch batch = store->batch();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            batch.remove(doc.reference());
        co_await batch.commit();
    }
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
    const docstore::DocumentReference user = store->collection(QStringLiteral("users")).doc(uid);

    for (const QString& name : userDataSubcollections())
        co_await deleteCollection(store, user.collection(name));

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
