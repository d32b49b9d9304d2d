#pragma once

// The recipe editor's two ingredient dialogs as a cook meets them: 2 cups
// of plain flour converted to grams, and four pasted lines under a heading
// previewed before they are added to a list of four.

#include "app/features/cookbook/screens/conversion_dialog.h"
#include "app/features/cookbook/screens/ingredient_paste_dialog.h"
#include "app/features/cookbook/services/recipe_unit_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include <functional>

namespace recipe_dialogs_shot {

inline std::function<QWidget*(platform::HostContext&)> conversionShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QString flour = QStringLiteral("plain flour");
        auto* dialog = new orvello::ConversionDialog(
            2, QStringLiteral("cup"), flour, orvello::RecipeUnitService::targetUnitsFor(QStringLiteral("cup"), flour));
        dialog->targetBox()->setCurrentText(QStringLiteral("g"));
        dialog->show();
        shot_support::spinUntil([] { return false; }, 300);
        return dialog;
    };
}

inline std::function<QWidget*(platform::HostContext&)> pasteShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* dialog = new orvello::IngredientPasteDialog(4, std::nullopt,
            {QStringLiteral("Main"), QStringLiteral("Marinade"), QStringLiteral("Sauce"), QStringLiteral("Garnish")});
        dialog->textField()->setPlainText(QStringLiteral(
            "Pancakes:\n1\u00BD cups plain flour\n2 tsp baking powder\n2 eggs, beaten\n300 ml milk (optional)"));
        dialog->show();
        shot_support::spinUntil([] { return false; }, 300);
        return dialog;
    };
}

} // namespace recipe_dialogs_shot
