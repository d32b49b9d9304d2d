#include "app/shared/utils/log.h"

#include "platform/core/service_error.h"
#include "platform/core/startup_log.h"

namespace orvello::log {

// The program's own category: its steps and the app's show under one rule.
const QLoggingCategory& startup()
{
    return platform::log::startup();
}

Q_LOGGING_CATEGORY(user, "orvello.user")
Q_LOGGING_CATEGORY(contacts, "orvello.contacts")
Q_LOGGING_CATEGORY(ledger, "orvello.ledger")
Q_LOGGING_CATEGORY(ui, "orvello.ui")
Q_LOGGING_CATEGORY(recipes, "orvello.recipes")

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
