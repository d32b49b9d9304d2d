#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace docstore {
class DocumentStore;
}

namespace platform {

// The operators' one key, the same for every user, that travellers'
// sensitive fields were encrypted with before each owner had a key of its
// own. It stays in _config/encryption, which no client reads: the server
// function "decryptLegacyFields" reads those values back. A store without one
// gets a new random key the first time a server, or the app keeping its
// own store, starts on it, so nobody has to make it by hand. One already
// there is never replaced: what was encrypted with it could not be read
// again. Like every other secret it stays in the store it is made for and
// is never logged. True when this call made the key.
QCoro::Task<bool> ensureAppEncryptionKey(std::shared_ptr<docstore::DocumentStore> store);

} // namespace platform
