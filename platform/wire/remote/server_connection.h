#pragma once

#include "platform/auth/auth.h"
#include "platform/docstore/errors.h"
#include "platform/wire/frame.h"
#include "platform/wire/frame_parts.h"

#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;

namespace wire {

// The error answer to a store request (or the connection's own failure:
// "unavailable", "resource-exhausted" for a frame over the limit), with the
// error map's other keys.
class RemoteStoreError : public docstore::StoreError {
public:
    RemoteStoreError(QString code, QString message, QCborMap details = {})
        : StoreError(std::move(code), std::move(message))
        , details_(std::move(details))
    {
    }
    const QCborMap& details() const { return details_; }

private:
    QCborMap details_;
};

// The error answer to an account ("auth.*") request, with the account
// service's code; "network-request-failed" when the server cannot be reached.
// A sign-in that needs a second factor carries its resolverId and hints in
// details().
class RemoteAuthError : public platform::AuthError {
public:
    RemoteAuthError(QString code, QString message, QCborMap details = {})
        : AuthError(std::move(code), std::move(message))
        , details_(std::move(details))
    {
    }
    const QCborMap& details() const { return details_; }

private:
    QCborMap details_;
};

// The client's end of one WebSocket to orvello-server (protocol.h). It
// connects when made, greets the server ("hello"), and — when it holds a
// session token — signs the new connection in with "auth.resume" before it
// sends anything else, so that a reconnect is invisible to the services on
// top. A lost connection is tried again after a back-off that doubles from
// initialBackoff up to maxBackoff (maxBackoffWithoutNetwork while the
// computer has none) and starts over once connected. The log says once that
// the server cannot be reached and once that it can again, not at each
// attempt.
//
// Requests made while an attempt is under way wait for it; requests made
// while there is no connection (between attempts, or when the attempt they
// waited for failed) fail at once with "unavailable" (account requests:
// "network-request-failed"). A request in flight when the connection drops
// fails the same way: a commit failed so may still have been applied, which
// is why commits carry their own id.
//
// Requests go out in the order they were asked, at most maxInFlight
// unanswered at once; an account request waits until the one before it is
// answered, as the server takes them one at a time.
//
// Frames are bounded both ways by maxFrameBytes; an answer or push larger
// than that comes in parts (protocol.h), put back together up to
// maxAssembledBytes. One larger still fails only the request it answers
// ("resource-exhausted"), or for a push is told by pushDropped; the
// connection goes on. A frame from the server that cannot be read
// (malformed, oversized, no known kind, parts out of order) drops the
// connection, as nothing after it can be trusted, and the usual back-off
// follows.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl url; // ws:// or wss://
        qsizetype maxFrameBytes = kDefaultMaxFrameBytes;
        // An answer or push put back together from parts; past it the
        // parts are read and dropped. Far more than any answer the app asks
        // for, but not all the memory there is.
        qsizetype maxAssembledBytes = qsizetype(256) << 20;
        std::chrono::milliseconds initialBackoff {500};
        // Short enough that a server back from a restart is found again
        // within a couple of seconds; a refused attempt costs next to
        // nothing.
        std::chrono::milliseconds maxBackoff {1500};
        // Without a network nothing can be reached: attempts are spaced
        // out, and the network's return starts one at once (reconnectNow).
        std::chrono::milliseconds maxBackoffWithoutNetwork {30000};
        // An attempt (opening, hello, resume) that has not finished in this
        // long is given up and counts as a failed one.
        std::chrono::milliseconds connectTimeout {15000};
        // After this long without a word from the server the connection
        // pings it, and a ping unanswered for as long again counts as a lost
        // connection: a server that hung, or a network that went away
        // without a reset, is noticed and tried again. Zero: never.
        std::chrono::milliseconds keepAliveInterval {30000};
        // Requests sent and not yet answered; the others wait their turn,
        // as the server refuses more than it takes at once (its
        // maxRequestsInFlight, 256).
        qsizetype maxInFlight = 128;
        // For wss:// to a server whose certificate the system does not
        // trust (a private CA).
        std::optional<QSslConfiguration> ssl;
    };

    enum class State { Disconnected, Connecting, Connected };

    explicit ServerConnection(Options options, QObject* parent = nullptr);
    ~ServerConnection() override;

    // The connection of this process to options.url, made on first use and
    // shared while anyone holds it; later options for the same URL are
    // ignored.
    static std::shared_ptr<ServerConnection> shared(const Options& options);

    // Sends {op, args} and returns the result. Throws RemoteAuthError for
    // "auth.*" operations and RemoteStoreError for the others, with the
    // server's code and message.
    //
    // With `asUser`, the request goes out only as that user: it waits while
    // a sign-in, resume or sign-out is on its way, and fails
    // "unauthenticated" when the connection's session is someone else's
    // (or nobody's) at the moment it would be sent. A write made by one
    // account is so never applied under the next one's session, however
    // soon after the switch it was sent.
    QCoro::Task<QCborValue> request(QString op, QCborMap args, QString asUser = {});

    // Calls `handler` with the args of every push named `name` while
    // `context` lives.
    void subscribe(const QString& name, QObject* context, std::function<void(const QCborMap&)> handler);

    // The token each new connection resumes with; empty: none (the
    // connection stays signed out). Setting it does not sign the current
    // connection in: the caller's own sign-in or resume did that.
    void setSessionToken(const QString& token) { token_ = token; }
    QString sessionToken() const { return token_; }
    // The user the server holds this connection's session for, as its
    // answers told (empty: signed out, or not yet known).
    QString sessionUser() const { return sessionUser_; }

    State state() const { return state_; }
    bool isConnected() const { return state_ == State::Connected; }
    // False from a failed attempt or a lost connection until the next
    // connection is up; true before the first attempt has ended.
    bool isReachable() const { return reachable_; }
    QUrl url() const { return options_.url; }

    // Some request is unanswered, or answered (or failed) with its caller
    // not yet resumed by the event loop.
    bool hasOpenRequests() const;

    // Tries at once instead of waiting out the back-off.
    void reconnectNow();
    // Whether the computer has a network, as its desktop says: it picks the
    // back-off's cap. True until told otherwise.
    void setNetworkAvailable(bool available);
    // Closes and stops trying; requests fail "unavailable" from then on.
    void close();

