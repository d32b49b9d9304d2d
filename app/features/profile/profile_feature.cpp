#include "app/features/profile/profile_feature.h"

#include "app/routes.h"
#include "app/shared/widgets/placeholder_page.h"

namespace orvello {

void registerProfileFeature()
{
    RouteTable::instance().setBuilder(routes::kProfile, []() -> QWidget* {
        return new PlaceholderPage(QStringLiteral("Profile"), QStringLiteral("UserProfileScreen"));
    });
}

} // namespace orvello
