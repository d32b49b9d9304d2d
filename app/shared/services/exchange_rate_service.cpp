/*
 * Turns one day's rates against the pound into a rate between two currencies, stepping back past
 * weekends and days that cannot serve the pair. A strict lookup reads the day's document through
 * readDay; when that is missing, out of date or incomplete, fetchAndCache asks both web sources,
 * combine merges their answers and decides what may be stored, and writeDay stores it. The form
 * lookup instead accepts a cached day of any age and otherwise asks one source for the pair. Days
 * are named by dateKey throughout, and a failed request, read or write is logged and leaves the
 * day without that answer.
 */
#include "app/shared/services/exchange_rate_service.h"

#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/http/http_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <exception>

namespace orvello {

namespace {

using SourceAnswer = ExchangeRateService::SourceAnswer;
using Kind = SourceAnswer::Kind;

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kRatesValiditySecs = 2'592'000; // 30 days
// The shorter life lets a lookup later the same day ask again: a marker written at 10:00 for today
// is obeyed until 12:00, one for an earlier day until 10:00 tomorrow.
constexpr qint64 kNoDataTodaySecs = 7'200; // 2 hours
constexpr qint64 kNoDataOtherDaySecs = 86'400; // 24 hours
// The weekdays a lookup walks back over, the stale search and the backfill.
constexpr int kLookupDays = 7;
constexpr int kStaleDays = 30;
// Calendar days, today included, and the weekend days among them use up turns of the loop: 14 days
// hold ten weekdays, and the seven of a lookup hold five.
constexpr int kBackfillDays = 14;

// Shared by the whole process and not owned here, so whoever sets it must keep the object alive
// until it is set back to null.
NetworkStatusService* networkOverride = nullptr;

QString key(const char* name) { return QString::fromLatin1(name); }

bool isOnline()
{
    NetworkStatusService* network = networkOverride ? networkOverride : &NetworkStatusService::instance();
    // The rates come from services on the web, not from the app's server:
    // a lost server does not keep them from being asked.
    return network->hasNetwork();
}

// Looked up at each call and not kept, and without a core the fallback is used, so the sources can
// still be asked at their default addresses.
QVariant setting(const QString& name, const QVariant& fallback)
{
    const auto core = PlatformServices::get<platform::AppCore>(platform::plugins::kCore);
    return core ? core->setting(name, fallback) : fallback;
}

QString baseAddress(const QString& name, const QString& fallback)
{
    // The callers append a path or an '@' straight after the base, so every trailing slash has to
    // go: one left over would put "/@" in front of the dataset's date.
    QString base = setting(name, fallback).toString().trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

platform::HttpRequestOptions requestOptions()
{
    platform::HttpRequestOptions options;
    options.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    bool ok = false;
    // A text that is not a number clears `ok`, and zero and negative values are refused too:
    // "abc", 0 and -5 each end as 10000 ms.
    const int ms = setting(ExchangeRateService::timeoutSettingKey(), ExchangeRateService::kDefaultTimeoutMs).toInt(&ok);
    options.timeout = std::chrono::milliseconds(ok && ms > 0 ? ms : ExchangeRateService::kDefaultTimeoutMs);
    return options;
}

// v1/{day}?from=GBP, and &to=<codes> for a targeted request.
QUrl frankfurterDayUrl(const QString& day, const QString& toCodes = {})
{
    QString address = baseAddress(ExchangeRateService::frankfurterUrlSettingKey(),
                                  ExchangeRateService::defaultFrankfurterUrl())
        + QStringLiteral("/v1/") + day + QStringLiteral("?from=GBP");
    // With no codes the request covers the whole day, which fetchAndCache needs because its answer
    // may be stored for every pair.
    if (!toCodes.isEmpty())
        address += QStringLiteral("&to=") + toCodes;
    return QUrl(address);
}

// The date is a version of the dataset, hence part of its address.
QUrl supplementalDayUrl(const QString& day)
{
    return QUrl(baseAddress(ExchangeRateService::supplementalUrlSettingKey(),
                            ExchangeRateService::defaultSupplementalUrl())
                + u'@' + day + QStringLiteral("/v1/currencies/gbp.json"));
}

enum class Source { frankfurter, supplemental };

// The address is taken by value because fetchAndCache passes a temporary, and the coroutine goes
// on after that expression has ended. Being offline, having no HTTP plugin and a request that
// throws all return the default answer, whose kind is failed, so none of them can lead to a
// no-data marker.
QCoro::Task<SourceAnswer> askSource(QUrl url, Source source)
{
    if (!isOnline())
        co_return SourceAnswer();
    const auto http = PlatformServices::get<platform::HttpClient>(platform::plugins::kHttp);
    if (!http)
        co_return SourceAnswer();
    const platform::HttpRequestOptions options = requestOptions();
    platform::HttpResponse response;
    try {
        response = co_await http->get(url, options);
    } catch (...) {
        // No answer to go by: the day keeps whatever the cache has.
        log::logFailure(log::ledger(), source == Source::frankfurter
                            ? u"ExchangeRateService._fetchFromFrankfurter"
                            : u"ExchangeRateService._fetchFromSupplemental",
                        std::current_exception());
        co_return SourceAnswer();
    }
    if (source == Source::frankfurter)
        co_return ExchangeRateService::parseFrankfurter(response.statusCode, response.body);
    co_return ExchangeRateService::parseSupplemental(response.statusCode, response.body);
}

// An object of code to number, every value a number; the codes upper-cased.
std::optional<RateMap> numberMap(const QJsonObject& object)
{
    RateMap rates;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble())
            return std::nullopt;
        // Upper-casing makes the keys match the lists of supported codes: "aed" has to become
        // "AED", or combine and crossRate would not find it.
        rates[it.key().toUpper()] = it.value().toDouble();
    }
    return rates;
}

bool isJsonObject(const QByteArray& body, QJsonDocument* parsed = nullptr)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Filled even when the body is refused, so a caller has to go by the return value before using
    // the document. An array is valid JSON but still gives false.
    if (parsed)
        *parsed = doc;
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// Status 200 with `member` an object of numbers. An empty object, and a
// "not found" status, are the service saying it has nothing for the day;
// anything else (another status, a body that is not such JSON, one value
// that is not a number) is a failure that says nothing about the day.
// `noneNeedsJson`: only a "not found" in the service's own JSON counts, not
// a page from whatever else answers at a wrong address.
SourceAnswer parseAnswer(int statusCode, const QByteArray& body, const char* member,
                         std::initializer_list<int> noneStatuses, bool noneNeedsJson)
{
    // Starts as failed, so an early return that sets no kind reports a failure. A 404 with an HTML
    // page therefore stays failed for Frankfurter, while the supplementary source, which needs no
    // JSON there, gives noneForDay.
    SourceAnswer answer;
    if (std::find(noneStatuses.begin(), noneStatuses.end(), statusCode) != noneStatuses.end()) {
        if (!noneNeedsJson || isJsonObject(body))
            answer.kind = Kind::noneForDay;
        return answer;
    }
    if (statusCode != 200)
        return answer;
    QJsonDocument doc;
    if (!isJsonObject(body, &doc))
        return answer;
    const QJsonValue value = doc.object().value(QLatin1String(member));
    if (!value.isObject())
        return answer;
    std::optional<RateMap> rates = numberMap(value.toObject());
    if (!rates)
        return answer;
    // The kind is settled before the map is moved out, because a moved-from map no longer tells
    // reliably whether it was empty.
    answer.kind = rates->empty() ? Kind::noneForDay : Kind::rates;
    answer.rates = std::move(*rates);
    return answer;
}

bool isSupplementaryCode(const QString& code) { return ExchangeRateService::supplementaryCurrencies().contains(code); }

docstore::Timestamp stampAfter(const QDateTime& now, qint64 seconds)
{
    return docstore::Timestamp::fromDateTime(now.addSecs(seconds));
}

// expiresAt is counted from the app's clock, which nowStamp also reads when the document is
// checked; fetchedAt is filled in by the store's server and takes no part in the checks here.
docstore::Map ratesDocument(const RateMap& rates, const QDateTime& now)
{
    docstore::Map stored;
    for (const auto& [code, rate] : rates)
        stored[code] = rate;
    docstore::Map data;
    data[key("rates")] = std::move(stored);
    data[key("noData")] = false;
    data[key("fetchedAt")] = docstore::FieldValue::serverTimestamp();
    data[key("expiresAt")] = stampAfter(now, kRatesValiditySecs);
    return data;
}

// The marker's working life is noDataExpiresAt, which ratesForDay compares with the clock. The
// 30-day expiresAt does not make it count as rates, since isFresh turns a marker away before
// looking at that field.
docstore::Map noDataDocument(bool isToday, const QDateTime& now)
{
    docstore::Map data;
    data[key("noData")] = true;
    data[key("expiresAt")] = stampAfter(now, kRatesValiditySecs);
    data[key("noDataExpiresAt")] = stampAfter(now, isToday ? kNoDataTodaySecs : kNoDataOtherDaySecs);
    return data;
}

// A field that is missing or is not a timestamp counts as past, and so does one equal to `now`; in
// each case the day is fetched again.
bool laterThan(const docstore::Map& data, const char* field, const docstore::Timestamp& now)
{
    const auto it = data.find(key(field));
    if (it == data.end())
        return false;
    const std::optional<docstore::Timestamp> t = it->second.asTimestamp();
    return t && *t > now;
}

bool isNoData(const docstore::Map& data)
{
    const auto it = data.find(key("noData"));
    return it != data.end() && it->second.isBool() && it->second.toBool();
}

// The result points into `data`, so the document has to outlive it and stay unchanged while it is
// used.
const docstore::Map* storedRates(const docstore::Map& data)
{
    const auto it = data.find(key("rates"));
    return it != data.end() && it->second.isMap() ? &it->second.toMap() : nullptr;
}

// A value that is not a number is left out rather than spoiling the day.
RateMap ratesOf(const docstore::Map& data)
{
    RateMap rates;
    if (const docstore::Map* stored = storedRates(data)) {
        for (const auto& [code, value] : *stored)
            if (value.isNumber())
                rates[code] = value.toDouble();
    }
    return rates;
}

// A date in the future is not enough: all supplementary codes must be present. When the CDN
// failed, combine still lets the main rates be stored, and this check makes the next strict lookup
// or backfill ask again instead of waiting out the 30 days. Only the keys are checked; ratesOf
// deals with values that are not numbers.
bool isFresh(const docstore::Map& data, const docstore::Timestamp& now)
{
    if (isNoData(data) || !laterThan(data, "expiresAt", now))
        return false;
    const docstore::Map* stored = storedRates(data);
    if (!stored)
        return false;
    for (const QString& code : ExchangeRateService::supplementaryCurrencies())
        if (!stored->contains(code))
            return false;
    return true;
}

// A rates document of any age; none for a marker.
std::optional<RateMap> cachedRates(const std::optional<docstore::Map>& data)
{
    // The expiry and the supplementary codes are deliberately not looked at, unlike in isFresh, so
    // the caller must still check through crossRate that the pair is there.
    if (!data || isNoData(*data) || !storedRates(*data))
        return std::nullopt;
    return ratesOf(*data);
}

docstore::Timestamp nowStamp() { return docstore::Timestamp::fromDateTime(Clock::now()); }

// Counted in 64 bits because the stale search goes back up to 29 days, 2,505,600,000 ms, which is
// more than a 32-bit int holds. The time of day is carried along, so results hold a date-time and
// not midnight.
QDateTime dayBefore(const QDateTime& date, int days) { return date.addMSecs(-qint64(days) * kDayMs); }

// Qt numbers the days from Monday, 1, to Sunday, 7, so everything from Saturday, 6, upwards is the
// weekend. It reads the date-time's own calendar, as dateKey does, so both speak of the same day.
bool isWeekend(const QDateTime& date) { return date.date().dayOfWeek() >= Qt::Saturday; }

docstore::DocumentReference dayDocument(const QString& day)
{
    return defaultStore()->collection(ExchangeRateService::collectionName()).doc(day);
}

// The day's document; none when it does not exist or cannot be read.
QCoro::Task<std::optional<docstore::Map>> readDay(QString day, QStringView where)
{
    // The reference is built inside the try so that an exception from reaching the store is caught
    // as well. `where` is a view still used after the wait, so callers must pass text that lives
    // that long, such as the literals used here.
    try {
        const docstore::DocumentReference ref = dayDocument(day);
        const docstore::DocumentSnapshot snapshot = co_await ref.get();
        if (!snapshot.exists())
            co_return std::nullopt;
        co_return snapshot.data();
    } catch (...) {
        log::logFailure(log::ledger(), where, std::current_exception());
    }
    co_return std::nullopt;
}

// A failed cache write costs one more request later, nothing else.
QCoro::Task<> writeDay(QString day, docstore::Map data)
{
    try {
        const docstore::DocumentReference ref = dayDocument(day);
        co_await ref.set(std::move(data));
    } catch (...) {
        log::logFailure(log::ledger(), u"ExchangeRateService._fetchAndCache", std::current_exception());
    }
}

// What a day's two answers amount to, and what may be cached of them.
struct DayOutcome {
    // `noData` stores a marker that holds back strict single-pair lookups for a while; `nothing`
    // leaves the document as it was, so older rates remain for the stale search and the form.
    enum class Write { nothing, noData, rates };
    Write write = Write::nothing;
    // Can be set while `write` is nothing: the rates then serve the current caller but are not
    // stored.
    std::optional<RateMap> rates;
};

// Main rates with a failed CDN are stored without the supplementary codes. A main source that has
// nothing, with a failed CDN, stores nothing, because the CDN might have had rates; a marker needs
// both sources to have answered. A failed main source still lets the supplementary rates through
// to the caller, unstored.
DayOutcome combine(const SourceAnswer& main, const SourceAnswer& supplemental)
{
    DayOutcome outcome;
    RateMap rates;
    if (main.kind == Kind::rates)
        rates = main.rates;
    if (supplemental.kind == Kind::rates) {
        // Only these codes are taken, whatever else the file holds, so a cached EUR or USD rate
        // comes from the main source and the two sources never compete for a code.
        for (const QString& code : ExchangeRateService::supplementaryCurrencies())
            if (const auto it = supplemental.rates.find(code); it != supplemental.rates.end())
                rates[code] = it->second;
    }
    if (!rates.empty())
        outcome.rates = rates;
    if (main.kind == Kind::failed) {
        // Only the main source can vouch for a day: a document holding the
        // supplementary three alone would pass as complete for 30 days.
        return outcome;
    }
    if (outcome.rates)
        outcome.write = DayOutcome::Write::rates;
    else if (supplemental.kind != Kind::failed)
        outcome.write = DayOutcome::Write::noData;
    return outcome;
}

QCoro::Task<std::optional<RateMap>> fetchAndCache(QString day)
{
    // Read once, before the requests, so that the test for today and the expiry times rest on the
    // same instant even if the answers arrive after midnight.
    const QDateTime now = Clock::now();
    const bool isToday = day == ExchangeRateService::dateKey(now);
    // Both asked before either is awaited, so they run together.
    QCoro::Task<SourceAnswer> mainTask = askSource(frankfurterDayUrl(day), Source::frankfurter);
    QCoro::Task<SourceAnswer> supplementalTask = askSource(supplementalDayUrl(day), Source::supplemental);
    const SourceAnswer main = co_await std::move(mainTask);
    const SourceAnswer supplemental = co_await std::move(supplementalTask);
    const DayOutcome outcome = combine(main, supplemental);
    if (outcome.write != DayOutcome::Write::nothing) {
        docstore::Map data = outcome.write == DayOutcome::Write::rates ? ratesDocument(*outcome.rates, now)
                                                                        : noDataDocument(isToday, now);
        // Awaited, so the caller gets its rates only after the write has ended; writeDay swallows
        // a failure, which therefore cannot cost the caller the rates.
        co_await writeDay(day, std::move(data));
    }
    co_return outcome.rates;
}

// One day for the strict lookups. `ignoreNoData` (the batch) fetches a
// marked day again however recent the marker.
QCoro::Task<std::optional<RateMap>> ratesForDay(QString day, bool ignoreNoData, QStringView where)
{
    // Expired or incomplete rates are not used as a fallback here: if the new fetch brings
    // nothing, the day counts as empty and the caller steps back to an earlier one. With no
    // document at all, the web is asked at once.
    const std::optional<docstore::Map> data = co_await readDay(day, where);
    if (data) {
        const docstore::Timestamp now = nowStamp();
        if (isNoData(*data)) {
            if (!ignoreNoData && laterThan(*data, "noDataExpiresAt", now))
                co_return std::nullopt;
        } else if (isFresh(*data, now)) {
            co_return ratesOf(*data);
        }
    }
    co_return co_await fetchAndCache(day);
}

// The codes of a targeted request: those of the pair other than GBP, in
// the order from, to.
QString targetCodes(const QString& from, const QString& to)
{
    QStringList codes;
    for (const QString& code : {from, to})
        if (code != QLatin1String("GBP"))
            codes << code;
    // EUR to USD gives "EUR,USD" and GBP to USD gives "USD". The list cannot be empty, because
    // equal codes are answered before any request.
    return codes.join(u',');
}

QCoro::Task<std::optional<RateMap>> fetchTargetedRates(QString day, QString from, QString to)
{
    // One supplementary code sends the whole pair to the CDN file: for AED to EUR both rates are
    // read from it, so they share one source and one day. Frankfurter is asked only when it covers
    // both codes.
    const bool supplemental = isSupplementaryCode(from) || isSupplementaryCode(to);
    const QUrl url = supplemental ? supplementalDayUrl(day) : frankfurterDayUrl(day, targetCodes(from, to));
    const Source source = supplemental ? Source::supplemental : Source::frankfurter;
    const SourceAnswer answer = co_await askSource(url, source);
    if (answer.kind != Kind::rates)
        co_return std::nullopt;
    co_return answer.rates;
}

RateResult unitRate(const QDateTime& date) { return RateResult{1.0, date}; }

} // namespace

