#include "server/orvello_server.h"
#include "server/mail_service.h"
#include "server/push_service.h"
#include "server/server_store.h"

#include "server/access_checks.h"
#include "server/function_service.h"
#include "server/private_ledger.h"
#include "server/storage_service.h"

#include "platform/auth/local/local_auth.h"
#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/mail/local/local_mail_worker.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include <QCborArray>
#include <QDir>
#include <QFile>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <iterator>
#include <set>

namespace orvello::server {

// LocalAuth hands the token of a sign-in to its secure storage; the server
// takes it from there to give it to the client instead of keeping it.
class SessionTokenCatch final : public platform::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(const QString&) override { co_return std::nullopt; }
    QCoro::Task<> write(const QString&, const QString& value) override
    {
        token_ = value;
        co_return;
    }
    QCoro::Task<> remove(const QString&) override { co_return; }
    QString take() { return std::exchange(token_, QString()); }

private:
    QString token_;
};

// The account service has one current user, and an account request may
// wait in the middle (for a password hash) with the user of its connection
// lent to it: another connection's request resuming meanwhile would act for
// that user, or end its session. So account requests of all connections run
// one at a time, each from its start to its answer. A sign-in takes the
// turn only once its password is checked, for the start of its session:
// the check itself touches no current user, and its hash takes its share
// of the service's pool, so that a crowd of sign-ins to other addresses
// does not hold a victim's back. Each connection's commits take turns the
// same way, among themselves.
class AccountTurns : public std::enable_shared_from_this<AccountTurns> {
public:
    explicit AccountTurns(QObject* context)
        : context_(context)
    {
    }

    // Awaited for the turn; throws "unavailable" when the server stops first.
    struct Awaiter {
        AccountTurns* turns;
        bool await_ready() const noexcept { return turns->take(); }
        void await_suspend(std::coroutine_handle<> waiter) const { turns->waiting_.push_back(waiter); }
        void await_resume() const
        {
            if (turns->stopped_)
                throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("The server is stopping."));
        }
    };
    Awaiter next() { return Awaiter {this}; }

    void release()
    {
        busy_ = false;
        // From the event loop: the next request must not run inside the
        // answer of this one, nor a long chain of them on one stack.
        if (!waiting_.empty() && !stopped_)
            QMetaObject::invokeMethod(
                context_, [weak = weak_from_this()] {
                    if (const auto turns = weak.lock())
                        turns->resumeNext();
                },
                Qt::QueuedConnection);
    }

    // Every waiter resumes and fails, so that none is left suspended for good.
    void stop()
    {
        stopped_ = true;
        while (!waiting_.empty()) {
            const auto waiter = waiting_.front();
            waiting_.pop_front();
            waiter.resume();
        }
    }

private:
    bool take()
    {
        if (stopped_)
            return true;
        if (busy_)
            return false;
        busy_ = true;
        return true;
    }
    void resumeNext()
    {
        if (busy_ || stopped_ || waiting_.empty())
            return;
        busy_ = true;
        const auto waiter = waiting_.front();
        waiting_.pop_front();
        waiter.resume();
    }

    QObject* context_;
    bool busy_ = false;
    bool stopped_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

namespace {

// Held for the length of one account request.
class AccountTurn {
public:
    explicit AccountTurn(const std::shared_ptr<AccountTurns>& turns)
        : turns_(turns)
    {
    }
    ~AccountTurn()
    {
        if (const auto turns = turns_.lock())
            turns->release();
    }
    AccountTurn(const AccountTurn&) = delete;
    AccountTurn& operator=(const AccountTurn&) = delete;

private:
    std::weak_ptr<AccountTurns> turns_;
};

// A connection's session lent to the account service for one request, and
// taken back however the request ends.
class SessionLoan {
public:
    explicit SessionLoan(platform::LocalAuth* auth)
        : auth_(auth)
    {
    }
    ~SessionLoan()
    {
        if (auth_)
            auth_->releaseCurrentSession();
    }
    SessionLoan(const SessionLoan&) = delete;
    SessionLoan& operator=(const SessionLoan&) = delete;
    bool lend(const QString& token) { return auth_ && auth_->useSessionToken(token); }

private:
    QPointer<platform::LocalAuth> auth_;
};

} // namespace

struct Listener {
    qint64 id = 0;
    QString path; // a document target
    std::optional<docstore::QueryDefinition> query; // or a query target
    qint64 seen = 0; // the sequence the client has everything up to
    bool pushed = false;
    QStringList current;
    // Of `current`, what went to the client reduced (PrivateLedger).
    QSet<QString> withheld;
    bool running = false;
    bool again = false;
    bool removed = false;
};

struct Connection {
    QPointer<QWebSocket> socket;
    QString peer;
    QString uid;
    QString token;
    struct Challenge {
        std::shared_ptr<platform::MultiFactorResolver> resolver;
        // Of "auth.reauthenticate": resolving it proves the password again
        // for this connection's session instead of signing in anew.
        bool reauthentication = false;
    };
    QHash<QString, Challenge> resolvers;
    std::map<qint64, std::shared_ptr<Listener>> listeners;
    bool closing = false;
    bool dropped = false;
    // Requests being answered, and of them the account ones, whose password
    // hashing is costly: bounded so that one client cannot queue up work
    // without end.
    int inFlight = 0;
    int accountInFlight = 0;
    // A commit's turn: one connection's commits are applied in the order
    // they came, as the client sends its queue without waiting for each
    // answer, and an engine that waits on its database (PostgreSQL) would
    // otherwise let a later one overtake.
    std::shared_ptr<AccountTurns> commitTurns;
    std::chrono::steady_clock::time_point sessionCheckedAt;
    std::chrono::steady_clock::time_point lastHeard = std::chrono::steady_clock::now();
};

