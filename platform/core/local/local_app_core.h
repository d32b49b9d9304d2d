#pragma once

#include "platform/core/app_core.h"

namespace platform {

class LocalAppCore final : public AppCore {
public:
    // Reads <dataDirectory>/settings.json once; a missing or malformed file
    // gives no settings (logged), never a failure to start. Only a regular
    // file of at most 1 MiB is read, and never through a symbolic link: a
    // link, a FIFO or a device there is logged in one line and ignored.
    LocalAppCore(QString dataDirectory, QString programDataDirectory, QString applicationVersion);

    QString dataDirectory() const override { return dataDir_; }
    QString programDataDirectory() const override { return programDataDir_; }
    QString assetsDirectory() const override;
    QString applicationVersion() const override { return version_; }
    QVariant setting(const QString& key, const QVariant& fallback = {}) const override;

    // For tests and for settings given on start-up.
    void overrideSetting(const QString& key, const QVariant& value);

private:
    QString dataDir_;
    QString programDataDir_;
    QString version_;
    QJsonObject settings_;
    QVariantMap overrides_;
};

} // namespace platform
