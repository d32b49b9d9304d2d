#pragma once

#include "platform/core/plugin_registry.h"

#include <QString>

#include <memory>

namespace orvello {

// The app's one door to the platform: the registry the host handed to the
// entry point (or a test handed in its place). Services are looked up by
// plugin name and interface; an unavailable plugin answers null.
class PlatformServices {
public:
    static void install(platform::PluginRegistry* registry);
    static platform::PluginRegistry* registry();

    template <typename T>
    static std::shared_ptr<T> get(const QString& pluginName)
    {
        platform::PluginRegistry* r = registry();
        return r ? r->get<T>(pluginName) : nullptr;
    }
    // For the names in platform/core/plugin_names.h.
    template <typename T>
    static std::shared_ptr<T> get(const char* pluginName)
    {
        return get<T>(QString::fromLatin1(pluginName));
    }
};

} // namespace orvello