namespace {

const QLatin1String kCommitsCollection("_server/commits");

docstore::StoreError invalid(const QString& message) { return docstore::StoreError::invalidArgument(message); }

docstore::StoreError unauthenticated()
{
    return {QStringLiteral("unauthenticated"), QStringLiteral("Sign in before reading or writing.")};
}

// Paths come from clients: segments are checked as the store checks ids, and
// the count of segments says whether it names a document or a collection.
void checkPath(const QString& path, bool document)
{
    if (path.isEmpty())
        throw invalid(QStringLiteral("The path is empty."));
    // Far deeper than any data nests; it only bounds the work of one path.
    constexpr qsizetype kMaxSegments = 200;
    const QStringList segments = path.split(u'/');
    if (segments.size() > kMaxSegments)
        throw invalid(QStringLiteral("The path has too many segments."));
    for (const QString& s : segments) {
        // As the embedded store refuses them: "." and ".." would name
        // another document to anything that resolves paths.
        if (s.isEmpty() || s == u"." || s == u"..")
            throw invalid(QStringLiteral("Invalid path \"%1\": empty, \".\" and \"..\" segments are refused.").arg(path.left(200)));
        docstore::ops::checkIdText(s);
    }
    if ((segments.size() % 2 == 0) != document)
        throw invalid(QStringLiteral("\"%1\" is not a %2 path.")
                .arg(path.left(200), document ? QStringLiteral("document") : QStringLiteral("collection")));
}

void checkQueryTarget(const docstore::QueryDefinition& q)
{
    if (q.isCollectionGroup()) {
        if (q.collectionGroup.contains(u'/'))
            throw invalid(QStringLiteral("A collection group is one collection id."));
        docstore::ops::checkIdText(q.collectionGroup);
    } else {
        checkPath(q.collectionPath, false);
    }
    docstore::ops::checkQuery(q);
}

QCborMap userMap(const platform::AuthUser& u)
{
    QCborMap m;
    m.insert(QLatin1String("uid"), u.uid);
    m.insert(QLatin1String("email"), u.email);
    m.insert(QLatin1String("displayName"), u.displayName);
    m.insert(QLatin1String("photoUrl"), u.photoUrl);
    m.insert(QLatin1String("emailVerified"), u.emailVerified);
    return m;
}

QCborMap signedInAnswer(const platform::AuthUser& u, const QString& token)
{
    QCborMap m = userMap(u);
    m.insert(QLatin1String("token"), token);
    return m;
}

QCborMap secretMap(const platform::TotpSecret& secret)
{
    QCborMap m;
    m.insert(QLatin1String("enrollmentSessionId"), secret.enrollmentSessionId);
    m.insert(QLatin1String("secretKey"), secret.secretKey);
    m.insert(QLatin1String("codeLength"), secret.codeLength);
    m.insert(QLatin1String("codeIntervalSeconds"), secret.codeIntervalSeconds);
    m.insert(QLatin1String("hashingAlgorithm"), secret.hashingAlgorithm);
    QCborMap answer;
    answer.insert(QLatin1String("secret"), m);
    return answer;
}

QCborMap factorsMap(const QList<platform::MultiFactorInfo>& factors)
{
    QCborArray list;
    for (const auto& f : factors) {
        QCborMap m;
        m.insert(QLatin1String("uid"), f.uid);
        m.insert(QLatin1String("factorId"), f.factorId);
        m.insert(QLatin1String("displayName"), f.displayName);
        m.insert(QLatin1String("enrollmentTime"), f.enrollmentTime.toMSecsSinceEpoch());
        list.append(m);
    }
    QCborMap answer;
    answer.insert(QLatin1String("factors"), list);
    return answer;
}

// Account requests that act for the connection's user, or (the action
// codes) for whoever holds the code.
bool isAccountRequest(const QString& op)
{
    namespace ops = wire::ops;
    for (const QLatin1String name : {ops::kAuthUpdateProfile, ops::kAuthUpdatePassword, ops::kAuthReauthenticate,
             ops::kAuthDeleteUser, ops::kAuthSendEmailVerification, ops::kAuthGenerateTotpSecret, ops::kAuthEnrollTotp,
             ops::kAuthEnrolledFactors, ops::kAuthUnenroll, ops::kAuthSendPasswordResetEmail, ops::kAuthApplyActionCode,
             ops::kAuthVerifyPasswordResetCode, ops::kAuthConfirmPasswordReset})
        if (op == name)
            return true;
    return false;
}

bool needsNoSignIn(const QString& op)
{
    namespace ops = wire::ops;
    return op == ops::kAuthSendPasswordResetEmail || op == ops::kAuthApplyActionCode || op == ops::kAuthVerifyPasswordResetCode
        || op == ops::kAuthConfirmPasswordReset;
}

// A client's text bounded before the account service stores it.
QString boundedText(const QCborMap& args, QLatin1String key, qsizetype limit)
{
    const QString text = wire::textField(args, key);
    if (text.size() > limit)
        throw invalid(QStringLiteral("%1 is longer than %2 characters.").arg(key).arg(limit));
    return text;
}

QString parentCollection(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/'))); }

QString lastSegment(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool concerns(const Listener& l, const QStringList& changed)
{
    if (changed.isEmpty())
        return true;
    return std::any_of(changed.begin(), changed.end(), [&](const QString& p) {
        if (!l.query)
            return p == l.path || PrivateLedger::reaches(p, l.path);
        const QString parent = parentCollection(p);
        return l.query->isCollectionGroup() ? lastSegment(parent) == l.query->collectionGroup
                                            : parent == l.query->collectionPath || PrivateLedger::reaches(p, l.query->collectionPath);
    });
}

// Listeners were allowed for the user who made them: a connection that
// becomes someone else (or nobody) loses them.
void becomeUser(Connection& c, const QString& uid)
{
    if (c.uid == uid)
        return;
    for (auto& [id, l] : c.listeners)
        l->removed = true;
    c.listeners.clear();
    c.uid = uid;
}

QString errorCode(const std::exception_ptr& e, QString* message)
{
    try {
        std::rethrow_exception(e);
    } catch (const platform::ServiceError& s) {
        *message = s.message();
        return s.code();
    } catch (const std::exception& s) {
        *message = QStringLiteral("The server failed.");
        platform::log::logFailure(platform::log::server(), u"OrvelloServer.handle", s);
    } catch (...) {
        *message = QStringLiteral("The server failed.");
    }
    return QStringLiteral("internal");
}

QSslKey readKey(const QByteArray& pem)
{
    for (const auto algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull())
            return key;
    }
    return {};
}

} // namespace

OrvelloServer::OrvelloServer(Config config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , engine_(config_.engine ? config_.engine : openEngine(config_.options))
    , tokens_(std::make_shared<SessionTokenCatch>())
    , policy_(config_.policy)
{
    platform::LocalAuth::Options a;
    a.dataDirectory = config_.options.dataDirectory;
    a.secureStorage = tokens_;
    a.clock = config_.clock;
    if (config_.minimalPasswordHashing)
        a.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
    a.passwordHashThreads = config_.limits.passwordHashThreads;
    auth_ = std::make_unique<platform::LocalAuth>(a);
    // Apart from the served store: what lies there any signed-in client may
    // read and write, and the worker would send whatever it found.
    const QString dir = config_.options.dataDirectory;
    QDir().mkpath(dir);
    mailStore_ = std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(QDir(dir).filePath(QStringLiteral("mail.db"))));
    const platform::SmtpSettings smtp = mailSettings(config_.options);
    mailWorker_ = std::make_unique<platform::LocalMailWorker>(mailStore_, smtp, dir);
    auth_->setMailSender(platform::LocalMailWorker::accountMailSender(mailStore_));
    serverStore_ = std::make_unique<ServerStore>(engine_);
    storeMail_ = std::make_unique<MailService>(serverStore_->store(), smtp, dir, MailRules::fromSettings(dir, smtp), config_.clock);
    push_ = std::make_unique<PushService>(PushService::Options {engine_, config_.clock});
    turns_ = std::make_shared<AccountTurns>(this);
    storage_ = std::make_unique<StorageService>(dir, engine_);
    functions_ = std::make_unique<FunctionService>(dir, engine_, storage_->objects(), assistantSetup(config_.options));
    connect(&pingTimer_, &QTimer::timeout, this, &OrvelloServer::keepAlive);
    QPointer<OrvelloServer> self(this);
    // Called on any thread, and possibly after a commit on another server
    // process; the listeners are re-run on this one. The observer is
    // removed in the destructor before `this` goes.
    engine_->setChangeObserver([self](const QStringList& paths) {
        QMetaObject::invokeMethod(
            self.data(), [self, paths] {
                if (self)
                    self->onStoreChanged(paths);
            },
            Qt::QueuedConnection);
    });
}

OrvelloServer::~OrvelloServer()
{
    engine_->setChangeObserver(nullptr);
    stop();
    turns_->stop();
}

void OrvelloServer::start()
{
    const auto& o = config_.options;
    if (o.usesTls()) {
        QFile certFile(o.tlsCertificateFile);
        QFile keyFile(o.tlsKeyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("Cannot read the TLS certificate or key."));
        const auto certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QSslKey key = readKey(keyFile.readAll());
        if (certs.isEmpty() || key.isNull())
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("The TLS certificate or key is not PEM."));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificateChain(certs);
        ssl.setPrivateKey(key);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        ws_ = std::make_unique<QWebSocketServer>(QStringLiteral("orvello-server"), QWebSocketServer::SecureMode);
        ws_->setSslConfiguration(ssl);
    } else {
        ws_ = std::make_unique<QWebSocketServer>(QStringLiteral("orvello-server"), QWebSocketServer::NonSecureMode);
    }
    connect(ws_.get(), &QWebSocketServer::newConnection, this, &OrvelloServer::onNewConnection);
    if (!ws_->listen(o.listenAddress, o.listenPort))
        throw platform::ServiceError(QStringLiteral("unavailable"),
            QStringLiteral("Cannot listen on %1:%2: %3").arg(o.listenAddress.toString()).arg(o.listenPort).arg(ws_->errorString()));
    // Answers go out as they are written, not held back until the client
    // has acknowledged the one before (Nagle's algorithm against its delayed
    // acknowledgement stalls a run of answers for some 40 ms). Accepted
    // connections take the option from the listening socket.
    if (const qintptr fd = ws_->socketDescriptor(); fd >= 0) {
        const int on = 1;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    mailWorker_->start();
    storeMail_->start();
    qCInfo(platform::log::server()).noquote() << "mail goes to" << storeMail_->destination();
    if (config_.pingInterval.count() > 0)
        pingTimer_.start(config_.pingInterval);
    qCInfo(platform::log::server()).noquote() << "listening on" << url().toString();
}

void OrvelloServer::stop()
{
    auto open = std::move(connections_);
    connections_.clear();
    for (auto& [socket, c] : open) {
        c->listeners.clear();
        // Requests still under way answer nobody.
        c->closing = true;
        c->dropped = true;
        if (c->commitTurns)
            c->commitTurns->stop();
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("The server is stopping."));
            c->socket->deleteLater();
        }
    }
    if (ws_)
        ws_->close();
    pingTimer_.stop();
    mailWorker_->stop();
    storeMail_->stop();
}

