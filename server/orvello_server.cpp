#include "server/orvello_server.h"

#include "platform/auth/local/local_auth.h"
#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include <QCborArray>
#include <QFile>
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

struct Listener {
    qint64 id = 0;
    QString path; // a document target
    std::optional<docstore::QueryDefinition> query; // or a query target
    AccessPolicy::Decision decision = AccessPolicy::Decision::Allow;
    qint64 seen = 0; // the sequence the client has everything up to
    bool pushed = false;
    QStringList current;
    bool running = false;
    bool again = false;
    bool removed = false;
};

struct Connection {
    QPointer<QWebSocket> socket;
    QString peer;
    QString uid;
    QString token;
    QHash<QString, std::shared_ptr<platform::MultiFactorResolver>> resolvers;
    std::map<qint64, std::shared_ptr<Listener>> listeners;
    bool closing = false;
    // Requests being answered, and of them the account ones, whose password
    // hashing is costly: bounded so that one client cannot queue up work
    // without end.
    int inFlight = 0;
    int accountInFlight = 0;
    std::chrono::steady_clock::time_point sessionCheckedAt;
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

QString parentCollection(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/'))); }

QString lastSegment(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool concerns(const Listener& l, const QStringList& changed)
{
    if (changed.isEmpty())
        return true;
    return std::any_of(changed.begin(), changed.end(), [&](const QString& p) {
        if (!l.query)
            return p == l.path;
        const QString parent = parentCollection(p);
        return l.query->isCollectionGroup() ? lastSegment(parent) == l.query->collectionGroup : parent == l.query->collectionPath;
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
{
    platform::LocalAuth::Options a;
    a.dataDirectory = config_.options.dataDirectory;
    a.secureStorage = tokens_;
    a.clock = config_.clock;
    auth_ = std::make_unique<platform::LocalAuth>(a);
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
    qCInfo(platform::log::server()).noquote() << "listening on" << url().toString();
}

void OrvelloServer::stop()
{
    auto open = std::move(connections_);
    connections_.clear();
    for (auto& [socket, c] : open) {
        c->listeners.clear();
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("The server is stopping."));
            c->socket->deleteLater();
        }
    }
    if (ws_)
        ws_->close();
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
        c->peer = socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
        // A message far past the frame limit is cut off by the socket itself;
        // one just past it still reaches decodeFrame and gets its answer.
        socket->setMaxAllowedIncomingMessageSize(quint64(config_.maxFrameBytes) * 2 + 1024);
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
    for (auto& [id, l] : c->listeners)
        l->removed = true;
    c->listeners.clear();
    c->resolvers.clear();
    qCInfo(platform::log::server()).noquote() << "connection closed" << c->peer;
    socket->deleteLater();
    emit connectionClosed();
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
    if (c->socket && !c->closing)
        c->socket->sendBinaryMessage(wire::encodeFrame(frame));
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
    QCborMap map;
    try {
        map = wire::decodeFrame(bytes, config_.maxFrameBytes);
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
    std::exception_ptr failure;
    QCborValue result;
    if (c->inFlight >= config_.maxRequestsInFlight || (account && c->accountInFlight >= 1)) {
        failure = std::make_exception_ptr(platform::ServiceError(QStringLiteral("resource-exhausted"),
            QStringLiteral("Too many requests at once on this connection; wait for the answers.")));
    } else {
        ++c->inFlight;
        c->accountInFlight += account ? 1 : 0;
        try {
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
        if (int(c->resolvers.size()) >= config_.maxPendingSecondFactors)
            c->resolvers.clear();
        const QString resolverId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c->resolvers.insert(resolverId, mfa.resolver());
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
    co_return QCborMap {{QLatin1String("uid"), user.uid}, {QLatin1String("email"), user.email},
        {QLatin1String("displayName"), user.displayName}, {QLatin1String("emailVerified"), user.emailVerified},
        {QLatin1String("token"), c->token}};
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
    if (op == ops::kAuthSignUp || op == ops::kAuthSignIn) {
        const QString email = wire::textField(args, QLatin1String("email"));
        const QString password = wire::textField(args, QLatin1String("password"));
        if (op == ops::kAuthSignIn) {
            const auto user = co_await auth_->signInWithEmailAndPassword(email, password);
            alive();
            co_return co_await signedIn(c, user);
        }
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
        const auto resolver = c->resolvers.value(resolverId);
        if (!resolver)
            throw platform::AuthError(QStringLiteral("session-expired"), QStringLiteral("The sign-in has expired. Sign in again."));
        QString factor = args.value(QLatin1String("factorUid")).toString();
        if (factor.isEmpty() && !resolver->hints().isEmpty())
            factor = resolver->hints().constFirst().uid;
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
        co_return QCborMap {{QLatin1String("uid"), user->uid}, {QLatin1String("email"), user->email},
            {QLatin1String("displayName"), user->displayName}, {QLatin1String("emailVerified"), user->emailVerified},
            {QLatin1String("token"), token}};
    }
    if (op == ops::kAuthSignOut) {
        auth_->endSessionToken(c->token);
        c->token.clear();
        becomeUser(*c, QString());
        co_return QCborMap {};
    }

    const bool storeOp = op == ops::kGet || op == ops::kQuery || op == ops::kCount || op == ops::kCommit || op == ops::kListen
        || op == ops::kUnlisten;
    if (!storeOp)
        throw platform::ServiceError(QStringLiteral("unimplemented"), QStringLiteral("Unknown operation \"%1\".").arg(op.left(64)));
    if (c->uid.isEmpty())
        throw unauthenticated();
    if (std::chrono::steady_clock::now() - c->sessionCheckedAt >= config_.sessionRecheck) {
        const auto user = auth_->userForSessionToken(c->token);
        if (!user || user->uid != c->uid) {
            becomeUser(*c, QString());
            c->token.clear();
            throw unauthenticated();
        }
        c->sessionCheckedAt = std::chrono::steady_clock::now();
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

QCoro::Task<QCborValue> OrvelloServer::get(std::shared_ptr<Connection> c, QCborMap args)
{
    const QString path = wire::textField(args, QLatin1String("path"));
    checkPath(path, true);
    policy_.check(c->uid, AccessPolicy::Operation::Get, path);
    const auto doc = co_await engine_->getDocument(path);
    co_return QCborMap {{QLatin1String("doc"), doc ? QCborValue(wire::toCbor(*doc)) : QCborValue(nullptr)}};
}

QCoro::Task<QCborValue> OrvelloServer::query(std::shared_ptr<Connection> c, QCborMap args, bool countOnly)
{
    const auto q = wire::queryFromCbor(wire::anyField(args, QLatin1String("query")));
    checkQueryTarget(q);
    const auto decision = policy_.checkQuery(c->uid, q);
    const auto engine = engine_;
    if (countOnly && decision == AccessPolicy::Decision::Allow) {
        const qint64 n = co_await engine->count(q);
        co_return QCborMap {{QLatin1String("count"), n}};
    }
    auto docs = co_await engine->runQuery(q);
    if (decision == AccessPolicy::Decision::FilterEach)
        policy_.filter(c->uid, docs);
    if (countOnly)
        co_return QCborMap {{QLatin1String("count"), qint64(docs.size())}};
    co_return QCborMap {{QLatin1String("docs"), wire::toCbor(docs)}};
}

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

    // What a client may not see, it may not test the version of either.
    for (const auto& r : expected) {
        checkPath(r.path, true);
        policy_.check(uid, AccessPolicy::Operation::Get, r.path);
    }
    for (const auto& w : writes) {
        checkPath(w.path, true);
        docstore::ops::checkWrite(w);
    }
    for (const auto& w : writes) {
        using Kind = docstore::WriteOperation::Kind;
        auto operation = AccessPolicy::Operation::Update;
        if (w.kind == Kind::Delete) {
            operation = AccessPolicy::Operation::Delete;
        } else if (w.kind != Kind::Update) {
            const auto existing = co_await engine->getDocument(w.path);
            operation = existing ? AccessPolicy::Operation::Update : AccessPolicy::Operation::Create;
        }
        policy_.check(uid, operation, w.path);
    }

    // The id is recorded by the commit itself, so a resend finds it exactly
    // when the first one was applied, even after a crash between the two.
    const QString marker = kCommitsCollection + u'/' + uid + u'/' + commitId;
    const auto answer = [](const docstore::StoredDocument& m) {
        return QCborMap {{QLatin1String("time"), wire::toCbor(m.updateTime)}, {QLatin1String("sequence"), m.version}};
    };
    if (const auto done = co_await engine->getDocument(marker))
        co_return answer(*done);
    docstore::WriteOperation record;
    record.kind = docstore::WriteOperation::Kind::Set;
    record.path = marker;
    record.data = docstore::Map {{QStringLiteral("uid"), docstore::Value(uid)}};
    writes.push_back(std::move(record));
    expected.push_back(docstore::ReadVersion {marker, 0});
    std::exception_ptr failure;
    try {
        co_await engine->commit(std::move(writes), std::move(expected));
    } catch (...) {
        failure = std::current_exception();
    }
    // A resend racing the first (another connection of the same client)
    // aborts on the record; it answers what the first did.
    const auto done = co_await engine->getDocument(marker);
    if (done)
        co_return answer(*done);
    if (failure)
        std::rethrow_exception(failure);
    throw docstore::StoreError::internal(QStringLiteral("The commit left no record."));
}

QCoro::Task<QCborValue> OrvelloServer::listen(std::shared_ptr<Connection> c, QCborMap args)
{
    auto l = std::make_shared<Listener>();
    l->id = wire::integerField(args, QLatin1String("listenId"));
    l->seen = args.contains(QLatin1String("sinceSequence")) ? wire::integerField(args, QLatin1String("sinceSequence")) : 0;
    const QCborMap target = wire::mapField(args, QLatin1String("target"));
    if (target.contains(QLatin1String("path"))) {
        l->path = wire::textField(target, QLatin1String("path"));
        checkPath(l->path, true);
        policy_.check(c->uid, AccessPolicy::Operation::Get, l->path);
    } else {
        l->query = wire::queryFromCbor(wire::anyField(target, QLatin1String("query")));
        checkQueryTarget(*l->query);
        l->decision = policy_.checkQuery(c->uid, *l->query);
    }
    if (c->listeners.count(l->id))
        throw docstore::StoreError::alreadyExists(QStringLiteral("Listener %1 is already listening.").arg(l->id));
    if (int(c->listeners.size()) >= config_.maxListenersPerConnection)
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

void OrvelloServer::onStoreChanged(const QStringList& paths)
{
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
            if (l->query) {
                docs = co_await engine->runQuery(*l->query);
                if (!self)
                    co_return;
                if (l->decision == AccessPolicy::Decision::FilterEach)
                    policy_.filter(c->uid, docs);
            } else if (auto doc = co_await engine->getDocument(l->path)) {
                docs.push_back(std::move(*doc));
            }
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
        for (auto& d : docs) {
            current << d.path;
            sequence = std::max(sequence, d.version);
            if (d.version > l->seen)
                upserts.push_back(std::move(d));
        }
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
