#include "tests/platform/remote/remote_fixture.h"
#include "tests/server/freezable_proxy.h"
#include "tests/server/test_certificate.h"

#include "platform/auth/local/local_auth.h"
#include "platform/wire/frame_parts.h"
#include "platform/wire/protocol.h"
#include "platform/wire/store_messages.h"
#include "platform/wire/wire_codec.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace server_connection_test {

using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QCoro::Task<QCborValue> getDoc(wire::ServerConnection& c, const QString& path)
{
    return c.request(wire::ops::kGet, wire::GetArgs {path}.toMap());
}

} // namespace

TEST(ServerConnection, AStoppedServerFailsRequestsAndTheReconnectSignsInByItself)
{
    RemoteServer server;
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    QSignalSpy lost(device.connection.get(), &wire::ServerConnection::disconnected);
    QSignalSpy back(device.connection.get(), &wire::ServerConnection::connected);

    server.stop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return lost.count() == 1; }));
    EXPECT_EQ(errorCodeOf(getDoc(*device.connection, QStringLiteral("groups/g"))), QStringLiteral("unavailable"));
    EXPECT_EQ(errorCodeOf(device.auth->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword)),
        QStringLiteral("network-request-failed"));
    // Still signed in here: the lost server says nothing about the session.
    EXPECT_TRUE(device.auth->currentUser());

    server.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return back.count() == 1; }));
    // Nothing signed in again by hand: the connection resumed the session
    // before this request went out.
    EXPECT_FALSE(await(getDoc(*device.connection, QStringLiteral("groups/g"))).isUndefined());
    EXPECT_TRUE(device.auth->currentUser());
}

TEST(ServerConnection, AReconnectWhoseSessionWasEndedSignsTheUserOut)
{
    RemoteServer server;
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    const QString token = device.connection->sessionToken();
    server.stop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !device.connection->isConnected(); }));
    server.start();
    // Ended elsewhere while this device was away.
    server.server->auth().endSessionToken(token);
    QSignalSpy rejected(device.connection.get(), &wire::ServerConnection::sessionRejected);
    ASSERT_TRUE(testing_support::waitUntil([&] { return rejected.count() == 1; }));
    EXPECT_EQ(rejected.at(0).at(0).toString(), QStringLiteral("user-token-expired"));
    EXPECT_FALSE(device.auth->currentUser());
    EXPECT_TRUE(device.storage->entries.isEmpty());
    EXPECT_TRUE(device.connection->sessionToken().isEmpty());
}

TEST(ServerConnection, PushesReachTheirSubscribersAndTooBigARequestIsNotSent)
{
    RemoteServer server;
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    std::vector<wire::ChangesPush> heard;
    QObject context;
    device.connection->subscribe(wire::pushes::kChanges, &context,
        [&](const QCborMap& args) { heard.push_back(wire::ChangesPush::fromMap(args)); });
    wire::ListenArgs listen;
    listen.listenId = 7;
    listen.path = QStringLiteral("groups/g");
    await(device.connection->request(wire::ops::kListen, listen.toMap()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0].listenId, 7);
    EXPECT_TRUE(heard[0].upserts.empty());

    wire::CommitArgs commit;
    commit.commitId = QStringLiteral("c1");
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Set;
    w.path = QStringLiteral("groups/g");
    w.data[QStringLiteral("name")] = docstore::Value(QStringLiteral("Friends"));
    commit.writes.push_back(w);
    await(device.connection->request(wire::ops::kCommit, commit.toMap()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard.size() == 2; }));
    ASSERT_EQ(heard[1].upserts.size(), 1u);
    EXPECT_EQ(heard[1].upserts[0].path, QStringLiteral("groups/g"));

    w.data[QStringLiteral("name")] = docstore::Value(QString(5 * 1024 * 1024, QLatin1Char('x')));
    commit.commitId = QStringLiteral("c2");
    commit.writes = {w};
    EXPECT_EQ(errorCodeOf(device.connection->request(wire::ops::kCommit, commit.toMap())), QStringLiteral("resource-exhausted"));
    // The connection goes on.
    EXPECT_TRUE(device.connection->isConnected());
    const QCborValue after = await(getDoc(*device.connection, QStringLiteral("groups/g")));
    EXPECT_FALSE(after.isUndefined()) << after.toDiagnosticNotation().toStdString();
}

