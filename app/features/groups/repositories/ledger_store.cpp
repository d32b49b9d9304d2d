/*
 * Gives the ledger code its document store, the id of the signed-in user and a check on ids. The
 * user id comes from the function passed in, or else from one process-wide source that stays unset
 * until setDefaultCurrentUserSource() fills it.
 */
#include "app/features/groups/repositories/ledger_store.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"

namespace orvello::ledger {

namespace {
CurrentUserId& defaultSource()
{
    static CurrentUserId source;
    return source;
}
} // namespace

std::shared_ptr<docstore::DocumentStore> defaultStore()
{
    auto store = PlatformServices::get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    if (!store)
        throw docstore::StoreError::unavailable(QStringLiteral("the document store is not available"));
    return store;
}

void setDefaultCurrentUserSource(CurrentUserId source) { defaultSource() = std::move(source); }

QString currentUserIdFrom(const CurrentUserId& source)
{
    if (source)
        return source();
    // With neither source set, the result is an empty id, the same answer as for nobody signed in.
    if (defaultSource())
        return defaultSource()();
    return {};
}

void checkId(const QString& id)
{
    docstore::DocumentStore::checkSegment(id);
    // A dot would make memberRates.<id> address a nested field of another key.
    if (id.contains(u'.'))
        throw docstore::StoreError::invalidArgument(QStringLiteral("an id may not contain \".\": ") + id);
}

} // namespace orvello::ledger
