#include "host/plugin_registration.h"

#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/connectivity/local/network_information_connectivity.h"
#include "platform/http/local/qt_http_client.h"
#include "platform/links/local/desktop_url_launcher.h"
#include "platform/links/local/local_app_links.h"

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
        {plugins::kAppLinks,
         [core](platform::PluginRegistry& r, const QString& name) {
             // The program's start-up made it (with the start's link); other
             // hosts of the table get one without an initial link.
             auto links = platform::LocalAppLinks::processInstance();
             if (!links)
                 links = std::make_shared<platform::LocalAppLinks>(core->dataDirectory(), std::nullopt);
             r.add<platform::AppLinks>(name, links);
         }},
        {plugins::kAudioPlayback, placeholder},
        {plugins::kDocumentStore, placeholder},
        {plugins::kConnectivity,
         [](platform::PluginRegistry& r, const QString& name) {
             r.add<platform::Connectivity>(name, std::make_shared<platform::NetworkInformationConnectivity>());
         }},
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
        {plugins::kUrlLauncher,
         [](platform::PluginRegistry& r, const QString& name) {
             r.add<platform::UrlLauncher>(name, std::make_shared<platform::DesktopUrlLauncher>());
         }},
    };
    for (const auto& [name, reg] : table)
        reg(registry, QString::fromLatin1(name));

    registry.add<platform::HttpClient>(QString::fromLatin1(plugins::kHttp), std::make_shared<platform::QtHttpClient>());
}

} // namespace host
