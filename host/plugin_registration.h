#pragma once

#include <memory>

namespace platform {
class PluginRegistry;
class AppCore;
}

namespace host {

// Registers the platform plugins in their fixed order. A plugin whose
// service is not built on this machine is registered as a placeholder that
// reports "unavailable".
void registerPlugins(platform::PluginRegistry& registry, std::shared_ptr<platform::AppCore> core);

} // namespace host
