#include "app/shared/utils/log.h"

namespace orvello::log {

// Step times are info lines, shown only when asked for.
Q_LOGGING_CATEGORY(startup, "orvello.startup", QtWarningMsg)
Q_LOGGING_CATEGORY(user, "orvello.user")
Q_LOGGING_CATEGORY(contacts, "orvello.contacts")
Q_LOGGING_CATEGORY(ledger, "orvello.ledger")
Q_LOGGING_CATEGORY(ui, "orvello.ui")

} // namespace orvello::log
