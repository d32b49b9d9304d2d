#pragma once

// Cook mode on the leek soup of the editor's shots: on the second step with
// its own timer and the first step's running, so the bar lists both; and on
// the third step once its timer has run out, with its banner. The beats are
// given by hand, so the figures are the same on every run.

#include "app/features/cookbook/screens/cookbook_cook_mode_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/recipe_edit_shot.h"
#include "tests/screenshots/recipe_shot_support.h"

#include <QPushButton>

#include <functional>

namespace cook_mode_shot {

using recipe_shot_support::settle;

enum class Shot { timers, finished };

inline void beats(orvello::CookbookCookModeState& state, int count)
{
    for (int i = 0; i < count; ++i)
        state.onTick();
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(Shot shot)
{
    return [shot](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const orvello::RecipeRepository repo(QStringLiteral("recipes"), QStringLiteral("recipe_images"));
        auto* screen = new orvello::CookbookCookModeScreen(recipe_edit_shot::soup(), repo);
        screen->resize(1280, 800);
        screen->show();
        settle(100);
        orvello::CookbookCookModeState& state = screen->state();
        const std::vector<orvello::RecipeStep> steps = state.steps();

        state.startTimer(steps[0]);
        beats(state, 95);
        state.toggleIngredient(QStringLiteral("i1"));
        state.goNext();
        state.startTimer(steps[1]);
        state.toggleIngredient(QStringLiteral("i2"));
        beats(state, 200);
        if (shot == Shot::finished) {
            orvello::BannerQueue::instance().attach(screen);
            state.goNext();
            state.startTimer(steps[2]);
            beats(state, 91);
        }
        // The ticker's own beats would move the figures between the sizes.
        state.stop();
        settle(300);
        return screen;
    };
}

} // namespace cook_mode_shot
