/*
 * Runs the loading, enrolment and removal of the one-time-code factor as coroutines on
 * platform::Auth, and emits changed() whenever a screen should redraw. An enrolment goes from
 * startEnrolment(), which keeps a secret and its QR code, to confirmCode(), which sends the secret
 * back with a first code; cancelEnrolment() drops it. Enrolment and removal both end in
 * loadFactors(), so the displayed list comes from the service. This object can be destroyed while
 * a coroutine is suspended, so after a co_await members are touched only once the guarded pointer
 * `self` has been checked.
 */
#include "app/features/profile/two_factor_setup_state.h"

#include "app/features/profile/security_qr_code.h"
#include "app/shared/widgets/security_reauthentication.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/plugin_names.h"

#include <QRegularExpression>

#include <chrono>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kBannerTime(4000);
const QString kIssuer = u"Orvello"_s;
const QString kFactorName = u"Authenticator app"_s;

void banner(const QString& text) { BannerQueue::instance().show(text, kBannerTime); }

ConfirmDialogOptions removalQuestion(QWidget* parent)
{
    ConfirmDialogOptions options;
    options.title = u"Disable Two-Factor Authentication?"_s;
    options.message = u"This removes the extra security layer from your account. You can re-enable it at any time."_s;
    options.confirmText = u"Disable"_s;
    options.destructive = true;
    options.parent = parent;
    return options;
}

} // namespace

TwoFactorSetupState::TwoFactorSetupState(std::shared_ptr<platform::Auth> auth, QObject* parent)
    : QObject(parent)
    , auth_(std::move(auth))
{
}

// Closing the screen in the middle of a set-up wipes the secret too.
TwoFactorSetupState::~TwoFactorSetupState() { forgetSecret(); }

// Prefers the service given to the constructor, else looks the app's one up anew on each call. The
// result can be null, and callers test it before use.
std::shared_ptr<platform::Auth> TwoFactorSetupState::auth() const
{
    if (auth_)
        return auth_;
    return PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
}

void TwoFactorSetupState::start()
{
    runInBackground(loadFactors(), u"TwoFactorSetupState.loadFactors"_s);
}

bool TwoFactorSetupState::totpEnrolled() const { return totpFactor().has_value(); }

// Factors of other kinds are skipped, so an account that has only those counts as not enrolled
// here.
std::optional<platform::MultiFactorInfo> TwoFactorSetupState::totpFactor() const
{
    for (const platform::MultiFactorInfo& factor : factors_)
        if (factor.factorId == QLatin1String(platform::kTotpFactorId))
            return factor;
    return std::nullopt;
}

QString TwoFactorSetupState::secretText() const
{
    if (!secret_)
        return {};
    QString out;
    const QString& key = secret_->secretKey;
    // Groups of four are easier to type: "ABCDEFGHIJ" becomes "ABCD EFGH IJ". For the last group
    // mid() returns whatever is left.
    for (qsizetype i = 0; i < key.size(); i += 4) {
        if (i > 0)
            out += u' ';
        out += key.mid(i, 4);
    }
    return out;
}

// Reads both the secret and the account's email, so both must be set before the QR code is drawn
// from it. Without a secret it is empty, for which qrCodeImage() gives a null image.
QString TwoFactorSetupState::otpauthUri() const
{
    return secret_ ? secret_->qrCodeUrl(accountEmail_, kIssuer) : QString();
}

// Signals even when the value stays the same; startEnrolment() relies on the call to publish the
// new secret and QR code as well.
void TwoFactorSetupState::setBusy(bool busy)
{
    busy_ = busy;
    emit changed();
}

// Emits nothing, which lets the destructor use it. Other callers follow it with changed(),
// directly or through setBusy().
void TwoFactorSetupState::forgetSecret()
{
    if (secret_) {
        // Overwritten where it was kept, not only let go.
        secret_->secretKey.fill(u'0');
        secret_.reset();
    }
    qrCode_ = QImage();
    accountEmail_.clear();
    codeError_.reset();
}

