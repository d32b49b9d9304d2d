/*
 * Carries out the account e-mail links that reach the app. A link is parsed first; a password
 * reset goes to its dialog, and the other kind applies its code, shows the outcome in a banner and
 * then links waiting invitations. Failures end here: a failed verification becomes banner text,
 * the rest goes to the log, and the caller only learns whether the link was an account action at
 * all.
 */
#include "app/features/auth/account_action_links.h"

#include "app/features/auth/password_reset_dialog.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"

#include <QUrl>

namespace orvello {

namespace {

// A verified address may have invitations waiting from before the account
// existed; the account is reloaded first so that its flag is current.
QCoro::Task<> linkInvitations(std::shared_ptr<platform::Auth> auth)
{
    // The link may be opened while signed out; the address is then verified, but there is no
    // account here to reload.
    if (!auth->currentUser())
        co_return;
    try {
        const platform::AuthUser user = co_await auth->reload();
        if (user.emailVerified && !user.email.isEmpty()) {
            const UserRepository users;
            QCoro::Task<> linking = users.linkPendingAccounts(user.email);
            co_await std::move(linking);
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"openAccountActionLink.linkPendingAccounts", e);
    }
}

QCoro::Task<> verifyEmail(std::shared_ptr<platform::Auth> auth, QString code)
{
    QString failure;
    try {
        // Thrown inside the try, so that a missing service reaches the banner by the same path as
        // a refused code.
        if (!auth)
            throw platform::AuthError(QStringLiteral("unavailable"), QStringLiteral("The account service is not available."));
        co_await auth->applyActionCode(code);
    } catch (const platform::AuthError& e) {
        // The code stands in for an empty message, because the test below reads an empty failure
        // as success.
        failure = e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        BannerQueue::instance().show(failure);
        co_return;
    }
    BannerQueue::instance().show(kEmailVerifiedText);
    QCoro::Task<> linking = linkInvitations(auth);
    co_await std::move(linking);
}

} // namespace

QCoro::Task<bool> openAccountActionLink(QUrl link, std::shared_ptr<platform::Auth> auth, QWidget* parent)
{
    const std::optional<platform::AccountActionLink> action = platform::AccountActionLink::parse(link);
    if (!action)
        co_return false;
    if (!auth)
        auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    try {
        if (action->kind == platform::AccountMail::Kind::ResetPassword) {
            // The dialog's answer does not change the result: a reset that changed nothing still
            // counts as a handled link.
            QCoro::Task<bool> reset = completePasswordReset(auth, action->code, parent);
            const bool changed = co_await std::move(reset);
            Q_UNUSED(changed);
        } else {
            QCoro::Task<> verify = verifyEmail(auth, action->code);
            co_await std::move(verify);
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"openAccountActionLink.open", e);
    }
    co_return true;
}

} // namespace orvello
