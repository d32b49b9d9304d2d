#include "tests/platform/docstore/store_fixture.h"

#include "platform/auth/remote/remote_auth.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/remote/remote_engine.h"
#include "platform/wire/remote/server_connection.h"
#include "server/orvello_server.h"
#include "tests/server/open_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString kEmail = QStringLiteral("store@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");

// One account for the whole test program, in a folder of accounts every
// test's server opens: a sign-up costs a password hash, most of what a
// networked test's set-up would otherwise take. Later devices resume its
// session, as an app started again does.
struct SharedAccount {
    QTemporaryDir dir;
    QString uid;
    QString token;
};

SharedAccount& sharedAccount()
{
    static SharedAccount account;
    return account;
}

} // namespace

// The server of a networked set-up, and the devices signed in to it. Every
// device is the same account, so that what one writes the others may read
// under users/{uid} as well.
struct StoreFixtureBase::Remote {
    struct Device {
        std::shared_ptr<wire::ServerConnection> connection;
        // Only on the device that signed the account up.
        std::unique_ptr<platform::RemoteAuth> auth;
    };

    std::shared_ptr<docstore::StorageEngine> dataEngine;
    std::unique_ptr<orvello::server::OrvelloServer> server;
    // Kept until the end of the test, as a store handed out by openSecond()
    // may be released before or after the others.
    std::vector<Device> devices;
};

StoreFixtureBase::StoreFixtureBase() = default;
StoreFixtureBase::~StoreFixtureBase() = default;

void StoreFixtureBase::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    if (dataOnPostgres())
        schema_ = std::make_unique<testing_pg::TestSchema>();
    if (isRemote()) {
        remote_ = std::make_unique<Remote>();
        remote_->dataEngine = makeDataEngine();
        orvello::server::OrvelloServer::Config config;
        ASSERT_TRUE(sharedAccount().dir.isValid());
        config.options.dataDirectory = sharedAccount().dir.path();
        config.minimalPasswordHashing = true;
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.options.listenPort = 0;
        config.engine = remote_->dataEngine;
        // The store's own tests write made-up collections; the rules have
        // tests of their own.
        config.policy = openAccess();
        remote_->server = std::make_unique<orvello::server::OrvelloServer>(config);
        remote_->server->start();
    }
    engine_ = makeEngine();
    store_ = std::make_unique<docstore::DocumentStore>(engine_);
}

void StoreFixtureBase::TearDown()
{
    store_.reset();
    engine_.reset();
    if (remote_) {
        // Requests still on their way (an unlisten, a read) are failed when
        // their connection goes, and resumed from the event loop: they
        // finish inside this test, or they would resume in the next one.
        // The data engine goes last, as the server uses it.
        std::vector<std::weak_ptr<wire::ServerConnection>> connections;
        for (const auto& d : remote_->devices)
            connections.push_back(d.connection);
        remote_->devices.clear();
        EXPECT_TRUE(std::all_of(connections.begin(), connections.end(), [](const auto& c) { return c.expired(); }))
            << "nothing but the devices holds a connection once their stores are gone";
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
        remote_->server.reset();
        remote_->dataEngine.reset();
        remote_.reset();
    }
    schema_.reset();
}

std::shared_ptr<docstore::StorageEngine> StoreFixtureBase::makeDataEngine()
{
    if (dataOnPostgres())
        return std::make_shared<docstore::PostgresEngine>(docstore::PostgresEngine::Options {schema_->conninfo()});
    return std::make_shared<docstore::SqliteEngine>(filePath());
}

