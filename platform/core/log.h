#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <exception>

// Every failure the code survives leaves one line: "ClassName.method: " and
// the error, under the logging category of the area where it happened, so an
// area can be silenced or turned up on its own, for example
//     QT_LOGGING_RULES="orvello.store.warning=false;orvello.startup.info=true"
// Use logFailure() for those lines; plain notes go through qCInfo/qCDebug
// with the same categories. The app's own areas are in app/shared/utils/log.h.
namespace platform::log {

Q_DECLARE_LOGGING_CATEGORY(store)   // the document store
Q_DECLARE_LOGGING_CATEGORY(auth)    // accounts and sign-in
Q_DECLARE_LOGGING_CATEGORY(mail)    // the mail worker
Q_DECLARE_LOGGING_CATEGORY(service) // the other platform services
Q_DECLARE_LOGGING_CATEGORY(server)  // orvello-server: its connections and refusals

// The text of whatever was thrown: what() of a std::exception, else a fixed
// phrase, so a catch (...) can still report something.
QString describe(const std::exception_ptr& error);

// Writes "<where>: <error>" as a warning under `category`. `where` is the
// "ClassName.method" the failure belongs to.
void logFailure(const QLoggingCategory& category, QStringView where, const QString& error);
void logFailure(const QLoggingCategory& category, QStringView where, const std::exception& error);
void logFailure(const QLoggingCategory& category, QStringView where, const std::exception_ptr& error);

} // namespace platform::log
