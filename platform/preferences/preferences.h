#pragma once

#include "platform/core/service_error.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

class PreferencesError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// Per-device key-value choices (theme mode, welcome cards, game saves).
// Values keep their type: a key read as another type than it was stored
// with answers "nothing", never a converted value, so a game that stored an
// integer is not handed a text. Reads answer from memory; writes reach the
// disk before their task completes and fail with PreferencesError when the
// file cannot be written (the value in memory is then unchanged).
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual std::optional<double> getDouble(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual bool containsKey(const QString& key) const = 0;
    // Every stored key, sorted.
    virtual QStringList keys() const = 0;

    virtual QCoro::Task<> setString(const QString& key, const QString& value) = 0;
    virtual QCoro::Task<> setInt(const QString& key, qint64 value) = 0;
    virtual QCoro::Task<> setDouble(const QString& key, double value) = 0;
    virtual QCoro::Task<> setBool(const QString& key, bool value) = 0;
    virtual QCoro::Task<> setStringList(const QString& key, const QStringList& value) = 0;
    // Removing a key that is not stored succeeds.
    virtual QCoro::Task<> remove(const QString& key) = 0;
    virtual QCoro::Task<> clear() = 0;
};

} // namespace platform
