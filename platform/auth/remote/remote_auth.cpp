/*
 * Turns account operations into CBOR requests on a ServerConnection and keeps the signed-in user
 * they yield. The session has three parts that belong together: current_ here, the token on the
 * connection, and a JSON record in secure storage. restoreSession sets up the first two from the
 * record, completeSignIn fills all three from a sign-in answer, and sign-out, deletion or a
 * refusal by the server clears them. userRequest sends through sessionRequest, which ends a
 * refused session, and hands the answer to takeUser, which updates current_ and tells listeners.
 */
#include "platform/auth/remote/remote_auth.h"

#include "platform/core/log.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/wire/protocol.h"
#include "platform/wire/remote/server_connection.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace platform {

namespace {

// Outside the coroutines: g++ 12 cannot keep a UTF-16 literal in their frames.
void logAuthFailure(const char* where, const std::exception& e)
{
    log::logFailure(log::auth(), QString::fromLatin1(where), e);
}

AuthError noUser() { return AuthError(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in.")); }

// Bounded as the server's own fields are, so a hostile answer cannot make
// the kept record large.
QString field(const QCborMap& map, QLatin1String key)
{
    // The limit counts UTF-16 units. A missing key or a value that is not text gives an empty
    // string, so callers test for emptiness.
    return map.value(key).toString().left(1024);
}

// Reads both server answers and the kept record, so the length limits hold for either. Missing
// fields become empty or false without an error; callers that need a uid must check it themselves.
AuthUser userFrom(const QCborMap& map)
{
    AuthUser u;
    u.uid = field(map, QLatin1String("uid"));
    u.email = field(map, QLatin1String("email"));
    u.displayName = field(map, QLatin1String("displayName"));
    u.photoUrl = map.value(QLatin1String("photoUrl")).toString().left(4096);
    u.emailVerified = map.value(QLatin1String("emailVerified")).toBool();
    u.providers = QStringList {QStringLiteral("password")};
    return u;
}

// Decides whether listeners are told and the record is rewritten. A field added to userFrom must
// be compared here too, or its changes go unnoticed; providers can be left out because userFrom
// gives each user the same list.
bool sameUser(const AuthUser& a, const AuthUser& b)
{
    return a.uid == b.uid && a.email == b.email && a.displayName == b.displayName && a.photoUrl == b.photoUrl
        && a.emailVerified == b.emailVerified;
}

// Answers about the session itself, after which its token opens nothing.
bool endsSession(const QString& code)
{
    return code == QLatin1String("user-token-expired") || code == QLatin1String("user-disabled")
        || code == QLatin1String("user-not-found") || code == QLatin1String("unauthenticated");
}

QCborMap credentials(const QString& email, const QString& password)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), password}};
}

QCborMap tokenArgs(const QString& token) { return QCborMap {{QLatin1String("token"), token}}; }

QCborMap oneArg(QLatin1String key, const QString& value) { return QCborMap {{key, value}}; }

QCborMap twoArgs(QLatin1String key, const QString& value, QLatin1String otherKey, const QString& other)
{
    return QCborMap {{key, value}, {otherKey, other}};
}

QCborMap enrolmentArgs(const TotpSecret& secret, const QString& code, const QString& displayName)
{
    QCborMap args {{QLatin1String("enrollmentSessionId"), secret.enrollmentSessionId}, {QLatin1String("code"), code}};
    // The key is left out altogether when there is no name, so the server can tell "none given"
    // from an empty text.
    if (!displayName.isEmpty())
        args.insert(QLatin1String("displayName"), displayName);
    return args;
}

TotpSecret secretFrom(const QCborMap& answer)
{
    const QCborMap m = answer.value(QLatin1String("secret")).toMap();
    TotpSecret s;
    s.enrollmentSessionId = field(m, QLatin1String("enrollmentSessionId"));
    s.secretKey = field(m, QLatin1String("secretKey"));
    // Clamped as 64-bit numbers before narrowing to int, so a huge value cannot wrap. A missing
    // length gives 6, 0 gives 4 and 50 gives 10.
    s.codeLength = int(std::clamp<qint64>(m.value(QLatin1String("codeLength")).toInteger(6), 4, 10));
    s.codeIntervalSeconds = int(std::clamp<qint64>(m.value(QLatin1String("codeIntervalSeconds")).toInteger(30), 1, 600));
    if (const QString algorithm = field(m, QLatin1String("hashingAlgorithm")); !algorithm.isEmpty())
        s.hashingAlgorithm = algorithm;
    // Neither can be defaulted: the session id has to go back with the first code in enrollTotp,
    // and the key is what the codes are computed from.
    if (s.enrollmentSessionId.isEmpty() || s.secretKey.isEmpty())
        throw AuthError(QStringLiteral("internal"), QStringLiteral("The server's answer holds no secret."));
    return s;
}

