#pragma once

class QObject;

namespace orvello {

// Turning the mouse wheel over a long form scrolls the form: a choice box or
// number box that the pointer passes over changes its value only once it
// has been clicked into (has the keyboard focus). Installed once for the
// whole application.
void installWheelGuard();

// Whether a wheel event aimed at `target` would change a value the user did
// not pick (the target takes wheel input and has no focus).
bool wheelGuardDiverts(const QObject* target);

} // namespace orvello
