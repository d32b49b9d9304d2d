#pragma once

// The recipe editor's ingredients and method tabs on their own, in a
// centred column as the editor shows them: ingredients in two sections, one
// being edited, and steps with timers and links, one being edited.

#include "app/features/cookbook/screens/ingredients_tab.h"
#include "app/features/cookbook/screens/ingredients_tab_state.h"
#include "app/features/cookbook/screens/steps_tab.h"
#include "app/features/cookbook/screens/steps_tab_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/scroll_page.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/recipe_shot_support.h"

#include <QHBoxLayout>

#include <functional>
#include <optional>
#include <vector>

namespace recipe_tabs_shot {

using recipe_shot_support::ingredient;
using recipe_shot_support::settle;
using recipe_shot_support::step;

inline std::vector<orvello::RecipeIngredient> shotIngredients()
{
    return {
        ingredient("i1", 500, "g", "beef mince", "", "Main", 0),
        ingredient("i2", 1, "", "onion", "finely chopped", "Main", 1),
        ingredient("i3", 2, "cloves", "garlic", "crushed", "Main", 2),
        ingredient("i4", 400, "g", "chopped tomatoes", "", "Sauce", 3),
        ingredient("i5", 2, "tbsp", "tomato purée", "", "Sauce", 4),
        ingredient("i6", 0.5, "tsp", "dried oregano", "", "Sauce", 5),
        ingredient("i7", 1, "handful", "fresh basil", "torn", "Sauce", 6, true),
    };
}

// The tab in a centred column of the editor's width.
inline QWidget* shotHost(QWidget* tab)
{
    auto* host = new QWidget;
    host->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(16, 16, 16, 16);
    row->addStretch(1);
    tab->setMaximumWidth(orvello::pageWidthLimit(orvello::PageWidth::Form));
    tab->setMinimumWidth(orvello::pageWidthLimit(orvello::PageWidth::Form));
    row->addWidget(tab, 0);
    row->addStretch(1);
    return host;
}

inline std::function<QWidget*(platform::HostContext&)> ingredientsShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* tab = new orvello::IngredientsTab(shotIngredients(), {});
        QWidget* host = shotHost(tab);
        host->resize(1280, 800);
        host->show();
        tab->state().startEdit(5);
        settle(300);
        return host;
    };
}

inline std::function<QWidget*(platform::HostContext&)> stepsShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using orvello::RecipeStep;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        std::vector<RecipeStep> steps {
            step("s1", 1, "Brown the mince in a large pan over a high heat.", 480, {QStringLiteral("i1")}),
            step("s2", 2, "Add the onion and garlic and soften.", 300, {QStringLiteral("i2"), QStringLiteral("i3")}),
            step("s3", 3, "Stir in the tomatoes, purée and oregano, then simmer gently until thick.", 1530,
                {QStringLiteral("i4"), QStringLiteral("i5"), QStringLiteral("i6")}),
            step("s4", 4, "Tear over the basil and serve.", std::nullopt, {}),
        };
        auto* tab = new orvello::StepsTab(std::move(steps), shotIngredients(), {});
        QWidget* host = shotHost(tab);
        host->resize(1280, 800);
        host->show();
        tab->state().startEdit(2);
        settle(300);
        return host;
    };
}

} // namespace recipe_tabs_shot
