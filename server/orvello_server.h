#pragma once

#include "server/access_policy.h"
#include "server/server_limits.h"
#include "server/server_options.h"

#include "platform/auth/auth.h"
#include "platform/wire/frame.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>

class QWebSocket;
class QWebSocketServer;

namespace docstore {
class DocumentStore;
}

namespace platform {
class LocalAuth;
class LocalMailWorker;
}

namespace orvello::server {

class MailService;
class PushService;
struct PushDevice;
class ServerStore;
class SessionTokenCatch;
class AccountTurns;
class StorageService;
class FunctionService;
class RateLimits;
class CommitRecordSweep;
class CommitGroup;
struct Connection;
struct Listener;
class ListenerFanout;
class ListenerIndex;

// orvello-server's core: one WebSocket endpoint whose binary messages are the
// frames of platform/wire/protocol.h. Each connection signs in (LocalAuth on
// DIR/accounts.db, shared by all connections) and then reads, writes and
// listens on the engine, every store request passing AccessPolicy first.
//
// The account service has one current user; the server lends it each
// connection's session for that connection's account requests, which run
// one at a time across all connections (a sign-in only once its password
// is checked). Account mail goes through a mail worker on a store of the
// server's own (DIR/mail.db), out of every client's reach: SMTP as the
// options say, else files in DIR/outbox. The
// `mail` collection of the served store has a worker of its own (the same
// settings), and push messages between the accounts' devices are the push
// service's.
//
// A frame that cannot be trusted (over the size limit, not one CBOR map, a
// map that is no request, a text message) gets an error answer when its id
// can be read and closes its connection with a policy-violation code; a
// well-formed request the server refuses (unknown op, bad arguments, denied)
// gets an error answer and the connection goes on. Other connections never
// notice either.
class OrvelloServer : public QObject {
    Q_OBJECT
public:
    struct Config {
        // dataDirectory, listen address and TLS files are used from here.
        ServerOptions options;
        // Null: openEngine(options).
        std::shared_ptr<docstore::StorageEngine> engine;
        // What one account or connection may take of the server; main()
        // reads them from the data folder's settings.
        ServerLimits limits;
        // How long a connection trusts its session before looking again
        // whether it still opens the account. A session this server ends
        // (a password change, a deletion, a sign-out elsewhere) signs its
        // connections out at once; the look is for those another server
        // process on the same accounts.db ended.
        std::chrono::milliseconds sessionRecheck {std::chrono::seconds(60)};
        // Each connection is pinged this often, and dropped when nothing
        // (a pong or a frame) came from it for two of these: a client whose
        // machine hung or whose network went away says no goodbye, and would
        // hold its listeners until TCP gave up hours later.
        std::chrono::milliseconds pingInterval {std::chrono::seconds(30)};
        // "Now" for the account service; tests fix it.
        std::function<QDateTime()> clock;
        // Who may do what to the store: the app's table unless a test of
        // the transport gives its own.
        AccessPolicy policy;
        // Tests, which make thousands of accounts, hash passwords at the
        // account service's smallest cost.
        bool minimalPasswordHashing = false;
        // Commits that arrive while earlier ones are made durable go to the
        // engine together, made durable by one sync (CommitGroup); off,
        // each commit is synced alone.
        bool groupCommits = true;
    };

    // Opens the engine and the account store; throws platform::ServiceError
    // when either cannot be used.
    explicit OrvelloServer(Config config, QObject* parent = nullptr);
    ~OrvelloServer() override;

    // Listens; throws platform::ServiceError ("unavailable") when the
    // address cannot be taken or the TLS files cannot be read.
    void start();
    // Closes every connection and stops listening.
    void stop();

    quint16 port() const;
    // ws:// or wss:// with the address and port listened on.
    QUrl url() const;
    int connectionCount() const { return int(connections_.size()); }
    // Over all open connections: what they have not read yet, and the
    // bytes of their requests not yet started (waiting for room in what
    // they have not read, or for their turn).
    qsizetype unsentBytes() const;
    qsizetype heldRequestBytes() const;

    platform::LocalAuth& auth() { return *auth_; }
    platform::LocalMailWorker& mailWorker() { return *mailWorker_; }
    // The worker of the served store's `mail` collection.
    MailService& storeMail() { return *storeMail_; }
    PushService& push() { return *push_; }
    docstore::StorageEngine& engine() { return *engine_; }
    const AccessPolicy& policy() const { return policy_; }
    StorageService& storage() { return *storage_; }
    FunctionService& functions() { return *functions_; }
    // The records that keep resent commits from applying twice, and their
    // clean-up, which runs on a timer while the server listens.
    CommitRecordSweep& commitRecords() { return *commitRecords_; }
    // Where the connections' commits go to the engine.
    const CommitGroup& commitGroup() const { return *commitGroup_; }

signals:
    // After a connection closed and its listeners are gone.
    void connectionClosed();

private:
    void onNewConnection();
    void onBinaryMessage(const std::shared_ptr<Connection>& c, const QByteArray& bytes);
    // Starts one request, or holds its bytes until its turn comes.
    void take(const std::shared_ptr<Connection>& c, const QByteArray& bytes);
    // Takes the requests held while the connection was over its bounds.
    void takeHeld(const std::shared_ptr<Connection>& c);
    void takeHeldLater(const std::shared_ptr<Connection>& c);
    bool accepting(const Connection& c) const;
    void onDrained(const std::shared_ptr<Connection>& c);
    void closeUntrusted(const std::shared_ptr<Connection>& c, const QString& reason);
    // Closes a connection that does not read what it is sent.
    void closeOverdue(const std::shared_ptr<Connection>& c, const QString& reason);
    void dropConnection(QWebSocket* socket, bool deleteSocket = true);
    // Pings the connections and drops the ones gone silent.
    void keepAlive();

