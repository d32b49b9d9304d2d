#include "platform/wire/remote/server_connection.h"

#include "platform/core/log.h"
#include "platform/wire/protocol.h"

#include <QCoreApplication>
#include <QWebSocket>

#include <algorithm>
#include <coroutine>

namespace wire {

namespace {

bool isAuthOp(const QString& op) { return op.startsWith(QLatin1String("auth.")); }

// Account requests whose answer may leave the connection's session with
// another user (or none).
bool changesSession(const QString& op)
{
    return op == ops::kAuthSignIn || op == ops::kAuthSignUp || op == ops::kAuthResolveSecondFactor
        || op == ops::kAuthResume || op == ops::kAuthSignOut || op == ops::kAuthDeleteUser;
}

std::exception_ptr makeError(bool auth, QString code, QString message, QCborMap details = {})
{
    if (auth) {
        // The account interface names a lost server its own way.
        if (code == QLatin1String("unavailable"))
            code = QStringLiteral("network-request-failed");
        return std::make_exception_ptr(RemoteAuthError(std::move(code), std::move(message), std::move(details)));
    }
    return std::make_exception_ptr(RemoteStoreError(std::move(code), std::move(message), std::move(details)));
}

// Requests of any connection settled and whose callers the event loop has
// not resumed yet (all on the main thread).
int settledNotResumed = 0;

// Outside the coroutines: g++ 12 cannot keep a UTF-16 literal in their frames.
void logConnectionFailure(const char* where, const std::exception& e)
{
    platform::log::logFailure(platform::log::service(), QString::fromLatin1(where), e);
}

} // namespace

struct ServerConnection::Pending {
    QString op;
    QCborMap args;
    bool done = false;
    QCborValue result;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    // The session token in effect when it was sent.
    QString sentWith;
    // Sent only under this user's session (empty: under any).
    QString asUser;

