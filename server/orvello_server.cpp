#include "server/orvello_server.h"
#include "server/connection_outbox.h"
#include "server/mail_service.h"
#include "server/push_service.h"
#include "server/server_store.h"

#include "server/access_checks.h"
#include "server/commit_group.h"
#include "server/commit_records.h"
#include "server/document_quota.h"
#include "server/function_service.h"
#include "server/listener_fanout.h"
#include "server/listener_index.h"
#include "server/private_ledger.h"
#include "server/rate_limits.h"
#include "server/storage_service.h"
#include "server/store_paths.h"

#include "platform/auth/account_checks.h"
#include "platform/auth/local/local_auth.h"
#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/functions/local/app_encryption_key.h"
#include "platform/mail/local/local_mail_worker.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/wire/frame_parts.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>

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
#include <unordered_set>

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
    // Nobody has the turn or waits for it: a request would start at once.
    bool idle() const { return !busy_ && waiting_.empty(); }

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
        // Between a release and the resumption it queued, the turn is the
        // first waiter's, not a newcomer's.
        if (busy_ || !waiting_.empty())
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

struct Connection {
    QPointer<QWebSocket> socket;
    // A child of the socket: it goes with it.
    QPointer<ConnectionOutbox> outbox;
    QString peer;
    // Whose share of sign-ups this connection takes (peerKey).
    QString peerAddress;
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
    // Frames that came while the connection was over a bound, in order and
    // not looked into yet; and the bytes of taken requests that wait for
    // their turn.
    std::deque<QByteArray> held;
    qsizetype heldBytes = 0;
    qsizetype waitingBytes = 0;
    bool takeScheduled = false;
    // A commit's turn: one connection's commits are applied in the order
    // they came, as the client sends its queue without waiting for each
    // answer, and an engine that waits on its database (PostgreSQL) would
    // otherwise let a later one overtake.
    std::shared_ptr<AccountTurns> commitTurns;
    std::chrono::steady_clock::time_point sessionCheckedAt;
    std::chrono::steady_clock::time_point lastHeard = std::chrono::steady_clock::now();
    // This connection's hourly shares (ServerLimits).
    RateWindow signUps;
    RateWindow resetMails;
};

