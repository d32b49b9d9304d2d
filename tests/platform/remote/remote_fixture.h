/*
 * Runs a real server and its client devices inside the test process, joined by a WebSocket on the
 * loopback address. A server's constructor starts it, so its url() can be handed straight to a
 * device. Stopping destroys only the server object: the engine, the data folder and the port
 * number outlive it, and the next start picks them up.
 */
#pragma once

#include "platform/auth/remote/remote_auth.h"
#include "platform/wire/remote/server_connection.h"

#include "server/orvello_server.h"
#include "tests/server/open_access.h"

#include "platform/docstore/local/sqlite_engine.h"

#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A server on 127.0.0.1 that can be stopped and started again on the same
// port, over the same accounts and store.
struct RemoteServer {
    // Declared before the engine and the server, so the folder is removed only after both are
    // destroyed.
    QTemporaryDir dir;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::shared_ptr<docstore::SqliteEngine> engine;
    std::unique_ptr<orvello::server::OrvelloServer> server;
    // Zero lets the system pick a free port on the first start; later starts reuse the number
    // stored then, so URLs already given to devices stay valid.
    quint16 port = 0;
    std::chrono::milliseconds sessionRecheck {std::chrono::seconds(60)};

    explicit RemoteServer(std::chrono::milliseconds recheck = std::chrono::seconds(60))
        : sessionRecheck(recheck)
    {
        docstore::SqliteEngine::Options eo;
        eo.pollIntervalMs = 20;
        engine = std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")), eo);
        start();
    }

    void start()
    {
        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.minimalPasswordHashing = true;
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.options.listenPort = port;
        config.engine = engine;
        // Reads the member at each call, so a test moves the server's time by assigning to it,
        // even while the server runs.
        config.clock = [this] { return now; };
        config.sessionRecheck = sessionRecheck;
        config.policy = openAccess();
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
        port = server->port();
    }

    void stop() { server.reset(); }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)); }
};

inline wire::ServerConnection::Options quickOptions(const QUrl& url)
{
    wire::ServerConnection::Options o;
    o.url = url;
    // Short waits let a device reconnect soon after a restart, within a test's patience.
    o.initialBackoff = std::chrono::milliseconds(20);
    o.maxBackoff = std::chrono::milliseconds(200);
    o.connectTimeout = std::chrono::milliseconds(3000);
    return o;
}

// One device: its connection, its secure storage and its account service.
struct RemoteDevice {
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<wire::ServerConnection> connection;
    std::unique_ptr<platform::RemoteAuth> auth;

    // Passing the storage of an earlier device lets a new one begin with what that one saved.
    explicit RemoteDevice(const QUrl& url, std::shared_ptr<MemorySecureStorage> kept = std::make_shared<MemorySecureStorage>())
        : storage(std::move(kept))
        , connection(std::make_shared<wire::ServerConnection>(quickOptions(url)))
        , auth(std::make_unique<platform::RemoteAuth>(platform::RemoteAuth::Options {connection, storage}))
    {
    }
};

inline const QString kPassword = QStringLiteral("Correct-horse-1");
