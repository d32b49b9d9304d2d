#pragma once

#include "platform/core/service_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

class SecureStorageError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// Secrets of this device (the app-wide encryption key, the signed-in
// session) under string keys. Values are never logged. A failure to reach
// any store throws SecureStorageError.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    // The value under `key`, or nothing when none is stored.
    virtual QCoro::Task<std::optional<QString>> read(const QString& key) = 0;
    virtual QCoro::Task<> write(const QString& key, const QString& value) = 0;
    // Deleting a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(const QString& key) = 0;
};

} // namespace platform
