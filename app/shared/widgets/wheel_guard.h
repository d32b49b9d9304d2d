#pragma once

class QObject;
class QWheelEvent;

namespace orvello {

// Turning the mouse wheel over a long form scrolls the form, and changes no
// value on the way: a choice box takes the wheel only while its list is
// open, a number box (spin, date and time boxes) only while it has the
// keyboard focus and the pointer is over it. A box that was clicked into
// earlier and then scrolls under the pointer, or that a wheel turned over
// it would give the focus to, passes the wheel to the form. Installed once
// for the whole application.
void installWheelGuard();

// Whether `event`, aimed at `target`, would change a value the user did not
// mean to change.
bool wheelGuardDiverts(const QObject* target, const QWheelEvent& event);

} // namespace orvello
