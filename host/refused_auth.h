#pragma once

#include "platform/auth/auth.h"

namespace host {

// What every attempt says, in the words of the person at the login screen.
inline const QString kRefusedSignInMessage = QStringLiteral(
    "Signing in is not available: the server this computer is set up to use cannot be used. "
    "Ask whoever set up Orvello here to check its server address.");

// The account service of a start whose "server" setting cannot be used:
// nobody is signed in, and every attempt fails with kRefusedSignInMessage,
// which the login screen shows; the technical reason goes to the log.
// Falling back to the accounts on this computer instead would sign the
// user in somewhere they did not ask for.
class RefusedAuth final : public platform::Auth {
    Q_OBJECT
public:
    explicit RefusedAuth(QString reason);

    // Why the setting was refused, for diagnostics.
    const QString& reason() const { return reason_; }

    std::optional<platform::AuthUser> currentUser() const override { return std::nullopt; }
    bool isReady() const override { return true; }

    QCoro::Task<platform::AuthUser> signInWithEmailAndPassword(const QString& email, const QString& password) override;
    QCoro::Task<platform::AuthUser> createUserWithEmailAndPassword(const QString& email, const QString& password) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<platform::AuthUser> reload() override;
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
    QCoro::Task<platform::TotpSecret> generateTotpSecret() override;
    QCoro::Task<> enrollTotp(const platform::TotpSecret& secret, const QString& code, const QString& displayName = {}) override;
    QCoro::Task<QList<platform::MultiFactorInfo>> enrolledFactors() override;
    QCoro::Task<> unenroll(const QString& factorUid) override;
    QCoro::Task<> initializeGoogleSignIn() override;
    QCoro::Task<platform::AuthUser> signInWithGoogle() override;

private:
    platform::AuthError error() const;
    QString reason_;
};

} // namespace host
