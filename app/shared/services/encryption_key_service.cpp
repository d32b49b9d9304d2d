#include "app/shared/services/encryption_key_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "platform/core/plugin_names.h"
#include "platform/secure_storage/secure_storage.h"

#include <stdexcept>

namespace orvello {

namespace {

std::shared_ptr<platform::SecureStorage> secureStorage()
{
    std::shared_ptr<platform::SecureStorage> storage
        = PlatformServices::get<platform::SecureStorage>(platform::plugins::kSecureStorage);
    if (!storage)
        throw platform::SecureStorageError(QStringLiteral("unavailable"),
                                           QStringLiteral("No secure storage on this device"));
    return storage;
}

} // namespace

EncryptionKeyService& EncryptionKeyService::instance()
{
    static EncryptionKeyService service;
    return service;
}

QString EncryptionKeyService::getKey() const
{
    if (!key_)
        throw std::logic_error("Encryption key not loaded \u2014 ensure fetchAndCache() completes after login.");
    return *key_;
}

QCoro::Task<> EncryptionKeyService::fetchAndCache()
{
    if (key_)
        co_return;
    // A sign-out while this waits must not leave the key in memory or on
    // the device for whoever signs in next.
    const quint64 generation = generation_;
    const std::shared_ptr<platform::SecureStorage> storage = secureStorage();
    const QString entry = storageKey();
    const std::optional<QString> cached = co_await storage->read(entry);
    if (generation != generation_)
        co_return;
    if (cached && !cached->isEmpty()) {
        key_ = *cached;
        co_return;
    }

    const docstore::DocumentReference doc = defaultStore()->doc(QStringLiteral("_config/encryption"));
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (generation != generation_)
        co_return;
    const docstore::Value value = snapshot.get("key");
    const QString key = value.isString() ? value.toString() : QString();
    if (key.isEmpty())
        throw std::runtime_error("App encryption key not found in Firestore (_config/encryption). "
                                 "Run the one-time create_key admin script to create it.");
    key_ = key;
    co_await storage->write(entry, key);
    // A clear during the write may have removed the entry before it landed;
    // unless a later sign-in has loaded the key again, it goes now.
    if (generation != generation_ && !key_)
        co_await storage->remove(entry);
}

QCoro::Task<> EncryptionKeyService::clear()
{
    key_.reset();
    ++generation_;
    const std::shared_ptr<platform::SecureStorage> storage = secureStorage();
    const QString entry = storageKey();
    co_await storage->remove(entry);
}

} // namespace orvello
