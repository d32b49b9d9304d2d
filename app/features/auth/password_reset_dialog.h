#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QUrl;
class QWidget;

namespace platform {
class Auth;
}

namespace orvello {

inline const QString kPasswordChangedText = QStringLiteral("Your password has been changed. Sign in with your new password.");

// The reset code of an account e-mail's link
// (orvello://auth/action?mode=resetPassword&oobCode=…); nothing for any
// other link.
std::optional<QString> passwordResetCodeFromLink(const QUrl& link);

// Completes a password reset: asks for the code from the reset e-mail
// (pre-filled with `code`) and the new password, and sets it. The dialog
// stays open on a wrong code or a weak password and shows the service's
// message. True when the password was changed; a banner then says so.
QCoro::Task<bool> completePasswordReset(std::shared_ptr<platform::Auth> auth, QString code = {},
                                        QWidget* parent = nullptr);

} // namespace orvello
