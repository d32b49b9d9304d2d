#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace orvello {

// The page that creates a new account, opened from the landing page and the
// sign-in screen. The registration wizard installs its builder when it is
// built; until then a placeholder page stands in and says so.
using RegistrationPageBuilder = std::function<QWidget*()>;
void setRegistrationWizardBuilder(RegistrationPageBuilder builder);
QWidget* buildRegistrationWizardPage();

// Whether a registration wizard is open, and a wait that resolves once none
// is (at once when none is). The welcome gate holds the first-run
// onboarding back while a wizard sets the new account up.
bool registrationWizardOpen();
QCoro::Task<> registrationWizardClosed();

} // namespace orvello
