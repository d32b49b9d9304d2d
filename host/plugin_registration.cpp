#include "host/plugin_registration.h"

#include "platform/core/app_core.h"
#include "platform/core/log.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/connectivity/local/network_information_connectivity.h"
#include "platform/device/local/local_device_services.h"
#include "platform/device/local/qt_file_dialogs.h"
#include "platform/device/local/system_time_zone.h"
#include "platform/messaging/local/in_process_push_bus.h"
#include "platform/notifications/local/dbus_local_notifications.h"
#include "platform/http/local/qt_http_client.h"
#include "platform/links/local/desktop_url_launcher.h"
#include "platform/links/local/local_app_links.h"
#include "platform/mail/local/local_mail_worker.h"
#include "platform/auth/local/local_auth.h"
#include "platform/functions/local/local_functions.h"
#include "platform/functions/local/product_group_functions.h"
#include "platform/preferences/local/local_preferences.h"
#include "platform/secure_storage/local/local_secure_storage.h"
#include "platform/storage/local/local_object_storage.h"

#include <QDir>

#include <functional>
#include <vector>

namespace host {

namespace plugins = platform::plugins;

namespace {
// Work the services started that must run to its end before they are torn
// down: a program closed while the kept session is still being looked at
// would leave it suspended for good, holding the account service.
int pendingStartupWork = 0;
std::vector<std::function<void()>> afterStartupWork;

void startupWorkDone()
{
    if (--pendingStartupWork > 0)
        return;
    auto waiting = std::move(afterStartupWork);
    afterStartupWork.clear();
    for (const auto& run : waiting)
        run();
}
} // namespace

void registerPlugins(platform::PluginRegistry& registry, std::shared_ptr<platform::AppCore> core)
{
    using Register = std::function<void(platform::PluginRegistry&, const QString& name)>;
    const auto placeholder = [](platform::PluginRegistry& r, const QString& name) { r.addPlaceholder(name); };

    // The account service keeps its session in secure storage, and the
    // server functions ask it who is calling, so these are made up front.
    auto secureStorage = std::make_shared<platform::LocalSecureStorage>(core->dataDirectory());
    std::shared_ptr<platform::LocalAuth> auth;
    QString authFailure;
    try {
        platform::LocalAuth::Options authOptions;
        authOptions.dataDirectory = core->dataDirectory();
        authOptions.secureStorage = secureStorage;
        // A kept session ends after this many days without use.
        const int idleDays = core->setting(QStringLiteral("auth.sessionIdleDays"), 30).toInt();
        if (idleDays > 0)
            authOptions.sessionIdleLimit = std::chrono::hours(24) * idleDays;
        auth = std::make_shared<platform::LocalAuth>(authOptions);
        // Holds the service until the kept session has been looked at.
        ++pendingStartupWork;
        [](std::shared_ptr<platform::LocalAuth> a) -> QCoro::Task<> {
            try {
                co_await a->restoreSession();
            } catch (const std::exception& e) {
                platform::log::logFailure(platform::log::auth(), u"LocalAuth.restoreSession", e);
            }
            startupWorkDone();
        }(auth);
    } catch (const std::exception& e) {
        authFailure = QString::fromUtf8(e.what());
        platform::log::logFailure(platform::log::auth(), u"LocalAuth.LocalAuth", authFailure);
    }

    // The app's store, shared with the mail worker and the account e-mails.
    std::shared_ptr<docstore::DocumentStore> store;
    QString storeFailure;
    {
        const QString file = core->dataDirectory() + QStringLiteral("/orvello.db");
        QDir().mkpath(core->dataDirectory());
        try {
            store = std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(file));
        } catch (const std::exception& e) {
            // Left unavailable rather than replaced: the file may hold the user's data.
            storeFailure = QStringLiteral("cannot open %1: %2").arg(file, QString::fromUtf8(e.what()));
            platform::log::logFailure(platform::log::store(), u"SqliteEngine.SqliteEngine", storeFailure);
        }
    }
    if (auth && store)
        auth->setMailSender(platform::LocalMailWorker::accountMailSender(store));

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
        {plugins::kDocumentStore,
         [store, storeFailure](platform::PluginRegistry& r, const QString& name) {
             if (store)
                 r.add<docstore::DocumentStore>(name, store);
             else
                 r.addPlaceholder(name, storeFailure);
         }},
        {plugins::kConnectivity,
         [](platform::PluginRegistry& r, const QString& name) {
             // Watched from just after the first frame (startAfterFirstFrame).
             r.add<platform::Connectivity>(name, std::make_shared<platform::NetworkInformationConnectivity>(
                                                     platform::NetworkInformationConnectivity::WatchLater{}));
         }},
        {plugins::kFileDialogs,
         [](platform::PluginRegistry& r, const QString& name) {
             r.add<platform::FileDialogs>(name, std::make_shared<platform::QtFileDialogs>());
         }},
        {plugins::kAuth,
         [auth, authFailure](platform::PluginRegistry& r, const QString& name) {
             if (auth)
                 r.add<platform::Auth>(name, auth);
             else
                 r.addPlaceholder(name, authFailure);
         }},
        {plugins::kCore, [core](platform::PluginRegistry& r, const QString& name) { r.add<platform::AppCore>(name, core); }},
        {plugins::kObjectStorage,
         [core](platform::PluginRegistry& r, const QString& name) {
             r.add<platform::ObjectStorage>(name, std::make_shared<platform::LocalObjectStorage>(core->dataDirectory()));
         }},
        {plugins::kSecureStorage,
         [secureStorage](platform::PluginRegistry& r, const QString& name) { r.add<platform::SecureStorage>(name, secureStorage); }},
        {plugins::kTimeZone,
         [](platform::PluginRegistry& r, const QString& name) {
             r.add<platform::TimeZoneService>(name, std::make_shared<platform::SystemTimeZone>());
         }},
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
    registry.add<platform::DeviceServices>(QString::fromLatin1(plugins::kDevice),
        std::make_shared<platform::LocalDeviceServices>(core->applicationVersion()));
    registry.add<platform::PushMessaging>(QString::fromLatin1(plugins::kPushMessaging),
        std::make_shared<platform::InProcessPushBus>(core->dataDirectory()));
    registry.add<platform::LocalNotifications>(QString::fromLatin1(plugins::kLocalNotifications),
        std::make_shared<platform::DBusLocalNotifications>(core->dataDirectory()));
    // Delivers what the app adds to the `mail` collection, in this process.
    if (store) {
        auto mail = std::make_shared<platform::LocalMailWorker>(store, platform::SmtpSettings::fromCore(*core),
                                                                core->dataDirectory());
        mail->start();
        registry.add<platform::MailWorker>(QString::fromLatin1(plugins::kMail), mail);
    } else {
        registry.addPlaceholder(QString::fromLatin1(plugins::kMail), storeFailure);
    }
    registry.add<platform::Preferences>(QString::fromLatin1(plugins::kPreferences),
        std::make_shared<platform::LocalPreferences>(core->dataDirectory()));
    auto functions = std::make_shared<platform::LocalFunctions>(core, [weak = std::weak_ptr<platform::LocalAuth>(auth)] {
        platform::CallContext context;
        if (const auto a = weak.lock()) {
            if (const auto user = a->currentUser())
                context = platform::CallContext{user->uid, user->email, user->emailVerified};
        }
        return context;
    });
    platform::registerProductGroupFunctions(*functions, [store] { return store; });
    registry.add<platform::Functions>(QString::fromLatin1(plugins::kFunctions), functions);
}

void whenStartupWorkDone(std::function<void()> run)
{
    if (pendingStartupWork == 0)
        run();
    else
        afterStartupWork.push_back(std::move(run));
}

void startAfterFirstFrame(platform::PluginRegistry& registry)
{
    const auto connectivity = registry.get<platform::Connectivity>(QString::fromLatin1(plugins::kConnectivity));
    if (auto* network = dynamic_cast<platform::NetworkInformationConnectivity*>(connectivity.get()))
        network->watch();
}

} // namespace host
