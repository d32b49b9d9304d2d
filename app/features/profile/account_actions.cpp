/*
 * Runs three account flows: changing the password, signing out and deleting the account. Each is a
 * coroutine that asks the person in a dialog first, then fetches the auth service and acts on it.
 * Deletion takes the longest path: a server function clears the data, deleteSignInAccount removes
 * the sign-in account with at most one request for the password, and the session is then ended
 * whatever that second step gave. The screen is held as a QPointer because it can go away while a
 * dialog or request is pending.
 */
#include "app/features/profile/account_actions.h"

#include "app/features/profile/password_change_dialog.h"
#include "app/shared/widgets/security_reauthentication.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"

#include <chrono>
#include <exception>

namespace orvello::account_actions {

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kShortBanner(4000);
constexpr std::chrono::milliseconds kDeletionRefusedBanner(6000);

const QString kDeleteMessage = u"This permanently deletes your account and all associated data — profile, contacts, "
                               "lists, and net worth records. Groups and lists you share with others stay with their "
                               "other members. You will be signed out on every device. This cannot be undone."_s;

void banner(const QString& text, std::chrono::milliseconds duration = kShortBanner)
{
    BannerQueue::instance().show(text, duration);
}

// Callers test the result for null before using it.
std::shared_ptr<platform::Auth> authService()
{
    return PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
}

// A service's sentence where it has one, else what the failure says of itself.
QString errorText(const std::exception_ptr& failure)
{
    // Rethrowing is the way to get back the type held in an exception_ptr. A service error with an
    // empty message falls back to its code.
    try {
        std::rethrow_exception(failure);
    } catch (const platform::ServiceError& e) {
        return e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

QCoro::Task<bool> confirm(QString title, QString message, QString confirmText, bool destructive, QWidget* parent)
{
    ConfirmDialogOptions options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.confirmText = std::move(confirmText);
    options.destructive = destructive;
    options.parent = parent;
    // A dialog that ends without an answer counts as a no.
    const std::optional<bool> answer = co_await showConfirmDialog(std::move(options));
    co_return answer.value_or(false);
}

// The service lives in the frame of this task, which runs on its own.
QCoro::Task<> queuePasswordChangedMail(QString email)
{
    const EmailService mail;
    co_await mail.sendPasswordChangedNotification(email);
}

// Removes the sign-in account once its data is gone; asks for the password
// when the account service wants a recent sign-in. The failure's text, or
// nothing once the account is gone.
QCoro::Task<std::optional<QString>> deleteSignInAccount(std::shared_ptr<platform::Auth> auth, QPointer<QWidget> screen)
{
    // A handler can't contain co_await, so the recent sign-in case leaves the handler without
    // returning and the second attempt follows below it. Success and the other failures return
    // from here.
    try {
        co_await auth->deleteUser();
        co_return std::nullopt;
    } catch (const platform::AuthError& e) {
        if (!needsRecentSignIn(e))
            co_return errorText(std::current_exception());
    } catch (...) {
        co_return errorText(std::current_exception());
    }
    // The password dialog needs a screen to stand on; without one the person is told what remains
    // instead.
    if (!screen)
        co_return u"Your data was deleted, but the account itself needs a recent sign-in to be removed."_s;
    try {
        const bool proven
            = co_await reauthenticate(auth, u"Enter your password to finish deleting your account."_s, screen.data());
        if (!proven)
            co_return u"Your data was deleted, but the account itself was kept: sign in again and delete it to finish."_s;
        // The last attempt: a failure here, even another demand for a recent sign-in, is returned
        // as text and not asked about again.
        co_await auth->deleteUser();
        co_return std::nullopt;
    } catch (...) {
        co_return errorText(std::current_exception());
    }
}

} // namespace

// `setBusy` may be empty. It is called with true only once the dialog has given a change, so
// cancelling never touches the busy state.
QCoro::Task<> changePassword(QPointer<QWidget> screen, std::function<void(bool)> setBusy)
{
    const std::optional<PasswordChange> change = co_await showPasswordChangeDialog(screen.data());
    if (!change || !screen)
        co_return;
    if (setBusy)
        setBusy(true);
    const std::shared_ptr<platform::Auth> auth = authService();
    try {
        // A missing service and a missing user are treated alike: both throw an error with an
        // empty message, which the handler below shows as "Failed to change password".
        const std::optional<platform::AuthUser> user = auth ? auth->currentUser() : std::nullopt;
        if (!user)
            throw platform::AuthError(u"no-current-user"_s, QString());
        const QString email = user->email;
        // The current password is checked before the new one is set; when it isn't proven, the
        // update, the mail and the success banner are all skipped.
        const bool proven = co_await reauthenticateWithPassword(auth, email, change->current, screen.data());
        if (proven) {
            co_await auth->updatePassword(change->newPassword);
            // Not awaited, so the success banner doesn't wait for the mail and a failed mail
            // doesn't turn a finished change into an error.
            runInBackground(queuePasswordChangedMail(email), u"AccountActions.changePassword"_s);
            if (screen)
                banner(u"Password changed successfully"_s);
        }
    } catch (const platform::AuthError& e) {
        if (screen)
            banner(e.message().isEmpty() ? u"Failed to change password"_s : e.message());
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AccountActions.changePassword", e);
    }
    // Reached after success, an unproven password and the failures caught above, so the busy state
    // ends in each of these cases.
    if (screen && setBusy)
        setBusy(false);
}

QCoro::Task<> signOut(QPointer<QWidget> screen)
{
    const bool confirmed
        = co_await confirm(u"Sign Out"_s, u"Are you sure you want to sign out?"_s, u"Sign Out"_s, false, screen.data());
    if (!confirmed || !screen)
        co_return;
    const std::shared_ptr<platform::Auth> auth = authService();
    // Holds the failure past the handler, so that one screen test covers both outcomes before
    // either is shown.
    std::exception_ptr failure;
    try {
        if (!auth)
            throw platform::AuthError(u"internal"_s, u"Sign-in is not available."_s);
        co_await auth->signOut();
        // Clears the shared photo only after signOut() has succeeded; a failure skips this line
        // and leaves it as it was.
        profilePhotoNotifier().setValue(std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!screen)
        co_return;
    // After a failure the person stays on the current screen; only success returns to the root.
    if (failure) {
        banner(u"Error signing out: "_s + errorText(failure));
        co_return;
    }
    Navigator::instance().popUntilRoot();
}

// Up to the end of the data clearing, a failure stops the flow. Once that call has succeeded there
// is no way back, so the remaining steps run even if the screen has gone.
QCoro::Task<> deleteAccount(QPointer<QWidget> screen)
{
    const bool confirmed
        = co_await confirm(u"Delete Account & All Data?"_s, kDeleteMessage, u"Delete everything"_s, true, screen.data());
    if (!confirmed || !screen)
        co_return;
    const std::shared_ptr<platform::Auth> auth = authService();
    if (!auth || !auth->currentUser())
        co_return;

    // The data first: the function finds the account by its sign-in, which
    // is gone once the account is deleted.
    try {
        const std::shared_ptr<platform::Functions> functions
            = PlatformServices::get<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions));
        // Thrown here so that a missing service takes the same way out as a refusal by the
        // function: the longer banner and an early return.
        if (!functions)
            throw platform::FunctionsError(
                u"unavailable"_s, u"Account deletion is not available on this installation."_s);
        const QString name = u"clearUserData"_s;
        const QVariantMap none;
        co_await functions->call(name, none);
    } catch (const platform::FunctionsError& e) {
        if (screen)
            banner(u"Could not delete account: "_s + (e.message().isEmpty() ? e.code() : e.message()), kDeletionRefusedBanner);
        // Nothing has touched the sign-in account yet and the session is still open, so the
        // deletion can be started again.
        co_return;
    } catch (...) {
        if (screen)
            banner(u"Error: "_s + errorText(std::current_exception()));
        co_return;
    }

    // Holds the failure text, if any, until the sign-out and the return to the root are done.
    const std::optional<QString> failure = co_await deleteSignInAccount(auth, screen);

    // Signed out whatever happened above: the data is gone, so no screen of
    // this account has anything left to show.
    try {
        co_await auth->signOut();
    } catch (const std::exception& e) {
        // Only logged, because the photo reset and the return to the root still have to follow.
        log::logFailure(log::ui(), u"AccountActions.deleteAccount", e);
    }
    profilePhotoNotifier().setValue(std::nullopt);
    Navigator::instance().popUntilRoot();
    // Shown last and without testing `screen`, since the flow has already returned to the root and
    // the banner queue doesn't take the screen.
    if (failure)
        banner(u"Error: "_s + *failure);
}

} // namespace orvello::account_actions
