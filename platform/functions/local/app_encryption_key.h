#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace docstore {
class DocumentStore;
}

namespace platform {

// The one key, the same for every user, that the app encrypts travellers'
// sensitive fields with; the app reads it from _config/encryption after
// each sign-in and reads no key from anywhere else. A store without one
// gets a new random key the first time a server, or the app keeping its
// own store, starts on it, so nobody has to make it by hand. One already
// there is never replaced: what was encrypted with it could not be read
// again. Like every other secret it stays in the store it is made for and
// is never logged. True when this call made the key.
QCoro::Task<bool> ensureAppEncryptionKey(std::shared_ptr<docstore::DocumentStore> store);

} // namespace platform
