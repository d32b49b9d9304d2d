/*
 * Answers calls to named functions with handlers held in this process. A call takes its account
 * from the caller provider, or brings one along through callAs, which does the rest: it checks the
 * settings the function needs, finds the handler, awaits it and hands back the answer. Request and
 * answer both pass through a JSON conversion, so a handler works with the value types JSON can
 * carry. A handler has to be registered before the call, which looks it up once at its start.
 */
#include "platform/functions/local/local_functions.h"

#include "platform/core/app_core.h"
#include "platform/core/log.h"

#include <QJsonObject>

namespace platform {

namespace {

// What would survive the trip to a server and back.
QVariantMap asJson(const QVariantMap& map) { return QJsonObject::fromVariantMap(map).toVariantMap(); }

} // namespace

const QHash<QString, QStringList>& LocalFunctions::outsideServiceSettings()
{
    static const QHash<QString, QStringList> table = {
        // Their keys are secrets of the installation, kept in secure storage;
        // the handlers answer "unavailable" while none is stored.
        {QStringLiteral("callClaude"), {QStringLiteral("functions.callClaude.url")}},
        {QStringLiteral("lookupVehicle"), {QStringLiteral("functions.lookupVehicle.url")}},
        {QStringLiteral("createPayPalOrder"),
            {QStringLiteral("functions.paypal.url"), QStringLiteral("functions.paypal.clientId"), QStringLiteral("functions.paypal.clientSecret")}},
        {QStringLiteral("capturePayPalOrder"),
            {QStringLiteral("functions.paypal.url"), QStringLiteral("functions.paypal.clientId"), QStringLiteral("functions.paypal.clientSecret")}},
    };
    return table;
}

LocalFunctions::LocalFunctions(std::shared_ptr<AppCore> settings, CallerProvider caller)
    : settings_(std::move(settings))
    , caller_(std::move(caller))
{
}

void LocalFunctions::registerHandler(const QString& name, FunctionHandler handler, QStringList requiredSettings)
{
    // A second registration under the same name replaces the first, its required settings
    // included.
    handlers_.insert(name, Entry{std::move(handler), std::move(requiredSettings)});
}

QStringList LocalFunctions::missingSettings(const QStringList& keys) const
{
    QStringList missing;
    for (const QString& key : keys) {
        // Without a settings object each key counts as missing, and so does a value made up of
        // blanks.
        const QVariant v = settings_ ? settings_->setting(key) : QVariant();
        if (!v.isValid() || v.toString().trimmed().isEmpty())
            missing << key;
    }
    return missing;
}

QCoro::Task<QVariantMap> LocalFunctions::call(const QString& name, const QVariantMap& data)
{
    // callAs takes its arguments by value, so the task does not depend on the references given
    // here.
    return callAs(caller_ ? caller_() : CallContext(), name, data);
}

QCoro::Task<QVariantMap> LocalFunctions::callAs(CallContext caller, QString name, QVariantMap data)
{
    const QString fn = name;
    const QVariantMap request = asJson(data);

    // Settings come before the handler lookup: lookupVehicle without a handler answers
    // "unavailable" while its url is unset and "not-found" once it is set.
    QStringList required = outsideServiceSettings().value(fn);
    const auto it = handlers_.constFind(fn);
    if (it != handlers_.constEnd())
        required += it->requiredSettings;
    required.removeDuplicates();
    if (!required.isEmpty() && !missingSettings(required).isEmpty())
        throw FunctionsError(QStringLiteral("unavailable"),
            QStringLiteral("This service is not set up on this installation (%1).").arg(fn));
    if (it == handlers_.constEnd())
        throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("No function named \"%1\".").arg(fn));

    // Copied: a handler that registers or replaces handlers while it runs
    // must not pull its own code out from under itself.
    const FunctionHandler handler = it->handler;
    const CallContext context = caller;
    QVariantMap answer;
    try {
        answer = co_await handler(context, request);
    } catch (const FunctionsError&) {
        // Passed on unchanged, so a handler's own code such as "permission-denied" survives; the
        // catch-all below would turn it into "internal".
        throw;
    } catch (const std::exception& e) {
        // The exception's text goes to the log; the caller is told just the function's name.
        log::logFailure(log::service(), u"LocalFunctions.call", fn + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        throw FunctionsError(QStringLiteral("internal"), QStringLiteral("The function %1 failed.").arg(fn));
    } catch (...) {
        log::logFailure(log::service(), u"LocalFunctions.call", fn + QStringLiteral(": unknown failure"));
        throw FunctionsError(QStringLiteral("internal"), QStringLiteral("The function %1 failed.").arg(fn));
    }
    co_return asJson(answer);
}

} // namespace platform