    bool auth() const { return isAuthOp(op); }
    void fail(const QString& code, const QString& message, QCborMap details = {})
    {
        error = makeError(auth(), code, message, std::move(details));
    }
};

namespace {

// Holds nothing that owns: g++ 12 may destroy an awaiter temporary twice
// when it does not suspend, so a shared_ptr in it would be released twice.
// The awaiting coroutine keeps the Pending alive.
struct PendingAwaiter {
    bool* done;
    std::coroutine_handle<>* waiter;
    bool await_ready() const noexcept { return *done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *waiter = h; }
    void await_resume() const noexcept {}
};

} // namespace

ServerConnection::ServerConnection(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , backoff_(options_.initialBackoff)
    , assembler_(FrameAssembler::Limits {options_.maxFrameBytes, options_.maxAssembledBytes, kMaxFrameContainers})
{
    retryTimer_.setSingleShot(true);
    attemptTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &ServerConnection::open);
    connect(&attemptTimer_, &QTimer::timeout, this, [this] { lose(QStringLiteral("The server did not answer in time.")); });
    connect(&keepAliveTimer_, &QTimer::timeout, this, &ServerConnection::onKeepAliveTick);
    open();
}

ServerConnection::~ServerConnection()
{
    closed_ = true;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    failAll(QStringLiteral("The connection to the server was closed."));
}

std::shared_ptr<ServerConnection> ServerConnection::shared(const Options& options)
{
    static QHash<QString, std::weak_ptr<ServerConnection>> connections;
    const QString key = options.url.toString();
    if (auto existing = connections.value(key).lock())
        return existing;
    auto made = std::make_shared<ServerConnection>(options);
    connections.insert(key, made);
    return made;
}

void ServerConnection::open()
{
    if (closed_ || socket_)
        return;
    const quint64 attempt = ++attempt_;
    state_ = State::Connecting;
    greeting_ = false;
    assembler_.reset();
    socket_ = std::make_unique<QWebSocket>();
    if (options_.ssl)
        socket_->setSslConfiguration(*options_.ssl);
    socket_->setMaxAllowedIncomingMessageSize(quint64(options_.maxFrameBytes));
    socket_->setMaxAllowedIncomingFrameSize(quint64(options_.maxFrameBytes));
    QWebSocket* s = socket_.get();
    connect(s, &QWebSocket::connected, this, [this, attempt] {
        if (attempt == attempt_)
            onSocketConnected();
    });
    connect(s, &QWebSocket::stateChanged, this, [this, attempt](QAbstractSocket::SocketState st) {
        // A server that closed the connection leaves no error worth telling.
        if (attempt == attempt_ && st == QAbstractSocket::UnconnectedState)
            lose(socket_ && socket_->error() != QAbstractSocket::UnknownSocketError ? socket_->errorString() : QString());
    });
    connect(s, &QWebSocket::binaryMessageReceived, this, [this, attempt](const QByteArray& bytes) {
        if (attempt == attempt_) {
            lastHeard_ = std::chrono::steady_clock::now();
            pingSentAt_.reset();
            onBinaryMessage(bytes);
        }
    });
    connect(s, &QWebSocket::pong, this, [this, attempt] {
        if (attempt == attempt_) {
            lastHeard_ = std::chrono::steady_clock::now();
            pingSentAt_.reset();
        }
    });
    connect(s, &QWebSocket::textMessageReceived, this, [this, attempt] {
        if (attempt == attempt_)
            lose(QStringLiteral("The server sent a text message, which the protocol does not have."));
    });
    attemptTimer_.start(options_.connectTimeout);
    s->open(options_.url);
}

void ServerConnection::onSocketConnected()
{
    lastHeard_ = std::chrono::steady_clock::now();
    pingSentAt_.reset();
    // A quarter of the interval between looks: a word from the server only
    // stamps the time, so a busy connection restarts no timer per frame.
    if (options_.keepAliveInterval.count() > 0)
        keepAliveTimer_.start(std::max<std::chrono::milliseconds>(options_.keepAliveInterval / 4, std::chrono::milliseconds(1)));
    greeting_ = true;
    greet(attempt_);
}

QCoro::Task<> ServerConnection::greet(quint64 attempt)
{
    QPointer<ServerConnection> self(this);
    const auto current = [&] { return self && attempt_ == attempt && socket_; };
    try {
        auto hello = std::make_shared<Pending>();
        hello->op = ops::kHello;
        hello->args = QCborMap {{QLatin1String("version"), kProtocolVersion}};
        transmit(hello);
        const QCborValue answer = co_await awaitPending(hello);
        if (!current())
            co_return;
        if (answer.toMap().value(QLatin1String("version")).toInteger() != kProtocolVersion)
            throw docstore::StoreError::failedPrecondition(QStringLiteral("The server speaks another protocol version."));
    } catch (const platform::ServiceError& e) {
        if (!current())
            co_return;
        // A connection gone during the greeting is an unreachable server,
        // which lose() tells once; anything else is worth its own line.
        if (e.code() != QLatin1String("unavailable"))
            logConnectionFailure("ServerConnection.greet", e);
        lose(e.message());
        co_return;
    }
    if (!token_.isEmpty()) {
        const QString token = token_;
        auto resume = std::make_shared<Pending>();
        resume->op = ops::kAuthResume;
        resume->args = QCborMap {{QLatin1String("token"), token}};
        transmit(resume);
        try {
            const QCborValue user = co_await awaitPending(resume);
            if (!current())
                co_return;
            emit sessionResumed(user.toMap());
        } catch (const platform::ServiceError& e) {
            if (!current())
                co_return;
            if (e.code() == QLatin1String("network-request-failed") || e.code() == QLatin1String("resource-exhausted")
                || e.code() == QLatin1String("internal")) {
                // Not an answer about the session: try again later.
                lose(e.message());
                co_return;
            }
            if (token_ == token)
                token_.clear();
            emit sessionRejected(e.code());
            if (!current())
                co_return;
        }
    }
    if (!current())
        co_return;
    attemptTimer_.stop();
    greeting_ = false;
    state_ = State::Connected;
    backoff_ = options_.initialBackoff;
    setReachable(true);
    // Whatever waited for the attempt goes out in the order it was asked.
    pump();
    emit connected();
}

QCoro::Task<QCborValue> ServerConnection::request(QString op, QCborMap args, QString asUser)
{
    auto p = std::make_shared<Pending>();
    p->op = std::move(op);
    p->args = std::move(args);
    p->asUser = std::move(asUser);
    if (closed_ || state_ == State::Disconnected) {
        p->fail(QStringLiteral("unavailable"), QStringLiteral("There is no connection to the server."));
        std::rethrow_exception(p->error);
    }
    waiting_.push_back(p);
    if (state_ == State::Connected)
        pump();
    co_return co_await awaitPending(p);
}

QCoro::Task<QCborValue> ServerConnection::awaitPending(std::shared_ptr<Pending> p)
{
    // Only p is touched after the wait: the connection may be gone by then.
    co_await PendingAwaiter {&p->done, &p->waiter};
    if (p->error)
        std::rethrow_exception(p->error);
    co_return p->result;
}

void ServerConnection::transmit(const std::shared_ptr<Pending>& p)
{
    if (!socket_) {
        p->fail(QStringLiteral("unavailable"), QStringLiteral("There is no connection to the server."));
        settle(p);
        return;
    }
    const qint64 id = nextId_++;
    const QByteArray bytes = encodeFrame(Request {id, p->op, p->args}.toMap());
    if (bytes.size() > options_.maxFrameBytes) {
        p->fail(QStringLiteral("resource-exhausted"),
            QStringLiteral("The request is %1 bytes, more than the %2 a frame may hold.").arg(bytes.size()).arg(options_.maxFrameBytes));
        settle(p);
        return;
    }
    p->sentWith = token_;
    inFlight_.emplace(id, p);
    // The socket writes what it is given on the event loop's next pass; with
    // nothing queued before it, the request goes out now instead, a pass
    // sooner. Behind a backlog the socket's own pace stands.
    const bool idle = socket_->bytesToWrite() == 0;
    socket_->sendBinaryMessage(bytes);
    if (idle)
        socket_->flush();
}

void ServerConnection::pump()
{
    while (socket_ && state_ == State::Connected && !waiting_.empty() && qsizetype(inFlight_.size()) < options_.maxInFlight) {
        const auto p = waiting_.front();
        // The server takes one account request at a time; what follows it
        // waits too, so that it runs as whoever the account request signed in.
        if (p->auth() && std::any_of(inFlight_.begin(), inFlight_.end(), [](const auto& e) { return e.second->auth(); }))
            return;
        if (!p->asUser.isEmpty()) {
            // Whose session it is is known again once the account request
            // on its way is answered; the answer pumps again.
            if (std::any_of(inFlight_.begin(), inFlight_.end(), [](const auto& e) { return changesSession(e.second->op); }))
                return;
            if (p->asUser != sessionUser_) {
                waiting_.pop_front();
                p->fail(QStringLiteral("unauthenticated"),
                    QStringLiteral("The connection is not signed in as the user who made this request."));
                settle(p);
                continue;
            }
        }
        waiting_.pop_front();
        transmit(p);
    }
}

void ServerConnection::noteSession(const Pending& p)
{
    if (!changesSession(p.op))
        return;
    if (p.op == ops::kAuthSignOut || p.op == ops::kAuthDeleteUser) {
        // Even a failed one may have ended the session.
        sessionUser_.clear();
        return;
    }
    if (!p.error) {
        sessionUser_ = p.result.toMap().value(QLatin1String("uid")).toString();
        return;
    }
    // A refused resume leaves the connection signed out; a refused sign-in
    // (a wrong password, a second factor asked for) keeps the session it had.
    if (p.op == ops::kAuthResume)
        sessionUser_.clear();
}

void ServerConnection::settle(const std::shared_ptr<Pending>& p)
{
    if (p->done)
        return;
    p->done = true;
    // Resumed from the event loop, never inside the handler that settled
    // it, so the waiter cannot re-enter this connection mid-update.
    ++settledNotResumed;
    QTimer::singleShot(0, QCoreApplication::instance(), [p] {
        --settledNotResumed;
        if (const auto h = std::exchange(p->waiter, {}))
            h.resume();
    });
}

void ServerConnection::onBinaryMessage(const QByteArray& bytes)
{
    try {
        const FrameAssembler::Received received = assembler_.receive(bytes);
        if (received.dropped)
            onDropped(*received.dropped, received.reason);
        else if (received.frame)
            onFrame(*received.frame);
    } catch (const docstore::StoreError& e) {
        platform::log::logFailure(platform::log::service(), u"ServerConnection.onBinaryMessage", e);
        lose(e.message());
    }
}

void ServerConnection::onDropped(const PartOwner& owner, const QString& reason)
{
    platform::log::logFailure(platform::log::service(), u"ServerConnection.onDropped", reason);
    if (owner.id) {
        const auto it = inFlight_.find(*owner.id);
        if (it == inFlight_.end())
            return;
        const auto p = it->second;
        inFlight_.erase(it);
        p->fail(QStringLiteral("resource-exhausted"), reason);
        noteSession(*p);
        settle(p);
        pump();
        return;
    }
    if (!owner.push.isEmpty())
        emit pushDropped(owner.push, owner.listenId.value_or(-1), reason);
}

void ServerConnection::onFrame(const QCborMap& frame)
{
    switch (frameKind(frame)) {
    case FrameKind::Response: {
        const Response r = Response::fromMap(frame);
        const auto it = inFlight_.find(r.id);
        if (it == inFlight_.end())
            return; // an answer to a request failed already
        const auto p = it->second;
        inFlight_.erase(it);
        if (r.error)
            p->fail(r.error->code, r.error->message, r.error->details);
        else
            p->result = r.result;
        noteSession(*p);
        const bool ended = r.error && r.error->code == QLatin1String("unauthenticated") && !p->sentWith.isEmpty()
            && p->sentWith == token_;
        if (ended)
            sessionUser_.clear();
        settle(p);
        pump();
        if (ended) {
            // The server ended the session under this connection (a
            // password change, a sign-out elsewhere): it opens nothing
            // any more, here or on a reconnect.
            token_.clear();
            emit sessionRejected(r.error->code);
        }
        return;
    }
    case FrameKind::Push: {
        const Push push = Push::fromMap(frame);
        if (push.name == pushes::kSessionEnded) {
            // Told at once rather than at the next request: what waits
            // to be sent as this user fails here instead of going out.
            const bool held = !token_.isEmpty() || !sessionUser_.isEmpty();
            sessionUser_.clear();
            token_.clear();
            if (held)
                emit sessionRejected(QStringLiteral("user-token-expired"));
            return;
        }
        auto it = subscribers_.find(push.name);
        if (it == subscribers_.end())
            return;
        std::erase_if(*it, [](const Subscriber& s) { return !s.context; });
        // A handler may subscribe or unsubscribe: call a copy.
        const auto handlers = *it;
        QPointer<ServerConnection> self(this);
        for (const auto& s : handlers) {
            if (!self)
                return;
            if (s.context)
                s.handler(push.args);
        }
        return;
    }
    case FrameKind::Request:
        throw WireError::invalid(QStringLiteral("The server sent a request, which only clients send."));
    }
}

void ServerConnection::onKeepAliveTick()
{
    if (!socket_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (pingSentAt_) {
        if (now - *pingSentAt_ >= options_.keepAliveInterval)
            lose(QStringLiteral("The server stopped answering."));
        return;
    }
    if (now - lastHeard_ >= options_.keepAliveInterval) {
        pingSentAt_ = now;
        socket_->ping();
    }
}

void ServerConnection::subscribe(const QString& name, QObject* context, std::function<void(const QCborMap&)> handler)
{
    subscribers_[name].push_back(Subscriber {context, std::move(handler)});
}

void ServerConnection::failAll(const QString& reason)
{
    auto inFlight = std::move(inFlight_);
    inFlight_.clear();
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [id, p] : inFlight) {
        p->fail(QStringLiteral("unavailable"), reason);
        settle(p);
    }
    for (auto& p : waiting) {
        p->fail(QStringLiteral("unavailable"), reason);
        settle(p);
    }
}

void ServerConnection::lose(const QString& why, bool goodbye)
{
    if (!socket_)
        return;
    const bool wasConnected = state_ == State::Connected;
    attemptTimer_.stop();
    keepAliveTimer_.stop();
    pingSentAt_.reset();
    QWebSocket* s = socket_.release();
    s->disconnect(this);
    if (goodbye && s->state() == QAbstractSocket::ConnectedState)
        s->close(QWebSocketProtocol::CloseCodeGoingAway);
    else
        s->abort();
    s->deleteLater();
    state_ = State::Disconnected;
    greeting_ = false;
    // The next connection is signed out until its resume is answered.
    sessionUser_.clear();
    failAll(why.isEmpty() ? QStringLiteral("The connection to the server was lost.")
                          : QStringLiteral("The connection to the server was lost: %1").arg(why));
    if (wasConnected)
        emit disconnected();
    if (closed_)
        return;
    setReachable(false, why);
    scheduleRetry();
}

void ServerConnection::scheduleRetry()
{
    const auto cap = networkAvailable_ ? options_.maxBackoff : std::max(options_.maxBackoff, options_.maxBackoffWithoutNetwork);
    retryTimer_.start(backoff_);
    backoff_ = std::min(backoff_ * 2, cap);
}

void ServerConnection::setReachable(bool reachable, const QString& why)
{
    if (reachable == reachable_)
        return;
    reachable_ = reachable;
    // One line each way: the attempts in between are the connection's own
    // business, and the app goes on from its cache meanwhile.
    if (reachable) {
        qCInfo(platform::log::service()).noquote() << "ServerConnection.reconnect: the server at" << options_.url.toString()
                                                   << "can be reached again";
    } else {
        platform::log::logFailure(platform::log::service(), u"ServerConnection.reconnect",
            QStringLiteral("the server at %1 cannot be reached%2; it is tried again until it can, and changes made meanwhile are kept")
                .arg(options_.url.toString(), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
    }
    emit reachableChanged(reachable_);
}

void ServerConnection::setNetworkAvailable(bool available)
{
    // What the back-off grew to without a network is not kept once there
    // is one again.
    if (available && !networkAvailable_)
        backoff_ = std::min(backoff_, options_.maxBackoff);
    networkAvailable_ = available;
}

bool ServerConnection::hasOpenRequests() const
{
    return !inFlight_.empty() || !waiting_.empty() || settledNotResumed > 0;
}

void ServerConnection::reconnectNow()
{
    if (closed_ || socket_)
        return;
    retryTimer_.stop();
    open();
}

void ServerConnection::close()
{
    closed_ = true;
    retryTimer_.stop();
    // A close frame rather than a reset: the server lets go of the
    // connection at once instead of when its keep-alive gives up.
    lose(QStringLiteral("closed"), true);
    failAll(QStringLiteral("The connection to the server was closed."));
}

} // namespace wire
