#include "platform/core/local/local_app_core.h"

#include "platform/core/log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace platform {

LocalAppCore::LocalAppCore(QString dataDirectory, QString programDataDirectory, QString applicationVersion)
    : dataDir_(std::move(dataDirectory))
    , programDataDir_(std::move(programDataDirectory))
    , version_(std::move(applicationVersion))
{
    QFile file(dataDir_ + QStringLiteral("/settings.json"));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        log::logFailure(log::service(), u"LocalAppCore.LocalAppCore", QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        log::logFailure(log::service(), u"LocalAppCore.LocalAppCore",
            QStringLiteral("ignoring malformed %1: %2").arg(file.fileName(), doc.isObject() ? error.errorString() : QStringLiteral("not an object")));
        return;
    }
    settings_ = doc.object();
}

QString LocalAppCore::assetsDirectory() const
{
    return programDataDir_ + QStringLiteral("/assets");
}

QVariant LocalAppCore::setting(const QString& key, const QVariant& fallback) const
{
    const auto it = overrides_.constFind(key);
    if (it != overrides_.constEnd())
        return *it;
    const QStringList parts = key.split(QLatin1Char('.'));
    QJsonValue value = settings_;
    for (const QString& part : parts) {
        if (!value.isObject())
            return fallback;
        value = value.toObject().value(part);
    }
    if (value.isUndefined() || value.isNull())
        return fallback;
    return value.toVariant();
}

void LocalAppCore::overrideSetting(const QString& key, const QVariant& value)
{
    overrides_.insert(key, value);
}

} // namespace platform
