#pragma once

#include "platform/auth/auth.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace orvello {

// What the two-factor screen knows and does, without any widget: the
// account's enrolled factors, the busy flag, and the enrolment under way
// (its secret, shown as text and as a QR code, until a first right code
// enrols it or the set-up is left). The secret lives only here, only while
// the set-up is open; nothing of it or of a code is logged.
class TwoFactorSetupState : public QObject {
    Q_OBJECT
public:
    // Null: the app's account service.
    explicit TwoFactorSetupState(std::shared_ptr<platform::Auth> auth = {}, QObject* parent = nullptr);
    ~TwoFactorSetupState() override;

    // Where the password and confirmation dialogs open.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    // Loads the factors.
    void start();

    bool busy() const { return busy_; }
    const QList<platform::MultiFactorInfo>& factors() const { return factors_; }
    bool totpEnrolled() const;
    std::optional<platform::MultiFactorInfo> totpFactor() const;

    // The set-up under way: true from a secret's arrival until it is
    // enrolled or left.
    bool enrolling() const { return secret_.has_value(); }
    // The secret in groups of four, for typing into an app; empty when no
    // set-up is open.
    QString secretText() const;
    // The otpauth:// address the QR code holds (issuer "Orvello", the
    // account's e-mail); empty when no set-up is open.
    QString otpauthUri() const;
    QImage qrCode() const { return qrCode_; }
    // Why the last code was not taken; none before a try or after a right one.
    std::optional<QString> codeError() const { return codeError_; }
    bool verifying() const { return verifying_; }

    QCoro::Task<> loadFactors();
    // "Set Up Authenticator App".
    QCoro::Task<> startEnrolment();
    // The code typed during the set-up: enrols the factor when it is right.
    QCoro::Task<> confirmCode(QString code);
    // Leaves the set-up; the secret is forgotten.
    void cancelEnrolment();
    // "Disable Two-Factor Authentication", after its confirmation.
    QCoro::Task<> removeFactor();

    // Test seam: the raw Base32 secret of the open set-up.
    QString secretKeyForTesting() const { return secret_ ? secret_->secretKey : QString(); }

signals:
    void changed();

private:
    std::shared_ptr<platform::Auth> auth() const;
    void setBusy(bool busy);
    void forgetSecret();
    // The secret's request, asking for the password again when the service
    // wants a recent sign-in; none when the person cancels.
    QCoro::Task<std::optional<platform::TotpSecret>> requestSecret();

    std::shared_ptr<platform::Auth> auth_;
    QPointer<QWidget> dialogParent_;
    QList<platform::MultiFactorInfo> factors_;
    bool busy_ = true;
    std::optional<platform::TotpSecret> secret_;
    QString accountEmail_;
    QImage qrCode_;
    std::optional<QString> codeError_;
    bool verifying_ = false;
};

} // namespace orvello
