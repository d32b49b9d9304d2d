#pragma once

#include <QWidget>

namespace orvello {

// Whether the account has a one-time-code second factor; enrols one (the
// secret as text and as a QR code, confirmed by a first right code) or
// removes it.
class TwoFactorSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit TwoFactorSetupScreen(QWidget* parent = nullptr);
};

} // namespace orvello
