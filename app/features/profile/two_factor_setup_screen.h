#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace platform {
class Auth;
}

namespace orvello {

class Spinner;
class TwoFactorSetupState;

// Whether the account has a one-time-code second factor; enrols one (the
// secret as text and as a QR code, confirmed by a first right code) or
// removes it.
class TwoFactorSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit TwoFactorSetupScreen(QWidget* parent = nullptr);
    // Tests and screenshots give the account service; null is the app's.
    explicit TwoFactorSetupScreen(std::shared_ptr<platform::Auth> auth, QWidget* parent = nullptr);

    TwoFactorSetupState* state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();

    TwoFactorSetupState* state_ = nullptr;
    bool started_ = false;
    QStackedWidget* pages_ = nullptr;
    QLabel* shield_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* onPanel_ = nullptr;
    QWidget* offPanel_ = nullptr;
    QWidget* enrolPanel_ = nullptr;
    QLabel* qrCode_ = nullptr;
    qint64 shownQrCode_ = 0;
    QLabel* secret_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLabel* codeError_ = nullptr;
    QPushButton* verify_ = nullptr;
    QPushButton* cancel_ = nullptr;
    Spinner* verifying_ = nullptr;
};

} // namespace orvello