QList<MultiFactorInfo> factorsFrom(const QCborMap& answer)
{
    QList<MultiFactorInfo> out;
    const QCborArray list = answer.value(QLatin1String("factors")).toArray();
    // At most 64 entries are read, however long the list is. An entry that is not a map still
    // yields a factor, with empty fields.
    for (qsizetype i = 0; i < list.size() && i < 64; ++i) {
        const QCborMap f = list.at(i).toMap();
        MultiFactorInfo info;
        info.uid = field(f, QLatin1String("uid"));
        info.factorId = field(f, QLatin1String("factorId"));
        info.displayName = field(f, QLatin1String("displayName"));
        info.enrollmentTime = QDateTime::fromMSecsSinceEpoch(f.value(QLatin1String("enrollmentTime")).toInteger(), Qt::UTC);
        out.append(info);
    }
    return out;
}

// Takes a non-null error. Anything other than a ServiceError becomes "internal", which endsSession
// does not list, so an unexpected exception never costs the user the session.
QString codeOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("internal");
    }
}

// What secure storage keeps of a session: its token and the user it opened.
struct KeptSession {
    QString token;
    AuthUser user;
};

// No record, broken JSON or a record without a token all end in an empty token, which
// restoreSession treats as having no session.
KeptSession parseKept(const std::optional<QString>& kept)
{
    if (!kept)
        return {};
    const QJsonObject record = QJsonDocument::fromJson(kept->toUtf8()).object();
    return {record.value(QLatin1String("token")).toString(), userFrom(QCborMap::fromJsonObject(record))};
}

// The keys must stay those that parseKept and userFrom read. Providers are not written, since
// userFrom sets them again.
QString keptRecord(const QString& token, const AuthUser& user)
{
    const QJsonObject record {{QLatin1String("token"), token}, {QLatin1String("uid"), user.uid},
        {QLatin1String("email"), user.email}, {QLatin1String("displayName"), user.displayName},
        {QLatin1String("photoUrl"), user.photoUrl}, {QLatin1String("emailVerified"), user.emailVerified}};
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

} // namespace

// Finishes a sign-in that stopped for a second factor. It travels inside MultiFactorRequiredError
// and can outlive the RemoteAuth that made it, so it holds that object and the connection weakly
// and reports "session-expired" once either is gone. The reauthentication flag selects between
// refreshing the present user and opening a new session.
class RemoteMultiFactorResolver final : public MultiFactorResolver {
public:
    RemoteMultiFactorResolver(RemoteAuth* auth, QString resolverId, QList<MultiFactorInfo> hints, bool reauthentication)
        : auth_(auth)
        , connection_(auth->options_.connection)
        , resolverId_(std::move(resolverId))
        , hints_(std::move(hints))
        , reauthentication_(reauthentication)
    {
    }

    QList<MultiFactorInfo> hints() const override { return hints_; }

    QCoro::Task<AuthUser> resolveSignIn(TotpAssertion assertion) override
    {
        // The local shared pointer keeps the connection alive for as long as the request is
        // awaited.
        const auto connection = connection_.lock();
        if (!connection || !auth_)
            throw expired();
        const QCborValue answer = co_await connection->request(wire::ops::kAuthResolveSecondFactor, argsFor(assertion));
        // Checked again because the RemoteAuth can be destroyed during the wait.
        if (!auth_)
            throw expired();
        if (reauthentication_) {
            // The same session, proven again: no sign-in to tell anyone of.
            const QCborMap map = answer.toMap();
            // Here the user's fields stand at the top of the answer, while takeUser looks for them
            // under "user"; without the wrapping it would find no user and change nothing.
            QCborMap holder;
            holder.insert(QLatin1String("user"), map);
            auth_->takeUser(holder, false);
            co_return userFrom(map);
        }
        co_return co_await auth_->completeSignIn(answer);
    }

private:
    static AuthError expired()
    {
        return AuthError(QStringLiteral("session-expired"), QStringLiteral("The sign-in has expired. Sign in again."));
    }
    QCborMap argsFor(const TotpAssertion& assertion) const
    {
        QCborMap args {{QLatin1String("resolverId"), resolverId_}, {QLatin1String("code"), assertion.oneTimePassword}};
        if (!assertion.factorUid.isEmpty())
            args.insert(QLatin1String("factorUid"), assertion.factorUid);
        return args;
    }