signals:
    // The connection is up, greeted and (with a token) resumed.
    void connected();
    // A connection that was up is gone; a new attempt is scheduled.
    void disconnected();
    // isReachable() changed.
    void reachableChanged(bool reachable);
    // A reconnect resumed the session: the user's record as the server
    // answered it (protocol.h's signed-in answer).
    void sessionResumed(const QCborMap& user);
    // A reconnect's resume was refused ("user-token-expired",
    // "user-disabled", "user-not-found"), the server said the session ended
    // (the push "session.ended": "user-token-expired"), or a request sent
    // with the token was answered "unauthenticated": the token is dropped
    // and the connection goes on signed out.
    void sessionRejected(const QString& code);
    // A push was larger than maxAssembledBytes and was dropped unread: its
    // name and, for a listener's, the listenId in its args (-1: none).
    void pushDropped(const QString& name, qint64 listenId, const QString& reason);

private:
    struct Pending;

    void open();
    void scheduleRetry();
    void onSocketConnected();
    void onBinaryMessage(const QByteArray& bytes);
    void onFrame(const QCborMap& frame);
    // A frame dropped for its size: fails the request it answered, or tells
    // of the push.
    void onDropped(const PartOwner& owner, const QString& reason);
    void onKeepAliveTick();
    // Drops the socket (if any), fails what was asked of it and schedules
    // the next attempt. `goodbye`: with a close frame instead of a reset.
    void lose(const QString& why, bool goodbye = false);
    QCoro::Task<> greet(quint64 attempt);
    // Sends now, whatever the state; for the greeting and the waiting
    // requests once connected.
    void transmit(const std::shared_ptr<Pending>& p);
    void failAll(const QString& reason);
    void setReachable(bool reachable, const QString& why = {});
    // Follows the session through an answer to an account request.
    void noteSession(const Pending& p);
    // Sends waiting requests while the connection is up and has room.
    void pump();
    static void settle(const std::shared_ptr<Pending>& p);
    static QCoro::Task<QCborValue> awaitPending(std::shared_ptr<Pending> p);

    Options options_;
    State state_ = State::Disconnected;
    // The socket is up but not yet greeted.
    bool greeting_ = false;
    bool closed_ = false;
    bool reachable_ = true;
    bool networkAvailable_ = true;
    quint64 attempt_ = 0;
    std::chrono::milliseconds backoff_;
    std::unique_ptr<QWebSocket> socket_;
    FrameAssembler assembler_;
    QTimer retryTimer_;
    QTimer attemptTimer_;
    QTimer keepAliveTimer_;
    // When the server was last heard from (any frame, or a pong), and when
    // the unanswered ping went out.
    std::chrono::steady_clock::time_point lastHeard_;
    std::optional<std::chrono::steady_clock::time_point> pingSentAt_;
    QString token_;
    QString sessionUser_;
    qint64 nextId_ = 1;
    std::map<qint64, std::shared_ptr<Pending>> inFlight_;
    std::deque<std::shared_ptr<Pending>> waiting_;
    struct Subscriber {
        QPointer<QObject> context;
        std::function<void(const QCborMap&)> handler;
    };
    QHash<QString, std::vector<Subscriber>> subscribers_;
};

} // namespace wire
