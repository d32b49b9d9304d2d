#pragma once

#include "platform/secure_storage/secure_storage.h"

#include <QMap>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

#include <optional>

// The device's secure storage in memory; `broken` fails every call as a
// locked keyring would, and `delay` makes each call take that long, as a
// keyring over D-Bus does.
class MemorySecureStorage final : public platform::SecureStorage {
public:
    QMap<QString, QString> entries;
    bool broken = false;
    std::chrono::milliseconds delay{0};

    QCoro::Task<std::optional<QString>> read(const QString& key) override
    {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        check();
        const auto it = entries.constFind(key);
        co_return it == entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(const QString& key, const QString& value) override
    {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        check();
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString& key) override
    {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        check();
        entries.remove(key);
        co_return;
    }

private:
    void check() const
    {
        if (broken)
            throw platform::SecureStorageError(QStringLiteral("unavailable"), QStringLiteral("keyring locked"));
    }
};

