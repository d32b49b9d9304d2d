/*
 * Ties four shopping screens to their ids in the screen registry, so that they can be built from a
 * map of parameters. Each builder reads its keys, packs them into the screen's arguments and
 * returns a new widget. The lambdas capture nothing, so they stay valid after the registering call
 * has returned.
 */
#include "app/features/shopping/shopping_feature.h"

#include "app/features/shopping/screens/shopping_home_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_template_detail_screen.h"
#include "app/features/shopping/screens/product_groups_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerShoppingFeature()
{
    // Opened bare by the favourite, the tools and kitchen hubs, with
    // `householdId` by the household hub.
    ScreenRegistry::instance().setBuilder(screens::kShoppingHome, [](const QVariantMap& params) -> QWidget* {
        // A missing key gives an invalid QVariant and so an empty string, which becomes nullopt
        // here: the screen never gets an empty id as if it were a household.
        const QString household = params.value(QStringLiteral("householdId")).toString();
        return new ShoppingHomeScreen(household.isEmpty() ? std::nullopt : std::optional<QString>(household));
    });
    ScreenRegistry::instance().setBuilder(screens::kShoppingListDetail, [](const QVariantMap& params) -> QWidget* {
        ShoppingListArgs args;
        args.listId = params.value(QStringLiteral("listId")).toString();
        args.listName = params.value(QStringLiteral("listName")).toString();
        args.shopName = params.value(QStringLiteral("shopName")).toString();
        args.period = shoppingPeriodFromName(params.value(QStringLiteral("period")).toString());
        const QString household = params.value(QStringLiteral("householdId")).toString();
        // The id stays unset when absent or empty, unlike the text arguments above, which are
        // passed on even when empty.
        if (!household.isEmpty())
            args.householdId = household;
        // Without the key this is false, so a caller that says nothing opens the list as not
        // archived.
        args.archived = params.value(QStringLiteral("archived")).toBool();
        return new ShoppingListDetailScreen(std::move(args));
    });
    ScreenRegistry::instance().setBuilder(screens::kShoppingTemplateDetail, [](const QVariantMap& params) -> QWidget* {
        ShoppingTemplateArgs args;
        args.templateId = params.value(QStringLiteral("templateId")).toString();
        args.templateName = params.value(QStringLiteral("templateName")).toString();
        args.shopName = params.value(QStringLiteral("shopName")).toString();
        args.period = shoppingPeriodFromName(params.value(QStringLiteral("period")).toString());
        return new ShoppingTemplateDetailScreen(std::move(args));
    });
    ScreenRegistry::instance().setBuilder(screens::kProductGroups, [](const QVariantMap&) -> QWidget* {
        return new ProductGroupsScreen();
    });
}

} // namespace orvello