std::shared_ptr<docstore::StorageEngine> StoreFixtureBase::makeEngine()
{
    if (!isRemote())
        return makeDataEngine();

    wire::ServerConnection::Options o;
    o.url = remote_->server->url();
    // A test that stops nothing never waits these out; they bound a fault.
    o.initialBackoff = std::chrono::milliseconds(20);
    o.maxBackoff = std::chrono::milliseconds(200);
    o.connectTimeout = std::chrono::milliseconds(3000);
    Remote::Device device;
    device.connection = std::make_shared<wire::ServerConnection>(o);
    SharedAccount& account = sharedAccount();
    if (account.token.isEmpty()) {
        device.auth = std::make_unique<platform::RemoteAuth>(platform::RemoteAuth::Options {device.connection, nullptr});
        account.uid = run(device.auth->createUserWithEmailAndPassword(kEmail, kPassword)).uid;
        account.token = device.connection->sessionToken();
        EXPECT_FALSE(account.token.isEmpty());
    } else {
        // Made before the connection greets the server, which it resumes
        // the session with before anything else is sent.
        device.connection->setSessionToken(account.token);
        // The engine takes a commit made before then for one made offline,
        // finished once queued; the tests here are of a device online.
        EXPECT_TRUE(testing_support::waitUntil([&] { return device.connection->isConnected(); }));
    }

    // Each device a cache of its own, as two computers have.
    const QString cache = dir_.filePath(QStringLiteral("cache-%1").arg(remote_->devices.size()));
    QDir().mkpath(cache);
    auto engine = std::make_shared<docstore::RemoteEngine>(docstore::RemoteEngine::Options {device.connection, cache});
    engine->setAccount(account.uid);
    remote_->devices.push_back(std::move(device));
    return engine;
}

docstore::StorageEngine& StoreFixtureBase::dataEngine() const { return remote_ ? *remote_->dataEngine : *engine_; }

std::unique_ptr<docstore::DocumentStore> StoreFixtureBase::openSecond(std::shared_ptr<docstore::StorageEngine>* engineOut)
{
    auto e = makeEngine();
    if (engineOut)
        *engineOut = e;
    return std::make_unique<docstore::DocumentStore>(e);
}

void StoreFixtureBase::settleIndexes()
{
    if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(&dataEngine()))
        sqlite->finishIndexBuilds();
    else
        static_cast<docstore::PostgresEngine&>(dataEngine()).finishIndexBuilds();
}

void StoreFixtureBase::waitForIndexes()
{
    if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(&dataEngine())) {
        EXPECT_TRUE(testing_support::waitUntil([&] { return !sqlite->buildingIndexes(); }));
    } else {
        auto& pg = static_cast<docstore::PostgresEngine&>(dataEngine());
        EXPECT_TRUE(testing_support::waitUntil([&] { return !pg.buildingIndexes(); }));
    }
}

qint64 StoreFixtureBase::documentsRead() const
{
    if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(&dataEngine()))
        return sqlite->documentsRead();
    return static_cast<docstore::PostgresEngine&>(dataEngine()).documentsRead();
}

void StoreFixtureBase::resetDocumentsRead()
{
    if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(&dataEngine()))
        sqlite->resetDocumentsRead();
    else
        static_cast<docstore::PostgresEngine&>(dataEngine()).resetDocumentsRead();
}

std::string engineName(const ::testing::TestParamInfo<EngineKind>& info)
{
    switch (info.param) {
    case EngineKind::Sqlite:
        return "Sqlite";
    case EngineKind::Postgres:
        return "Postgres";
    case EngineKind::RemoteSqlite:
        return "RemoteSqlite";
    case EngineKind::RemotePostgres:
        return "RemotePostgres";
    }
    return "Unknown";
}

bool sameData(const docstore::DocumentSnapshot& a, const docstore::DocumentSnapshot& b)
{
    return a.reference().path() == b.reference().path() && a.exists() == b.exists() && docstore::ops::identical(a.data(), b.data());
}

bool sameData(const docstore::QuerySnapshot& a, const docstore::QuerySnapshot& b)
{
    return std::equal(a.docs().begin(), a.docs().end(), b.docs().begin(), b.docs().end(),
        [](const docstore::DocumentSnapshot& x, const docstore::DocumentSnapshot& y) { return sameData(x, y); });
}

ORVELLO_STORE_ENGINES(StoreTest);
