/*
 * Converts theme modes to their stored names and back, with fromPrefs comparing against name() so
 * that both directions share one switch.
 */
#include "app/shared/themes/app_theme_mode.h"

namespace orvello {

AppThemeMode AppThemeModeX::fromPrefs(const QString& text)
{
    for (AppThemeMode mode : kAllThemeModes)
        if (name(mode) == text)
            return mode;
    return AppThemeMode::light;
}

QString AppThemeModeX::name(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    case AppThemeMode::classic:
        return QStringLiteral("classic");
    case AppThemeMode::highContrast:
        return QStringLiteral("highContrast");
    }
    // Reached only when `mode` holds a value outside the enum.
    return QStringLiteral("light");
}

} // namespace orvello