    // With `held` the request's frame, of which `request` has only the id
    // and op: decoded when its turn comes.
    QCoro::Task<> handle(std::shared_ptr<Connection> c, wire::Request request, QByteArray held = {});
    QCoro::Task<QCborValue> dispatch(std::shared_ptr<Connection> c, wire::Request request);
    QCoro::Task<QCborValue> signedIn(std::shared_ptr<Connection> c, platform::AuthUser user);
    // The password checked without the account turn, which is taken only to
    // start the session.
    QCoro::Task<QCborValue> signIn(std::shared_ptr<Connection> c, QCborMap args);
    // The account requests beyond signing in and out, with the connection's
    // session lent to the account service.
    QCoro::Task<QCborValue> account(std::shared_ptr<Connection> c, wire::Request request);
    QCoro::Task<QCborValue> get(std::shared_ptr<Connection> c, QCborMap args);
    QCoro::Task<QCborValue> query(std::shared_ptr<Connection> c, QCborMap args, bool countOnly);
    QCoro::Task<QCborValue> commit(std::shared_ptr<Connection> c, QCborMap args);
    std::shared_ptr<AccountTurns> commitLaneOf(const QString& uid);
    QCoro::Task<QCborValue> listen(std::shared_ptr<Connection> c, QCborMap args);

    // Re-runs the listeners the changed paths may concern (all of them for
    // an empty list) and pushes what changed.
    void onStoreChanged(const QStringList& paths);
    PushDevice pushDevice(const std::shared_ptr<Connection>& c);

    // Listeners were allowed for the user who made them: a connection that
    // becomes someone else (or nobody) loses them.
    void becomeUser(Connection& c, const QString& uid);
    // Throws "resource-exhausted" when `c` may not become one more
    // connection of account `uid`.
    void admitConnection(const Connection& c, const QString& uid) const;
    int listenerCount(const QString& uid) const;

    // The objects and the server functions, with the connection's account.
    QCoro::Task<QCborValue> service(std::shared_ptr<Connection> c, wire::Request request);
    // Throws "unauthenticated" unless the connection's session still opens
    // its account.
    void requireSession(Connection& c);
    // Signs out at once the connections of `uid` whose session the account
    // service ended, rather than at their next look (sessionRecheck).
    void endSessions(const QString& uid);

    // Sign-ups and reset mail, within their hourly shares (ServerLimits).
    QCoro::Task<QCborValue> signUp(std::shared_ptr<Connection> c, QString email, QString password, QString displayName);
    QCoro::Task<> sendPasswordReset(std::shared_ptr<Connection> c, QString email);
    qint64 nowMs() const;

    void send(const std::shared_ptr<Connection>& c, const QCborMap& frame);
    void refused(const QString& op, const QString& code);

    Config config_;
    std::shared_ptr<docstore::StorageEngine> engine_;
    std::shared_ptr<SessionTokenCatch> tokens_;
    std::unique_ptr<platform::LocalAuth> auth_;
    std::shared_ptr<docstore::DocumentStore> mailStore_;
    std::unique_ptr<platform::LocalMailWorker> mailWorker_;
    std::unique_ptr<ServerStore> serverStore_;
    std::unique_ptr<MailService> storeMail_;
    std::unique_ptr<PushService> push_;
    std::shared_ptr<AccountTurns> turns_;
    // Each account's commits take turns across its connections (commitLaneOf);
    // a lane lives while a commit holds or awaits it.
    std::map<QString, std::weak_ptr<AccountTurns>> commitLanes_;
    size_t commitLanesSweepAt_ = 64;
    AccessPolicy policy_;
    std::unique_ptr<StorageService> storage_;
    std::unique_ptr<FunctionService> functions_;
    std::unique_ptr<RateLimits> resetMailsPerAddress_;
    std::unique_ptr<RateLimits> signUpsPerPeer_;
    std::unique_ptr<CommitRecordSweep> commitRecords_;
    std::shared_ptr<CommitGroup> commitGroup_;
    std::unique_ptr<QWebSocketServer> ws_;
    std::map<QWebSocket*, std::shared_ptr<Connection>> connections_;
    // The open connections signed in as each account.
    std::map<QString, std::set<Connection*>> accountConnections_;
    QTimer pingTimer_;
    std::unique_ptr<ListenerFanout> fanout_;
    std::unique_ptr<ListenerIndex> listenerIndex_;
};

} // namespace orvello::server
