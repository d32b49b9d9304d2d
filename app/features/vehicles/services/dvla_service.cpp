/*
 * Turns a registration into the registry's record by calling a server function. A lookup runs in
 * one line: the registration is normalised into the request, the callable is awaited, and the
 * answer passes the record check before the caller gets it. Failures travel as exceptions through
 * the returned task, and failureMessage later turns a caught one into the text to show. No state
 * is kept between calls.
 */
#include "app/features/vehicles/services/dvla_service.h"

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"
#include "platform/functions/vehicle_registry_functions.h"

namespace orvello {

namespace {

// The default callable. A missing functions service is reported as a FunctionsError, so
// failureMessage words it like an error from the server itself.
QCoro::Task<QVariantMap> callDvlaServiceFunction(QVariantMap request)
{
    const std::shared_ptr<platform::Functions> functions = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
    co_return co_await functions->call(DvlaService::kFunctionName, request);
}

} // namespace

QString DvlaService::normalisedRegistration(const QString& registration)
{
    // The record's own rule, so that a lookup asks for what the repository stores.
    return orvello::normalisedRegistration(registration);
}

QVariantMap DvlaService::request(const QString& registration)
{
    return QVariantMap{{QStringLiteral("registrationNumber"), normalisedRegistration(registration)}};
}

QVariantMap DvlaService::recordFrom(const QVariantMap& answer)
{
    // The record is handed on only when no misfit was found; one wrong value rejects the whole
    // answer.
    platform::vehicle_registry::RecordReading reading = platform::vehicle_registry::readRecord(answer);
    if (reading.misfit)
        throw DvlaAnswerTypeError(
            QStringLiteral("The registry's answer holds %1 that is not %2.").arg(reading.misfit->key, reading.misfit->expected).toStdString());
    return std::move(reading.record);
}

QCoro::Task<QVariantMap> DvlaService::lookup(QString registration, DvlaCallable callable)
{
    // Held in a local so that the callable, and whatever it captured, outlives the suspension
    // below.
    const DvlaCallable call = callable ? std::move(callable) : DvlaCallable(callDvlaServiceFunction);
    const QVariantMap answer = co_await call(request(registration));
    co_return recordFrom(answer);
}

QString DvlaService::failureMessage(const std::exception_ptr& failure)
{
    if (!failure)
        return QStringLiteral("Error: unknown failure");
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr. Handlers are tried in
        // order, so the one that knows the code stands before the general one.
        std::rethrow_exception(failure);
    } catch (const platform::FunctionsError& e) {
        if (e.code() == u"not-found")
            return QStringLiteral("Vehicle not found — check the registration");
        return QStringLiteral("DVLA lookup failed: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error: unknown failure");
    }
}

} // namespace orvello