QString toString(RateQuality quality)
{
    switch (quality) {
    case RateQuality::live:
        return QStringLiteral("RateQuality.live");
    case RateQuality::cached:
        return QStringLiteral("RateQuality.cached");
    case RateQuality::stale:
        return QStringLiteral("RateQuality.stale");
    }
    return QStringLiteral("RateQuality.live");
}

const QStringList& ExchangeRateService::mainSourceCurrencies()
{
    // Decides which pairs are accepted, not what is cached: the whole-day request names no codes,
    // and whatever numbers come back are stored.
    static const QStringList codes = {
        "AUD", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR", "HKD", "HUF", "IDR", "ILS", "INR", "ISK", "JPY",
        "KRW", "MXN", "MYR", "NOK", "NZD", "PHP", "PLN", "RON", "SEK", "SGD", "THB", "TRY", "USD", "ZAR",
    };
    return codes;
}

const QStringList& ExchangeRateService::supplementaryCurrencies()
{
    // A code added here has wide effects: isFresh then finds every cached day without it
    // incomplete, combine starts copying it from the CDN file, and form requests for it go to that
    // file.
    static const QStringList codes = {"AED", "MDL", "UAH"};
    return codes;
}

bool ExchangeRateService::isSupportedCurrency(const QString& code)
{
    // The comparison is case-sensitive, so "usd" is not supported; callers have to pass upper-case
    // codes.
    return code == QLatin1String("GBP") || mainSourceCurrencies().contains(code) || supplementaryCurrencies().contains(code);
}

