#pragma once

#include "app/shared/themes/app_theme_mode.h"

#include <QByteArray>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class Preferences;
}

namespace orvello {

// The theme mode in force for the whole app, kept in this device's local
// preferences under "app_theme_mode" (never in the user document).
class ThemeService : public QObject {
    Q_OBJECT
public:
    static ThemeService& instance();
    static QString preferenceKey() { return QStringLiteral("app_theme_mode"); }
    static QString preferencesPluginName() { return QStringLiteral("preferences"); }

    // The app uses instance(); tests build their own.
    explicit ThemeService(QObject* parent = nullptr);

    AppThemeMode mode() const { return mode_; }

    // Opens the preferences plugin, keeps it and loads the stored mode (an
    // unknown name gives light). Fails when the plugin is not available.
    QCoro::Task<> init();
    // The same with a store the caller already has.
    QCoro::Task<> init(std::shared_ptr<platform::Preferences> preferences);

    // Takes effect at once (modeChanged only when the mode differs), then
    // saves the name when init has run; without it the mode holds for this
    // run only. A failed save is rethrown; the mode stays set.
    QCoro::Task<> setMode(AppThemeMode mode);

signals:
    void modeChanged(orvello::AppThemeMode mode);

private:
    AppThemeMode mode_ = AppThemeMode::light;
    std::shared_ptr<platform::Preferences> preferences_;
};

// The bytes of a profile photo uploaded in this run, shown by the avatars
// before the stored photo address has been reloaded. Never stored.
class ProfilePhotoNotifier : public QObject {
    Q_OBJECT
public:
    static ProfilePhotoNotifier& instance();
    explicit ProfilePhotoNotifier(QObject* parent = nullptr);

    const std::optional<QByteArray>& value() const { return value_; }
    // Notifies only when the value differs from the one held.
    void setValue(std::optional<QByteArray> value);

signals:
    void changed();

private:
    std::optional<QByteArray> value_;
};

inline ProfilePhotoNotifier& profilePhotoNotifier()
{
    return ProfilePhotoNotifier::instance();
}

// Applies the current mode's theme to the application now and again on
// every change, for as long as `context` lives. The root view calls this
// once after ThemeService::init, before its first frame.
void followThemeMode(QObject* context);

} // namespace orvello
