#include "app/features/auth/auth_feature.h"

#include "app/login_screen.h"
#include "app/routes.h"
#include "app/shared/services/platform_services.h"
#include "platform/auth/auth.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

namespace orvello {

namespace {

// Looked up when the route opens, not when it is registered: the services
// may be installed (or replaced) after start-up has registered the feature.
LoginScreenServices appServices()
{
    LoginScreenServices services;
    services.auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    if (const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore)))
        services.assetsDirectory = core->assetsDirectory();
    return services;
}

} // namespace

void registerAuthFeature()
{
    RouteTable::instance().setBuilder(routes::kLogin, []() -> QWidget* { return new LoginScreen(appServices()); });
}

} // namespace orvello
