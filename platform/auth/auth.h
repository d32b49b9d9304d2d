#pragma once

#include "platform/core/service_error.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The signed-in account as the app sees it.
struct AuthUser {
    QString uid;
    QString email;
    bool emailVerified = false;
    QString displayName; // empty when not set
    QString photoUrl;    // empty when not set
    QStringList providers; // "password"
    QDateTime creationTime;
    QDateTime lastSignInTime;
};

inline constexpr const char* kTotpFactorId = "totp";

// One enrolled second factor.
struct MultiFactorInfo {
    QString uid; // the enrolment id
    QString factorId; // "totp"
    QString displayName;
    QDateTime enrollmentTime;
};

// A TOTP secret offered for enrolment. secretKey is Base32, for an
// authenticator app; it is shown only during enrolment and never again.
struct TotpSecret {
    QString enrollmentSessionId;
    QString secretKey;
    int codeLength = 6;
    int codeIntervalSeconds = 30;
    QString hashingAlgorithm = QStringLiteral("SHA1");

    // The otpauth:// address an authenticator app scans.
    QString qrCodeUrl(const QString& accountName, const QString& issuer) const;
};

// A one-time code for a factor, answering a second-factor challenge.
struct TotpAssertion {
    QString factorUid;
    QString oneTimePassword;
    static TotpAssertion forSignIn(const QString& factorUid, const QString& code) { return {factorUid, code}; }
};

// code(): "invalid-email", "invalid-credential", "user-disabled",
// "user-not-found", "user-mismatch", "user-token-expired",
// "email-already-in-use", "weak-password", "too-many-requests",
// "requires-recent-login", "invalid-verification-code",
// "multi-factor-auth-required", "multi-factor-info-not-found",
// "session-expired", "invalid-action-code", "expired-action-code",
// "no-current-user", "operation-not-allowed", "network-request-failed",
// "internal".
class AuthError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// Completes a sign-in (or re-authentication) that stopped at the second
// factor.
class MultiFactorResolver {
public:
    virtual ~MultiFactorResolver() = default;
    virtual QList<MultiFactorInfo> hints() const = 0;
    virtual QCoro::Task<AuthUser> resolveSignIn(TotpAssertion assertion) = 0;
};

// Thrown when the password was right and the account has a second factor.
class MultiFactorRequiredError : public AuthError {
public:
    explicit MultiFactorRequiredError(std::shared_ptr<MultiFactorResolver> resolver)
        : AuthError(QStringLiteral("multi-factor-auth-required"),
              QStringLiteral("Enter the code from your authenticator app to finish signing in."))
        , resolver_(std::move(resolver))
    {
    }
    std::shared_ptr<MultiFactorResolver> resolver() const { return resolver_; }

private:
    std::shared_ptr<MultiFactorResolver> resolver_;
};

// An account e-mail (address verification, password reset). `text` holds
// both the code and the orvello:// link that applies it.
struct AccountMail {
    enum class Kind { VerifyEmail, ResetPassword };
    Kind kind = Kind::VerifyEmail;
    QString recipient;
    QString subject;
    QString text;
    QString code;
    QString link;
};
using AccountMailSender = std::function<QCoro::Task<>(AccountMail mail)>;

// The link in an account e-mail, which the app applies when it arrives:
// orvello://auth/action?mode=verifyEmail|resetPassword&oobCode=<code>.
struct AccountActionLink {
    AccountMail::Kind kind = AccountMail::Kind::VerifyEmail;
    QString code;

    QUrl toUrl() const;
    // Empty for any other link, an unknown mode or a missing code.
    static std::optional<AccountActionLink> parse(const QUrl& link);
};

// Accounts with e-mail and password and an optional TOTP second factor.
// Failures throw AuthError.
class Auth : public QObject {
    Q_OBJECT
public:
    ~Auth() override = default;

    virtual std::optional<AuthUser> currentUser() const = 0;
    // False until the session kept from the last run has been looked at.
    virtual bool isReady() const = 0;

    // Calls `listener` with the current state once it is known (after the
    // kept session has been restored) and again at every sign-in and
    // sign-out, while `context` lives.
    void listenAuthState(QObject* context, std::function<void(std::optional<AuthUser>)> listener);

    virtual QCoro::Task<AuthUser> signInWithEmailAndPassword(const QString& email, const QString& password) = 0;
    // Creates the account and signs it in.
    virtual QCoro::Task<AuthUser> createUserWithEmailAndPassword(const QString& email, const QString& password) = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<AuthUser> reload() = 0;
    // Proves the password again, for the operations that need a recent
    // sign-in; may throw MultiFactorRequiredError.
    virtual QCoro::Task<> reauthenticateWithPassword(const QString& email, const QString& password) = 0;

    // An empty text clears the value.
    virtual QCoro::Task<> updateDisplayName(const QString& displayName) = 0;
    virtual QCoro::Task<> updatePhotoUrl(const QString& photoUrl) = 0;
    virtual QCoro::Task<> updatePassword(const QString& newPassword) = 0;
    virtual QCoro::Task<> deleteUser() = 0;

    virtual QCoro::Task<> sendEmailVerification() = 0;
    // Succeeds also for an address without an account, so that the answer
    // does not tell who has one.
    virtual QCoro::Task<> sendPasswordResetEmail(const QString& email) = 0;
    // Applies a verification code.
    virtual QCoro::Task<> applyActionCode(const QString& code) = 0;
    // The address a reset code belongs to.
    virtual QCoro::Task<QString> verifyPasswordResetCode(const QString& code) = 0;
    virtual QCoro::Task<> confirmPasswordReset(const QString& code, const QString& newPassword) = 0;

    virtual QCoro::Task<TotpSecret> generateTotpSecret() = 0;
    virtual QCoro::Task<> enrollTotp(const TotpSecret& secret, const QString& code, const QString& displayName = {}) = 0;
    virtual QCoro::Task<QList<MultiFactorInfo>> enrolledFactors() = 0;
    virtual QCoro::Task<> unenroll(const QString& factorUid) = 0;

    // Google account sign-in has no desktop implementation: both fail with
    // "operation-not-allowed".
    virtual QCoro::Task<> initializeGoogleSignIn() = 0;
    virtual QCoro::Task<AuthUser> signInWithGoogle() = 0;

Q_SIGNALS:
    // A sign-in or a sign-out.
    void authStateChanged();
    // Any change of the current user, its profile included.
    void userChanged();
    void readyChanged();
};

} // namespace platform