namespace {

// Old records of applied commits go in passes this far apart (each a
// bounded batch; a backlog takes more passes, close together).
constexpr std::chrono::minutes kCommitRecordSweepInterval {5};

docstore::StoreError invalid(const QString& message) { return docstore::StoreError::invalidArgument(message); }

docstore::StoreError unauthenticated()
{
    return {QStringLiteral("unauthenticated"), QStringLiteral("Sign in before reading or writing.")};
}

// The session a request began under. One that waited (on the engine, for
// its turn) goes on only while that session does: ended meanwhile (a
// password change on another connection, say), nothing of it lands.
struct SessionMark {
    QString uid;
    QString token;
};

SessionMark sessionOf(const Connection& c) { return {c.uid, c.token}; }

void requireStill(const Connection& c, const SessionMark& mark)
{
    if (c.uid.isEmpty() || c.uid != mark.uid || c.token != mark.token)
        throw unauthenticated();
}

// The rate limits count what happened within the last hour.
constexpr qint64 kRatePeriodMs = 60 * 60 * 1000;

platform::AuthError tooManyAttempts()
{
    return {QStringLiteral("too-many-requests"), QStringLiteral("Too many attempts — wait a minute then try again.")};
}

// One peer's share of sign-ups: an IPv4 address, or an IPv6 /64, which a
// single machine is given whole.
QString peerKey(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 mapped = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(mapped).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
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

// Account requests take the service's one turn; resuming and signing out
// touch no current user of it, and a sign-in takes the turn itself, after
// its password check.
bool needsAccountTurn(const QString& op)
{
    return op.startsWith(QLatin1String("auth.")) && op != wire::ops::kAuthResume && op != wire::ops::kAuthSignOut
        && op != wire::ops::kAuthSignIn;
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

// A changed path as the listeners are matched against it: taken apart once
// per change rather than once for each of the server's listeners, which a
// server of many connections otherwise spends most of a commit's time on.
struct ChangedPath {
    QString path;
    QString parent;
    QString parentId;
    // "groups/ID/" of a path in a group: only targets under it are reached
    // through the group's private ledger.
    QString groupPrefix;
};

std::vector<ChangedPath> changedPaths(const QStringList& paths)
{
    std::vector<ChangedPath> out;
    out.reserve(std::size_t(paths.size()));
    const QString groupsPrefix = paths::groups() + u'/';
    for (const QString& p : paths) {
        ChangedPath c {p, parentCollection(p), {}, {}};
        c.parentId = lastSegment(c.parent);
        if (p.startsWith(groupsPrefix)) {
            const qsizetype end = p.indexOf(u'/', groupsPrefix.size());
            c.groupPrefix = p.left(end < 0 ? p.size() : end) + u'/';
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool reachesThroughLedger(const ChangedPath& c, const QString& target)
{
    return !c.groupPrefix.isEmpty() && target.startsWith(c.groupPrefix) && PrivateLedger::reaches(c.path, target);
}

bool concerns(const Listener& l, const std::vector<ChangedPath>& changed)
{
    if (changed.empty())
        return true;
    return std::any_of(changed.begin(), changed.end(), [&](const ChangedPath& c) {
        if (!l.query)
            return c.path == l.path || reachesThroughLedger(c, l.path);
        return l.query->isCollectionGroup() ? c.parentId == l.query->collectionGroup
                                            : c.parent == l.query->collectionPath || reachesThroughLedger(c, l.query->collectionPath);
    });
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

std::shared_ptr<AccessChecks> accessChecks(
    const AccessPolicy& policy, const std::shared_ptr<docstore::StorageEngine>& engine, platform::LocalAuth* auth, const Connection& c);

// Before the first older value is read back through the server functions,
// as a rule.
QCoro::Task<> makeAppEncryptionKey(std::shared_ptr<docstore::DocumentStore> store)
{
    try {
        if (co_await platform::ensureAppEncryptionKey(std::move(store)))
            qCInfo(platform::log::server()) << "made the app's encryption key (_config/encryption)";
    } catch (const std::exception& e) {
        platform::log::logFailure(platform::log::server(), u"OrvelloServer.makeAppEncryptionKey", e);
    }
}

// The document at `path` as a get of it by `caller` would show it, for the
// functions that read a document on a caller's behalf (defined below).
QCoro::Task<platform::ReadableDocument> readFor(AccessPolicy policy, std::shared_ptr<docstore::StorageEngine> engine,
    QPointer<platform::LocalAuth> auth, platform::CallContext context, QString path);

// Each mail written to the outbox, so that whoever runs the server without
// a mail server knows where to find an account's code.
void logOutboxMail(platform::LocalMailWorker& worker)
{
    QObject::connect(&worker, &platform::LocalMailWorker::writtenToOutbox, &worker,
        [](const QString& recipient, const QString& subject, const QString& file) {
            qCInfo(platform::log::server()).noquote() << "mail to" << recipient << "written to" << file << "subject:" << subject;
        });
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
    logOutboxMail(*mailWorker_);
    logOutboxMail(storeMail_->worker());
    push_ = std::make_unique<PushService>(PushService::Options {engine_, config_.clock});
    turns_ = std::make_shared<AccountTurns>(this);
    storage_ = std::make_unique<StorageService>(dir, engine_, StorageService::Limits {.objectBytesPerAccount = config_.limits.objectBytesPerAccount});
    functions_ = std::make_unique<FunctionService>(dir, engine_, storage_->objects(), assistantSetup(config_.options),
        [policy = policy_, engine = engine_, auth = QPointer<platform::LocalAuth>(auth_.get())](platform::CallContext caller, QString path) {
            return readFor(policy, engine, auth, std::move(caller), std::move(path));
        },
        vehicleRegistrySetup(config_.options));
    resetMailsPerAddress_ = std::make_unique<RateLimits>(config_.limits.passwordResetMailsPerAddress, std::chrono::milliseconds(kRatePeriodMs));
    signUpsPerPeer_ = std::make_unique<RateLimits>(config_.limits.signUpsPerPeerAddress, std::chrono::milliseconds(kRatePeriodMs));
    // Direct: the connections are signed out before the request that ended
    // their sessions goes on, and before any request of theirs resumes.
    connect(auth_.get(), &platform::LocalAuth::sessionsEnded, this, &OrvelloServer::endSessions);
    commitRecords_ = std::make_unique<CommitRecordSweep>(CommitRecords(engine_, config_.clock, config_.limits.commitRecordHorizon),
        [auth = QPointer<platform::LocalAuth>(auth_.get())] {
            QStringList uids;
            if (auth)
                for (const platform::AuthUser& user : auth->listUsers())
                    uids << user.uid;
            return uids;
        });
    commitGroup_ = std::make_shared<CommitGroup>(engine_, this, config_.groupCommits);
    connect(&pingTimer_, &QTimer::timeout, this, &OrvelloServer::keepAlive);
    ListenerFanout::Hooks hooks;
    hooks.checks = [this](const Connection& c) { return accessChecks(policy_, engine_, auth_.get(), c); };
    hooks.push = [this](const std::shared_ptr<Connection>& c, const QCborMap& frame) { send(c, frame); };
    hooks.overBound = [](const Connection& c) { return c.outbox && c.outbox->overBound(); };
    fanout_ = std::make_unique<ListenerFanout>(engine_, std::move(hooks));
    listenerIndex_ = std::make_unique<ListenerIndex>();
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
    makeAppEncryptionKey(serverStore_->store());
    mailWorker_->start();
    storeMail_->start();
    qCInfo(platform::log::server()).noquote() << "mail goes to" << storeMail_->destination();
    if (config_.pingInterval.count() > 0)
        pingTimer_.start(config_.pingInterval);
    commitRecords_->start(kCommitRecordSweepInterval);
    qCInfo(platform::log::server()).noquote() << "listening on" << url().toString();
}

std::shared_ptr<AccountTurns> OrvelloServer::commitLaneOf(const QString& uid)
{
    if (const auto lane = commitLanes_[uid].lock())
        return lane;
    if (commitLanes_.size() >= commitLanesSweepAt_) {
        std::erase_if(commitLanes_, [](const auto& entry) { return entry.second.expired(); });
        commitLanesSweepAt_ = std::max<size_t>(64, commitLanes_.size() * 2);
    }
    auto lane = std::make_shared<AccountTurns>(this);
    commitLanes_[uid] = lane;
    return lane;
}

void OrvelloServer::stop()
{
    for (const auto& [uid, weak] : std::exchange(commitLanes_, {})) {
        if (const auto lane = weak.lock())
            lane->stop();
    }
    auto open = std::move(connections_);
    connections_.clear();
    listenerIndex_->clear();
    accountConnections_.clear();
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
    commitRecords_->stop();
    commitGroup_->stop();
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
        c->peerAddress = peerKey(socket->peerAddress());
        // A message far past the frame limit is cut off by the socket itself;
        // one just past it still reaches decodeFrame and gets its answer.
        socket->setMaxAllowedIncomingMessageSize(quint64(config_.limits.maxFrameBytes) * 2 + 1024);
        const auto& limits = config_.limits;
        c->outbox = new ConnectionOutbox(socket, limits.maxUnsentBytes, limits.maxTimeOverUnsent, socket);
        connections_[socket] = c;
        qCInfo(platform::log::server()).noquote() << "connection opened" << c->peer;
        std::weak_ptr<Connection> weak = c;
        connect(c->outbox, &ConnectionOutbox::drained, this, [this, weak] {
            if (auto c = weak.lock())
                onDrained(c);
        });
        connect(c->outbox, &ConnectionOutbox::stuck, this, [this, weak] {
            if (auto c = weak.lock())
                closeOverdue(c, QStringLiteral("Nothing sent to this connection was read for %1 s.")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(config_.limits.maxTimeOverUnsent).count()));
        });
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

void OrvelloServer::dropConnection(QWebSocket* socket, bool deleteSocket)
{
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    const auto c = it->second;
    connections_.erase(it);
    c->dropped = true;
    if (const auto account = accountConnections_.find(c->uid); account != accountConnections_.end()) {
        account->second.erase(c.get());
        if (account->second.empty())
            accountConnections_.erase(account);
    }
    // Commits waiting their turn fail: nobody is there for their answers,
    // and the client sends them again.
    if (c->commitTurns)
        c->commitTurns->stop();
    for (auto& [id, l] : c->listeners)
        l->removed = true;
    c->listeners.clear();
    c->resolvers.clear();
    push_->connectionClosed(c.get());
    c->held.clear();
    c->heldBytes = 0;
    qCInfo(platform::log::server()).noquote() << "connection closed" << c->peer;
    if (deleteSocket)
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

void OrvelloServer::closeOverdue(const std::shared_ptr<Connection>& c, const QString& reason)
{
    if (c->closing || !c->socket)
        return;
    c->closing = true;
    qCInfo(platform::log::server()).noquote() << "closing" << c->peer << "that does not read what it is sent";
    c->outbox->clear();
    const QPointer<QWebSocket> socket = c->socket;
    // The close waits behind what the socket still holds for a client that
    // may never read it: the client has a while to take it, and the server
    // forgets the connection now rather than then.
    socket->disconnect(this);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason.left(120));
    QTimer::singleShot(std::chrono::seconds(5), socket, [socket] {
        if (socket)
            socket->abort();
    });
    dropConnection(socket, false);
}

void OrvelloServer::send(const std::shared_ptr<Connection>& c, const QCborMap& frame)
{
    if (!c->socket || c->closing || !c->outbox)
        return;
    // The client refuses a frame over its limit, so a larger one leaves as
    // parts it puts back together, one after the other in the outbox so
    // that nothing comes between them.
    for (QByteArray& bytes : wire::splitFrame(wire::encodeFrame(frame), wire::partOwner(frame), config_.limits.maxFrameBytes))
        c->outbox->send(std::move(bytes));
}

qsizetype OrvelloServer::unsentBytes() const
{
    qsizetype n = 0;
    for (const auto& [socket, c] : connections_)
        n += c->outbox ? c->outbox->unsentBytes() : 0;
    return n;
}

qsizetype OrvelloServer::heldRequestBytes() const
{
    qsizetype n = 0;
    for (const auto& [socket, c] : connections_)
        n += c->heldBytes + c->waitingBytes;
    return n;
}

bool OrvelloServer::accepting(const Connection& c) const
{
    return !(c.outbox && c.outbox->overBound()) && c.waitingBytes <= config_.limits.maxHeldRequestBytes;
}

void OrvelloServer::onDrained(const std::shared_ptr<Connection>& c)
{
    if (c->closing || c->dropped)
        return;
    takeHeldLater(c);
    std::vector<std::shared_ptr<Listener>> due;
    for (auto& [id, l] : c->listeners)
        if (l->deferred)
            due.push_back(l);
    for (auto& l : due) {
        l->deferred = false;
        if (!l->removed)
            fanout_->due(c, l);
    }
}

void OrvelloServer::takeHeldLater(const std::shared_ptr<Connection>& c)
{
    if (c->takeScheduled || c->held.empty() || c->closing || c->dropped)
        return;
    c->takeScheduled = true;
    // From the event loop: a request taken here must not run inside the
    // one whose end made room for it.
    QMetaObject::invokeMethod(
        this, [this, weak = std::weak_ptr<Connection>(c)] {
            if (auto c = weak.lock()) {
                c->takeScheduled = false;
                takeHeld(c);
            }
        },
        Qt::QueuedConnection);
}

void OrvelloServer::takeHeld(const std::shared_ptr<Connection>& c)
{
    while (!c->held.empty() && !c->closing && !c->dropped && accepting(*c)) {
        const QByteArray bytes = std::move(c->held.front());
        c->held.pop_front();
        c->heldBytes -= bytes.size();
        take(c, bytes);
    }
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
    // Behind what is held already, so that requests start in the order
    // they came.
    if (!c->held.empty() || !accepting(*c)) {
        c->heldBytes += bytes.size();
        c->held.push_back(bytes);
        if (c->heldBytes > config_.limits.maxHeldRequestBytes)
            closeOverdue(c, QStringLiteral("Too many requests sent without reading the answers."));
        return;
    }
    take(c, bytes);
}

void OrvelloServer::take(const std::shared_ptr<Connection>& c, const QByteArray& bytes)
{
    QCborMap map;
    try {
        map = wire::decodeFrame(bytes, config_.limits.maxFrameBytes, config_.limits.maxFrameContainers);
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
    // A request that cannot start yet waits as its bytes, decoded again
    // when its turn comes: decoded, a frame takes many times its size. It
    // was read whole once all the same, so that a frame that cannot be
    // trusted is refused when it comes, as any other; that copy goes when
    // this returns.
    const bool waits = request.op == wire::ops::kCommit ? c->commitTurns && !c->commitTurns->idle()
                                                        : needsAccountTurn(request.op) && !turns_->idle();
    if (waits) {
        handle(c, wire::Request {request.id, request.op, {}}, bytes);
        return;
    }
    handle(c, std::move(request));
}

QCoro::Task<> OrvelloServer::handle(std::shared_ptr<Connection> c, wire::Request request, QByteArray held)
{
    QPointer<OrvelloServer> self(this);
    const qint64 id = request.id;
    const QString op = request.op;
    const bool account = op.startsWith(QLatin1String("auth."));
    const bool needsTurn = needsAccountTurn(op);
    std::exception_ptr failure;
    QCborValue result;
    if (c->inFlight >= config_.limits.maxRequestsInFlight || (account && c->accountInFlight >= 1)) {
        failure = std::make_exception_ptr(platform::ServiceError(QStringLiteral("resource-exhausted"),
            QStringLiteral("Too many requests at once on this connection; wait for the answers.")));
    } else {
        ++c->inFlight;
        c->accountInFlight += account ? 1 : 0;
        c->waitingBytes += held.size();
        // Its bytes stop counting as held once it starts, or fails first.
        const auto started = [&] {
            if (held.isEmpty())
                return;
            c->waitingBytes -= held.size();
            held = {};
            takeHeldLater(c);
        };
        try {
            std::shared_ptr<AccountTurns> lane;
            std::optional<AccountTurn> turn;
            std::optional<AccountTurn> commitTurn;
            std::optional<AccountTurn> laneTurn;
            if (op == wire::ops::kCommit && c->commitTurns) {
                co_await c->commitTurns->next();
                commitTurn.emplace(c->commitTurns);
                // An account's commits are judged one after another, across
                // all its connections: each counts against the account's
                // share (and its mail) on what the one before it left. Judged
                // side by side, those of one group would all be read on the
                // same count, and all but the first would fail on it.
                if (!c->uid.isEmpty()) {
                    lane = commitLaneOf(c->uid);
                    co_await lane->next();
                    laneTurn.emplace(lane);
                    if (c->dropped)
                        throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("The connection is closed."));
                }
            }
            if (needsTurn) {
                co_await turns_->next();
                turn.emplace(turns_);
                // Gone while it waited: nobody is there for the answer.
                if (c->dropped)
                    throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("The connection is closed."));
            }
            if (!held.isEmpty()) {
                const QByteArray bytes = held;
                started();
                request = wire::Request::fromMap(wire::decodeFrame(bytes, config_.limits.maxFrameBytes, config_.limits.maxFrameContainers));
            }
            result = co_await dispatch(c, std::move(request));
        } catch (...) {
            failure = std::current_exception();
            started();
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
    const QString token = tokens_->take();
    auth_->releaseCurrentSession();
    try {
        admitConnection(*c, user.uid);
    } catch (...) {
        // The client never hears of the session: nothing may go on holding it.
        auth_->endSessionToken(token);
        throw;
    }
    c->token = token;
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
        co_return co_await signUp(c, email, password, args.value(QLatin1String("displayName")).toString());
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
        // The session stays: the client may resume it once another of the
        // account's connections has closed.
        admitConnection(*c, user->uid);
        c->token = token;
        becomeUser(*c, user->uid);
        c->sessionCheckedAt = std::chrono::steady_clock::now();
        co_return signedInAnswer(*user, token);
    }
    if (op == ops::kAuthSignOut) {
        // Signed out before the token ends: the other connections holding
        // it are told (endSessions), this one has its answer.
        const QString token = std::exchange(c->token, QString());
        becomeUser(*c, QString());
        auth_->endSessionToken(token);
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

void OrvelloServer::endSessions(const QString& uid)
{
    // Collected first: a push may close a socket, and that its connection.
    std::vector<std::shared_ptr<Connection>> ended;
    const auto account = accountConnections_.find(uid);
    if (uid.isEmpty() || account == accountConnections_.end())
        return;
    for (const Connection* c : account->second) {
        if (const auto user = auth_->userForSessionToken(c->token); user && user->uid == uid)
            continue;
        if (const auto it = connections_.find(c->socket.data()); it != connections_.end())
            ended.push_back(it->second);
    }
    for (const auto& c : ended) {
        becomeUser(*c, QString());
        c->token.clear();
        c->resolvers.clear();
        send(c, wire::Push {QString(wire::pushes::kSessionEnded), QCborMap {}}.toMap());
    }
}

qint64 OrvelloServer::nowMs() const
{
    return config_.clock ? config_.clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<QCborValue> OrvelloServer::signUp(std::shared_ptr<Connection> c, QString email, QString password, QString displayName)
{
    QPointer<OrvelloServer> self(this);
    // Checked before the account is made, which a refused name would leave
    // half set up; a form the checks refuse costs no attempt.
    platform::checkDisplayName(displayName);
    const qint64 now = nowMs();
    if (!c->signUps.take(now, config_.limits.signUpsPerConnection, kRatePeriodMs))
        throw tooManyAttempts();
    const qint64 taken = c->signUps.latest();
    const auto peerTaken = signUpsPerPeer_->take(c->peerAddress, now);
    if (!peerTaken) {
        c->signUps.giveBack(taken);
        throw tooManyAttempts();
    }
    platform::AuthUser user;
    std::exception_ptr failure;
    try {
        user = co_await auth_->createUserWithEmailAndPassword(email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
    if (failure) {
        // Refused before a password was hashed or the address looked up:
        // no account made and none found, so no attempt spent. An address
        // in use counts, or sign-ups would tell which addresses have one.
        QString code;
        try {
            std::rethrow_exception(failure);
        } catch (const platform::ServiceError& e) {
            code = e.code();
        } catch (...) {
        }
        if (code == QLatin1String("invalid-email") || code == QLatin1String("weak-password")) {
            c->signUps.giveBack(taken);
            signUpsPerPeer_->giveBack(c->peerAddress, *peerTaken);
        }
        std::rethrow_exception(failure);
    }
    if (!displayName.isEmpty()) {
        // Still the service's current user: the name is set on this account.
        co_await auth_->updateDisplayName(displayName);
        if (!self)
            throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
        user.displayName = displayName;
    }
    co_return co_await signedIn(c, user);
}

QCoro::Task<> OrvelloServer::sendPasswordReset(std::shared_ptr<Connection> c, QString email)
{
    QPointer<OrvelloServer> self(this);
    // Every address counts alike, with an account or without: the answer,
    // a refusal included, must not tell which addresses have one.
    const QString address = email.trimmed().toLower();
    const qint64 now = nowMs();
    if (!c->resetMails.take(now, config_.limits.passwordResetMailsPerConnection, kRatePeriodMs))
        throw tooManyAttempts();
    const qint64 taken = c->resetMails.latest();
    const auto addressTaken = resetMailsPerAddress_->take(address, now);
    if (!addressTaken) {
        c->resetMails.giveBack(taken);
        throw tooManyAttempts();
    }
    std::exception_ptr failure;
    try {
        co_await auth_->sendPasswordResetEmail(email);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
    if (failure) {
        // Refused (a malformed address) or failed alike for every address:
        // nothing went out.
        c->resetMails.giveBack(taken);
        resetMailsPerAddress_->giveBack(address, *addressTaken);
        std::rethrow_exception(failure);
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
            co_await auth_->updateDisplayName(wire::textField(args, QLatin1String("displayName")));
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
        co_await commitRecords_->records().forgetAccount(deleted);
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
        co_await sendPasswordReset(c, wire::textField(args, QLatin1String("email")));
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

QCoro::Task<platform::ReadableDocument> readFor(AccessPolicy policy, std::shared_ptr<docstore::StorageEngine> engine,
    QPointer<platform::LocalAuth> auth, platform::CallContext context, QString path)
{
    AccessPolicy::Caller caller;
    caller.uid = context.uid;
    AccessChecks checks(
        std::move(policy), engine, caller,
        [context](AccessPolicy::Caller& who) {
            who.email = context.email;
            who.emailVerified = context.emailVerified;
        },
        [auth](const QString& uid) { return !auth || auth->hasAccount(uid); });
    std::optional<docstore::StoredDocument> doc = co_await engine->getDocument(path);
    AccessPolicy::Request request = documentRequest(AccessPolicy::Operation::Get, path);
    if (doc)
        request.before = doc->data;
    platform::ReadableDocument readable;
    readable.allowed = co_await checks.decide(std::move(request)) == AccessPolicy::Verdict::Allow;
    if (!readable.allowed)
        co_return readable;
    // Cut down as a get's answer is, so nothing comes out this way that
    // the caller would not be shown.
    doc = co_await withholdPrivateLedger(engine, context.uid, std::move(doc));
    doc = co_await checks.shown(std::move(doc));
    if (doc)
        readable.data = doc->data;
    co_return readable;
}

} // namespace

QCoro::Task<QCborValue> OrvelloServer::get(std::shared_ptr<Connection> c, QCborMap args)
{
    const QString path = wire::textField(args, QLatin1String("path"));
    checkPath(path, true);
    const SessionMark session = sessionOf(*c);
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
    requireStill(*c, session);
    co_return QCborMap {{QLatin1String("doc"), doc ? QCborValue(wire::toCbor(*doc)) : QCborValue(nullptr)}};
}

QCoro::Task<QCborValue> OrvelloServer::query(std::shared_ptr<Connection> c, QCborMap args, bool countOnly)
{
    const auto q = wire::queryFromCbor(wire::anyField(args, QLatin1String("query")));
    checkQueryTarget(q);
    const SessionMark session = sessionOf(*c);
    const auto engine = engine_;
    const auto checks = accessChecks(policy_, engine, auth_.get(), *c);
    AccessPolicy::Request request = listRequest(q);
    const auto verdict = co_await checks->require(std::move(request), true);
    if (countOnly && verdict == AccessPolicy::Verdict::Allow && !PrivateLedger::mayLeaveOut(q)) {
        const qint64 n = co_await engine->count(q);
        requireStill(*c, session);
        co_return QCborMap {{QLatin1String("count"), n}};
    }
    auto docs = co_await engine->runQuery(q);
    if (verdict == AccessPolicy::Verdict::FilterEach)
        docs = co_await checks->readable(std::move(docs));
    docs = co_await withholdPrivateLedger(engine, c->uid, std::move(docs), q);
    requireStill(*c, session);
    if (countOnly)
        co_return QCborMap {{QLatin1String("count"), qint64(docs.size())}};
    docs = co_await checks->shown(std::move(docs));
    requireStill(*c, session);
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
    const SessionMark session = sessionOf(*c);
    const auto engine = engine_;
    const MailGate mailGate = storeMail_->gate();
    const DocumentQuota quota(config_.limits.documentBytesPerAccount);
    const CommitRecords records = commitRecords_->records();
    const auto group = commitGroup_;
    for (const auto& w : writes) {
        checkPath(w.path, true);
        docstore::ops::checkWrite(w);
    }
    // The id is recorded by the commit itself, so a resend finds it exactly
    // when the first one was applied, even after a crash between the two.
    const QString marker = CommitRecords::path(uid, commitId);
    const auto answer = [](const CommitRecords::Applied& m) {
        return QCborMap {{QLatin1String("time"), wire::toCbor(m.time)}, {QLatin1String("sequence"), m.sequence}};
    };
    // A verdict holds only while the documents it was read on stand (a
    // member removed from the group between the check and the write): their
    // versions go with the commit as preconditions, and a commit that finds
    // one changed is judged again on what it finds, as a client retries its
    // transactions.
    for (int judgement = 1;; ++judgement) {
        JudgedCommit judged
            = co_await judgeCommit(accessChecks(policy_, engine, auth_.get(), *c), engine, writes, expected);
        if (const auto done = co_await records.find(uid, commitId))
            co_return answer(*done);
        std::vector<docstore::WriteOperation> applied = writes;
        std::move(judged.records.begin(), judged.records.end(), std::back_inserter(applied));
        // Mail leaves under the server's name and within each account's
        // hourly share, which this same commit counts (MailGate::admit).
        if (auto count = co_await mailGate.admit(engine, uid, judged.before, judged.after)) {
            applied.push_back(std::move(count->write));
            judged.read.emplace(count->expected.path, count->expected.version);
        }
        // The account's documents grow within its share, counted by the
        // same commit.
        if (auto count = co_await quota.admit(engine, uid, judged.before, judged.after)) {
            applied.push_back(std::move(count->write));
            judged.read.emplace(count->expected.path, count->expected.version);
        }
        applied.push_back(records.record(uid, commitId));
        // The client's own preconditions stay as it sent them; the server's
        // are the other documents it read.
        std::vector<docstore::ReadVersion> preconditions = expected;
        preconditions.push_back(docstore::ReadVersion {marker, 0});
        for (const auto& [path, version] : judged.read) {
            if (path != marker && !clientExpects(expected, path))
                preconditions.push_back(docstore::ReadVersion {path, version});
        }
        // The last look before it lands: the session may have ended while
        // the commit was judged.
        requireStill(*c, session);
        std::exception_ptr failure;
        bool conflict = false;
        try {
            co_await group->commit(std::move(applied), std::move(preconditions));
        } catch (const docstore::StoreError& e) {
            conflict = e.code() == QLatin1String("aborted");
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // A resend racing the first (another connection of the same client)
        // aborts on the record; it answers what the first did.
        const auto done = co_await records.find(uid, commitId);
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
    l->uid = c->uid;
    l->id = wire::integerField(args, QLatin1String("listenId"));
    l->seen = args.contains(QLatin1String("sinceSequence")) ? wire::integerField(args, QLatin1String("sinceSequence")) : 0;
    const QCborMap target = wire::mapField(args, QLatin1String("target"));
    const SessionMark session = sessionOf(*c);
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
    // A listener kept past the end of its session would go on pushing.
    requireStill(*c, session);
    if (c->listeners.count(l->id))
        throw docstore::StoreError::alreadyExists(QStringLiteral("Listener %1 is already listening.").arg(l->id));
    if (int(c->listeners.size()) >= config_.limits.maxListenersPerConnection)
        throw platform::ServiceError(QStringLiteral("resource-exhausted"), QStringLiteral("Too many listeners on one connection."));
    // Across connections too: more connections must not mean more listeners.
    if (listenerCount(c->uid) >= config_.limits.maxListenersPerAccount)
        throw platform::ServiceError(QStringLiteral("resource-exhausted"),
            QStringLiteral("Too many listeners for one account (at most %1 on all its connections).").arg(config_.limits.maxListenersPerAccount));
    // Gone or someone else while the rights were asked.
    if (c->dropped || c->uid != l->uid)
        throw unauthenticated();
    c->listeners[l->id] = l;
    listenerIndex_->add(c, l);
    // From the event loop, after the answer: the first push follows the {}
    // that says it is listening.
    fanout_->due(c, l);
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
    const std::vector<ChangedPath> changed = changedPaths(paths);
    if (changed.empty()) {
        // Anything may have changed: every listener is asked.
        for (auto& [socket, c] : connections_)
            for (auto& [id, l] : c->listeners)
                due.emplace_back(c, l);
    } else {
        std::unordered_set<const Listener*> asked;
        for (const ChangedPath& p : changed)
            listenerIndex_->candidates(p.path, p.parent, p.parentId, p.groupPrefix,
                [&](const std::shared_ptr<Connection>& c, const std::shared_ptr<Listener>& l) {
                    if (asked.insert(l.get()).second && concerns(*l, changed))
                        due.emplace_back(c, l);
                });
    }
    for (auto& [c, l] : due)
        fanout_->due(c, l);
}

void OrvelloServer::becomeUser(Connection& c, const QString& uid)
{
    if (c.uid == uid)
        return;
    for (auto& [id, l] : c.listeners)
        l->removed = true;
    c.listeners.clear();
    if (const auto it = accountConnections_.find(c.uid); it != accountConnections_.end()) {
        it->second.erase(&c);
        if (it->second.empty())
            accountConnections_.erase(it);
    }
    c.uid = uid;
    if (!uid.isEmpty() && !c.dropped)
        accountConnections_[uid].insert(&c);
}

void OrvelloServer::admitConnection(const Connection& c, const QString& uid) const
{
    if (c.uid == uid)
        return;
    const auto it = accountConnections_.find(uid);
    if (it != accountConnections_.end() && int(it->second.size()) >= config_.limits.maxConnectionsPerAccount)
        throw platform::ServiceError(QStringLiteral("resource-exhausted"),
            QStringLiteral("This account is signed in on too many connections at once (at most %1); close one first.")
                .arg(config_.limits.maxConnectionsPerAccount));
}

int OrvelloServer::listenerCount(const QString& uid) const
{
    const auto it = accountConnections_.find(uid);
    if (it == accountConnections_.end())
        return 0;
    int n = 0;
    for (const Connection* c : it->second)
        n += int(c->listeners.size());
    return n;
}

} // namespace orvello::server