QCoro::Task<> TwoFactorSetupState::loadFactors()
{
    QPointer<TwoFactorSetupState> self(this);
    setBusy(true);
    const std::shared_ptr<platform::Auth> service = auth();
    try {
        if (service && service->currentUser()) {
            // Factors added or removed on another device are seen too.
            co_await service->reload();
            if (!self)
                co_return;
            // Held in a local first, because the object may be gone by the time the answer
            // arrives; factors_ is written only after the check.
            const QList<platform::MultiFactorInfo> listed = co_await service->enrolledFactors();
            if (!self)
                co_return;
            factors_ = listed;
        }
    } catch (const std::exception& e) {
        // The previous list stays.
        log::logFailure(log::user(), u"TwoFactorSetupState.loadFactors", e);
    }
    // Reached after a failure as well, otherwise the screen would stay on its progress page.
    if (self)
        setBusy(false);
}

// Gives a secret, nothing when the user does not complete the password step, or throws for other
// failures. startEnrolment() shows a message only for what is thrown.
QCoro::Task<std::optional<platform::TotpSecret>> TwoFactorSetupState::requestSecret()
{
    QPointer<TwoFactorSetupState> self(this);
    const std::shared_ptr<platform::Auth> service = auth();
    if (!service)
        throw platform::AuthError(u"internal"_s, u"Sign-in is not available."_s);
    const QPointer<QWidget> parent = dialogParent_;
    try {
        platform::TotpSecret secret = co_await service->generateTotpSecret();
        co_return secret;
    } catch (const platform::AuthError& e) {
        // Only a demand for a recent sign-in falls through to the code below. C++ allows no
        // co_await inside a catch block, so the password is asked for after it.
        if (!needsRecentSignIn(e))
            throw;
    }
    // A set-up started long after the sign-in proves the password first.
    const bool proven
        = co_await reauthenticate(service, u"Enter your password to set up two-factor authentication."_s, parent.data());
    if (!self || !proven)
        co_return std::nullopt;
    platform::TotpSecret secret = co_await service->generateTotpSecret();
    co_return secret;
}

QCoro::Task<> TwoFactorSetupState::startEnrolment()
{
    QPointer<TwoFactorSetupState> self(this);
    // A new set-up starts clean: the secret, QR code and error of an earlier one are dropped
    // before the request.
    forgetSecret();
    setBusy(true);
    std::optional<platform::TotpSecret> secret;
    std::optional<QString> failure;
    try {
        secret = co_await requestSecret();
    } catch (const platform::AuthError& e) {
        failure = e.message().isEmpty() ? u"Could not start setup"_s : e.message();
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"TwoFactorSetupState.startEnrolment", e);
        failure = u"Could not start setup"_s;
    }
    if (!self)
        co_return;
    const std::shared_ptr<platform::Auth> service = auth();
    // Read after the wait, since the user may have been signed out meanwhile. A secret without a
    // user is not kept.
    const std::optional<platform::AuthUser> user = service ? service->currentUser() : std::nullopt;
    if (secret && user) {
        secret_ = std::move(secret);
        accountEmail_ = user->email;
        // Must come last of the three, because otpauthUri() reads secret_ and accountEmail_.
        qrCode_ = qrCodeImage(otpauthUri());
    }
    setBusy(false);
    if (failure)
        banner(*failure);
}

