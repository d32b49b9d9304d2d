#include "app/shared/services/user_data_functions.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"
#include "platform/storage/object_storage.h"

namespace orvello {

namespace {

// Stays within one write batch per round.
constexpr qint64 kDeleteChunk = 400;

QCoro::Task<> deleteCollection(docstore::CollectionReference collection)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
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

QCoro::Task<QVariantMap> clearUserData(platform::CallContext context, QVariantMap)
{
    if (!context.signedIn())
        throw platform::FunctionsError(QStringLiteral("unauthenticated"), QStringLiteral("Sign in to delete your data."));
    const QString uid = context.uid;
    docstore::DocumentStore::checkSegment(uid);
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference user = store->collection(QStringLiteral("users")).doc(uid);

    for (const QString& name : userDataSubcollections())
        co_await deleteCollection(user.collection(name));

    if (const auto storage = PlatformServices::get<platform::ObjectStorage>(
            QString::fromLatin1(platform::plugins::kObjectStorage))) {
        const QString photo = QStringLiteral("profile_photos/") + uid + QStringLiteral(".jpg");
        bool present = true;
        try {
            co_await storage->metadata(photo);
        } catch (const platform::StorageError&) {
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

void registerUserDataFunctions(platform::Functions& functions)
{
    functions.registerHandler(QStringLiteral("clearUserData"), &clearUserData);
}

} // namespace orvello
