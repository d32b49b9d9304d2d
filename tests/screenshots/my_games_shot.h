#pragma once

// The games hub in the light theme. The tree holds no game pictures, so
// every card shows its tinted stand-in.

#include "app/features/games/my_games_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"

#include <functional>

namespace my_games_shot {

inline std::function<QWidget*(platform::HostContext&)> hubShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new orvello::MyGamesScreen();
        window->resize(520, 900);
        window->setAutoFillBackground(true);
        return window;
    };
}

} // namespace my_games_shot