quint16 OrvelloServer::port() const { return ws_ ? ws_->serverPort() : 0; }

QUrl OrvelloServer::url() const
{
    QUrl u;
    u.setScheme(config_.options.usesTls() ? QStringLiteral("wss") : QStringLiteral("ws"));
    u.setHost(config_.options.listenAddress.toString());
    u.setPort(port());
    return u;
}

void OrvelloServer::onNewConnection()
{
    while (QWebSocket* socket = ws_->nextPendingConnection()) {
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        c->commitTurns = std::make_shared<AccountTurns>(this);
        c->peer = socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
        // A message far past the frame limit is cut off by the socket itself;
        // one just past it still reaches decodeFrame and gets its answer.
        socket->setMaxAllowedIncomingMessageSize(quint64(config_.limits.maxFrameBytes) * 2 + 1024);
        connections_[socket] = c;
        qCInfo(platform::log::server()).noquote() << "connection opened" << c->peer;
        std::weak_ptr<Connection> weak = c;
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, weak](const QByteArray& bytes) {
            if (auto c = weak.lock())
                onBinaryMessage(c, bytes);
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, weak](const QString&) {
            if (auto c = weak.lock())
                closeUntrusted(c, QStringLiteral("Only binary frames are spoken here."));
        });
        connect(socket, &QWebSocket::pong, this, [weak] {
            if (auto c = weak.lock())
                c->lastHeard = std::chrono::steady_clock::now();
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropConnection(socket); });
    }
}

void OrvelloServer::dropConnection(QWebSocket* socket)
{
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    const auto c = it->second;
    connections_.erase(it);
    c->dropped = true;
    // Commits waiting their turn fail: nobody is there for their answers,
    // and the client sends them again.
    if (c->commitTurns)
        c->commitTurns->stop();
    for (auto& [id, l] : c->listeners)
        l->removed = true;
    c->listeners.clear();
    c->resolvers.clear();
    push_->connectionClosed(c.get());
    qCInfo(platform::log::server()).noquote() << "connection closed" << c->peer;
    socket->deleteLater();
    emit connectionClosed();
}

void OrvelloServer::keepAlive()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<QPointer<QWebSocket>> silent;
    for (auto& [socket, c] : connections_) {
        if (!c->socket)
            continue;
        if (now - c->lastHeard >= 2 * config_.pingInterval)
            silent.push_back(c->socket);
        else
            c->socket->ping();
    }
    // Aborted after the walk: each abort drops its connection from the map.
    for (const auto& socket : silent) {
        if (!socket)
            continue;
        if (const auto it = connections_.find(socket.data()); it != connections_.end())
            qCInfo(platform::log::server()).noquote() << "connection silent, dropping" << it->second->peer;
        socket->abort();
        if (socket)
            dropConnection(socket.data());
    }
}

void OrvelloServer::closeUntrusted(const std::shared_ptr<Connection>& c, const QString& reason)
{
    if (c->closing || !c->socket)
        return;
    c->closing = true;
    qCInfo(platform::log::server()).noquote() << "closing" << c->peer << "after an untrusted frame";
    c->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason.left(120));
}

void OrvelloServer::send(const std::shared_ptr<Connection>& c, const QCborMap& frame)
{
    if (!c->socket || c->closing)
        return;
    // Written now when nothing is queued before it rather than on the event
    // loop's next pass: an answer or a push reaches its client a pass sooner.
    const bool idle = c->socket->bytesToWrite() == 0;
    c->socket->sendBinaryMessage(wire::encodeFrame(frame));
    if (idle)
        c->socket->flush();
}

void OrvelloServer::refused(const QString& op, const QString& code)
{
    // The op is the client's text: only a plain name goes into the log, so a
    // client cannot write lines of its own there.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z.()]{1,40}$"));
    qCInfo(platform::log::server()).noquote() << "refused" << (plain.match(op).hasMatch() ? op : QStringLiteral("(unnamed)"))
                                              << (plain.match(code.left(40).remove(u'-')).hasMatch() ? code : QStringLiteral("(code)"));
}

