/*
 * Registers the builder that creates the kitchen hub under its screen name; it ignores the
 * arguments it is handed.
 */
#include "app/features/kitchen/kitchen_feature.h"

#include "app/features/kitchen/kitchen_shopping_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerKitchenFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kKitchenShopping, [](const QVariantMap&) -> QWidget* { return new KitchenShoppingScreen(); });
}

} // namespace orvello
