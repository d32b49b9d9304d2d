#include "app/features/profile/two_factor_setup_screen.h"

namespace orvello {

TwoFactorSetupScreen::TwoFactorSetupScreen(QWidget* parent)
    : QWidget(parent)
{
}

} // namespace orvello
