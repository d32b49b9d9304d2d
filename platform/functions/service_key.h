#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class SecureStorage;

// An outside service's key, asked for at each call (so a key stored or
// replaced while the program runs is used at once); none while nobody has
// stored one.
using ServiceKeyProvider = std::function<QCoro::Task<std::optional<QString>>()>;

// The key kept in `storage` under `storageKey`; none without a storage.
ServiceKeyProvider serviceKeyIn(std::shared_ptr<SecureStorage> storage, QString storageKey);
// A key given once (the server reads it from a file at start); none when empty.
ServiceKeyProvider fixedServiceKey(QString key);

} // namespace platform
