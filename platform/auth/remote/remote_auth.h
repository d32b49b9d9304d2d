#pragma once

#include "platform/auth/auth.h"

#include <QCborMap>

#include <memory>

namespace wire {
class ServerConnection;
}

namespace platform {

class SecureStorage;

// The accounts of an orvello-server, reached over its connection (the
// "auth.*" operations of platform/wire/protocol.h). The server holds the
// accounts, passwords and second factors; this device keeps only the session
// token and the signed-in user's record, in secure storage under a key of
// the server's URL, so that a start without the server still knows who is
// signed in and the connection resumes the session once the server answers.
//
// Errors keep the account service's codes (the server passes them through,
// its lock-out and recent sign-in rules included); a server that cannot be
// reached gives "network-request-failed". The server mails the verification
// and reset codes itself. Google sign-in is not offered by the server either:
// it fails with "operation-not-allowed".
class RemoteAuth final : public Auth {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<wire::ServerConnection> connection;
        // Without it a sign-in lasts for this run only.
        std::shared_ptr<SecureStorage> secureStorage;
    };

    explicit RemoteAuth(Options options);
    ~RemoteAuth() override;

    std::optional<AuthUser> currentUser() const override { return current_; }
    bool isReady() const override { return ready_; }
    // Restores the session kept from the last run; call once at start. When
    // the server answers, it checks the token (and forgets it if the server
    // refuses it); when it cannot be reached, the kept user stands until a
    // reconnect's resume confirms or refuses it.
    QCoro::Task<> restoreSession();

    QCoro::Task<AuthUser> signInWithEmailAndPassword(const QString& email, const QString& password) override;
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(const QString& email, const QString& password) override;
    // Ends the session on the server when it can be reached; the token is
    // forgotten here either way.
    QCoro::Task<> signOut() override;
    // The user's record as the server has it now.
    QCoro::Task<AuthUser> reload() override;
    QCoro::Task<> reauthenticateWithPassword(const QString& email, const QString& password) override;
    QCoro::Task<> updateDisplayName(const QString& displayName) override;
    QCoro::Task<> updatePhotoUrl(const QString& photoUrl) override;
    QCoro::Task<> updatePassword(const QString& newPassword) override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<> sendEmailVerification() override;
    QCoro::Task<> sendPasswordResetEmail(const QString& email) override;
    QCoro::Task<> applyActionCode(const QString& code) override;
    QCoro::Task<QString> verifyPasswordResetCode(const QString& code) override;
    QCoro::Task<> confirmPasswordReset(const QString& code, const QString& newPassword) override;
    QCoro::Task<TotpSecret> generateTotpSecret() override;
    QCoro::Task<> enrollTotp(const TotpSecret& secret, const QString& code, const QString& displayName = {}) override;
    QCoro::Task<QList<MultiFactorInfo>> enrolledFactors() override;
    QCoro::Task<> unenroll(const QString& factorUid) override;
    QCoro::Task<> initializeGoogleSignIn() override;
    QCoro::Task<AuthUser> signInWithGoogle() override;

    // The secure-storage key the session of the server at `url` is kept under.
    static QString sessionKey(const QUrl& url);

private:
    friend class RemoteMultiFactorResolver;

    // A signed-in answer: becomes the current user, its token kept.
    QCoro::Task<AuthUser> completeSignIn(QCborValue answer);
    // Turns a second-factor challenge into the interface's error.
    [[noreturn]] void rethrowChallenge(const std::exception_ptr& error, bool reauthentication = false);
    // An account request of the signed-in user ("no-current-user" without
    // one); its answer's record of the user becomes the current one.
    // Sends a request made for the signed-in user; a refusal that ends the
    // session signs this device out before it is rethrown.
    QCoro::Task<QCborValue> sessionRequest(QString op, QCborMap args);
    QCoro::Task<QCborMap> userRequest(QLatin1String op, QCborMap args, bool userChanges = false);
    // A request that needs no user; its answer may still hold the user's record.
    QCoro::Task<QCborMap> accountRequest(QLatin1String op, QCborMap args);
    // The server's record of the signed-in user, when the answer holds it:
    // told to the listeners when it changed (or `changed` says the account
    // did in a way the record does not show, such as its second factors).
    void takeUser(const QCborMap& answer, bool changed);
    void onSessionResumed(const QCborMap& answer);
    QCoro::Task<> onSessionRejected();
    QCoro::Task<> forgetSession();
    QCoro::Task<> keepSession(QString token, AuthUser user);

    Options options_;
    QString key_;
    bool ready_ = false;
    std::optional<AuthUser> current_;
};

} // namespace platform