void OrvelloServer::onBinaryMessage(const std::shared_ptr<Connection>& c, const QByteArray& bytes)
{
    if (c->closing)
        return;
    c->lastHeard = std::chrono::steady_clock::now();
    QCborMap map;
    try {
        map = wire::decodeFrame(bytes, config_.limits.maxFrameBytes);
    } catch (const docstore::StoreError& e) {
        // Nothing of it can be trusted, not even an id.
        refused(QStringLiteral("(frame)"), e.code());
        closeUntrusted(c, e.message());
        return;
    }
    wire::Request request;
    try {
        request = wire::Request::fromMap(map);
    } catch (const docstore::StoreError& e) {
        refused(QStringLiteral("(frame)"), e.code());
        if (const auto id = wire::requestId(map))
            send(c, wire::Response::failure(*id, e.code(), e.message()).toMap());
        closeUntrusted(c, e.message());
        return;
    }
    handle(c, std::move(request));
}

QCoro::Task<> OrvelloServer::handle(std::shared_ptr<Connection> c, wire::Request request)
{
    QPointer<OrvelloServer> self(this);
    const qint64 id = request.id;
    const QString op = request.op;
    const bool account = op.startsWith(QLatin1String("auth."));
    // Resuming and signing out touch no current user of the service; a
    // sign-in takes the turn itself, after its password check.
    const bool needsTurn = account && op != wire::ops::kAuthResume && op != wire::ops::kAuthSignOut && op != wire::ops::kAuthSignIn;
    std::exception_ptr failure;
    QCborValue result;
    if (c->inFlight >= config_.limits.maxRequestsInFlight || (account && c->accountInFlight >= 1)) {
        failure = std::make_exception_ptr(platform::ServiceError(QStringLiteral("resource-exhausted"),
            QStringLiteral("Too many requests at once on this connection; wait for the answers.")));
    } else {
        ++c->inFlight;
        c->accountInFlight += account ? 1 : 0;
        try {
            std::optional<AccountTurn> turn;
            std::optional<AccountTurn> commitTurn;
            if (op == wire::ops::kCommit && c->commitTurns) {
                co_await c->commitTurns->next();
                commitTurn.emplace(c->commitTurns);
            }
            if (needsTurn) {
                co_await turns_->next();
                turn.emplace(turns_);
                // Gone while it waited: nobody is there for the answer.
                if (c->dropped)
                    throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("The connection is closed."));
            }
            result = co_await dispatch(c, std::move(request));
        } catch (...) {
            failure = std::current_exception();
        }
        --c->inFlight;
        c->accountInFlight -= account ? 1 : 0;
    }
    if (!self)
        co_return;
    if (!failure) {
        send(c, wire::Response::success(id, result).toMap());
        co_return;
    }
    QString message;
    const QString code = errorCode(failure, &message);
    refused(op, code);
    QCborMap frame = wire::Response::failure(id, code, message).toMap();
    try {
        std::rethrow_exception(failure);
    } catch (const platform::MultiFactorRequiredError& mfa) {
        // The resolver stays with this connection; the client names it.
        if (int(c->resolvers.size()) >= config_.limits.maxPendingSecondFactors)
            c->resolvers.clear();
        const QString resolverId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c->resolvers.insert(resolverId, Connection::Challenge {mfa.resolver(), op == wire::ops::kAuthReauthenticate});
        QCborMap error = frame.value(QLatin1String("error")).toMap();
        error.insert(QLatin1String("resolverId"), resolverId);
        QCborArray hints;
        for (const auto& h : mfa.resolver()->hints())
            hints.append(QCborMap {{QLatin1String("uid"), h.uid}, {QLatin1String("displayName"), h.displayName},
                {QLatin1String("factorId"), h.factorId}});
        error.insert(QLatin1String("hints"), hints);
        frame.insert(QLatin1String("error"), error);
    } catch (...) {
    }
    send(c, frame);
}

QCoro::Task<QCborValue> OrvelloServer::signedIn(std::shared_ptr<Connection> c, platform::AuthUser user)
{
    // The service keeps no user of its own: each connection holds its own
    // session, and the next sign-in must not end this one.
    c->token = tokens_->take();
    auth_->releaseCurrentSession();
    becomeUser(*c, user.uid);
    c->sessionCheckedAt = std::chrono::steady_clock::now();
    c->resolvers.clear();
    co_return signedInAnswer(user, c->token);
}

QCoro::Task<QCborValue> OrvelloServer::signIn(std::shared_ptr<Connection> c, QCborMap args)
{
    QPointer<OrvelloServer> self(this);
    const QString email = wire::textField(args, QLatin1String("email"));
    const QString password = wire::textField(args, QLatin1String("password"));
    // The connection names its share of the hash pool: its peer address and
    // port, which no other open connection has.
    const auto checked = co_await auth_->checkPasswordForSignIn(email, password, c->peer);
    if (!self)
        throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
    co_await turns_->next();
    AccountTurn turn(turns_);
    if (c->dropped)
        throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("The connection is closed."));
    const auto user = co_await auth_->completeCheckedSignIn(checked);
    if (!self)
        throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
    co_return co_await signedIn(c, user);
}

