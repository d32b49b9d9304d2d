#include "host/plugin_registration.h"

#include "host/refused_auth.h"
#include "host/server_setting.h"

#include "platform/core/app_core.h"
#include "platform/core/log.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/docstore/remote/remote_engine.h"
#include "platform/auth/remote/remote_auth.h"
#include "platform/wire/remote/server_connection.h"
#include "platform/core/atomic_file.h"
#include "platform/connectivity/local/network_information_connectivity.h"
#include "platform/device/local/local_device_services.h"
#include "platform/device/local/qt_file_dialogs.h"
#include "platform/device/local/system_time_zone.h"
#include "platform/messaging/local/in_process_push_bus.h"
#include "platform/messaging/remote/remote_push.h"
#include "platform/notifications/local/dbus_local_notifications.h"
#include "platform/http/local/qt_http_client.h"
#include "platform/links/local/desktop_url_launcher.h"
#include "platform/links/local/local_app_links.h"
#include "platform/mail/local/local_mail_worker.h"
#include "platform/auth/local/local_auth.h"
#include "platform/functions/assistant_functions.h"
#include "platform/functions/vehicle_registry_functions.h"
#include "platform/functions/local/app_encryption_key.h"
#include "platform/functions/local/field_key_functions.h"
#include "platform/functions/local/local_functions.h"
#include "platform/functions/local/product_group_functions.h"
#include "platform/functions/local/trip_medical_functions.h"
#include "platform/functions/remote/remote_functions.h"
#include "platform/preferences/local/local_preferences.h"
#include "platform/secure_storage/local/local_secure_storage.h"
#include "platform/storage/local/local_object_storage.h"
#include "platform/storage/remote/remote_object_storage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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

// The networked mode's store and connection, for the program's close; not
// owned here, as the registry's destruction is what ends them.
std::weak_ptr<docstore::RemoteEngine> networkEngine;
std::weak_ptr<wire::ServerConnection> networkConnection;

void startupWorkDone()
{
    if (--pendingStartupWork > 0)
        return;
    auto waiting = std::move(afterStartupWork);
    afterStartupWork.clear();
    for (const auto& run : waiting)
        run();
}

// The embedded account service: accounts in the data folder.
std::shared_ptr<platform::LocalAuth> makeLocalAuth(const platform::AppCore& core,
    std::shared_ptr<platform::SecureStorage> secureStorage, QString& failure)
{
    try {
        platform::LocalAuth::Options authOptions;
        authOptions.dataDirectory = core.dataDirectory();
        authOptions.secureStorage = std::move(secureStorage);
        // A kept session ends after this many days without use.
        const int idleDays = core.setting(QStringLiteral("auth.sessionIdleDays"), 30).toInt();
        if (idleDays > 0)
            authOptions.sessionIdleLimit = std::chrono::hours(24) * idleDays;
        auto auth = std::make_shared<platform::LocalAuth>(authOptions);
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
        return auth;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        platform::log::logFailure(platform::log::auth(), u"LocalAuth.LocalAuth", failure);
        return nullptr;
    }
}

// The embedded store: one SQLite file in the data folder.
std::shared_ptr<docstore::DocumentStore> makeLocalStore(const platform::AppCore& core, QString& failure)
{
    const QString file = core.dataDirectory() + QStringLiteral("/orvello.db");
    QDir().mkpath(core.dataDirectory());
    try {
        return std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(file));
    } catch (const std::exception& e) {
        // Left unavailable rather than replaced: the file may hold the user's data.
        failure = QStringLiteral("cannot open %1: %2").arg(file, QString::fromUtf8(e.what()));
        platform::log::logFailure(platform::log::store(), u"SqliteEngine.SqliteEngine", failure);
        return nullptr;
    }
}