// A server that greets properly and then answers the first other request
// with `reply`.
class FakeServer {
public:
    explicit FakeServer(std::function<void(QWebSocket*, qint64 id)> reply)
        : ws_(QStringLiteral("fake"), QWebSocketServer::NonSecureMode)
        , reply_(std::move(reply))
    {
        ws_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&ws_, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* s = ws_.nextPendingConnection()) {
                s->setParent(&ws_);
                ++connections;
                QObject::connect(s, &QWebSocket::disconnected, [this] { ++closed; });
                QObject::connect(s, &QWebSocket::binaryMessageReceived, s, [this, s](const QByteArray& bytes) {
                    const auto request = wire::Request::fromMap(wire::decodeFrame(bytes));
                    if (request.op == wire::ops::kHello)
                        s->sendBinaryMessage(wire::encodeFrame(
                            wire::Response::success(request.id, QCborMap {{QLatin1String("version"), 1}}).toMap()));
                    else
                        reply_(s, request.id);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(ws_.serverPort())); }
    int connections = 0;
    int closed = 0;

private:
    QWebSocketServer ws_;
    std::function<void(QWebSocket*, qint64)> reply_;
};

TEST(ServerConnection, AnUntrustworthyFrameFromTheServerDropsTheConnectionAndItComesBack)
{
    const auto frameOf = [](const QCborMap& m) { return wire::encodeFrame(m); };
    const auto partsOf = [](const QCborMap& m) { return wire::splitFrame(wire::encodeFrame(m), wire::partOwner(m), 2048); };
    struct Case {
        const char* name;
        std::function<void(QWebSocket*, qint64)> reply;
    };
    const Case cases[] = {
        {"not CBOR", [](QWebSocket* s, qint64) { s->sendBinaryMessage(QByteArray("\xff\xff\x1f garbage", 12)); }},
        {"trailing bytes",
            [&](QWebSocket* s, qint64 id) {
                s->sendBinaryMessage(frameOf(wire::Response::success(id, QCborMap {}).toMap()) + QByteArray(1, '\0'));
            }},
        {"not a map", [](QWebSocket* s, qint64) { s->sendBinaryMessage(QCborValue(QCborArray {1, 2}).toCbor()); }},
        {"a request", [&](QWebSocket* s, qint64) { s->sendBinaryMessage(frameOf(wire::Request {1, QStringLiteral("get"), {}}.toMap())); }},
        {"over the size limit",
            [&](QWebSocket* s, qint64 id) {
                s->sendBinaryMessage(frameOf(wire::Response::success(id, QString(4096, QLatin1Char('x'))).toMap()));
            }},
        {"a text message", [](QWebSocket* s, qint64) { s->sendTextMessage(QStringLiteral("{}")); }},
        {"an answer with neither result nor error",
            [&](QWebSocket* s, qint64 id) { s->sendBinaryMessage(frameOf(QCborMap {{QLatin1String("id"), id}})); }},
        {"an answer's parts out of order",
            [&](QWebSocket* s, qint64 id) {
                const auto parts = partsOf(wire::Response::success(id, QString(5000, QLatin1Char('x'))).toMap());
                s->sendBinaryMessage(parts[1]);
                s->sendBinaryMessage(parts[0]);
            }},
        {"another answer between an answer's parts",
            [&](QWebSocket* s, qint64 id) {
                const auto parts = partsOf(wire::Response::success(id, QString(5000, QLatin1Char('x'))).toMap());
                s->sendBinaryMessage(parts[0]);
                s->sendBinaryMessage(frameOf(wire::Response::success(id + 1, QCborMap {}).toMap()));
                s->sendBinaryMessage(parts[1]);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer fake(c.reply);
        auto options = quickOptions(fake.url());
        options.maxFrameBytes = 2048;
        wire::ServerConnection connection(options);
        ASSERT_TRUE(testing_support::waitUntil([&] { return connection.isConnected(); }));
        EXPECT_EQ(errorCodeOf(getDoc(connection, QStringLiteral("groups/g"))), QStringLiteral("unavailable"));
        // Dropped, and tried again after the back-off.
        EXPECT_TRUE(testing_support::waitUntil([&] { return fake.closed >= 1 && fake.connections >= 2; }));
    }
}

TEST(ServerConnection, RequestsWaitForTheAttemptUnderWayAndFailWhenThereIsNone)
{
    RemoteServer server;
    const QUrl url = server.url();
    server.stop();
    auto options = quickOptions(url);
    options.initialBackoff = std::chrono::milliseconds(60000);
    wire::ServerConnection connection(options);
    // The first attempt fails; the next is a minute away.
    EXPECT_EQ(errorCodeOf(getDoc(connection, QStringLiteral("groups/g"))), QStringLiteral("unavailable"));
    EXPECT_EQ(connection.state(), wire::ServerConnection::State::Disconnected);
    EXPECT_EQ(errorCodeOf(getDoc(connection, QStringLiteral("groups/g"))), QStringLiteral("unavailable"));

    server.start();
    connection.reconnectNow();
    // Asked while connecting: sent once greeted (and refused, as nobody
    // signed in).
    EXPECT_EQ(errorCodeOf(getDoc(connection, QStringLiteral("groups/g"))), QStringLiteral("unauthenticated"));
    connection.close();
    EXPECT_EQ(errorCodeOf(getDoc(connection, QStringLiteral("groups/g"))), QStringLiteral("unavailable"));
}

TEST(ServerConnection, AServerThatNeverGreetsIsGivenUpAfterTheConnectTimeout)
{
    // Takes the connection and never answers the WebSocket handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QHostAddress::LocalHost), 0));
    int accepted = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (silent.nextPendingConnection())
            ++accepted;
    });
    auto options = quickOptions(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort())));
    options.connectTimeout = std::chrono::milliseconds(100);
    wire::ServerConnection connection(options);
    EXPECT_EQ(errorCodeOf(getDoc(connection, QStringLiteral("groups/g"))), QStringLiteral("unavailable"));
    EXPECT_FALSE(connection.isConnected());
    // And tried again.
    EXPECT_TRUE(testing_support::waitUntil([&] { return accepted >= 2; }));
}

