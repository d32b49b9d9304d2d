#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>

namespace platform {

// Where the app's files live and how it is configured: the "core" plugin.
class AppCore {
public:
    virtual ~AppCore() = default;

    // The user's data folder (documents, objects, preferences, outbox).
    virtual QString dataDirectory() const = 0;
    // The program's read-only data folder ("data" beside the program).
    virtual QString programDataDirectory() const = 0;
    virtual QString assetsDirectory() const = 0;
    // The product version of the running program, e.g. "1.0.0+35".
    virtual QString applicationVersion() const = 0;
    // A value from the settings file (settings.json in the data folder);
    // dotted keys reach into nested objects ("smtp.host"). Outside web
    // addresses and credentials are settings, never constants.
    virtual QVariant setting(const QString& key, const QVariant& fallback = {}) const = 0;
};

// The user's data folder: $ORVELLO_DATA_DIR when set, else the XDG data
// folder ($XDG_DATA_HOME or ~/.local/share) joined with "orvello".
QString resolveUserDataDirectory();

} // namespace platform