// The accounts and the store of an orvello-server, with this computer's
// cache of the store under the data folder.
std::shared_ptr<wire::ServerConnection> makeRemoteServices(const platform::AppCore& core, const ServerSetting& server,
    std::shared_ptr<platform::SecureStorage> secureStorage, std::shared_ptr<platform::Auth>& authOut,
    std::shared_ptr<docstore::DocumentStore>& storeOut, QString& storeFailure)
{
    auto connection = wire::ServerConnection::shared(server.connection);
    networkConnection = connection;
    auto auth = std::make_shared<platform::RemoteAuth>(platform::RemoteAuth::Options {connection, std::move(secureStorage)});
    authOut = auth;

    const QString cacheDirectory = core.dataDirectory() + QStringLiteral("/remote-cache");
    try {
        if (!platform::makePrivateFolder(cacheDirectory))
            throw docstore::StoreError::unavailable(QStringLiteral("cannot create %1").arg(cacheDirectory));
        auto engine = std::make_shared<docstore::RemoteEngine>(docstore::RemoteEngine::Options {connection, cacheDirectory});
        networkEngine = engine;
        // Connected before the app can listen, and so called first: the
        // engine opens the new account's cache before any listener of the
        // app reads with it.
        const auto follow = [a = auth.get(), e = engine.get()] {
            const auto user = a->currentUser();
            e->setAccount(user ? user->uid : QString());
        };
        QObject::connect(auth.get(), &platform::Auth::readyChanged, engine.get(), follow);
        QObject::connect(auth.get(), &platform::Auth::authStateChanged, engine.get(), follow);
        QObject::connect(auth.get(), &platform::Auth::userChanged, engine.get(), follow);
        storeOut = std::make_shared<docstore::DocumentStore>(engine);
    } catch (const std::exception& e) {
        storeFailure = QStringLiteral("cannot use the server's store: %1").arg(QString::fromUtf8(e.what()));
        platform::log::logFailure(platform::log::store(), u"RemoteEngine.RemoteEngine", storeFailure);
    }

    ++pendingStartupWork;
    [](std::shared_ptr<platform::RemoteAuth> a) -> QCoro::Task<> {
        try {
            co_await a->restoreSession();
        } catch (const std::exception& e) {
            platform::log::logFailure(platform::log::auth(), u"RemoteAuth.restoreSession", e);
        }
        startupWorkDone();
    }(auth);
    return connection;
}

} // namespace

