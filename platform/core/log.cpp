/*
 * Defines the logging categories and the one-line failure format. The exception overloads of
 * logFailure reduce their error to text and end in the QString overload, which alone decides
 * whether to write.
 */
#include "platform/core/log.h"
#include "platform/core/startup_log.h"

namespace platform::log {

Q_LOGGING_CATEGORY(store, "orvello.store")
Q_LOGGING_CATEGORY(auth, "orvello.auth")
Q_LOGGING_CATEGORY(mail, "orvello.mail")
Q_LOGGING_CATEGORY(service, "orvello.service")
Q_LOGGING_CATEGORY(server, "orvello.server")
// Step times are info lines, shown only when asked for.
Q_LOGGING_CATEGORY(startup, "orvello.startup", QtWarningMsg)

QString describe(const std::exception_ptr& error)
{
    // A null pointer skips the rethrow and, like a thrown value that is no std::exception, ends at
    // the fixed phrase.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void logFailure(const QLoggingCategory& category, QStringView where, const QString& error)
{
    // Using QMessageLogger directly bypasses the check the qCWarning macro makes, so a silenced
    // category must be tested here.
    if (category.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote().nospace() << where << ": " << error;
}

void logFailure(const QLoggingCategory& category, QStringView where, const std::exception& error)
{
    logFailure(category, where, QString::fromUtf8(error.what()));
}

void logFailure(const QLoggingCategory& category, QStringView where, const std::exception_ptr& error)
{
    logFailure(category, where, describe(error));
}

} // namespace platform::log
