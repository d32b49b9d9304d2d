#include "app/features/groups/groups_feature.h"

#include "app/routes.h"
#include "app/shared/widgets/placeholder_page.h"

namespace orvello {

void registerGroupsFeature()
{
    RouteTable::instance().setBuilder(routes::kGroups, []() -> QWidget* {
        return new PlaceholderPage(QStringLiteral("Groups"), QStringLiteral("GroupListScreen"));
    });
}

} // namespace orvello
