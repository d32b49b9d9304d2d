#include "host/refused_auth.h"

namespace host {

namespace {

// Fails inside the task, as a real service's request would, so a caller that
// only handles errors at its co_await still catches it.
template <typename T>
QCoro::Task<T> failWith(platform::AuthError error)
{
    throw error;
    co_return T {};
}

QCoro::Task<> failWithNothing(platform::AuthError error)
{
    throw error;
    co_return;
}

} // namespace

RefusedAuth::RefusedAuth(QString reason)
    : reason_(std::move(reason))
{
}

platform::AuthError RefusedAuth::error() const
{
    // The person signing in did not write the settings file and cannot act on
    // its keys; the reason itself is in the log for whoever set it up.
    return platform::AuthError(QStringLiteral("operation-not-allowed"), kRefusedSignInMessage);
}

QCoro::Task<platform::AuthUser> RefusedAuth::signInWithEmailAndPassword(const QString&, const QString&)
{
    return failWith<platform::AuthUser>(error());
}
QCoro::Task<platform::AuthUser> RefusedAuth::createUserWithEmailAndPassword(const QString&, const QString&)
{
    return failWith<platform::AuthUser>(error());
}
// Nobody is signed in, so there is nothing to end.
QCoro::Task<> RefusedAuth::signOut() { co_return; }
QCoro::Task<platform::AuthUser> RefusedAuth::reload() { return failWith<platform::AuthUser>(error()); }
QCoro::Task<> RefusedAuth::reauthenticateWithPassword(const QString&, const QString&) { return failWithNothing(error()); }
QCoro::Task<> RefusedAuth::updateDisplayName(const QString&) { return failWithNothing(error()); }
QCoro::Task<> RefusedAuth::updatePhotoUrl(const QString&) { return failWithNothing(error()); }
QCoro::Task<> RefusedAuth::updatePassword(const QString&) { return failWithNothing(error()); }
QCoro::Task<> RefusedAuth::deleteUser() { return failWithNothing(error()); }
QCoro::Task<> RefusedAuth::sendEmailVerification() { return failWithNothing(error()); }
QCoro::Task<> RefusedAuth::sendPasswordResetEmail(const QString&) { return failWithNothing(error()); }
QCoro::Task<> RefusedAuth::applyActionCode(const QString&) { return failWithNothing(error()); }
QCoro::Task<QString> RefusedAuth::verifyPasswordResetCode(const QString&) { return failWith<QString>(error()); }
QCoro::Task<> RefusedAuth::confirmPasswordReset(const QString&, const QString&) { return failWithNothing(error()); }
QCoro::Task<platform::TotpSecret> RefusedAuth::generateTotpSecret() { return failWith<platform::TotpSecret>(error()); }
QCoro::Task<> RefusedAuth::enrollTotp(const platform::TotpSecret&, const QString&, const QString&)
{
    return failWithNothing(error());
}
QCoro::Task<QList<platform::MultiFactorInfo>> RefusedAuth::enrolledFactors()
{
    return failWith<QList<platform::MultiFactorInfo>>(error());
}
QCoro::Task<> RefusedAuth::unenroll(const QString&) { return failWithNothing(error()); }
// As everywhere on the desktop, whatever the server setting.
static platform::AuthError noGoogleSignIn()
{
    return platform::AuthError(QStringLiteral("operation-not-allowed"),
        QStringLiteral("Google sign-in is not available in the desktop app. Sign in with your email and password."));
}
QCoro::Task<> RefusedAuth::initializeGoogleSignIn() { return failWithNothing(noGoogleSignIn()); }
QCoro::Task<platform::AuthUser> RefusedAuth::signInWithGoogle() { return failWith<platform::AuthUser>(noGoogleSignIn()); }

} // namespace host