bool ExchangeRateService::isSupportedPair(const QString& from, const QString& to)
{
    // Equal codes pass even when unknown, in line with the lookups, which answer 1 for them before
    // asking whether the pair is supported.
    return from == to || (isSupportedCurrency(from) && isSupportedCurrency(to));
}

QString ExchangeRateService::dateKey(const QDateTime& date)
{
    // The result is both the document's name in the cache and the date in the web addresses, so
    // another format would lose every cached day and break the requests.
    const QDate d = date.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<double> ExchangeRateService::crossRate(const RateMap& rates, const QString& from, const QString& to)
{
    const auto rateOf = [&rates](const QString& code) -> std::optional<double> {
        if (code == QLatin1String("GBP"))
            return 1.0;
        const auto it = rates.find(code);
        return it == rates.end() ? std::nullopt : std::optional<double>(it->second);
    };
    const std::optional<double> fromRate = rateOf(from);
    const std::optional<double> toRate = rateOf(to);
    if (!fromRate || !toRate || *fromRate == 0)
        return std::nullopt;
    // Both rates are per pound, so the pound cancels out: with EUR 1.2 and USD 1.5, EUR to USD is
    // 1.5 / 1.2 = 1.25, and USD to GBP is 1 / 1.5, about 0.667.
    return *toRate / *fromRate;
}

ExchangeRateService::SourceAnswer ExchangeRateService::parseFrankfurter(int statusCode, const QByteArray& body)
{
    // The service answers 404 {"message":"not found"} for a day before its
    // data begins or a code it does not know, and 422 with a JSON message
    // for a request it cannot serve; both say it has nothing, unlike a 429
    // or a 5xx.
    return parseAnswer(statusCode, body, "rates", {404, 422}, true);
}

ExchangeRateService::SourceAnswer ExchangeRateService::parseSupplemental(int statusCode, const QByteArray& body)
{
    // The CDN answers 404, in plain text, for a date the dataset has no
    // version of.
    return parseAnswer(statusCode, body, "gbp", {404}, false);
}

QCoro::Task<std::optional<RateResult>> ExchangeRateService::getRateForDate(QDateTime date, QString from, QString to)
{
    if (from == to)
        co_return unitRate(date);
    if (!isSupportedPair(from, to))
        co_return std::nullopt;
    // Starts at the date itself: for a Sunday, turns 0 and 1 are skipped and Friday is the first
    // day read. A day that has rates but lacks one of the codes is passed over like an empty one.
    for (int i = 0; i < kLookupDays; ++i) {
        const QDateTime day = dayBefore(date, i);
        if (isWeekend(day))
            continue;
        const QString dayKey = dateKey(day);
        const std::optional<RateMap> rates = co_await ratesForDay(dayKey, false, u"ExchangeRateService.getRateForDate");
        if (!rates)
            continue;
        if (const std::optional<double> rate = crossRate(*rates, from, to))
            co_return RateResult{*rate, day};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<BestRateResult>> ExchangeRateService::getBestRate(QString from, QString to)
{
    const QDateTime now = Clock::now();
    if (from == to)
        co_return BestRateResult{1.0, now, RateQuality::live};
    if (!isSupportedPair(from, to))
        co_return std::nullopt;
    const std::optional<RateResult> live = co_await getRateForDate(now, from, to);
    // Live means found by the strict lookup, not necessarily dated today: on a Monday without
    // rates yet, Friday's rate is returned as live, and rateDate tells which day it was.
    if (live)
        co_return BestRateResult{live->rate, live->rateDate, RateQuality::live};
    // The stale search reads the cache only, whatever the documents' age.
    for (int i = 0; i < kStaleDays; ++i) {
        const QDateTime day = dayBefore(now, i);
        if (isWeekend(day))
            continue;
        const QString dayKey = dateKey(day);
        const std::optional<docstore::Map> data = co_await readDay(dayKey, u"ExchangeRateService._getStaleRate");
        // Starts again from today, because a document the strict lookup turned down as expired or
        // incomplete may still hold this pair.
        const std::optional<RateMap> rates = cachedRates(data);
        if (!rates)
            continue;
        if (const std::optional<double> rate = crossRate(*rates, from, to))
            co_return BestRateResult{*rate, day, RateQuality::stale};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<RateResult>> ExchangeRateService::fetchRateForForm(QDateTime date, QString from, QString to)
{
    if (from == to)
        co_return unitRate(date);
    if (!isSupportedPair(from, to))
        co_return std::nullopt;
    for (int i = 0; i < kLookupDays; ++i) {
        const QDateTime day = dayBefore(date, i);
        if (isWeekend(day))
            continue;
        const QString dayKey = dateKey(day);
        const std::optional<docstore::Map> data = co_await readDay(dayKey, u"ExchangeRateService._readCacheRates");
        // A no-data marker gives no cached rates, so unlike in getRateForDate it does not keep the
        // web from being asked for that day.
        if (const std::optional<RateMap> cached = cachedRates(data)) {
            if (const std::optional<double> rate = crossRate(*cached, from, to))
                co_return RateResult{*rate, day};
        }
        // Asked for the same day before stepping back, so a nearer day from the web wins over an
        // older cached one. The answer may hold just this pair, which is why it must not be stored
        // as the day's rates.
        const std::optional<RateMap> fetched = co_await fetchTargetedRates(dayKey, from, to);
        if (fetched) {
            if (const std::optional<double> rate = crossRate(*fetched, from, to))
                co_return RateResult{*rate, day};
        }
    }
    co_return std::nullopt;
}

QCoro::Task<RateMap> ExchangeRateService::getRatesForDateBatch(QDateTime date, QString base)
{
    for (int i = 0; i < kLookupDays; ++i) {
        const QDateTime day = dayBefore(date, i);
        if (isWeekend(day))
            continue;
        const QString dayKey = dateKey(day);
        const std::optional<RateMap> rates
            = co_await ratesForDay(dayKey, true, u"ExchangeRateService.getRatesForDateBatch");
        // A fetched map is never empty, but a cached one can be when none of its stored values is
        // a number.
        if (!rates || rates->empty())
            continue;
        if (base == QLatin1String("GBP"))
            co_return *rates;
        const auto baseIt = rates->find(base);
        // Dividing by a missing or zero base is impossible, so the walk goes on to an earlier day;
        // a base that no day knows ends in the empty map.
        if (baseIt == rates->end() || baseIt->second == 0)
            continue;
        const double baseRate = baseIt->second;
        RateMap result;
        // The pound is not a key in the stored rates, so it is added here. With base USD at 1.25
        // and EUR at 1.2, GBP becomes 0.8 and EUR 0.96.
        result[QStringLiteral("GBP")] = 1.0 / baseRate;
        for (const auto& [code, rate] : *rates)
            if (code != base)
                result[code] = rate / baseRate;
        co_return result;
    }
    co_return RateMap{};
}

QCoro::Task<> ExchangeRateService::backfillRates()
{
    const QDateTime now = Clock::now();
    // One day after the other: a burst of parallel requests would only
    // compete for the same two services.
    for (int i = 0; i < kBackfillDays; ++i) {
        const QDateTime day = dayBefore(now, i);
        if (isWeekend(day))
            continue;
        const QString dayKey = dateKey(day);
        try {
            const std::optional<docstore::Map> data = co_await readDay(dayKey, u"ExchangeRateService.backfillRates");
            // A no-data marker is never fresh, so each run asks for a marked weekday again,
            // however recent the marker.
            if (data && isFresh(*data, nowStamp()))
                continue;
            // The rates are dropped because only the stored document matters here. The try is
            // inside the loop, so one failing day does not end the run.
            static_cast<void>(co_await fetchAndCache(dayKey));
        } catch (...) {
            log::logFailure(log::ledger(), u"ExchangeRateService.backfillRates", std::current_exception());
        }
    }
}

// Pass null before the monitor is destroyed, as isOnline uses the pointer at each request.
void ExchangeRateService::useNetworkStatusForTesting(NetworkStatusService* network) { networkOverride = network; }

} // namespace orvello
