#include "app/shared/utils/log.h"

#include "platform/core/service_error.h"

namespace orvello::log {

// Step times are info lines, shown only when asked for.
Q_LOGGING_CATEGORY(startup, "orvello.startup", QtWarningMsg)
Q_LOGGING_CATEGORY(user, "orvello.user")
Q_LOGGING_CATEGORY(contacts, "orvello.contacts")
Q_LOGGING_CATEGORY(ledger, "orvello.ledger")
Q_LOGGING_CATEGORY(ui, "orvello.ui")

QString shownText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::ServiceError& e) {
        if (!e.message().isEmpty())
            return e.message();
    } catch (...) {
    }
    return describe(failure);
}

} // namespace orvello::log
