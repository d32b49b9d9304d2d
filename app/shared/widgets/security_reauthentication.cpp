/*
 * Runs the sign-in proof as coroutines that pause at each dialog and each service call.
 * reauthenticate asks for the password and hands it to reauthenticateWithPassword, which goes on
 * to a code only when the service answers with a multi-factor error. The parent widget can be
 * destroyed during such a pause, so both watch it through a QPointer and look at that again before
 * they go on from a dialog.
 */
#include "app/shared/widgets/security_reauthentication.h"

#include "app/shared/widgets/app_dialog.h"

#include <QPointer>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

TextInputDialogOptions passwordQuestion(const QString& reason, QWidget* parent)
{
    TextInputDialogOptions options;
    options.title = u"Confirm Your Password"_s;
    options.message = reason;
    options.label = u"Password"_s;
    options.confirmText = u"Continue"_s;
    options.iconName = u"lock"_s;
    options.password = true;
    options.parent = parent;
    return options;
}

TextInputDialogOptions codeQuestion(QWidget* parent)
{
    TextInputDialogOptions options;
    options.title = u"Two-Factor Verification"_s;
    options.message = u"Enter the 6-digit code from your authenticator app."_s;
    options.label = u"Verification code"_s;
    options.confirmText = u"Verify"_s;
    options.iconName = u"security"_s;
    options.maxLength = 6;
    options.parent = parent;
    return options;
}

} // namespace

bool needsRecentSignIn(const platform::AuthError& error)
{
    return error.code() == "requires-recent-login"_L1;
}

QCoro::Task<bool> reauthenticateWithPassword(
    std::shared_ptr<platform::Auth> auth, QString email, QString password, QWidget* parent)
{
    const QPointer<QWidget> owner(parent);
    // Tells the two meanings of a null `owner` apart: with no parent given the call goes on, with
    // a parent destroyed meanwhile it ends with false.
    const bool owned = parent != nullptr;
    if (!auth)
        throw platform::AuthError(u"internal"_s, u"Sign-in is not available."_s);
    // Carried out of the handler because C++ allows no co_await inside a catch block. Other errors
    // pass straight to the caller.
    std::shared_ptr<platform::MultiFactorResolver> resolver;
    try {
        co_await auth->reauthenticateWithPassword(email, password);
    } catch (const platform::MultiFactorRequiredError& e) {
        resolver = e.resolver();
    }
    if (!resolver)
        co_return true;

    // The first TOTP hint wins. If there is none, the uid stays empty and the call throws before a
    // code is asked for.
    QString factorUid;
    for (const platform::MultiFactorInfo& hint : resolver->hints()) {
        if (hint.factorId == QLatin1String(platform::kTotpFactorId)) {
            factorUid = hint.uid;
            break;
        }
    }
    if (factorUid.isEmpty())
        throw platform::AuthError(u"operation-not-allowed"_s, u"Unsupported two-factor method. Please contact support."_s);
    if (owned && !owner)
        co_return false;
    TextInputDialogOptions askCode = codeQuestion(owner.data());
    const std::optional<QString> code = co_await showTextInputDialog(std::move(askCode));
    // A code of nothing but spaces counts as cancelled and is not sent.
    if ((owned && !owner) || !code || code->trimmed().isEmpty())
        co_return false;
    const platform::TotpAssertion assertion = platform::TotpAssertion::forSignIn(factorUid, code->trimmed());
    co_await resolver->resolveSignIn(assertion);
    co_return true;
}

QCoro::Task<bool> reauthenticate(std::shared_ptr<platform::Auth> auth, QString reason, QWidget* parent)
{
    const QPointer<QWidget> owner(parent);
    const bool owned = parent != nullptr;
    // A null `auth` ends in the same error as having no signed-in user.
    const std::optional<platform::AuthUser> user = auth ? auth->currentUser() : std::nullopt;
    if (!user)
        throw platform::AuthError(u"no-current-user"_s, u"No user is signed in."_s);
    const QString email = user->email;

    TextInputDialogOptions askPassword = passwordQuestion(reason, parent);
    const std::optional<QString> password = co_await showTextInputDialog(std::move(askPassword));
    // The password is tested for being empty but not trimmed, since spaces may belong to it.
    if ((owned && !owner) || !password || password->isEmpty())
        co_return false;
    const bool proven = co_await reauthenticateWithPassword(auth, email, *password, owner.data());
    co_return proven;
}

} // namespace orvello
