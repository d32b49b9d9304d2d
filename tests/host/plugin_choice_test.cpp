#include "host/plugin_registration.h"
#include "host/refused_auth.h"

#include "platform/auth/local/local_auth.h"
#include "platform/auth/remote/remote_auth.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/server_sync.h"
#include "platform/functions/functions.h"
#include "platform/mail/local/local_mail_worker.h"
#include "platform/messaging/local/in_process_push_bus.h"
#include "platform/messaging/remote/remote_push.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace plugins = platform::plugins;

template <typename Concrete, typename Interface>
bool holds(const platform::PluginRegistry& r, const char* name)
{
    return dynamic_cast<Concrete*>(r.get<Interface>(QString::fromLatin1(name)).get()) != nullptr;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

TEST(HostPluginChoice, AServerSettingBringsTheServersServicesAndWithoutOneTheEmbeddedStay)
{
    enum class Mode { Embedded, Remote, Refused };
    struct Case {
        const char* name;
        QByteArray settings;
        Mode mode;
    };
    const QByteArray local = QStringLiteral("{\"server\": {\"url\": \"ws://127.0.0.1:%1\"}}").arg(closedPort()).toUtf8();
    const Case cases[] = {
        {"no server entry", "{}", Mode::Embedded},
        {"a server on this computer", local, Mode::Remote},
        // Unencrypted to another computer: neither the server nor this
        // computer's own store.
        {"an unusable server entry", "{\"server\": {\"url\": \"ws://192.0.2.7:8787\"}}", Mode::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        {
            QFile file(data.filePath(QStringLiteral("settings.json")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.settings);
        }
        auto core = std::make_shared<platform::LocalAppCore>(data.path(), data.path(), QStringLiteral("1.0.0"));
        {
            platform::PluginRegistry registry;
            host::registerPlugins(registry, core);

            const bool remote = c.mode == Mode::Remote;
            EXPECT_EQ((holds<platform::RemoteAuth, platform::Auth>(registry, plugins::kAuth)), remote);
            EXPECT_EQ((holds<platform::LocalAuth, platform::Auth>(registry, plugins::kAuth)), c.mode == Mode::Embedded);
            EXPECT_EQ((holds<host::RefusedAuth, platform::Auth>(registry, plugins::kAuth)), c.mode == Mode::Refused);
            EXPECT_EQ((holds<platform::RemotePush, platform::PushMessaging>(registry, plugins::kPushMessaging)), remote);
            EXPECT_EQ((holds<platform::InProcessPushBus, platform::PushMessaging>(registry, plugins::kPushMessaging)), !remote);
            // Only the embedded store has its mail sent here; the server
            // sends what is added to its own.
            EXPECT_EQ((holds<platform::LocalMailWorker, platform::MailWorker>(registry, plugins::kMail)), c.mode == Mode::Embedded);
            EXPECT_EQ(registry.isAvailable(QString::fromLatin1(plugins::kMail)), c.mode == Mode::Embedded);
            EXPECT_EQ(registry.isAvailable(QString::fromLatin1(plugins::kDocumentStore)), c.mode != Mode::Refused);
            // The header's offline badge follows the server only where there is one.
            if (const auto store = registry.get<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore))) {
                EXPECT_EQ(docstore::serverSyncOf(store->engine()) != nullptr, remote);
            }

            if (c.mode == Mode::Refused) {
                // The login screen shows this: no file or key names.
                const auto auth = registry.get<platform::Auth>(QString::fromLatin1(plugins::kAuth));
                try {
                    testing_support::await(auth->signInWithEmailAndPassword(
                        QStringLiteral("ada@example.org"), QStringLiteral("Analytical-1843")));
                    ADD_FAILURE() << "signed in without a usable server";
                } catch (const platform::AuthError& e) {
                    EXPECT_EQ(e.message(), host::kRefusedSignInMessage);
                    EXPECT_FALSE(e.message().contains(QStringLiteral("settings.json")));
                    EXPECT_FALSE(e.message().contains(QStringLiteral("\"server\"")));
                }
            }

            bool settled = false;
            host::whenStartupWorkDone([&settled] { settled = true; });
            EXPECT_TRUE(testing_support::waitUntil([&settled] { return settled; }, 10000));
            if (c.mode == Mode::Embedded) {
                // Nobody else would make the key older encrypted values are read with.
                const auto store = registry.get<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore));
                const docstore::DocumentSnapshot key
                    = testing_support::await(store->doc(QStringLiteral("_config/encryption")).get());
                EXPECT_FALSE(key.get("key").toString().isEmpty());
                // Nor serve an account's field key, the same at every ask.
                const auto auth = registry.get<platform::Auth>(QString::fromLatin1(plugins::kAuth));
                testing_support::await(auth->createUserWithEmailAndPassword(
                    QStringLiteral("ada@example.org"), QStringLiteral("Analytical-1843")));
                const auto functions = registry.get<platform::Functions>(QString::fromLatin1(plugins::kFunctions));
                QVariantMap own;
                own.insert(QStringLiteral("ref"), QStringLiteral("user"));
                const QString first = testing_support::await(functions->call(QStringLiteral("fieldKey"), own)).value(QStringLiteral("key")).toString();
                EXPECT_EQ(QByteArray::fromBase64(first.toLatin1()).size(), 32);
                EXPECT_EQ(testing_support::await(functions->call(QStringLiteral("fieldKey"), own)).value(QStringLiteral("key")).toString(), first);
            }
            host::stopServices();
            host::drainServices(std::chrono::seconds(2));
        }
    }
}

} // namespace
