/*
 * Hooks the My Tools hub into the screen registry, whose builder makes a new parentless widget per
 * call.
 */
#include "app/features/tools/tools_feature.h"

#include "app/features/tools/my_tools_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerToolsFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kMyTools, [](const QVariantMap&) -> QWidget* { return new MyToolsScreen(); });
}

} // namespace orvello