QCoro::Task<QCborValue> OrvelloServer::dispatch(std::shared_ptr<Connection> c, wire::Request request)
{
    namespace ops = wire::ops;
    const QString& op = request.op;
    const QCborMap& args = request.args;
    QPointer<OrvelloServer> self(this);
    const auto alive = [&] {
        if (!self)
            throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
    };

    if (op == ops::kHello) {
        if (wire::integerField(args, QLatin1String("version")) != wire::kProtocolVersion)
            throw docstore::StoreError::failedPrecondition(QStringLiteral("This server speaks protocol version 1."));
        co_return QCborMap {{QLatin1String("version"), wire::kProtocolVersion}};
    }
    if (op == ops::kAuthSignIn)
        co_return co_await signIn(c, args);
    if (op == ops::kAuthSignUp) {
        const QString email = wire::textField(args, QLatin1String("email"));
        const QString password = wire::textField(args, QLatin1String("password"));
        auto user = co_await auth_->createUserWithEmailAndPassword(email, password);
        alive();
        const QString name = args.value(QLatin1String("displayName")).toString();
        if (!name.isEmpty()) {
            // Still the service's current user: the name is set on this account.
            co_await auth_->updateDisplayName(name);
            alive();
            user.displayName = name;
        }
        co_return co_await signedIn(c, user);
    }
    if (op == ops::kAuthResolveSecondFactor) {
        const QString resolverId = wire::textField(args, QLatin1String("resolverId"));
        const QString code = wire::textField(args, QLatin1String("code"));
        const auto challenge = c->resolvers.value(resolverId);
        const auto resolver = challenge.resolver;
        if (!resolver)
            throw platform::AuthError(QStringLiteral("session-expired"), QStringLiteral("The sign-in has expired. Sign in again."));
        QString factor = args.value(QLatin1String("factorUid")).toString();
        if (factor.isEmpty() && !resolver->hints().isEmpty())
            factor = resolver->hints().constFirst().uid;
        if (challenge.reauthentication) {
            // Proves the password again for the session it was asked on.
            SessionLoan loan(auth_.get());
            if (c->uid.isEmpty() || !loan.lend(c->token))
                throw unauthenticated();
            const auto user = co_await resolver->resolveSignIn(platform::TotpAssertion::forSignIn(factor, code));
            alive();
            c->resolvers.remove(resolverId);
            co_return signedInAnswer(user, c->token);
        }
        const auto user = co_await resolver->resolveSignIn(platform::TotpAssertion::forSignIn(factor, code));
        alive();
        c->resolvers.remove(resolverId);
        co_return co_await signedIn(c, user);
    }
    if (op == ops::kAuthResume) {
        const QString token = wire::textField(args, QLatin1String("token"));
        const auto user = auth_->userForSessionToken(token);
        if (!user)
            throw platform::AuthError(QStringLiteral("user-token-expired"), QStringLiteral("The sign-in has expired. Sign in again."));
        c->token = token;
        becomeUser(*c, user->uid);
        c->sessionCheckedAt = std::chrono::steady_clock::now();
        co_return signedInAnswer(*user, token);
    }
    if (op == ops::kAuthSignOut) {
        auth_->endSessionToken(c->token);
        c->token.clear();
        becomeUser(*c, QString());
        co_return QCborMap {};
    }

    if (isAccountRequest(op))
        co_return co_await account(c, std::move(request));

    if (StorageService::handles(op) || FunctionService::handles(op))
        co_return co_await service(c, std::move(request));

    const bool storeOp = op == ops::kGet || op == ops::kQuery || op == ops::kCount || op == ops::kCommit || op == ops::kListen
        || op == ops::kUnlisten;
    if (!storeOp && !PushService::handles(op))
        throw platform::ServiceError(QStringLiteral("unimplemented"), QStringLiteral("Unknown operation \"%1\".").arg(op.left(64)));
    requireSession(*c);
    if (PushService::handles(op)) {
        PushDevice device = pushDevice(c);
        co_return co_await push_->handle(std::move(device), c->uid, op, args);
    }
    if (op == ops::kGet)
        co_return co_await get(c, args);
    if (op == ops::kQuery)
        co_return co_await query(c, args, false);
    if (op == ops::kCount)
        co_return co_await query(c, args, true);
    if (op == ops::kCommit)
        co_return co_await commit(c, args);
    if (op == ops::kListen)
        co_return co_await listen(c, args);
    if (op == ops::kUnlisten) {
        const qint64 id = wire::integerField(args, QLatin1String("listenId"));
        if (const auto it = c->listeners.find(id); it != c->listeners.end()) {
            it->second->removed = true;
            c->listeners.erase(it);
        }
    }
    co_return QCborMap {};
}

void OrvelloServer::requireSession(Connection& c)
{
    if (c.uid.isEmpty())
        throw unauthenticated();
    if (std::chrono::steady_clock::now() - c.sessionCheckedAt >= config_.sessionRecheck) {
        const auto user = auth_->userForSessionToken(c.token);
        if (!user || user->uid != c.uid) {
            becomeUser(c, QString());
            c.token.clear();
            throw unauthenticated();
        }
        c.sessionCheckedAt = std::chrono::steady_clock::now();
    }
}

QCoro::Task<QCborValue> OrvelloServer::service(std::shared_ptr<Connection> c, wire::Request request)
{
    requireSession(*c);
    if (FunctionService::handles(request.op)) {
        platform::CallContext caller;
        if (const auto user = auth_->userForSessionToken(c->token); user && user->uid == c->uid) {
            caller.uid = user->uid;
            caller.email = user->email;
            caller.emailVerified = user->emailVerified;
        }
        co_return co_await functions_->call(caller, std::move(request.args));
    }
    const std::shared_ptr<const void> connection = c;
    co_return co_await storage_->handle(c->uid, connection, std::move(request.op), std::move(request.args));
}

QCoro::Task<QCborValue> OrvelloServer::account(std::shared_ptr<Connection> c, wire::Request request)
{
    namespace ops = wire::ops;
    const QString op = request.op;
    const QCborMap args = request.args;
    QPointer<OrvelloServer> self(this);
    const auto alive = [&] {
        if (!self)
            throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
    };
    SessionLoan loan(auth_.get());
    if (!c->uid.isEmpty()) {
        if (loan.lend(c->token)) {
            c->sessionCheckedAt = std::chrono::steady_clock::now();
        } else {
            // Ended elsewhere (a password change, a sign-out, a disabled account).
            becomeUser(*c, QString());
            c->token.clear();
        }
    }
    if (c->uid.isEmpty() && !needsNoSignIn(op))
        throw unauthenticated();

    QCborMap answer;
    if (op == ops::kAuthUpdateProfile) {
        if (args.contains(QLatin1String("displayName")))
            co_await auth_->updateDisplayName(boundedText(args, QLatin1String("displayName"), 256));
        alive();
        if (args.contains(QLatin1String("photoUrl")))
            co_await auth_->updatePhotoUrl(boundedText(args, QLatin1String("photoUrl"), 2048));
        alive();
    } else if (op == ops::kAuthUpdatePassword) {
        co_await auth_->updatePassword(wire::textField(args, QLatin1String("password")));
        alive();
    } else if (op == ops::kAuthReauthenticate) {
        co_await auth_->reauthenticateWithPassword(wire::textField(args, QLatin1String("email")), wire::textField(args, QLatin1String("password")));
        alive();
    } else if (op == ops::kAuthDeleteUser) {
        const QString deleted = c->uid;
        co_await auth_->deleteUser();
        alive();
        co_await push_->forgetAccount(deleted);
        alive();
        becomeUser(*c, QString());
        c->token.clear();
        c->resolvers.clear();
    } else if (op == ops::kAuthSendEmailVerification) {
        co_await auth_->sendEmailVerification();
        alive();
    } else if (op == ops::kAuthGenerateTotpSecret) {
        const auto secret = co_await auth_->generateTotpSecret();
        alive();
        answer = secretMap(secret);
    } else if (op == ops::kAuthEnrollTotp) {
        platform::TotpSecret secret;
        secret.enrollmentSessionId = wire::textField(args, QLatin1String("enrollmentSessionId"));
        const QString code = wire::textField(args, QLatin1String("code"));
        const QString name = args.contains(QLatin1String("displayName")) ? boundedText(args, QLatin1String("displayName"), 256) : QString();
        co_await auth_->enrollTotp(secret, code, name);
        alive();
    } else if (op == ops::kAuthEnrolledFactors) {
        const auto factors = co_await auth_->enrolledFactors();
        alive();
        answer = factorsMap(factors);
    } else if (op == ops::kAuthUnenroll) {
        co_await auth_->unenroll(wire::textField(args, QLatin1String("factorUid")));
        alive();
    } else if (op == ops::kAuthSendPasswordResetEmail) {
        co_await auth_->sendPasswordResetEmail(wire::textField(args, QLatin1String("email")));
        alive();
    } else if (op == ops::kAuthApplyActionCode) {
        co_await auth_->applyActionCode(wire::textField(args, QLatin1String("code")));
        alive();
    } else if (op == ops::kAuthVerifyPasswordResetCode) {
        const QString email = co_await auth_->verifyPasswordResetCode(wire::textField(args, QLatin1String("code")));
        alive();
        answer.insert(QLatin1String("email"), email);
    } else if (op == ops::kAuthConfirmPasswordReset) {
        co_await auth_->confirmPasswordReset(wire::textField(args, QLatin1String("code")), wire::textField(args, QLatin1String("password")));
        alive();
    }
    // The account as it is now, for the client's record of its user.
    if (!c->uid.isEmpty()) {
        if (const auto user = auth_->userForSessionToken(c->token))
            answer.insert(QLatin1String("user"), userMap(*user));
    }
    co_return answer;
}

