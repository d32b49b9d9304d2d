#pragma once

#include <QLoggingCategory>

namespace platform::log {

// Start-up steps and their times, the program's and the app library's, so
// that one rule shows both:
//     QT_LOGGING_RULES="orvello.startup.info=true"
// Kept here rather than in the app because the program loads the app
// library and cannot link against it.
Q_DECLARE_LOGGING_CATEGORY(startup)

} // namespace platform::log
