/*
 * Keeps one process-wide registry pointer, null until install() sets it, that every service lookup
 * goes through.
 */
#include "app/shared/services/platform_services.h"

namespace orvello {

namespace {
platform::PluginRegistry* gRegistry = nullptr;
}

void PlatformServices::install(platform::PluginRegistry* registry)
{
    gRegistry = registry;
}

platform::PluginRegistry* PlatformServices::registry()
{
    return gRegistry;
}

} // namespace orvello