namespace {

// The checks of one request of `c`, with the caller's address looked up only
// when a rule asks for it.
std::shared_ptr<AccessChecks> accessChecks(
    const AccessPolicy& policy, const std::shared_ptr<docstore::StorageEngine>& engine, platform::LocalAuth* auth, const Connection& c)
{
    AccessPolicy::Caller caller;
    caller.uid = c.uid;
    QPointer<platform::LocalAuth> account(auth);
    const QString token = c.token;
    return std::make_shared<AccessChecks>(
        policy, engine, caller,
        [account, token](AccessPolicy::Caller& who) {
            if (!account)
                return;
            if (const auto user = account->userForSessionToken(token); user && user->uid == who.uid) {
                who.email = user->email;
                who.emailVerified = user->emailVerified;
            }
        },
        [account](const QString& uid) { return !account || account->hasAccount(uid); });
}

AccessPolicy::Request documentRequest(AccessPolicy::Operation operation, const QString& path)
{
    AccessPolicy::Request r;
    r.operation = operation;
    r.path = path;
    return r;
}

AccessPolicy::Request listRequest(const docstore::QueryDefinition& q)
{
    AccessPolicy::Request r;
    r.operation = AccessPolicy::Operation::List;
    r.path = q.collectionPath;
    r.query = &q;
    return r;
}

// A step of its own after the rules, on every answer of stored documents:
// the rules say whether the caller reads a group's ledger, this what of
// the others' private expenses it reads (see PrivateLedger).
QCoro::Task<std::optional<docstore::StoredDocument>> withholdPrivateLedger(
    std::shared_ptr<docstore::StorageEngine> engine, QString uid, std::optional<docstore::StoredDocument> doc)
{
    if (!doc)
        co_return std::nullopt;
    PrivateLedger ledger(std::move(engine), std::move(uid));
    co_return co_await ledger.withhold(std::move(*doc));
}

QCoro::Task<std::vector<docstore::StoredDocument>> withholdPrivateLedger(std::shared_ptr<docstore::StorageEngine> engine,
    QString uid, std::vector<docstore::StoredDocument> docs, docstore::QueryDefinition q)
{
    PrivateLedger ledger(std::move(engine), std::move(uid));
    co_return co_await ledger.withhold(std::move(docs), &q);
}

} // namespace

QCoro::Task<QCborValue> OrvelloServer::get(std::shared_ptr<Connection> c, QCborMap args)
{
    const QString path = wire::textField(args, QLatin1String("path"));
    checkPath(path, true);
    const auto engine = engine_;
    const auto checks = accessChecks(policy_, engine, auth_.get(), *c);
    // Rules may look at what the document holds (whom a request is from), so
    // it is read first and shown only when they allow.
    auto doc = co_await engine->getDocument(path);
    AccessPolicy::Request request = documentRequest(AccessPolicy::Operation::Get, path);
    if (doc)
        request.before = doc->data;
    co_await checks->require(std::move(request));
    doc = co_await withholdPrivateLedger(engine, c->uid, std::move(doc));
    doc = co_await checks->shown(std::move(doc));
    co_return QCborMap {{QLatin1String("doc"), doc ? QCborValue(wire::toCbor(*doc)) : QCborValue(nullptr)}};
}

QCoro::Task<QCborValue> OrvelloServer::query(std::shared_ptr<Connection> c, QCborMap args, bool countOnly)
{
    const auto q = wire::queryFromCbor(wire::anyField(args, QLatin1String("query")));
    checkQueryTarget(q);
    const auto engine = engine_;
    const auto checks = accessChecks(policy_, engine, auth_.get(), *c);
    AccessPolicy::Request request = listRequest(q);
    const auto verdict = co_await checks->require(std::move(request), true);
    if (countOnly && verdict == AccessPolicy::Verdict::Allow && !PrivateLedger::mayLeaveOut(q)) {
        const qint64 n = co_await engine->count(q);
        co_return QCborMap {{QLatin1String("count"), n}};
    }
    auto docs = co_await engine->runQuery(q);
    if (verdict == AccessPolicy::Verdict::FilterEach)
        docs = co_await checks->readable(std::move(docs));
    docs = co_await withholdPrivateLedger(engine, c->uid, std::move(docs), q);
    if (countOnly)
        co_return QCborMap {{QLatin1String("count"), qint64(docs.size())}};
    docs = co_await checks->shown(std::move(docs));
    co_return QCborMap {{QLatin1String("docs"), wire::toCbor(docs)}};
}