    QPointer<RemoteAuth> auth_;
    std::weak_ptr<wire::ServerConnection> connection_;
    QString resolverId_;
    QList<MultiFactorInfo> hints_;
    bool reauthentication_ = false;
};

// The connection must not be null. key_ is computed from options_, so options_ has to be declared
// before key_ in the class: members are initialised in declaration order, whatever the order
// written here.
RemoteAuth::RemoteAuth(Options options)
    : options_(std::move(options))
    , key_(sessionKey(options_.connection->url()))
{
    connect(options_.connection.get(), &wire::ServerConnection::sessionResumed, this, &RemoteAuth::onSessionResumed);
    // The task is dropped, not awaited. QCoro starts a task at once, so token and user are cleared
    // before the signal handler returns, and only the removal from storage goes on afterwards.
    connect(options_.connection.get(), &wire::ServerConnection::sessionRejected, this, [this] { onSessionRejected(); });
}

RemoteAuth::~RemoteAuth() = default;

// One record per server, so sessions on different servers do not overwrite each other. User name
// and password in the URL stay out of the key, and paths "/app/" and "/app" share one. Changing
// the format makes existing records unfindable, which signs their users out at the next start.
QString RemoteAuth::sessionKey(const QUrl& url)
{
    return QStringLiteral("orvello_server_session ") + url.toString(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
}

// Reads the kept token and asks the server to resume it. There are three outcomes: accepted, the
// server's user is taken; refused, the record is removed; any other failure, the kept user stands.
// A storage error is logged and counts as having no record.
QCoro::Task<> RemoteAuth::restoreSession()
{
    QPointer<RemoteAuth> self(this);
    std::optional<QString> kept;
    if (options_.secureStorage) {
        try {
            kept = co_await options_.secureStorage->read(key_);
        } catch (const std::exception& e) {
            logAuthFailure("RemoteAuth.restoreSession", e);
        }
    }
    if (!self)
        co_return;
    const KeptSession session = parseKept(kept);
    // A sign-in completed while storage was being read has already set current_ and goes before
    // the kept session.
    if (!session.token.isEmpty() && !current_) {
        // The error is carried out of the handler because C++ forbids co_await inside a catch
        // block, and the refused case below awaits forgetSession.
        std::exception_ptr failure;
        QCborValue answer;
        try {
            answer = co_await options_.connection->request(wire::ops::kAuthResume, tokenArgs(session.token));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            current_ = userFrom(answer.toMap());
            options_.connection->setSessionToken(session.token);
        } else if (!endsSession(codeOf(failure))) {
            // The server cannot be reached (or failed): the kept user
            // stands, and the next connection resumes or refuses it.
            current_ = session.user;
            options_.connection->setSessionToken(session.token);
        } else {
            co_await forgetSession();
            if (!self)
                co_return;
        }
    }
    // Reached with or without a session, so whoever waits for readiness is released even when
    // there is no storage or the server is unreachable. Readiness is announced before the user.
    ready_ = true;
    emit readyChanged();
    if (current_)
        emit userChanged();
}

// Takes the answer by value, so the coroutine owns it across its wait. Token and uid are checked
// before anything is changed: a bad answer leaves an earlier session as it was. Memory is updated
// before the signals, so that listeners see the new user and can send requests with the new token.
QCoro::Task<AuthUser> RemoteAuth::completeSignIn(QCborValue answer)
{
    const QCborMap map = answer.toMap();
    const QString token = map.value(QLatin1String("token")).toString();
    const AuthUser user = userFrom(map);
    if (token.isEmpty() || user.uid.isEmpty())
        throw AuthError(QStringLiteral("internal"), QStringLiteral("The server's sign-in answer holds no session."));
    options_.connection->setSessionToken(token);
    current_ = user;
    // A sign-in can finish before restoreSession does; the user is then known, so readiness need
    // not wait for storage.
    if (!ready_) {
        ready_ = true;
        emit readyChanged();
    }
    emit authStateChanged();
    emit userChanged();
    // Storage comes last, and keepSession swallows its errors: a failed write does not fail the
    // sign-in.
    co_await keepSession(token, user);
    co_return user;
}

// Never returns normally: a demand for a second factor leaves as MultiFactorRequiredError with a
// resolver, and other errors leave unchanged. The error must not be null. The object must still
// exist, as the resolver's constructor reads its options.
void RemoteAuth::rethrowChallenge(const std::exception_ptr& error, bool reauthentication)
{
    try {
        std::rethrow_exception(error);
    } catch (const wire::RemoteAuthError& e) {
        if (e.code() != QLatin1String("multi-factor-auth-required"))
            throw;
        QList<MultiFactorInfo> hints;
        const QCborArray list = e.details().value(QLatin1String("hints")).toArray();
        // At most 16 hints are taken from the answer. They carry no enrolment time.
        for (qsizetype i = 0; i < list.size() && i < 16; ++i) {
            const QCborMap h = list.at(i).toMap();
            MultiFactorInfo info;
            info.uid = field(h, QLatin1String("uid"));
            info.factorId = field(h, QLatin1String("factorId"));
            info.displayName = field(h, QLatin1String("displayName"));
            hints.append(info);
        }
        throw MultiFactorRequiredError(std::make_shared<RemoteMultiFactorResolver>(
            this, field(e.details(), QLatin1String("resolverId")), hints, reauthentication));
    }
}

QCoro::Task<AuthUser> RemoteAuth::signInWithEmailAndPassword(const QString& email, const QString& password)
{
    QCborValue answer;
    std::exception_ptr failure;
    try {
        answer = co_await options_.connection->request(wire::ops::kAuthSignIn, credentials(email, password));
    } catch (...) {
        failure = std::current_exception();
    }
    // Always leaves by an exception, so completeSignIn is reached only with a real answer.
    if (failure)
        rethrowChallenge(failure);
    co_return co_await completeSignIn(answer);
}

QCoro::Task<AuthUser> RemoteAuth::createUserWithEmailAndPassword(const QString& email, const QString& password)
{
    const QCborValue answer = co_await options_.connection->request(wire::ops::kAuthSignUp, credentials(email, password));
    co_return co_await completeSignIn(answer);
}

// Only a ServiceError from the server is tolerated; another exception passes to the caller and
// leaves the user signed in. Without a token there is no session to end, and the request is
// skipped.
QCoro::Task<> RemoteAuth::signOut()
{
    QPointer<RemoteAuth> self(this);
    if (!options_.connection->sessionToken().isEmpty()) {
        try {
            co_await options_.connection->request(wire::ops::kAuthSignOut, {});
        } catch (const ServiceError& e) {
            // Signed out here all the same; the server ends an unused
            // session on its own after a while.
            logAuthFailure("RemoteAuth.signOut", e);
        }
        if (!self)
            co_return;
    }
    // Remembered before the reset, so that signing out twice, or after a refusal during the wait,
    // emits no second pair of signals.
    const bool was = current_.has_value();
    options_.connection->setSessionToken({});
    current_.reset();
    if (was) {
        emit authStateChanged();
        emit userChanged();
    }
    co_await forgetSession();
}

// Asks the server for the user with the present token and lets onSessionResumed merge the answer.
// What is returned is current_, not the raw answer: if another user has signed in meanwhile, that
// user is returned.
QCoro::Task<AuthUser> RemoteAuth::reload()
{
    const QString token = options_.connection->sessionToken();
    if (token.isEmpty())
        throw noUser();
    const QCborValue answer = co_await sessionRequest(QString(wire::ops::kAuthResume), tokenArgs(token));
    onSessionResumed(answer.toMap());
    if (!current_)
        throw noUser();
    // A copy: QCoro moves from any non-const lvalue handed to co_return,
    // which would leave the signed-in user with an empty id.
    AuthUser user = *current_;
    co_return user;
}

void RemoteAuth::onSessionResumed(const QCborMap& answer)
{
    const AuthUser user = userFrom(answer);
    // An answer for another uid belongs to a session that has since been replaced, and an
    // identical user needs neither a signal nor a write.
    if (!current_ || current_->uid != user.uid || sameUser(*current_, user))
        return;
    current_ = user;
    emit userChanged();
    // Not awaited: the write runs on by itself, and keepSession logs its own failure.
    keepSession(options_.connection->sessionToken(), user);
}

// Both the connection's signal and sessionRequest lead here, perhaps for the same refusal. The
// first call clears current_, so a second one stops early and emits nothing.
QCoro::Task<> RemoteAuth::onSessionRejected()
{
    options_.connection->setSessionToken({});
    if (!current_)
        co_return;
    current_.reset();
    emit authStateChanged();
    emit userChanged();
    co_await forgetSession();
}

// Takes copies, because takeUser and onSessionResumed do not await it and their locals are gone
// before the write ends.
QCoro::Task<> RemoteAuth::keepSession(QString token, AuthUser user)
{
    if (!options_.secureStorage)
        co_return;
    try {
        co_await options_.secureStorage->write(key_, keptRecord(token, user));
    } catch (const std::exception& e) {
        // Signed in for this run; the next start asks again.
        logAuthFailure("RemoteAuth.keepSession", e);
    }
}

// A failed removal is only logged, so signing out still completes in memory; the record may then
// remain, and the next start offers its token to the server again.
QCoro::Task<> RemoteAuth::forgetSession()
{
    if (!options_.secureStorage)
        co_return;
    try {
        co_await options_.secureStorage->remove(key_);
    } catch (const std::exception& e) {
        logAuthFailure("RemoteAuth.forgetSession", e);
    }
}

// Sends a request that makes sense only with a user signed in, and throws "no-current-user"
// without one. It throws the same when the object was destroyed during the wait, so a caller that
// gets an answer may go on using its members.
QCoro::Task<QCborValue> RemoteAuth::sessionRequest(QString op, QCborMap args)
{
    QPointer<RemoteAuth> self(this);
    if (!current_)
        throw noUser();
    QCborValue answer;
    std::exception_ptr failure;
    try {
        answer = co_await options_.connection->request(std::move(op), std::move(args));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw noUser();
    if (failure) {
        // Token and user are already cleared when the caller sees the error, since
        // onSessionRejected runs at once up to its storage wait. Other failures, such as a lost
        // connection, leave the session alone.
        if (endsSession(codeOf(failure)))
            onSessionRejected();
        std::rethrow_exception(failure);
    }
    co_return answer;
}

// Passes userChanges on to takeUser, for operations whose effect does not show in the user's own
// fields.
QCoro::Task<QCborMap> RemoteAuth::userRequest(QLatin1String op, QCborMap args, bool userChanges)
{
    const QCborValue answer = co_await sessionRequest(QString(op), std::move(args));
    const QCborMap map = answer.toMap();
    takeUser(map, userChanges);
    co_return map;
}

// For operations that work signed out as well. It goes round sessionRequest on purpose of its
// callers: "user-not-found" about some address in a reset request must not end the session of
// whoever is signed in.
QCoro::Task<QCborMap> RemoteAuth::accountRequest(QLatin1String op, QCborMap args)
{
    QPointer<RemoteAuth> self(this);
    const QCborValue answer = co_await options_.connection->request(QString(op), std::move(args));
    const QCborMap map = answer.toMap();
    if (self)
        takeUser(map, false);
    co_return map;
}

// Merges the user in an answer, if there is one, into current_. With changed set, listeners are
// told even when no field differs, but one call emits userChanged at most once.
void RemoteAuth::takeUser(const QCborMap& answer, bool changed)
{
    if (!current_)
        return;
    if (!answer.contains(QLatin1String("user"))) {
        if (changed)
            emit userChanged();
        return;
    }
    const AuthUser user = userFrom(answer.value(QLatin1String("user")).toMap());
    // The answer may arrive after somebody else has signed in; taking it would put the old
    // account's data under the new session's token.
    if (user.uid != current_->uid)
        return;
    const bool differs = !sameUser(*current_, user);
    if (differs) {
        current_ = user;
        keepSession(options_.connection->sessionToken(), user);
    }
    if (differs || changed)
        emit userChanged();
}

QCoro::Task<> RemoteAuth::reauthenticateWithPassword(const QString& email, const QString& password)
{
    QPointer<RemoteAuth> self(this);
    QCborValue answer;
    std::exception_ptr failure;
    try {
        answer = co_await sessionRequest(QString(wire::ops::kAuthReauthenticate), credentials(email, password));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // rethrowChallenge would hand this object to a resolver, so once the object is gone the
        // plain error is passed on instead.
        if (!self)
            std::rethrow_exception(failure);
        rethrowChallenge(failure, true);
    }
    takeUser(answer.toMap(), false);
}

// The argument is copied into the map before the first wait, so the caller's string need not
// outlive the call. takeUser then stores and announces the name the server returned, not the one
// sent.
QCoro::Task<> RemoteAuth::updateDisplayName(const QString& displayName)
{
    co_await userRequest(wire::ops::kAuthUpdateProfile, oneArg(QLatin1String("displayName"), displayName));
}

QCoro::Task<> RemoteAuth::updatePhotoUrl(const QString& photoUrl)
{
    co_await userRequest(wire::ops::kAuthUpdateProfile, oneArg(QLatin1String("photoUrl"), photoUrl));
}

QCoro::Task<> RemoteAuth::updatePassword(const QString& newPassword)
{
    co_await userRequest(wire::ops::kAuthUpdatePassword, oneArg(QLatin1String("password"), newPassword));
}

// The request comes first: if it fails, the exception leaves from here and the local session
// stays, apart from refusals that sessionRequest treats as its end.
QCoro::Task<> RemoteAuth::deleteUser()
{
    QPointer<RemoteAuth> self(this);
    co_await userRequest(wire::ops::kAuthDeleteUser, QCborMap());
    if (!self)
        co_return;
    // The server signed the connection out with the account.
    options_.connection->setSessionToken({});
    const bool was = current_.has_value();
    current_.reset();
    if (was) {
        emit authStateChanged();
        emit userChanged();
    }
    co_await forgetSession();
}

QCoro::Task<> RemoteAuth::sendEmailVerification()
{
    co_await userRequest(wire::ops::kAuthSendEmailVerification, QCborMap());
}

QCoro::Task<> RemoteAuth::sendPasswordResetEmail(const QString& email)
{
    co_await accountRequest(wire::ops::kAuthSendPasswordResetEmail, oneArg(QLatin1String("email"), email));
}

QCoro::Task<> RemoteAuth::applyActionCode(const QString& code)
{
    co_await accountRequest(wire::ops::kAuthApplyActionCode, oneArg(QLatin1String("code"), code));
}

QCoro::Task<QString> RemoteAuth::verifyPasswordResetCode(const QString& code)
{
    const QCborMap answer = co_await accountRequest(wire::ops::kAuthVerifyPasswordResetCode, oneArg(QLatin1String("code"), code));
    // An answer without an address gives an empty string, not an error.
    co_return field(answer, QLatin1String("email"));
}

QCoro::Task<> RemoteAuth::confirmPasswordReset(const QString& code, const QString& newPassword)
{
    co_await accountRequest(wire::ops::kAuthConfirmPasswordReset,
        twoArgs(QLatin1String("code"), code, QLatin1String("password"), newPassword));
}

// The secret carries the enrolment session's id, so the same TotpSecret must be passed to
// enrollTotp with a code made from it.
QCoro::Task<TotpSecret> RemoteAuth::generateTotpSecret()
{
    const QCborMap answer = co_await userRequest(wire::ops::kAuthGenerateTotpSecret, QCborMap());
    co_return secretFrom(answer);
}

QCoro::Task<> RemoteAuth::enrollTotp(const TotpSecret& secret, const QString& code, const QString& displayName)
{
    // A new factor alters none of the fields sameUser compares, so true is passed to make
    // listeners look again.
    co_await userRequest(wire::ops::kAuthEnrollTotp, enrolmentArgs(secret, code, displayName), true);
}

QCoro::Task<QList<MultiFactorInfo>> RemoteAuth::enrolledFactors()
{
    const QCborMap answer = co_await userRequest(wire::ops::kAuthEnrolledFactors, QCborMap());
    co_return factorsFrom(answer);
}

QCoro::Task<> RemoteAuth::unenroll(const QString& factorUid)
{
    // As with enrolment, the removal does not show in the user's fields and has to be announced
    // explicitly.
    co_await userRequest(wire::ops::kAuthUnenroll, oneArg(QLatin1String("factorUid"), factorUid), true);
}

QCoro::Task<> RemoteAuth::initializeGoogleSignIn()
{
    throw AuthError(QStringLiteral("operation-not-allowed"), QStringLiteral("Google sign-in is not available on this computer."));
    // Never executed, but its presence makes the function a coroutine: the error is then stored in
    // the task and thrown where it is awaited, not at the call.
    co_return;
}
QCoro::Task<AuthUser> RemoteAuth::signInWithGoogle()
{
    throw AuthError(QStringLiteral("operation-not-allowed"), QStringLiteral("Google sign-in is not available on this computer."));
    // Keeps this a coroutine for the same reason; no user is ever returned.
    co_return AuthUser();
}

} // namespace platform
