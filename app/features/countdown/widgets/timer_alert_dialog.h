#pragma once

class QWidget;

namespace orvello {

class AppDialog;
class CountdownTimerService;

// Opens "Timer finished!" over `parent`: red in every theme, closed by its
// Dismiss button, which also stops the alarm of `countdown` (if it still
// exists by then), or when the alarm stops otherwise. The dialog deletes
// itself when it closes.
AppDialog* showTimerAlertDialog(QWidget* parent, CountdownTimerService* countdown);

} // namespace orvello
