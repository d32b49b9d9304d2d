#pragma once

#include <functional>

class QWidget;

namespace orvello {

// The page that creates a new account, opened from the landing page and the
// sign-in screen. The registration wizard installs its builder when it is
// built; until then a placeholder page stands in and says so.
using RegistrationPageBuilder = std::function<QWidget*()>;
void setRegistrationWizardBuilder(RegistrationPageBuilder builder);
QWidget* buildRegistrationWizardPage();

} // namespace orvello
