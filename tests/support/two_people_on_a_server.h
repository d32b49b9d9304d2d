#pragma once

// Two people's computers on one orvello-server on 127.0.0.1, in the test
// process, with the server's own access rules: each computer its connection,
// its account and its networked store with a cache of its own. Bob's
// computer is the app under test (its services are the installed ones, so
// his screens and repositories run as they do at home); Ada writes through
// her own store, as her computer would, without touching his.

#include "app/shared/services/household_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/user_repository.h"
#include "platform/auth/local/local_auth.h"
#include "platform/auth/remote/remote_auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/docstore/remote/remote_engine.h"
#include "platform/functions/remote/remote_functions.h"
#include "platform/wire/remote/server_connection.h"
#include "server/orvello_server.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TwoPeopleOnAServer : public ::testing::Test {
protected:
    struct Computer {
        QTemporaryDir cache;
        std::shared_ptr<wire::ServerConnection> connection;
        std::shared_ptr<platform::RemoteAuth> auth;
        std::shared_ptr<docstore::RemoteEngine> engine;
        std::shared_ptr<docstore::DocumentStore> store;
        platform::PluginRegistry registry;
        QString uid;
    };

    void SetUp() override
    {
        ASSERT_TRUE(serverDir_.isValid());
        docstore::SqliteEngine::Options eo;
        eo.pollIntervalMs = 20;
        serverEngine_ = std::make_shared<docstore::SqliteEngine>(serverDir_.filePath(QStringLiteral("store.db")), eo);
        orvello::server::OrvelloServer::Config& config = serverConfig_;
        config.options.dataDirectory = serverDir_.path();
        config.minimalPasswordHashing = true;
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.options.listenPort = 0;
        config.engine = serverEngine_;
        config.clock = [] { return QDateTime::currentDateTimeUtc(); };
        server_ = std::make_unique<orvello::server::OrvelloServer>(config);
        server_->start();
        // A restarted server comes back where the computers look for it.
        config.options.listenPort = server_->port();
        url_ = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_->port()));
        ada_ = open(url_, QStringLiteral("ada@example.com"));
        bob_ = open(url_, QStringLiteral("bob@example.com"));
        ASSERT_FALSE(ada_->uid.isEmpty());
        ASSERT_FALSE(bob_->uid.isEmpty());
        // The profile the registration stores.
        for (Computer* c : {ada_.get(), bob_.get()}) {
            orvello::PlatformServices::install(&c->registry);
            const orvello::UserRepository users;
            const QString email = c == ada_.get() ? QStringLiteral("ada@example.com") : QStringLiteral("bob@example.com");
            testing_support::await(users.initUserProfile(email));
            testing_support::await(users.updateUserProfile(
                email.section(QLatin1Char('@'), 0, 0), std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        }
        orvello::PlatformServices::install(&bob_->registry);
    }

    void TearDown() override
    {
        orvello::PlatformServices::install(nullptr);
        // Requests still on their way are failed when a connection goes and
        // resumed from the event loop: let them finish before the test does.
        for (std::unique_ptr<Computer>* c : {&ada_, &bob_}) {
            if (!*c)
                continue;
            (*c)->store.reset();
            (*c)->engine.reset();
            (*c)->auth.reset();
            (*c)->connection.reset();
        }
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
        ada_.reset();
        bob_.reset();
        server_.reset();
    }

    // Runs `work` with Ada's computer as the app's services, for setting the
    // scene with the app's own repositories: only before Bob's screen under
    // test opens, since the services are one per process.
    template <typename Work>
    void onAdasComputer(Work work)
    {
        orvello::PlatformServices::install(&ada_->registry);
        work();
        orvello::PlatformServices::install(&bob_->registry);
    }
    // A household Ada makes and Bob joins on her invitation; its id.
    QString shareAHousehold(const QString& name)
    {
        const orvello::HouseholdRepository households;
        QString id;
        onAdasComputer([&] {
            id = testing_support::await(households.createHousehold(name));
            testing_support::await(households.inviteContactByUid(id, bob()));
        });
        testing_support::await(households.acceptHouseholdInvite(id));
        return id;
    }

    // A third person's computer on the same server, signed up as `email`;
    // the test keeps it and lets it go before TearDown.
    std::unique_ptr<Computer> anotherComputer(const QString& email)
    {
        std::unique_ptr<Computer> c = open(url_, email);
        orvello::PlatformServices::install(&c->registry);
        const orvello::UserRepository users;
        testing_support::await(users.initUserProfile(email));
        orvello::PlatformServices::install(&bob_->registry);
        return c;
    }
    // The server's --data folder, for what its operators do there beside it.
    QString serverDataDirectory() const { return serverDir_.path(); }

    // Runs `work` with `computer` as the app's services.
    template <typename Work>
    void on(Computer& computer, Work work)
    {
        orvello::PlatformServices::install(&computer.registry);
        work();
        orvello::PlatformServices::install(&bob_->registry);
    }

    // Proves `computer`'s address, as following the mailed link does.
    void verifyAddress(Computer& computer, const QString& email)
    {
        testing_support::await(computer.auth->sendEmailVerification());
        testing_support::await(computer.auth->applyActionCode(
            server_->auth().lastActionCodeForTesting(email, platform::AccountMail::Kind::VerifyEmail)));
    }

    // The server goes away, as a stopped process or a lost network would
    // take it, and comes back on the same address with what it stored.
    void stopServer() { server_.reset(); }
    void startServerAgain()
    {
        server_ = std::make_unique<orvello::server::OrvelloServer>(serverConfig_);
        server_->start();
    }

    // Writes `data` at `path` straight into the server's data file, past its
    // rules, as its operators do by hand; the server takes it up as another
    // process's commit.
    void writeAsOperator(const QString& path, docstore::Map data)
    {
        docstore::SqliteEngine::Options eo;
        eo.pollIntervalMs = 20;
        const auto engine = std::make_shared<docstore::SqliteEngine>(serverDir_.filePath(QStringLiteral("store.db")), eo);
        docstore::DocumentStore operatorStore(engine);
        testing_support::await(operatorStore.doc(path).set(std::move(data)));
    }

    docstore::DocumentStore& adaStore() { return *ada_->store; }
    docstore::DocumentStore& bobStore() { return *bob_->store; }
    const QString& ada() const { return ada_->uid; }
    const QString& bob() const { return bob_->uid; }
    // A second computer of the account `email` already has, signed in to it;
    // the test keeps it and lets it go before TearDown.
    std::unique_ptr<Computer> secondComputerOf(const QString& email) { return open(url_, email, true); }

private:
    static std::unique_ptr<Computer> open(const QUrl& url, const QString& email, bool existing = false)
    {
        auto c = std::make_unique<Computer>();
        wire::ServerConnection::Options o;
        o.url = url;
        o.initialBackoff = std::chrono::milliseconds(20);
        o.maxBackoff = std::chrono::milliseconds(200);
        o.connectTimeout = std::chrono::milliseconds(3000);
        c->connection = std::make_shared<wire::ServerConnection>(o);
        c->auth = std::make_shared<platform::RemoteAuth>(
            platform::RemoteAuth::Options {c->connection, std::make_shared<MemorySecureStorage>()});
        testing_support::await(c->auth->restoreSession());
        c->uid = existing ? testing_support::await(c->auth->signInWithEmailAndPassword(email, QStringLiteral("Correct-horse-1"))).uid
                          : testing_support::await(
                              c->auth->createUserWithEmailAndPassword(email, QStringLiteral("Correct-horse-1"))).uid;
        c->engine = std::make_shared<docstore::RemoteEngine>(
            docstore::RemoteEngine::Options {c->connection, c->cache.path()});
        c->engine->setAccount(c->uid);
        c->store = std::make_shared<docstore::DocumentStore>(c->engine);
        namespace plugins = platform::plugins;
        c->registry.add<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore), c->store);
        c->registry.add<platform::Auth>(QString::fromLatin1(plugins::kAuth), c->auth);
        c->registry.add<platform::Functions>(
            QString::fromLatin1(plugins::kFunctions), std::make_shared<platform::RemoteFunctions>(c->connection));
        return c;
    }

    QTemporaryDir serverDir_;
    QUrl url_;
    std::shared_ptr<docstore::SqliteEngine> serverEngine_;
    orvello::server::OrvelloServer::Config serverConfig_;
    std::unique_ptr<orvello::server::OrvelloServer> server_;
    std::unique_ptr<Computer> ada_;
    std::unique_ptr<Computer> bob_;
};
