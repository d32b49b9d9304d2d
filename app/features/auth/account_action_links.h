#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class QUrl;
class QWidget;

namespace platform {
class Auth;
}

namespace orvello {

inline const QString kEmailVerifiedText = QStringLiteral("Your email address has been verified.");

// Opens the link of an account e-mail that reached the running app
// (orvello://auth/action?mode=resetPassword|verifyEmail&oobCode=…): a reset
// link opens the new-password dialog with its code, a verify link applies
// its code and says how that went in a banner. Resolves once that is done;
// false, with nothing done, for any other link. Never throws. Without an
// account service the app's own is used.
QCoro::Task<bool> openAccountActionLink(QUrl link, std::shared_ptr<platform::Auth> auth = nullptr,
                                        QWidget* parent = nullptr);

} // namespace orvello