namespace {

// A commit whose rules read documents that changed before it was written is
// judged and tried once more; a second change in that moment is the
// client's "aborted", which its transactions already retry.
constexpr int kCommitJudgements = 2;

// The documents a verdict was read on, with the versions read (0: missing).
using ReadSet = std::set<std::pair<QString, qint64>>;

// What judging a commit gives: what the verdict was read on, and the
// server's own records that go with the client's writes.
struct JudgedCommit {
    ReadSet read;
    std::vector<docstore::WriteOperation> records;
    // The written documents as stored and as the batch leaves them.
    std::map<QString, std::optional<docstore::Map>> before;
    std::map<QString, std::optional<docstore::Map>> after;
};

bool clientExpects(const std::vector<docstore::ReadVersion>& expected, const QString& path)
{
    return std::any_of(expected.begin(), expected.end(), [&](const docstore::ReadVersion& r) { return r.path == path; });
}

// Whether the client's own preconditions still hold, that is whether a
// conflict was on what only the server read.
QCoro::Task<bool> stillAsRead(std::shared_ptr<docstore::StorageEngine> engine, std::vector<docstore::ReadVersion> expected)
{
    for (const auto& r : expected) {
        const auto doc = co_await engine->getDocument(r.path);
        if ((doc ? doc->version : 0) != r.version)
            co_return false;
    }
    co_return true;
}

// Throws "permission-denied" unless `checks` allow the client's
// preconditions and every write; answers what the verdict was read on.
QCoro::Task<JudgedCommit> judgeCommit(std::shared_ptr<AccessChecks> checks, std::shared_ptr<docstore::StorageEngine> engine,
    std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected)
{
    JudgedCommit outcome;
    ReadSet& read = outcome.read;
    const auto noteRead = [&read](const QString& path, const std::optional<docstore::StoredDocument>& doc) {
        read.emplace(path, doc ? doc->version : 0);
    };
    // What a client may not see, it may not test the version of either.
    for (const auto& r : expected) {
        checkPath(r.path, true);
        const auto doc = co_await engine->getDocument(r.path);
        noteRead(r.path, doc);
        AccessPolicy::Request request = documentRequest(AccessPolicy::Operation::Get, r.path);
        if (doc)
            request.before = doc->data;
        co_await checks->require(std::move(request));
    }
    // Each write is judged on the document as the writes before it in the
    // batch leave it, and on what it leaves; one refusal refuses the batch.
    // The rules of a write see the other documents the batch writes as the
    // writes before it leave them, and may also ask how the whole batch
    // leaves them (a comment taken with its task), so the whole batch is
    // played through once before any write is judged.
    using Kind = docstore::WriteOperation::Kind;
    const docstore::Timestamp now = docstore::Timestamp::now();
    std::map<QString, std::optional<docstore::Map>> stored;
    AccessPolicy::Documents whole;
    for (const auto& w : writes) {
        if (!stored.contains(w.path)) {
            const auto doc = co_await engine->getDocument(w.path);
            noteRead(w.path, doc);
            stored[w.path] = doc ? std::optional<docstore::Map>(doc->data) : std::nullopt;
        }
        const auto it = whole.find(w.path);
        std::optional<docstore::Map> before = it != whole.end() ? it->second : stored[w.path];
        try {
            whole[w.path] = docstore::ops::applyWrite(before, w, now);
        } catch (...) {
            // Refused or failed below, when its turn comes.
            whole[w.path] = std::move(before);
        }
    }
    checks->beginBatch(std::move(whole));
    std::map<QString, std::optional<docstore::Map>> batchState;
    // The server's records of the guest profiles the batch writes, as the
    // writes judged so far leave them, with the versions they were read at.
    std::map<QString, std::pair<std::optional<docstore::Map>, qint64>> guestRecords;
    std::set<QString> guestRecordsChanged;
    for (const auto& w : writes) {
        const auto it = batchState.find(w.path);
        const std::optional<docstore::Map> before = it != batchState.end() ? it->second : stored[w.path];
        AccessPolicy::Request request = documentRequest(AccessPolicy::Operation::Update, w.path);
        if (w.kind == Kind::Delete)
            request.operation = AccessPolicy::Operation::Delete;
        else if (!before && w.kind != Kind::Update)
            request.operation = AccessPolicy::Operation::Create;
        std::exception_ptr malformed;
        try {
            request.after = docstore::ops::applyWrite(before, w, now);
        } catch (...) {
            // An update of a missing document, say: the engine gives that
            // error, but only to someone the rules let write there.
            malformed = std::current_exception();
        }
        request.before = before;
        batchState[w.path] = request.after;
        const std::optional<docstore::Map> after = request.after;
        const QString recordPath = AccessPolicy::guestRecordPath(w.path);
        const AccessPolicy::Request judged = request;
        co_await checks->require(std::move(request));
        if (malformed)
            std::rethrow_exception(malformed);
        checks->judged(w.path, after);
        if (!recordPath.isEmpty()) {
            if (!guestRecords.contains(recordPath)) {
                const auto doc = co_await engine->getDocument(recordPath);
                guestRecords[recordPath] = {doc ? std::optional<docstore::Map>(doc->data) : std::nullopt, doc ? doc->version : 0};
            }
            std::optional<docstore::Map>& record = guestRecords[recordPath].first;
            if (auto changed = AccessPolicy::guestRecordAfter(checks->caller(), judged, record)) {
                record = std::move(changed);
                guestRecordsChanged.insert(recordPath);
            }
        }
    }
    // Written with the profiles, on the versions they were judged by, so two
    // commits never both make the same guest.
    for (const QString& path : guestRecordsChanged) {
        docstore::WriteOperation record;
        record.kind = docstore::WriteOperation::Kind::Set;
        record.path = path;
        record.data = *guestRecords[path].first;
        outcome.records.push_back(std::move(record));
        read.emplace(path, guestRecords[path].second);
    }
    for (const auto& [path, version] : checks->readVersions())
        read.emplace(path, version);
    outcome.before = std::move(stored);
    outcome.after = std::move(batchState);
    co_return outcome;
}

} // namespace

