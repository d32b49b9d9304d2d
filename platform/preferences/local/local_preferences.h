#pragma once

#include "platform/preferences/preferences.h"

#include <QJsonObject>

namespace platform {

// Preferences kept in one JSON file (preferences.json in the data folder),
// replaced atomically on every write. A file that cannot be read as
// preferences is moved aside (never overwritten) and the store starts empty.
class LocalPreferences final : public Preferences {
public:
    explicit LocalPreferences(const QString& dataDirectory);

    std::optional<QString> getString(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<double> getDouble(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    bool containsKey(const QString& key) const override;
    QStringList keys() const override;

    QCoro::Task<> setString(const QString& key, const QString& value) override;
    QCoro::Task<> setInt(const QString& key, qint64 value) override;
    QCoro::Task<> setDouble(const QString& key, double value) override;
    QCoro::Task<> setBool(const QString& key, bool value) override;
    QCoro::Task<> setStringList(const QString& key, const QStringList& value) override;
    QCoro::Task<> remove(const QString& key) override;
    QCoro::Task<> clear() override;

    QString filePath() const { return path_; }

private:
    std::optional<QJsonValue> typed(const QString& key, const QString& type) const;
    void store(const QJsonObject& next);
    void put(const QString& key, const QString& type, const QJsonValue& value);
    void load();

    QString path_;
    // key -> {"type": ..., "value": ...}
    QJsonObject entries_;
};

} // namespace platform