TEST(ServerConnection, ASessionEndedUnderAnOpenConnectionSignsTheUserOut)
{
    // The server looks at the session again before every request.
    RemoteServer server(std::chrono::milliseconds(0));
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    server.server->auth().endSessionToken(device.connection->sessionToken());

    EXPECT_EQ(errorCodeOf(getDoc(*device.connection, QStringLiteral("groups/g"))), QStringLiteral("unauthenticated"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !device.auth->currentUser(); }));
    EXPECT_TRUE(device.storage->entries.isEmpty());
    // Signing in again is not undone by an answer to the old session.
    await(device.auth->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    EXPECT_FALSE(await(getDoc(*device.connection, QStringLiteral("groups/g"))).isUndefined());
    EXPECT_TRUE(device.auth->currentUser());
}

TEST(ServerConnection, RequestsAskedAtOnceAreAllAnsweredInsteadOfRefusedForTooMany)
{
    RemoteServer server;
    RemoteDevice device(server.url());
    // Account requests (which the server takes one at a time) and past the
    // server's 256 store requests at once.
    std::vector<QString> codes;
    std::vector<QCoro::Task<>> tasks;
    const auto ask = [&](QString op, QCborMap args) {
        tasks.push_back([](wire::ServerConnection& c, QString op, QCborMap args, std::vector<QString>& codes) -> QCoro::Task<> {
            try {
                co_await c.request(op, args);
                codes.push_back(QString());
            } catch (const platform::ServiceError& e) {
                codes.push_back(e.code());
            }
        }(*device.connection, std::move(op), std::move(args), codes));
    };
    for (int i = 0; i < 3; ++i)
        ask(wire::ops::kAuthSignUp,
            QCborMap {{QLatin1String("email"), QStringLiteral("user%1@example.com").arg(i)}, {QLatin1String("password"), kPassword}});
    constexpr int kGets = 600;
    for (int i = 0; i < kGets; ++i)
        ask(wire::ops::kGet, wire::GetArgs {QStringLiteral("groups/g%1").arg(i)}.toMap());
    ASSERT_TRUE(testing_support::waitUntil([&] { return codes.size() == 3 + kGets; }, 20000));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), QString()), 3 + kGets);
}

