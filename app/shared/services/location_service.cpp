/*
 * Finds the device's country and currency with one HTTP request per service object and shares the
 * outcome among all callers. fetch() answers from the stored location or the finished outcome;
 * failing both, it queues a pending result, and the first such call starts runLookup() in the
 * background. That stores the outcome, signals a found location and resolves the queue. A missing
 * client, a failed request or an unusable body all end as an empty optional, not as an exception.
 */
#include "app/shared/services/location_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/http/http_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace orvello {

namespace {

// A key that is missing or null is absent; one that is there must have the
// stated type.
bool absentOrString(const QJsonObject& o, const char* key)
{
    // value() gives Undefined for a key that is not there, which is distinct from a JSON null.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() || v.isString();
}

bool absentOrNumber(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() || v.isDouble();
}

} // namespace

LocationService& LocationService::instance()
{
    static LocationService* service = new LocationService;
    return *service;
}

LocationService::LocationService(QObject* parent)
    : QObject(parent)
{
}

LocationService::~LocationService()
{
    for (PendingResult<LocationData>& w : waiting_)
        w.resolve(std::nullopt);
}

QUrl LocationService::endpointFor(const QString& address)
{
    // Trailing slashes go first so that the path is joined by exactly one: "x//" becomes
    // "x/json/".
    QString base = address.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/json/"));
}

std::optional<LocationData> LocationService::parseResponse(int statusCode, const QByteArray& body)
{
    if (statusCode != 200)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue name = o.value(QLatin1String("country_name"));
    const QJsonValue code = o.value(QLatin1String("country_code"));
    if (!name.isString() || !code.isString())
        return std::nullopt;
    // These are checked even where the value is not kept: a number under "city" rejects the whole
    // answer, while a missing or null one passes.
    for (const char* key : {"city", "region", "timezone", "currency_name", "currency"})
        if (!absentOrString(o, key))
            return std::nullopt;
    for (const char* key : {"latitude", "longitude"})
        if (!absentOrNumber(o, key))
            return std::nullopt;
    const QJsonValue currency = o.value(QLatin1String("currency"));
    return LocationData(name.toString(), code.toString(),
                        currency.isString() ? std::optional<QString>(currency.toString()) : std::nullopt);
}

QCoro::Task<std::optional<LocationData>> LocationService::lookup()
{
    auto http = PlatformServices::get<platform::HttpClient>(QString::fromLatin1(platform::plugins::kHttp));
    auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    if (!http)
        co_return std::nullopt;
    // Without the core there are no settings to read, and the lookup goes on with the default
    // address; without an HTTP client it has already ended.
    const QString address = core ? core->setting(urlSettingKey(), defaultUrl()).toString() : defaultUrl();
    const QUrl url = endpointFor(address);
    platform::HttpRequestOptions options;
    options.timeout = std::chrono::seconds(6);
    platform::HttpResponse response;
    try {
        response = co_await http->get(url, options);
    } catch (...) {
        // No network, a time-out, a refused address: no location this run.
        co_return std::nullopt;
    }
    co_return parseResponse(response.statusCode, response.body);
}

QCoro::Task<> LocationService::runLookup()
{
    // The service may be destroyed during the request. lookup() is static and touches no member,
    // and the destructor has by then answered the waiters, so nothing is left to do.
    QPointer<LocationService> self(this);
    std::optional<LocationData> found = co_await lookup();
    if (!self)
        co_return;
    if (found && !location_) {
        location_ = found;
        emit locationChanged();
    }
    // The value held now, so that every caller sees the same location.
    std::optional<LocationData> answer = found ? location_ : std::nullopt;
    // The outer optional says the lookup has ended, the inner one what it found. A failure is
    // therefore set but holds nothing, and later calls return at once. It is set before the queue
    // is taken, because a call queued after that would never be resolved.
    finished_ = answer;
    std::vector<PendingResult<LocationData>> waiting = std::move(waiting_);
    waiting_.clear();
    for (PendingResult<LocationData>& w : waiting)
        w.resolve(answer);
}

QCoro::Task<std::optional<LocationData>> LocationService::fetch()
{
    if (location_) {
        std::optional<LocationData> held = location_;
        co_return held;
    }
    if (finished_) {
        std::optional<LocationData> held = *finished_;
        co_return held;
    }
    PendingResult<LocationData> result;
    // Queued before the lookup starts: with no HTTP client runLookup() can reach its end inside
    // that call, and a result added afterwards would wait for ever.
    waiting_.push_back(result);
    if (!started_) {
        started_ = true;
        runInBackground(runLookup(), QStringLiteral("LocationService.fetch"));
    }
    // Only the local result is used from here on, so the caller can resume after the service is
    // gone.
    co_return co_await result.wait();
}

} // namespace orvello
