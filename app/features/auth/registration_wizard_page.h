#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace orvello {

// The page that creates a new account, opened from the landing page and the
// sign-in screen: a registration wizard on the app's services.
QWidget* buildRegistrationWizardPage();

// Whether a registration wizard is open, and a wait that resolves once none
// is (at once when none is). The welcome gate holds the first-run
// onboarding back while a wizard sets the new account up.
bool registrationWizardOpen();
QCoro::Task<> registrationWizardClosed();

// Kept by each wizard screen from its construction to its destruction.
void noteRegistrationWizardOpened();
void noteRegistrationWizardClosed();

} // namespace orvello