TEST(ServerConnection, AServerThatStopsAnsweringIsLostAfterAnUnansweredPingAndTriedAgain)
{
    RemoteServer server;
    FreezableProxy proxy(server.port);
    auto options = quickOptions(proxy.url());
    options.keepAliveInterval = std::chrono::milliseconds(200);
    wire::ServerConnection viaProxy(options);
    auto directOptions = quickOptions(server.url());
    directOptions.keepAliveInterval = std::chrono::milliseconds(200);
    wire::ServerConnection direct(directOptions);
    ASSERT_TRUE(testing_support::waitUntil([&] { return viaProxy.isConnected() && direct.isConnected(); }));
    QSignalSpy lost(&viaProxy, &wire::ServerConnection::disconnected);
    QSignalSpy reconnected(&viaProxy, &wire::ServerConnection::connected);
    QSignalSpy directLost(&direct, &wire::ServerConnection::disconnected);

    proxy.freeze();
    // A request to the hung server fails when the connection is given up,
    // instead of waiting for good.
    EXPECT_EQ(testing_support::errorCodeOf(viaProxy.request(wire::ops::kHello, QCborMap {{QLatin1String("version"), 1}})),
        QStringLiteral("unavailable"));
    EXPECT_EQ(lost.count(), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return reconnected.count() == 1; }));
    EXPECT_EQ(proxy.pipeCount(), 2);
    // Idle as long, but answering: kept.
    EXPECT_EQ(directLost.count(), 0);
    EXPECT_TRUE(direct.isConnected());
}

// wss:// to a server with its own certificate: the client that trusts it
// signs in and reads; one that trusts another certificate, or none but the
// system's, gets no connection at all.
TEST(ServerConnection, WssReachesAServerOnlyThroughACertificateItTrusts)
{
    QTemporaryDir tls;
    const auto serverCert = TestCertificate::make(tls.path(), QStringLiteral("server"));
    const auto otherName = TestCertificate::make(tls.path(), QStringLiteral("other-name"), QStringLiteral("DNS:example.com"));
    ASSERT_TRUE(serverCert.error.isEmpty()) << serverCert.error.toStdString();
    ASSERT_TRUE(otherName.error.isEmpty()) << otherName.error.toStdString();

    QTemporaryDir data;
    orvello::server::OrvelloServer::Config config;
    config.options.dataDirectory = data.path();
    config.minimalPasswordHashing = true;
    config.options.listenPort = 0;
    config.options.tlsCertificateFile = serverCert.certificateFile;
    config.options.tlsKeyFile = serverCert.keyFile;
    config.policy = openAccess();
    orvello::server::OrvelloServer server(config);
    server.start();
    ASSERT_EQ(server.url().scheme(), QStringLiteral("wss"));

    const auto trusting = [](const QString& caFile) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(caFile));
        return ssl;
    };
    {
        auto options = quickOptions(server.url());
        options.ssl = trusting(serverCert.certificateFile);
        auto connection = std::make_shared<wire::ServerConnection>(options);
        platform::RemoteAuth auth(platform::RemoteAuth::Options {connection, std::make_shared<MemorySecureStorage>()});
        await(auth.restoreSession());
        await(auth.createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
        docstore::WriteOperation w;
        w.kind = docstore::WriteOperation::Kind::Set;
        w.path = QStringLiteral("groups/g");
        w.data = docstore::Map {{QStringLiteral("name"), docstore::Value(QStringLiteral("Ours"))}};
        QCborArray writes;
        writes.append(wire::toCbor(w));
        await(connection->request(wire::ops::kCommit, QCborMap {{QLatin1String("commitId"), QStringLiteral("c1")}, {QLatin1String("writes"), writes}}));
        const QCborValue doc = await(connection->request(wire::ops::kGet, QCborMap {{QLatin1String("path"), QStringLiteral("groups/g")}}));
        EXPECT_FALSE(doc.toMap().value(QLatin1String("doc")).isNull());
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.connectionCount() == 0; }));

    const struct {
        const char* name;
        std::optional<QSslConfiguration> ssl;
    } refused[] = {
        {"the system's authorities only", std::nullopt},
        {"a certificate for another name", trusting(otherName.certificateFile)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto options = quickOptions(server.url());
        options.ssl = c.ssl;
        auto connection = std::make_shared<wire::ServerConnection>(options);
        platform::RemoteAuth auth(platform::RemoteAuth::Options {connection, nullptr});
        ASSERT_TRUE(testing_support::waitUntil([&] { return connection->state() == wire::ServerConnection::State::Disconnected; }));
        EXPECT_EQ(errorCodeOf(auth.signInWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword)),
            QStringLiteral("network-request-failed"));
        EXPECT_EQ(errorCodeOf(connection->request(wire::ops::kGet, QCborMap {{QLatin1String("path"), QStringLiteral("groups/g")}})),
            QStringLiteral("unavailable"));
        EXPECT_FALSE(connection->isConnected());
        EXPECT_EQ(server.connectionCount(), 0);
    }
}

