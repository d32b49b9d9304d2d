/*
 * Holds the app's theme mode and the latest profile photo bytes in two process-wide objects that
 * announce changes by signal. init reads the stored mode from the local preferences and keeps the
 * store, setMode changes the mode and saves it there, and followThemeMode passes the mode on to
 * AppThemes.
 */
#include "app/shared/services/theme_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/service_error.h"
#include "platform/preferences/preferences.h"

namespace orvello {

ThemeService& ThemeService::instance()
{
    // Created on first use and never deleted, so no QObject destructor runs during static
    // destruction, when the application object may be gone.
    static ThemeService* service = new ThemeService;
    return *service;
}

ThemeService::ThemeService(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<> ThemeService::init()
{
    auto preferences = PlatformServices::get<platform::Preferences>(preferencesPluginName());
    if (!preferences)
        throw platform::ServiceError(QStringLiteral("unavailable"),
                                     QStringLiteral("Local preferences are not available on this device."));
    co_await init(std::move(preferences));
}

QCoro::Task<> ThemeService::init(std::shared_ptr<platform::Preferences> preferences)
{
    if (!preferences)
        throw platform::ServiceError(QStringLiteral("unavailable"),
                                     QStringLiteral("Local preferences are not available on this device."));
    // Kept before the read, so later setMode calls can save even when no mode is stored yet.
    preferences_ = std::move(preferences);
    const std::optional<QString> stored = preferences_->getString(preferenceKey());
    if (stored) {
        const AppThemeMode next = AppThemeModeX::fromPrefs(*stored);
        // A stored mode equal to the current one, such as light on a first start, emits nothing;
        // listeners must read mode() for their starting value.
        if (next != mode_) {
            mode_ = next;
            emit modeChanged(mode_);
        }
    }
    co_return;
}

QCoro::Task<> ThemeService::setMode(AppThemeMode mode)
{
    if (mode != mode_) {
        mode_ = mode;
        emit modeChanged(mode_);
    }
    // Held so the store outlives the save even if init swaps it meanwhile.
    std::shared_ptr<platform::Preferences> preferences = preferences_;
    if (preferences)
        co_await preferences->setString(preferenceKey(), AppThemeModeX::name(mode));
}

ProfilePhotoNotifier& ProfilePhotoNotifier::instance()
{
    static ProfilePhotoNotifier* notifier = new ProfilePhotoNotifier;
    return *notifier;
}

ProfilePhotoNotifier::ProfilePhotoNotifier(QObject* parent)
    : QObject(parent)
{
}

void ProfilePhotoNotifier::setValue(std::optional<QByteArray> value)
{
    // Compares the bytes, not just presence: setting an equal photo again is silent, while no
    // photo and an empty byte array count as different.
    if (value == value_)
        return;
    value_ = std::move(value);
    emit changed();
}

void followThemeMode(QObject* context)
{
    ThemeService& service = ThemeService::instance();
    // Needed besides the connection, because a mode loaded by an earlier init has already sent its
    // signal.
    AppThemes::apply(service.mode());
    QObject::connect(&service, &ThemeService::modeChanged, context, [](AppThemeMode mode) { AppThemes::apply(mode); });
}

} // namespace orvello
