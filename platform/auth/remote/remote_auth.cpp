#include "platform/auth/remote/remote_auth.h"

#include "platform/core/log.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/wire/protocol.h"
#include "platform/wire/remote/server_connection.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace platform {

namespace {

AuthError notHere(const QString& what)
{
    return AuthError(QStringLiteral("operation-not-allowed"),
        QStringLiteral("%1 is not available when signed in to a server.").arg(what));
}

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
    return map.value(key).toString().left(1024);
}

AuthUser userFrom(const QCborMap& map)
{
    AuthUser u;
    u.uid = field(map, QLatin1String("uid"));
    u.email = field(map, QLatin1String("email"));
    u.displayName = field(map, QLatin1String("displayName"));
    u.emailVerified = map.value(QLatin1String("emailVerified")).toBool();
    u.providers = QStringList {QStringLiteral("password")};
    return u;
}

bool sameUser(const AuthUser& a, const AuthUser& b)
{
    return a.uid == b.uid && a.email == b.email && a.displayName == b.displayName && a.emailVerified == b.emailVerified;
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

KeptSession parseKept(const std::optional<QString>& kept)
{
    if (!kept)
        return {};
    const QJsonObject record = QJsonDocument::fromJson(kept->toUtf8()).object();
    return {record.value(QLatin1String("token")).toString(), userFrom(QCborMap::fromJsonObject(record))};
}

QString keptRecord(const QString& token, const AuthUser& user)
{
    const QJsonObject record {{QLatin1String("token"), token}, {QLatin1String("uid"), user.uid},
        {QLatin1String("email"), user.email}, {QLatin1String("displayName"), user.displayName},
        {QLatin1String("emailVerified"), user.emailVerified}};
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

} // namespace

class RemoteMultiFactorResolver final : public MultiFactorResolver {
public:
    RemoteMultiFactorResolver(RemoteAuth* auth, QString resolverId, QList<MultiFactorInfo> hints)
        : auth_(auth)
        , connection_(auth->options_.connection)
        , resolverId_(std::move(resolverId))
        , hints_(std::move(hints))
    {
    }

    QList<MultiFactorInfo> hints() const override { return hints_; }

    QCoro::Task<AuthUser> resolveSignIn(TotpAssertion assertion) override
    {
        const auto connection = connection_.lock();
        if (!connection || !auth_)
            throw expired();
        const QCborValue answer = co_await connection->request(wire::ops::kAuthResolveSecondFactor, argsFor(assertion));
        if (!auth_)
            throw expired();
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
};

RemoteAuth::RemoteAuth(Options options)
    : options_(std::move(options))
    , key_(sessionKey(options_.connection->url()))
{
    connect(options_.connection.get(), &wire::ServerConnection::sessionResumed, this, &RemoteAuth::onSessionResumed);
    connect(options_.connection.get(), &wire::ServerConnection::sessionRejected, this, [this] { onSessionRejected(); });
}

RemoteAuth::~RemoteAuth() = default;

QString RemoteAuth::sessionKey(const QUrl& url)
{
    return QStringLiteral("orvello_server_session ") + url.toString(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
}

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
    if (!session.token.isEmpty() && !current_) {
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
    ready_ = true;
    emit readyChanged();
    if (current_)
        emit userChanged();
}

QCoro::Task<AuthUser> RemoteAuth::completeSignIn(QCborValue answer)
{
    const QCborMap map = answer.toMap();
    const QString token = map.value(QLatin1String("token")).toString();
    const AuthUser user = userFrom(map);
    if (token.isEmpty() || user.uid.isEmpty())
        throw AuthError(QStringLiteral("internal"), QStringLiteral("The server's sign-in answer holds no session."));
    options_.connection->setSessionToken(token);
    current_ = user;
    if (!ready_) {
        ready_ = true;
        emit readyChanged();
    }
    emit authStateChanged();
    emit userChanged();
    co_await keepSession(token, user);
    co_return user;
}

void RemoteAuth::rethrowChallenge(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const wire::RemoteAuthError& e) {
        if (e.code() != QLatin1String("multi-factor-auth-required"))
            throw;
        QList<MultiFactorInfo> hints;
        const QCborArray list = e.details().value(QLatin1String("hints")).toArray();
        for (qsizetype i = 0; i < list.size() && i < 16; ++i) {
            const QCborMap h = list.at(i).toMap();
            MultiFactorInfo info;
            info.uid = field(h, QLatin1String("uid"));
            info.factorId = field(h, QLatin1String("factorId"));
            info.displayName = field(h, QLatin1String("displayName"));
            hints.append(info);
        }
        throw MultiFactorRequiredError(std::make_shared<RemoteMultiFactorResolver>(
            this, field(e.details(), QLatin1String("resolverId")), hints));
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
    if (failure)
        rethrowChallenge(failure);
    co_return co_await completeSignIn(answer);
}

QCoro::Task<AuthUser> RemoteAuth::createUserWithEmailAndPassword(const QString& email, const QString& password)
{
    const QCborValue answer = co_await options_.connection->request(wire::ops::kAuthSignUp, credentials(email, password));
    co_return co_await completeSignIn(answer);
}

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
    const bool was = current_.has_value();
    options_.connection->setSessionToken({});
    current_.reset();
    if (was) {
        emit authStateChanged();
        emit userChanged();
    }
    co_await forgetSession();
}

QCoro::Task<AuthUser> RemoteAuth::reload()
{
    QPointer<RemoteAuth> self(this);
    const QString token = options_.connection->sessionToken();
    if (!current_ || token.isEmpty())
        throw noUser();
    QCborValue answer;
    std::exception_ptr failure;
    try {
        answer = co_await options_.connection->request(wire::ops::kAuthResume, tokenArgs(token));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw noUser();
    if (failure) {
        if (endsSession(codeOf(failure)))
            onSessionRejected();
        std::rethrow_exception(failure);
    }
    onSessionResumed(answer.toMap());
    if (!current_)
        throw noUser();
    co_return *current_;
}

void RemoteAuth::onSessionResumed(const QCborMap& answer)
{
    const AuthUser user = userFrom(answer);
    if (!current_ || current_->uid != user.uid || sameUser(*current_, user))
        return;
    current_ = user;
    emit userChanged();
    keepSession(options_.connection->sessionToken(), user);
}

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

QCoro::Task<> RemoteAuth::reauthenticateWithPassword(const QString&, const QString&)
{
    throw notHere(QStringLiteral("Confirming the password again"));
    co_return;
}
QCoro::Task<> RemoteAuth::updateDisplayName(const QString&)
{
    throw notHere(QStringLiteral("Changing the display name"));
    co_return;
}
QCoro::Task<> RemoteAuth::updatePhotoUrl(const QString&)
{
    throw notHere(QStringLiteral("Changing the photo"));
    co_return;
}
QCoro::Task<> RemoteAuth::updatePassword(const QString&)
{
    throw notHere(QStringLiteral("Changing the password"));
    co_return;
}
QCoro::Task<> RemoteAuth::deleteUser()
{
    throw notHere(QStringLiteral("Deleting the account"));
    co_return;
}
QCoro::Task<> RemoteAuth::sendEmailVerification()
{
    throw notHere(QStringLiteral("Verifying the e-mail address"));
    co_return;
}
QCoro::Task<> RemoteAuth::sendPasswordResetEmail(const QString&)
{
    throw notHere(QStringLiteral("Resetting the password"));
    co_return;
}
QCoro::Task<> RemoteAuth::applyActionCode(const QString&)
{
    throw notHere(QStringLiteral("Applying an account code"));
    co_return;
}
QCoro::Task<QString> RemoteAuth::verifyPasswordResetCode(const QString&)
{
    throw notHere(QStringLiteral("Resetting the password"));
    co_return QString();
}
QCoro::Task<> RemoteAuth::confirmPasswordReset(const QString&, const QString&)
{
    throw notHere(QStringLiteral("Resetting the password"));
    co_return;
}
QCoro::Task<TotpSecret> RemoteAuth::generateTotpSecret()
{
    throw notHere(QStringLiteral("Adding an authenticator app"));
    co_return TotpSecret();
}
QCoro::Task<> RemoteAuth::enrollTotp(const TotpSecret&, const QString&, const QString&)
{
    throw notHere(QStringLiteral("Adding an authenticator app"));
    co_return;
}
QCoro::Task<QList<MultiFactorInfo>> RemoteAuth::enrolledFactors()
{
    throw notHere(QStringLiteral("Listing the second factors"));
    co_return QList<MultiFactorInfo>();
}
QCoro::Task<> RemoteAuth::unenroll(const QString&)
{
    throw notHere(QStringLiteral("Removing a second factor"));
    co_return;
}
QCoro::Task<> RemoteAuth::initializeGoogleSignIn()
{
    throw AuthError(QStringLiteral("operation-not-allowed"), QStringLiteral("Google sign-in is not available on this computer."));
    co_return;
}
QCoro::Task<AuthUser> RemoteAuth::signInWithGoogle()
{
    throw AuthError(QStringLiteral("operation-not-allowed"), QStringLiteral("Google sign-in is not available on this computer."));
    co_return AuthUser();
}

} // namespace platform
