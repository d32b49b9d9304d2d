#pragma once

// Invitations by e-mail wait on a guest profile until the invited person's
// account proves it owns the address; only then are they linked to it. The
// group list asks here whether the signed-in address counts as verified and
// shows the banner while it does not.
//
// How the group list uses it: at opening, its state sets its flag from
// EmailVerification().isEmailVerified() (no reload), then starts
// EmailVerification().refreshAuthAndLink(onKnown) without waiting, with an
// `onKnown` that sets the flag only while the list still exists (a QPointer
// check) — the routine reloads the account and links waiting invitations
// itself, and fails silently. While the flag is false the view puts an
// EmailVerificationBanner above the filter bar and connects its verified()
// signal to a slot that sets the flag to true and removes the banner; it
// stays removed for the rest of the visit. The banner's short messages go
// through the shared banner queue.

#include "platform/auth/auth.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

class Spinner;

// The provider id a Google sign-in leaves among the account's providers;
// such an address counts as verified whatever the flag says.
inline constexpr const char* kGoogleProviderId = "google.com";

// The banner's texts, as the group list tests see them.
inline const QString kVerifyEmailBannerText = QStringLiteral(
    "Verify your email to activate group invitations. Check your spam/junk folder if the email does not arrive.");
inline const QString kVerificationSentText
    = QStringLiteral("Verification email sent — check your inbox and spam/junk folder.");
inline const QString kTooManyAttemptsText = QStringLiteral("Too many attempts — wait a minute then try again.");
inline const QString kCouldNotSendText = QStringLiteral("Could not send — try again shortly.");
inline const QString kNotYetVerifiedText = QStringLiteral("Email not yet verified — check your inbox.");
// Before the error's own text, when the code typed into the banner is refused.
inline const QString kCodeRefusedPrefix = QStringLiteral("Code not accepted: ");
// Once "Done" or "Verify" has found the address verified.
inline const QString kAddressVerifiedText = QStringLiteral("Your email address has been verified.");
// The check button: "Done" after the e-mail's link was opened, "Verify" while
// a code is typed in, which the button then applies.
inline const QString kVerificationDoneText = QStringLiteral("Done");
inline const QString kVerifyCodeText = QStringLiteral("Verify");

// Whether the signed-in address counts as verified, and the linking that
// follows once it does. Without an account service the app's own is used.
class EmailVerification {
public:
    explicit EmailVerification(std::shared_ptr<platform::Auth> auth = nullptr);

    // True for nobody signed in, for a Google sign-in, and for an address
    // the service reports verified.
    static bool countsAsVerified(const std::optional<platform::AuthUser>& user);

    // The current account as last loaded, without a reload.
    bool isEmailVerified() const;

    // Reloads the account; tells `onKnown` whether it now counts as verified
    // and, when it does, links the invitations waiting for its address.
    // Nobody signed in, or a failed reload, ends it without calling
    // `onKnown`; a failed linking is logged. It never throws.
    QCoro::Task<> refreshAuthAndLink(std::function<void(bool verified)> onKnown = {}) const;

    std::shared_ptr<platform::Auth> auth() const { return auth_; }

private:
    std::shared_ptr<platform::Auth> auth_;
};

// The banner's two busy flags and its two actions, without widgets.
class EmailVerificationBannerState : public QObject {
    Q_OBJECT
public:
    explicit EmailVerificationBannerState(std::shared_ptr<platform::Auth> auth = nullptr, QObject* parent = nullptr);

    bool sending() const { return sending_; }
    bool checking() const { return checking_; }
    bool busy() const { return sending_ || checking_; }

    // "Resend": the verification e-mail goes out again (through the mail
    // worker, when the account service is the local one).
    QCoro::Task<> resend();

    // "Done": `code`, when one was typed in from the e-mail, is applied
    // first; then the account is reloaded and, when verified, the waiting
    // invitations are linked before verified() is emitted.
    QCoro::Task<> checkVerified(QString code = {});

    // Starts following the account, so that the e-mail's link, opened
    // while the banner shows, hides it too (the link links the invitations).
    void start();

signals:
    void changed();
    void verified();
    // A short message for the shared banner queue.
    void message(const QString& text);

private:
    std::shared_ptr<platform::Auth> auth_;
    bool sending_ = false;
    bool checking_ = false;
    bool done_ = false;
};

// The strip above the group list's filter bar: a mail icon, the text, a
// field for the code from the e-mail as wide as the strip, and "Resend" and
// "Done" (a spinner while either runs).
class EmailVerificationBanner : public QWidget {
    Q_OBJECT
public:
    explicit EmailVerificationBanner(std::shared_ptr<platform::Auth> auth = nullptr, QWidget* parent = nullptr);

    EmailVerificationBannerState& state() { return *state_; }
    QLineEdit* codeField() const { return code_; }
    QPushButton* resendButton() const { return resend_; }
    QPushButton* doneButton() const { return done_; }
    Spinner* spinner() const { return spinner_; }

signals:
    // The address is verified and the invitations linked: hide the banner.
    void verified();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    EmailVerificationBannerState* state_ = nullptr;
    QLabel* text_ = nullptr;
    QLineEdit* code_ = nullptr;
    QPushButton* resend_ = nullptr;
    QPushButton* done_ = nullptr;
    Spinner* spinner_ = nullptr;
};

} // namespace orvello
