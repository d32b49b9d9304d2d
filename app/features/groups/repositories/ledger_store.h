#pragma once

#include "platform/docstore/document_store.h"

#include <QString>

#include <functional>
#include <memory>

namespace orvello::ledger {

// The app's default document store; throws "unavailable" when the host (or
// a test) registered none, so a repository call fails instead of crashing.
std::shared_ptr<docstore::DocumentStore> defaultStore();

// The signed-in user's id, empty when nobody is signed in. Repositories take
// one of these so that tests (and the shell, once sign-in exists) choose who
// is signed in; an empty function falls back to the process-wide source.
using CurrentUserId = std::function<QString()>;

void setDefaultCurrentUserSource(CurrentUserId source);
QString currentUserIdFrom(const CurrentUserId& source);

// Throws "invalid-argument" unless `id` can name one document and one key
// of a dotted field path.
void checkId(const QString& id);

// A field map from key, value pairs. Coroutines use this instead of a braced
// map: GCC 12 rejects initializer lists inside coroutine bodies.
inline void addFields(docstore::Map&) { }
template <typename V, typename... Rest>
void addFields(docstore::Map& map, QString key, V&& value, Rest&&... rest)
{
    map[std::move(key)] = docstore::Value(std::forward<V>(value));
    addFields(map, std::forward<Rest>(rest)...);
}
template <typename... Pairs>
docstore::Map fieldsOf(Pairs&&... pairs)
{
    docstore::Map map;
    addFields(map, std::forward<Pairs>(pairs)...);
    return map;
}

} // namespace orvello::ledger