namespace {

// What the connection logged under its category, while a test watches.
QStringList* connectionLog = nullptr;

} // namespace

// With the shipped back-off: a server stopped long enough for the attempts
// to space out is found again within two seconds of its return, and the log
// tells of the outage once each way, not at each attempt.
TEST(ServerConnection, ALostServerIsToldOnceAndFoundAgainWithinTwoSecondsOfItsReturn)
{
    RemoteServer server;
    wire::ServerConnection::Options options;
    options.url = server.url();
    wire::ServerConnection connection(options);
    ASSERT_TRUE(testing_support::waitUntil([&] { return connection.isConnected(); }));
    EXPECT_TRUE(connection.isReachable());
    QSignalSpy reachable(&connection, &wire::ServerConnection::reachableChanged);

    QStringList log;
    connectionLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!connectionLog || !context.category || QByteArray(context.category) != "orvello.service")
            return;
        const char* level = type == QtInfoMsg ? "info" : type == QtWarningMsg ? "warning" : "other";
        connectionLog->append(QString::fromLatin1(level) + QLatin1Char(' ') + message);
    });

    server.stop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !connection.isReachable(); }));
    // Long enough for several attempts, each refused.
    testing_support::waitUntil([] { return false; }, 4500);
    EXPECT_FALSE(connection.isReachable());

    server.start();
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(testing_support::waitUntil([&] { return connection.isConnected(); }, 2000))
        << "still not connected " << back.elapsed() << " ms after the server's return";
    qInstallMessageHandler(previous);
    connectionLog = nullptr;

    EXPECT_TRUE(connection.isReachable());
    ASSERT_EQ(reachable.count(), 2);
    EXPECT_FALSE(reachable.at(0).at(0).toBool());
    EXPECT_TRUE(reachable.at(1).at(0).toBool());
    ASSERT_EQ(log.size(), 2) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("warning ServerConnection.reconnect: the server at "))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("cannot be reached"))) << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("info ServerConnection.reconnect: the server at "))) << log[1].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("can be reached again"))) << log[1].toStdString();
}

TEST(ServerConnection, AServerNeverReachedIsUnreachableAfterTheFirstAttempt)
{
    RemoteServer server;
    const QUrl url = server.url();
    server.stop();
    wire::ServerConnection connection(quickOptions(url));
    // Nothing is known before the first attempt ends.
    EXPECT_TRUE(connection.isReachable());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !connection.isReachable(); }));
    server.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return connection.isReachable() && connection.isConnected(); }));
    // Closed at the program's end is not "lost".
    connection.close();
    EXPECT_TRUE(connection.isReachable());
}

} // namespace server_connection_test
