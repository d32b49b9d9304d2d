/*
 * Builds key providers as plain lambdas around two named coroutines.
 */
#include "platform/functions/service_key.h"

#include "platform/secure_storage/secure_storage.h"

namespace platform {

namespace {

    QCoro::Task<std::optional<QString>> serviceKeyRead(std::shared_ptr<SecureStorage> storage, QString storageKey)
    {
        if (!storage)
            co_return std::nullopt;
        co_return co_await storage->read(storageKey);
    }

    QCoro::Task<std::optional<QString>> serviceKeyGiven(QString key)
    {
        if (key.isEmpty())
            co_return std::nullopt;
        co_return key;
    }

} // namespace

ServiceKeyProvider serviceKeyIn(std::shared_ptr<SecureStorage> storage, QString storageKey)
{
    // The coroutine gets copies as parameters, which live in its own frame. Were the lambda itself
    // the coroutine, its captures would go with the closure, perhaps while the read still waits.
    return [storage, storageKey] { return serviceKeyRead(storage, storageKey); };
}

ServiceKeyProvider fixedServiceKey(QString key)
{
    return [key] { return serviceKeyGiven(key); };
}

} // namespace platform
