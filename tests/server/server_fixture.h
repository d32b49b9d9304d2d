#pragma once

#include "server/orvello_server.h"
#include "tests/server/open_access.h"

#include "platform/docstore/local/sqlite_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include "tests/support/test_support.h"

#include <QCborArray>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <deque>
#include <algorithm>
#include <memory>

// One client connection to a test server, speaking the frames by hand so
// that tests can also send what no real client would.
class TestClient {
public:
    explicit TestClient(const QUrl& url, const QSslConfiguration* ssl = nullptr)
    {
        if (ssl)
            socket_.setSslConfiguration(*ssl);
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
            received_.push_back(wire::decodeFrame(bytes));
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
        socket_.open(url);
        opened_ = testing_support::waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState || closed_; })
            && !closed_;
    }

    bool opened() const { return opened_; }
    bool closed() const { return closed_; }
    QWebSocketProtocol::CloseCode closeCode() const { return socket_.closeCode(); }
    bool waitClosed() { return testing_support::waitUntil([this] { return closed_; }); }

    void sendRaw(const QByteArray& bytes) { socket_.sendBinaryMessage(bytes); }
    void sendText(const QString& text) { socket_.sendTextMessage(text); }
    qint64 send(const QString& op, const QCborMap& args)
    {
        const qint64 id = nextId_++;
        sendRaw(wire::encodeFrame(wire::Request {id, op, args}.toMap()));
        return id;
    }

    // The answer to request `id` as it came; empty when none came in time.
    QCborMap waitAnswer(qint64 id)
    {
        QCborMap found;
        testing_support::waitUntil([&] {
            for (auto it = received_.begin(); it != received_.end(); ++it) {
                if (wire::frameKind(*it) == wire::FrameKind::Response && wire::Response::fromMap(*it).id == id) {
                    found = *it;
                    received_.erase(it);
                    return true;
                }
            }
            return closed_;
        });
        return found;
    }

    // Whether the answer to request `id` came, without waiting for it.
    bool answered(qint64 id) const
    {
        return std::any_of(received_.begin(), received_.end(), [id](const QCborMap& frame) {
            return wire::frameKind(frame) == wire::FrameKind::Response && wire::Response::fromMap(frame).id == id;
        });
    }

    // The same, read; a failed Response when none came in time.
    wire::Response waitResponse(qint64 id)
    {
        const QCborMap answer = waitAnswer(id);
        return answer.isEmpty() ? wire::Response::failure(id, QStringLiteral("no-answer"), QStringLiteral("none"))
                                : wire::Response::fromMap(answer);
    }

    wire::Response call(const QString& op, const QCborMap& args = {}) { return waitResponse(send(op, args)); }

    // The next "changes" push of `listenId`; nothing when none came in time.
    std::optional<QCborMap> waitChanges(qint64 listenId, int timeoutMs = 5000)
    {
        std::optional<QCborMap> found;
        testing_support::waitUntil(
            [&] {
                for (auto it = received_.begin(); it != received_.end(); ++it) {
                    if (wire::frameKind(*it) != wire::FrameKind::Push)
                        continue;
                    const auto push = wire::Push::fromMap(*it);
                    if (push.args.value(QLatin1String("listenId")).toInteger() == listenId) {
                        found = push.args;
                        received_.erase(it);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    QWebSocket& socket() { return socket_; }

private:
    QWebSocket socket_;
    std::deque<QCborMap> received_;
    qint64 nextId_ = 1;
    bool opened_ = false;
    bool closed_ = false;
};

// A server on 127.0.0.1 with a free port, its accounts and SQLite store in a
// temporary folder.
struct ServerFixture {
    QTemporaryDir dir;
    // The account service's clock, which tests move (one-time codes).
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::shared_ptr<docstore::SqliteEngine> engine;
    std::unique_ptr<orvello::server::OrvelloServer> server;

    explicit ServerFixture(qsizetype maxFrameBytes = wire::kDefaultMaxFrameBytes, orvello::server::ServerOptions options = {},
        std::chrono::milliseconds sessionRecheck = std::chrono::seconds(60), std::chrono::milliseconds pingInterval = std::chrono::seconds(30),
        orvello::server::AccessPolicy policy = openAccess(), bool minimalPasswordHashing = true)
        : ServerFixture(withFrameLimit(maxFrameBytes), std::move(options), sessionRecheck, pingInterval, std::move(policy),
              minimalPasswordHashing)
    {
    }

    // A server with limits of the test's own.
    explicit ServerFixture(orvello::server::ServerLimits limits, orvello::server::ServerOptions options = {},
        std::chrono::milliseconds sessionRecheck = std::chrono::seconds(60), std::chrono::milliseconds pingInterval = std::chrono::seconds(30),
        orvello::server::AccessPolicy policy = openAccess(), bool minimalPasswordHashing = true)
    {
        options.dataDirectory = dir.path();
        options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        options.listenPort = 0;
        orvello::server::OrvelloServer::Config config;
        config.options = options;
        // Most tests make accounts by the dozen; the few that need a hash
        // to take a while (requests queued behind it) ask for the real cost.
        config.minimalPasswordHashing = minimalPasswordHashing;
        config.limits = limits;
        config.clock = [this] { return now; };
        config.sessionRecheck = sessionRecheck;
        config.pingInterval = pingInterval;
        config.policy = std::move(policy);
        // Polling is for other processes' commits; this one's are told at once.
        docstore::SqliteEngine::Options eo;
        eo.pollIntervalMs = 20;
        engine = std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")), eo);
        config.engine = engine;
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
    }

    QUrl url() const { return server->url(); }

    static orvello::server::ServerLimits withFrameLimit(qsizetype maxFrameBytes)
    {
        orvello::server::ServerLimits limits;
        limits.maxFrameBytes = maxFrameBytes;
        return limits;
    }

    // A connected client signed in as a new account.
    std::unique_ptr<TestClient> signedUpClient(const QString& email, QString* uid = nullptr, QString* token = nullptr)
    {
        auto c = std::make_unique<TestClient>(url());
        const auto r = c->call(wire::ops::kAuthSignUp,
            QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
        EXPECT_FALSE(r.isError()) << (r.error ? r.error->code.toStdString() : "");
        if (uid)
            *uid = r.result.toMap().value(QLatin1String("uid")).toString();
        if (token)
            *token = r.result.toMap().value(QLatin1String("token")).toString();
        return c;
    }
};

inline QString errorCode(const wire::Response& r) { return r.error ? r.error->code : QString(); }

inline QCborMap setWrite(const QString& path, const docstore::Map& data)
{
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Set;
    w.path = path;
    w.data = data;
    return wire::toCbor(w);
}

inline QCborMap commitArgs(const QString& commitId, const QCborArray& writes, const QCborArray& expected = {})
{
    return QCborMap {{QLatin1String("commitId"), commitId}, {QLatin1String("writes"), writes},
        {QLatin1String("expected"), expected}};
}

inline QCborMap pathArgs(const QString& path) { return QCborMap {{QLatin1String("path"), path}}; }
