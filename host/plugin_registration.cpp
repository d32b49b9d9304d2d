#include "host/plugin_registration.h"

#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"

#include <functional>

namespace host {

namespace plugins = platform::plugins;

void registerPlugins(platform::PluginRegistry& registry, std::shared_ptr<platform::AppCore> core)
{
    using Register = std::function<void(platform::PluginRegistry&, const QString& name)>;
    const auto placeholder = [](platform::PluginRegistry& r, const QString& name) { r.addPlaceholder(name); };

    // One row per plugin, in registration order. A row whose service exists
    // constructs it; the rest stay placeholders until their service is built.
    const std::pair<const char*, Register> table[] = {
        {plugins::kAppLinks, placeholder},
        {plugins::kAudioPlayback, placeholder},
        {plugins::kDocumentStore, placeholder},
        {plugins::kConnectivity, placeholder},
        {plugins::kFileDialogs, placeholder},
        {plugins::kAuth, placeholder},
        {plugins::kCore, [core](platform::PluginRegistry& r, const QString& name) { r.add<platform::AppCore>(name, core); }},
        {plugins::kObjectStorage, placeholder},
        {plugins::kSecureStorage, placeholder},
        {plugins::kTimeZone, placeholder},
        {plugins::kGallerySaver, placeholder},
        {plugins::kGeolocation, placeholder},
        {plugins::kLocalAuth, placeholder},
        {plugins::kPrinting, placeholder},
        {plugins::kAudioRecorder, placeholder},
        {plugins::kShare, placeholder},
        {plugins::kSpeechToText, placeholder},
        {plugins::kUrlLauncher, placeholder},
    };
    for (const auto& [name, reg] : table)
        reg(registry, QString::fromLatin1(name));
}

} // namespace host
