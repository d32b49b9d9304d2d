/*
 * Reads settings.json once, in the constructor, and answers lookups from memory. A file that is
 * missing, refused or malformed leaves settings_ empty, so construction still succeeds and lookups
 * give the caller's fallback. Values set through overrideSetting() are consulted before the file's
 * and are not written to it.
 */
#include "platform/core/local/local_app_core.h"

#include "platform/core/local/data_folder.h"
#include "platform/core/log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace platform {

namespace {

// Far above any real settings file, and small enough that a wrong file
// costs nothing to refuse.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

} // namespace

LocalAppCore::LocalAppCore(QString dataDirectory, QString programDataDirectory, QString applicationVersion)
    : dataDir_(std::move(dataDirectory))
    , programDataDir_(std::move(programDataDirectory))
    , version_(std::move(applicationVersion))
{
    const QString path = dataDir_ + QStringLiteral("/settings.json");
    QFile file;
    QString why;
    switch (openRegularFile(file, path, kMaxSettingsBytes, &why)) {
    // Having no settings file is a normal start, so it is not logged, unlike a file that is there
    // but cannot be used.
    case OpenOutcome::Missing:
        return;
    case OpenOutcome::Refused:
    case OpenOutcome::Failed:
        log::logFailure(log::service(), u"LocalAppCore.LocalAppCore", QStringLiteral("running on default settings: ") + why);
        return;
    case OpenOutcome::Opened:
        break;
    }
    // The size was checked when opening; one byte more shows a file that
    // grew since.
    const QByteArray bytes = file.read(kMaxSettingsBytes + 1);
    if (bytes.size() > kMaxSettingsBytes) {
        log::logFailure(log::service(), u"LocalAppCore.LocalAppCore",
            QStringLiteral("running on default settings: %1 is larger than %2 bytes").arg(path).arg(kMaxSettingsBytes));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // "[1]" parses without error but is refused as well, since lookups need an object at the top.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        log::logFailure(log::service(), u"LocalAppCore.LocalAppCore",
            QStringLiteral("ignoring malformed %1: %2")
                .arg(path, error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object")));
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
    // Overrides match the whole key: one for "smtp" does not change what "smtp.host" gives.
    const auto it = overrides_.constFind(key);
    if (it != overrides_.constEnd())
        return *it;
    const QStringList parts = key.split(QLatin1Char('.'));
    // Each part steps one level down: "smtp.host" takes the object under "smtp", then its "host".
    // If "host" is a string, "smtp.host.x" finds no object to enter and gives the fallback.
    QJsonValue value = settings_;
    for (const QString& part : parts) {
        if (!value.isObject())
            return fallback;
        value = value.toObject().value(part);
    }
    // An explicit null in the file counts as not set, while false, 0 and "" are returned as
    // values.
    if (value.isUndefined() || value.isNull())
        return fallback;
    return value.toVariant();
}

void LocalAppCore::overrideSetting(const QString& key, const QVariant& value)
{
    overrides_.insert(key, value);
}

} // namespace platform