void registerPlugins(platform::PluginRegistry& registry, std::shared_ptr<platform::AppCore> core)
{
    using Register = std::function<void(platform::PluginRegistry&, const QString& name)>;
    const auto placeholder = [](platform::PluginRegistry& r, const QString& name) { r.addPlaceholder(name); };

    // The account service keeps its session in secure storage, and the
    // server functions ask it who is calling, so these are made up front.
    auto secureStorage = std::make_shared<platform::LocalSecureStorage>(core->dataDirectory());
    std::shared_ptr<platform::Auth> auth;
    QString authFailure;
    // The app's store, shared with the mail worker and the account e-mails.
    std::shared_ptr<docstore::DocumentStore> store;
    QString storeFailure;

    std::shared_ptr<wire::ServerConnection> connection;
    const ServerSetting server = readServerSetting(core->setting(QStringLiteral("server")));
    if (!server.present) {
        auto localAuth = makeLocalAuth(*core, secureStorage, authFailure);
        store = makeLocalStore(*core, storeFailure);
        if (localAuth && store)
            localAuth->setMailSender(platform::LocalMailWorker::accountMailSender(store));
        // This computer's store has no operator but the app.
        if (store) {
            ++pendingStartupWork;
            [](std::shared_ptr<docstore::DocumentStore> s) -> QCoro::Task<> {
                try {
                    static_cast<void>(co_await platform::ensureAppEncryptionKey(std::move(s)));
                } catch (const std::exception& e) {
                    platform::log::logFailure(platform::log::store(), u"registerPlugins.ensureAppEncryptionKey", e);
                }
                startupWorkDone();
            }(store);
        }
        auth = localAuth;
    } else if (!server.usable()) {
        // Neither the server nor this computer's own store: what the user
        // writes would stay where they did not mean it to.
        platform::log::logFailure(platform::log::service(), u"registerPlugins", server.error);
        auth = std::make_shared<RefusedAuth>(server.error);
        storeFailure = server.error;
    } else {
        connection = makeRemoteServices(*core, server, secureStorage, auth, store, storeFailure);
    }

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
         [core, connection](platform::PluginRegistry& r, const QString& name) {
             if (connection) {
                 r.add<platform::ObjectStorage>(name, std::make_shared<platform::RemoteObjectStorage>(connection, core->dataDirectory()));
                 return;
             }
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
    // Without a network the back-off grows to half a minute; a network that
    // comes back is tried at once rather than after what is left of it.
    const auto network = registry.get<platform::Connectivity>(QString::fromLatin1(plugins::kConnectivity));
    if (connection && network) {
        QObject::connect(network.get(), &platform::Connectivity::connectionTypesChanged, connection.get(),
            [c = connection.get()](const QList<platform::ConnectionType>& types) {
                const bool available = !types.isEmpty() && !types.contains(platform::ConnectionType::None);
                c->setNetworkAvailable(available);
                if (available && c->state() == wire::ServerConnection::State::Disconnected)
                    c->reconnectNow();
            });
    }

    // Also the assistant function's, below.
    const auto http = std::make_shared<platform::QtHttpClient>();
    registry.add<platform::HttpClient>(QString::fromLatin1(plugins::kHttp), http);
    registry.add<platform::DeviceServices>(QString::fromLatin1(plugins::kDevice),
        std::make_shared<platform::LocalDeviceServices>(core->applicationVersion()));
    // Through the server its messages come from other computers; the
    // embedded bus reaches only this installation.
    std::shared_ptr<platform::PushMessaging> push;
    if (connection)
        push = std::make_shared<platform::RemotePush>(platform::RemotePush::Options {connection, core->dataDirectory(), auth});
    else
        push = std::make_shared<platform::InProcessPushBus>(core->dataDirectory());
    registry.add<platform::PushMessaging>(QString::fromLatin1(plugins::kPushMessaging), push);
    registry.add<platform::LocalNotifications>(QString::fromLatin1(plugins::kLocalNotifications),
        std::make_shared<platform::DBusLocalNotifications>(core->dataDirectory()));
    // Delivers what the app adds to the `mail` collection, in this process,
    // when the store is this computer's.
    if (!store) {
        registry.addPlaceholder(QString::fromLatin1(plugins::kMail), storeFailure);
    } else if (!server.present) {
        const platform::SmtpSettings smtp = platform::SmtpSettings::fromCore(*core);
        auto mail = std::make_shared<platform::LocalMailWorker>(store, smtp, core->dataDirectory());
        mail->start();
        registry.add<platform::MailWorker>(QString::fromLatin1(plugins::kMail), mail);
    } else {
        // The server runs the worker of its store's `mail` collection, which
        // clients may add to but not read: one here would see nothing to
        // send, and must not send twice what it could see.
        registry.addPlaceholder(QString::fromLatin1(plugins::kMail),
            QStringLiteral("the server sends the mail added to the store"));
    }
    registry.add<platform::Preferences>(QString::fromLatin1(plugins::kPreferences),
        std::make_shared<platform::LocalPreferences>(core->dataDirectory()));
    if (connection) {
        // The server runs the handlers, as the caller's account.
        registry.add<platform::Functions>(QString::fromLatin1(plugins::kFunctions), std::make_shared<platform::RemoteFunctions>(connection));
        return;
    }
    auto functions = std::make_shared<platform::LocalFunctions>(core, [weak = std::weak_ptr<platform::Auth>(auth)] {
        platform::CallContext context;
        if (const auto a = weak.lock()) {
            if (const auto user = a->currentUser())
                context = platform::CallContext{user->uid, user->email, user->emailVerified};
        }
        return context;
    });
    platform::registerProductGroupFunctions(*functions, [store] { return store; });
    // This computer's store has no access rules to ask: every account on it
    // reads every document, so the older values are no more exposed here.
    platform::registerFieldKeyFunctions(*functions, [store] { return store; }, platform::unruledReader([store] { return store; }));
    platform::registerTripMedicalFunctions(*functions, [store] { return store; });
    platform::registerAssistantFunction(*functions, core, http, platform::assistantKeyIn(secureStorage));
    platform::registerVehicleRegistryFunction(*functions, core, http, platform::vehicleRegistryKeyIn(secureStorage));
    registry.add<platform::Functions>(QString::fromLatin1(plugins::kFunctions), functions);
}

void whenStartupWorkDone(std::function<void()> run)
{
    if (pendingStartupWork == 0)
        run();
    else
        afterStartupWork.push_back(std::move(run));
}

void stopServices()
{
    if (const auto engine = networkEngine.lock())
        engine->stop();
    if (const auto connection = networkConnection.lock())
        connection->close();
}

void drainServices(std::chrono::milliseconds limit)
{
    const auto connection = networkConnection.lock();
    if (!connection)
        return;
    // Each pass runs what the one before it resumed (a failed request
    // resumes its caller, which may go on to the next step): passes until
    // the connection has nothing left to resume and a few more for the
    // callers' own steps, within the limit.
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (quiet < 8 && clock.elapsed() < limit.count()) {
        QEventLoop pass;
        QTimer::singleShot(0, &pass, &QEventLoop::quit);
        pass.exec();
        quiet = connection->hasOpenRequests() ? 0 : quiet + 1;
    }
}

void startAfterFirstFrame(platform::PluginRegistry& registry)
{
    const auto connectivity = registry.get<platform::Connectivity>(QString::fromLatin1(plugins::kConnectivity));
    if (auto* network = dynamic_cast<platform::NetworkInformationConnectivity*>(connectivity.get()))
        network->watch();
}

} // namespace host
