#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class QToolButton;

namespace platform {
class Auth;
class MultiFactorResolver;
} // namespace platform

namespace orvello {

class Spinner;

// What the sign-in screen works with. The "/login" route fills it from the
// app's services; tests give their own.
struct LoginScreenServices {
    // Null when the account service could not start: every sign-in then ends
    // with a message saying so.
    std::shared_ptr<platform::Auth> auth;
    // The folder the header logo is read from; empty, or a logo that cannot
    // be read, shows the fallback band.
    QString assetsDirectory;
};

inline const QString kUnsupportedSecondFactorText = QStringLiteral("Unsupported two-factor method. Please contact support.");
inline const QString kResetEmailSentText = QStringLiteral("Password reset email sent — check your inbox.");
inline const QString kResetEmailFailedText = QStringLiteral("Failed to send reset email");
// The tooltip of the (disabled) "Continue with Google".
inline const QString kGoogleUnavailableText
    = QStringLiteral("Google sign-in is not available in the desktop app. Sign in with your email and password.");

// What the sign-in screen knows and does, without any widget: the fields'
// texts, busy, the error under the fields and whether the password is
// hidden; the password, second-factor, Google and password-reset flows.
// Its dialogs are awaited app dialogs, which tests answer through the
// dialog responder.
class LoginScreenState : public QObject {
    Q_OBJECT
public:
    explicit LoginScreenState(std::shared_ptr<platform::Auth> auth, QObject* parent = nullptr);

    // Where the code and reset dialogs open; the navigator's window when
    // unset.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }
    // The account service in use (null when it could not start).
    std::shared_ptr<platform::Auth> authService() const;

    void setEmail(const QString& text) { email_ = text; }
    void setPassword(const QString& text) { password_ = text; }
    QString email() const { return email_; }
    QString password() const { return password_; }

    bool busy() const { return busy_; }
    std::optional<QString> errorText() const { return errorText_; }
    bool passwordHidden() const { return passwordHidden_; }
    void togglePasswordVisibility();

    // Each resolves when its flow has ended; none throws.
    QCoro::Task<> signIn();
    QCoro::Task<> completeMfaSignIn(std::shared_ptr<platform::MultiFactorResolver> resolver);
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> forgotPassword();

signals:
    void changed();
    // A sign-in succeeded: the screen closes if it can.
    void closeRequested();

private:
    void setBusy(bool busy);
    void setErrorText(std::optional<QString> text);

    std::shared_ptr<platform::Auth> auth_;
    QPointer<QWidget> dialogParent_;
    QString email_;
    QString password_;
    bool busy_ = false;
    std::optional<QString> errorText_;
    bool passwordHidden_ = true;
};

// Asks for the 6-digit code of the authenticator app ("Two-Factor
// Verification"); the code trimmed, or nothing when cancelled.
QCoro::Task<std::optional<QString>> showTwoFactorDialog(QWidget* parent = nullptr);
// Asks for the address to send a reset e-mail to ("Reset Password"); the
// address trimmed, or nothing when cancelled.
QCoro::Task<std::optional<QString>> showResetPasswordDialog(QString prefill, QWidget* parent = nullptr);

// Signs an existing user in: e-mail and password (with a second factor
// where the account has one), or a Google account; sends password-reset
// e-mails and leads to registration. Closes itself after a sign-in.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(LoginScreenServices services, QWidget* parent = nullptr);

    LoginScreenState* state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(const QString& assetsDirectory);
    void refresh();
    void closeIfPushed();

    LoginScreenState* state_ = nullptr;
    QToolButton* back_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QAction* visibility_ = nullptr;
    QLabel* error_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* actions_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QPushButton* forgot_ = nullptr;
    QPushButton* resetCode_ = nullptr;
};

} // namespace orvello