QCoro::Task<QCborValue> OrvelloServer::commit(std::shared_ptr<Connection> c, QCborMap args)
{
    const QString commitId = wire::textField(args, QLatin1String("commitId"));
    if (commitId.isEmpty() || commitId.size() > 128 || commitId.contains(u'/'))
        throw invalid(QStringLiteral("commitId is 1 to 128 characters without '/'."));
    docstore::ops::checkIdText(commitId);
    auto writes = wire::writesFromCbor(wire::anyField(args, QLatin1String("writes")));
    auto expected = args.contains(QLatin1String("expected"))
        ? wire::readVersionsFromCbor(args.value(QLatin1String("expected")))
        : std::vector<docstore::ReadVersion> {};
    const QString uid = c->uid;
    const auto engine = engine_;
    const MailGate mailGate = storeMail_->gate();
    for (const auto& w : writes) {
        checkPath(w.path, true);
        docstore::ops::checkWrite(w);
    }
    // The id is recorded by the commit itself, so a resend finds it exactly
    // when the first one was applied, even after a crash between the two.
    const QString marker = kCommitsCollection + u'/' + uid + u'/' + commitId;
    const auto answer = [](const docstore::StoredDocument& m) {
        return QCborMap {{QLatin1String("time"), wire::toCbor(m.updateTime)}, {QLatin1String("sequence"), m.version}};
    };
    // A verdict holds only while the documents it was read on stand (a
    // member removed from the group between the check and the write): their
    // versions go with the commit as preconditions, and a commit that finds
    // one changed is judged again on what it finds, as a client retries its
    // transactions.
    for (int judgement = 1;; ++judgement) {
        JudgedCommit judged
            = co_await judgeCommit(accessChecks(policy_, engine, auth_.get(), *c), engine, writes, expected);
        if (const auto done = co_await engine->getDocument(marker))
            co_return answer(*done);
        std::vector<docstore::WriteOperation> applied = writes;
        std::move(judged.records.begin(), judged.records.end(), std::back_inserter(applied));
        // Mail leaves under the server's name and within each account's
        // hourly share, which this same commit counts (MailGate::admit).
        if (auto count = co_await mailGate.admit(engine, uid, judged.before, judged.after)) {
            applied.push_back(std::move(count->write));
            judged.read.emplace(count->expected.path, count->expected.version);
        }
        docstore::WriteOperation record;
        record.kind = docstore::WriteOperation::Kind::Set;
        record.path = marker;
        record.data = docstore::Map {{QStringLiteral("uid"), docstore::Value(uid)}};
        applied.push_back(std::move(record));
        // The client's own preconditions stay as it sent them; the server's
        // are the other documents it read.
        std::vector<docstore::ReadVersion> preconditions = expected;
        preconditions.push_back(docstore::ReadVersion {marker, 0});
        for (const auto& [path, version] : judged.read) {
            if (path != marker && !clientExpects(expected, path))
                preconditions.push_back(docstore::ReadVersion {path, version});
        }
        std::exception_ptr failure;
        bool conflict = false;
        try {
            co_await engine->commit(std::move(applied), std::move(preconditions));
        } catch (const docstore::StoreError& e) {
            conflict = e.code() == QLatin1String("aborted");
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // A resend racing the first (another connection of the same client)
        // aborts on the record; it answers what the first did.
        const auto done = co_await engine->getDocument(marker);
        if (done)
            co_return answer(*done);
        if (!failure)
            throw docstore::StoreError::internal(QStringLiteral("The commit left no record."));
        // A client whose own reads went stale hears so, as it would have
        // without the server's preconditions.
        if (!conflict || !co_await stillAsRead(engine, expected))
            std::rethrow_exception(failure);
        if (judgement >= kCommitJudgements)
            throw docstore::StoreError::aborted(
                QStringLiteral("What this commit was allowed on changed while it was written; try again."));
    }
}

QCoro::Task<QCborValue> OrvelloServer::listen(std::shared_ptr<Connection> c, QCborMap args)
{
    auto l = std::make_shared<Listener>();
    l->id = wire::integerField(args, QLatin1String("listenId"));
    l->seen = args.contains(QLatin1String("sinceSequence")) ? wire::integerField(args, QLatin1String("sinceSequence")) : 0;
    const QCborMap target = wire::mapField(args, QLatin1String("target"));
    const auto engine = engine_;
    const auto checks = accessChecks(policy_, engine, auth_.get(), *c);
    if (target.contains(QLatin1String("path"))) {
        l->path = wire::textField(target, QLatin1String("path"));
        checkPath(l->path, true);
        const auto doc = co_await engine->getDocument(l->path);
        AccessPolicy::Request request = documentRequest(AccessPolicy::Operation::Get, l->path);
        if (doc)
            request.before = doc->data;
        co_await checks->require(std::move(request));
    } else {
        l->query = wire::queryFromCbor(wire::anyField(target, QLatin1String("query")));
        checkQueryTarget(*l->query);
        AccessPolicy::Request request = listRequest(*l->query);
        co_await checks->require(std::move(request), true);
    }
    if (c->listeners.count(l->id))
        throw docstore::StoreError::alreadyExists(QStringLiteral("Listener %1 is already listening.").arg(l->id));
    if (int(c->listeners.size()) >= config_.limits.maxListenersPerConnection)
        throw platform::ServiceError(QStringLiteral("resource-exhausted"), QStringLiteral("Too many listeners on one connection."));
    c->listeners[l->id] = l;
    // After the answer: the first push follows the {} that says it is listening.
    QMetaObject::invokeMethod(
        this, [this, weak = std::weak_ptr<Connection>(c), l] {
            if (auto c = weak.lock(); c && !l->removed)
                refresh(c, l);
        },
        Qt::QueuedConnection);
    co_return QCborMap {};
}

PushDevice OrvelloServer::pushDevice(const std::shared_ptr<Connection>& c)
{
    const std::weak_ptr<Connection> weak = c;
    PushDevice device;
    device.connection = c.get();
    device.currentUser = [weak] {
        const auto c = weak.lock();
        return c ? c->uid : QString();
    };
    device.deliver = [this, weak](const QCborMap& frame) {
        if (const auto c = weak.lock())
            send(c, frame);
    };
    return device;
}

void OrvelloServer::onStoreChanged(const QStringList& paths)
{
    serverStore_->changed(paths);
    push_->changed(paths);
    // Collected first: a push may close a socket, and that its connection.
    std::vector<std::pair<std::shared_ptr<Connection>, std::shared_ptr<Listener>>> due;
    for (auto& [socket, c] : connections_)
        for (auto& [id, l] : c->listeners)
            if (concerns(*l, paths))
                due.emplace_back(c, l);
    for (auto& [c, l] : due)
        if (!l->removed)
            refresh(c, l);
}

QCoro::Task<> OrvelloServer::refresh(std::shared_ptr<Connection> c, std::shared_ptr<Listener> l)
{
    // One run at a time per listener, so pushes leave in the order of what
    // they saw; a change during a run asks for one more.
    if (l->running) {
        l->again = true;
        co_return;
    }
    l->running = true;
    QPointer<OrvelloServer> self(this);
    const auto engine = engine_;
    do {
        l->again = false;
        std::vector<docstore::StoredDocument> docs;
        try {
            // Asked again each time: the caller may have left the group, or
            // the document changed hands, since the listener began. What is
            // no longer allowed is answered as nothing.
            const auto checks = accessChecks(policy_, engine, auth_.get(), *c);
            if (l->query) {
                AccessPolicy::Request request = listRequest(*l->query);
                const auto verdict = co_await checks->decide(std::move(request));
                if (!self)
                    co_return;
                if (verdict != AccessPolicy::Verdict::Deny)
                    docs = co_await engine->runQuery(*l->query);
                if (!self)
                    co_return;
                if (verdict == AccessPolicy::Verdict::FilterEach)
                    docs = co_await checks->readable(std::move(docs));
                if (!self)
                    co_return;
                docs = co_await withholdPrivateLedger(engine, c->uid, std::move(docs), *l->query);
            } else if (auto doc = co_await engine->getDocument(l->path)) {
                AccessPolicy::Request request = documentRequest(AccessPolicy::Operation::Get, l->path);
                request.before = doc->data;
                const auto verdict = co_await checks->decide(std::move(request));
                if (verdict == AccessPolicy::Verdict::Allow) {
                    if (!self)
                        co_return;
                    if (auto shown = co_await withholdPrivateLedger(engine, c->uid, std::move(doc)))
                        docs.push_back(std::move(*shown));
                }
            }
            if (!self)
                co_return;
            docs = co_await checks->shown(std::move(docs));
            if (!self)
                co_return;
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            platform::log::logFailure(platform::log::server(), u"OrvelloServer.refresh", e);
            break;
        }
        if (!self || l->removed)
            co_return;
        QStringList current;
        std::vector<docstore::StoredDocument> upserts;
        qint64 sequence = l->seen;
        // A document whose version the client has may still be new to it:
        // back in the answer, or now in another form (a private expense
        // reduced, or shown whole), once who shares in it changed.
        const QSet<QString> before = l->pushed ? QSet<QString>(l->current.begin(), l->current.end()) : QSet<QString>();
        QSet<QString> withheld;
        for (auto& d : docs) {
            current << d.path;
            sequence = std::max(sequence, d.version);
            const bool reduced = PrivateLedger::isReduced(d.data);
            if (reduced)
                withheld.insert(d.path);
            const bool reformed = reduced != l->withheld.contains(d.path) || (!l->pushed && reduced);
            const bool returned = l->pushed && !before.contains(d.path);
            if (d.version > l->seen || reformed || returned)
                upserts.push_back(std::move(d));
        }
        l->withheld = std::move(withheld);
        if (!l->pushed || !upserts.empty() || current != l->current) {
            l->pushed = true;
            l->seen = sequence;
            l->current = current;
            QCborArray paths;
            for (const auto& p : current)
                paths.append(p);
            send(c, wire::Push {QString(wire::pushes::kChanges),
                QCborMap {{QLatin1String("listenId"), l->id}, {QLatin1String("sequence"), sequence},
                    {QLatin1String("upserts"), wire::toCbor(upserts)}, {QLatin1String("current"), paths}}}.toMap());
        }
    } while (l->again && !l->removed);
    l->running = false;
}

} // namespace orvello::server
