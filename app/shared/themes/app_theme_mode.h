#pragma once

#include <QString>

#include <array>

namespace orvello {

// The look chosen on this device. The order is the stored order of choices
// in the settings; the names below are what "app_theme_mode" holds.
enum class AppThemeMode {
    light,
    dark,
    classic,
    highContrast,
};

inline constexpr std::array<AppThemeMode, 4> kAllThemeModes = {
    AppThemeMode::light, AppThemeMode::dark, AppThemeMode::classic, AppThemeMode::highContrast};

struct AppThemeModeX {
    // The mode whose name equals `text` exactly (letter case included);
    // anything else gives light.
    static AppThemeMode fromPrefs(const QString& text);
    // "light", "dark", "classic" or "highContrast".
    static QString name(AppThemeMode mode);
};

} // namespace orvello
