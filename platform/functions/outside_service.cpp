/*
 * Holds the steps a server function goes through before it calls an outside service. admit()
 * checks the caller and the set-up without suspending and yields the address; key() then awaits
 * the provider. Both word their refusals from the same Names, and settings are looked up again at
 * each call.
 */
#include "platform/functions/outside_service.h"

#include "platform/core/app_core.h"
#include "platform/core/log.h"
#include "platform/http/http_client.h"

namespace platform {

namespace {

// Plain values only: the service may be gone by the time the key is read.
QCoro::Task<QString> outsideServiceKey(ServiceKeyProvider provider, OutsideService::Names names)
{
    std::optional<QString> key;
    try {
        key = co_await provider();
    } catch (const std::exception& e) {
        log::logFailure(log::service(), names.logContext + QStringLiteral(".apiKey"), e);
    }
    // A read that threw leaves `key` unset, so it ends in the same refusal as a key never stored;
    // a key of blanks alone counts as none.
    if (!key || key->trimmed().isEmpty())
        throw FunctionsError(QStringLiteral("unavailable"), names.service + QStringLiteral(" has no key on this installation."));
    co_return key->trimmed();
}

} // namespace

OutsideService::OutsideService(
    std::shared_ptr<AppCore> settings, std::shared_ptr<HttpClient> http, ServiceKeyProvider apiKey, QString urlSettingKey, Names names)
    : settings_(std::move(settings))
    , http_(std::move(http))
    , apiKey_(std::move(apiKey))
    , urlSettingKey_(std::move(urlSettingKey))
    , names_(std::move(names))
{
}

QVariant OutsideService::setting(const QString& key) const
{
    return settings_ ? settings_->setting(key) : QVariant();
}

int OutsideService::positiveSetting(const QString& key, int fallback) const
{
    bool ok = false;
    const int value = setting(key).toInt(&ok);
    // An unset or non-numeric value leaves `ok` false, and zero or less is turned down as well:
    // "15" gives 15, "0" gives the fallback.
    return ok && value > 0 ? value : fallback;
}

QUrl OutsideService::admit(const CallContext& caller) const
{
    if (!caller.signedIn())
        throw FunctionsError(QStringLiteral("unauthenticated"), names_.signIn);
    const QString address = setting(urlSettingKey_).toString().trimmed();
    if (address.isEmpty() || !http_ || !apiKey_)
        throw FunctionsError(QStringLiteral("unavailable"), names_.service + QStringLiteral(" is not set up on this installation."));
    return QUrl(address);
}

QCoro::Task<QString> OutsideService::key() const
{
    return outsideServiceKey(apiKey_, names_);
}

} // namespace platform
