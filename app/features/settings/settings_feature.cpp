/*
 * Registers a builder for the app settings screen id that ignores its parameters and returns a
 * new, parentless AppSettingsScreen.
 */
#include "app/features/settings/settings_feature.h"

#include "app/features/settings/app_settings_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerSettingsFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kAppSettings, [](const QVariantMap&) -> QWidget* { return new AppSettingsScreen(); });
}

} // namespace orvello