QCoro::Task<> TwoFactorSetupState::confirmCode(QString code)
{
    // Without a set-up there is nothing to confirm, and a second press during a running check is
    // ignored.
    if (!secret_ || verifying_)
        co_return;
    QString digits = code;
    // Authenticator apps often show the code in two groups, so "123 456" is taken as "123456".
    digits.remove(u' ');
    static const QRegularExpression sixDigits(u"^\\d{6}$"_s);
    if (!sixDigits.match(digits).hasMatch()) {
        codeError_ = u"Enter the 6-digit code from your authenticator app."_s;
        emit changed();
        co_return;
    }
    QPointer<TwoFactorSetupState> self(this);
    verifying_ = true;
    codeError_.reset();
    emit changed();
    // A copy in the coroutine's own frame, which stays valid if the set-up is dropped or this
    // object destroyed during the call.
    const platform::TotpSecret secret = *secret_;
    const QString name = kFactorName;
    const std::shared_ptr<platform::Auth> service = auth();
    std::optional<QString> failure;
    bool expired = false;
    try {
        if (!service)
            throw platform::AuthError(u"internal"_s, u"Sign-in is not available."_s);
        co_await service->enrollTotp(secret, digits, name);
    } catch (const platform::AuthError& e) {
        if (e.code() == "invalid-verification-code"_L1) {
            failure = u"That code is not right. Enter the code your authenticator app shows now."_s;
        } else {
            expired = e.code() == "session-expired"_L1;
            failure = e.message().isEmpty() ? u"Could not enable two-factor authentication"_s : e.message();
        }
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"TwoFactorSetupState.confirmCode", e);
        failure = u"Could not enable two-factor authentication"_s;
    }
    if (!self)
        co_return;
    verifying_ = false;
    // After a wrong code the secret stays, so the user can try the next code without scanning
    // again. Only an expired session ends the set-up.
    if (failure && !expired) {
        codeError_ = failure;
        emit changed();
        co_return;
    }
    // Enrolled, or a set-up too old to finish: its secret goes either way.
    forgetSecret();
    if (failure) {
        emit changed();
        banner(*failure);
        co_return;
    }
    // Signals the end of the set-up through its own setBusy() calls, so no changed() is needed
    // before it.
    co_await loadFactors();
    if (self)
        banner(u"Two-factor authentication enabled"_s);
}

void TwoFactorSetupState::cancelEnrolment()
{
    forgetSecret();
    emit changed();
}

QCoro::Task<> TwoFactorSetupState::removeFactor()
{
    const std::optional<platform::MultiFactorInfo> factor = totpFactor();
    if (!factor)
        co_return;
    QPointer<TwoFactorSetupState> self(this);
    const QPointer<QWidget> parent = dialogParent_;
    const QString factorUid = factor->uid;
    ConfirmDialogOptions question = removalQuestion(parent.data());
    const std::optional<bool> answer = co_await showConfirmDialog(std::move(question));
    // A dialog closed without an answer counts as "no".
    if (!self || !answer.value_or(false))
        co_return;
    setBusy(true);
    const std::shared_ptr<platform::Auth> service = auth();
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        if (!service)
            throw platform::AuthError(u"internal"_s, u"Sign-in is not available."_s);
        // Carries the decision out of the catch block, where co_await is not allowed. Other errors
        // are rethrown to the outer handlers.
        bool proveFirst = false;
        try {
            co_await service->unenroll(factorUid);
        } catch (const platform::AuthError& e) {
            if (!needsRecentSignIn(e))
                throw;
            proveFirst = true;
        }
        if (proveFirst) {
            // Removing the factor weakens the account, so a stale sign-in
            // must prove the password (and the factor) before it may.
            const bool proven = co_await reauthenticate(
                service, u"Enter your password to turn off two-factor authentication."_s, parent.data());
            if (proven)
                co_await service->unenroll(factorUid);
            else
                cancelled = true;
        }
    } catch (const platform::AuthError& e) {
        failure = e.message().isEmpty() ? u"Failed to disable 2FA"_s : e.message();
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"TwoFactorSetupState.removeFactor", e);
        failure = u"Failed to disable 2FA"_s;
    }
    if (!self)
        co_return;
    if (cancelled || failure) {
        setBusy(false);
        if (failure)
            banner(*failure);
        co_return;
    }
    // Busy is still set here; loadFactors() clears it at its end, once the new list is in.
    co_await loadFactors();
    if (self)
        banner(u"Two-factor authentication disabled"_s);
}

} // namespace orvello
