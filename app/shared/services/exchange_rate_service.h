#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

namespace orvello {

class NetworkStatusService;

// How current a rate is. This service gives only `live` and `stale`; the
// money tools also show `cached`, and a rate the user typed has none.
enum class RateQuality { live, cached, stale };

// "RateQuality.live".
QString toString(RateQuality quality);

// Upper-case currency code to units per pound sterling. GBP itself is never
// a key: it is 1 by definition.
using RateMap = std::map<QString, double>;

// A rate and the date-time of the day whose rates gave it.
struct RateResult {
    double rate = 0;
    QDateTime rateDate;

    friend bool operator==(const RateResult&, const RateResult&) = default;
};

struct BestRateResult {
    double rate = 0;
    QDateTime rateDate;
    RateQuality quality = RateQuality::live;

    friend bool operator==(const BestRateResult&, const BestRateResult&) = default;
};

// Daily exchange rates between two currencies, derived as cross rates from
// one day's rates against the pound. A day's rates come from the Frankfurter
// service (29 currencies) and an open currency file on a CDN (AED, MDL, UAH),
// and are cached for every user in exchangeRates/{yyyy-MM-dd}, so one web
// request serves a day for everybody. Weekends are never read or fetched:
// lookups walk back to the last weekday with rates. Nothing here throws:
// web and store failures end as no rates for the day.
class ExchangeRateService {
public:
    ExchangeRateService() = delete;

    // The two services' base addresses and the time-out of one request (in
    // milliseconds) are settings.
    static QString frankfurterUrlSettingKey() { return QStringLiteral("exchangeRates.frankfurterUrl"); }
    static QString supplementalUrlSettingKey() { return QStringLiteral("exchangeRates.supplementalUrl"); }
    static QString timeoutSettingKey() { return QStringLiteral("exchangeRates.timeoutMs"); }
    static QString defaultFrankfurterUrl() { return QStringLiteral("https://api.frankfurter.dev"); }
    // The dataset's address; "@<date>/v1/currencies/gbp.json" is appended.
    static QString defaultSupplementalUrl()
    {
        return QStringLiteral("https://cdn.jsdelivr.net/npm/@fawazahmed0/currency-api");
    }
    static constexpr int kDefaultTimeoutMs = 10000;

    static QString collectionName() { return QStringLiteral("exchangeRates"); }

    // The 29 currencies of the main source, and the three only the
    // supplementary file covers.
    static const QStringList& mainSourceCurrencies();
    static const QStringList& supplementaryCurrencies();
    // GBP, then the two lists above.
    static bool isSupportedCurrency(const QString& code);
    static bool isSupportedPair(const QString& from, const QString& to);

    // The date's own calendar fields (local or UTC as the date-time is):
    // unpadded year, two-digit month and day, "2025-03-07".
    static QString dateKey(const QDateTime& date);

    // to-rate ÷ from-rate of one day's map, GBP counting 1; none when either
    // is missing or the from-rate is 0.
    static std::optional<double> crossRate(const RateMap& rates, const QString& from, const QString& to);

    // The rate on the last weekday with rates within a week up to `date`:
    // the cache first, the web for a day that is missing or out of date.
    static QCoro::Task<std::optional<RateResult>> getRateForDate(QDateTime date, QString from, QString to);

    // Today's rate as `live`; failing that, the newest cached day of the last
    // 30 as `stale`.
    static QCoro::Task<std::optional<BestRateResult>> getBestRate(QString from, QString to);

    // For an expense form: any cached day, however old, else the web for just
    // the pair. Caches nothing.
    static QCoro::Task<std::optional<RateResult>> fetchRateForForm(QDateTime date, QString from, QString to);

    // Units of every currency one unit of `base` buys, on the last weekday
    // with rates within a week up to `date`; empty when there is none. The
    // base itself is not a key.
    static QCoro::Task<RateMap> getRatesForDateBatch(QDateTime date, QString base);

    // Makes sure the weekdays of the last 14 days have fresh documents.
    static QCoro::Task<> backfillRates();

    // Which connectivity monitor says whether to ask the web; null means the
    // app's own. Tests hand in one they drive.
    static void useNetworkStatusForTesting(NetworkStatusService* network);

    // What a source's answer says about a day: its rates, that it has none
    // for the day (so the day may be marked as having no data), or nothing
    // to go by (a failure, which must leave no mark).
    struct SourceAnswer {
        enum class Kind { rates, noneForDay, failed };
        Kind kind = Kind::failed;
        RateMap rates;
    };
    static SourceAnswer parseFrankfurter(int statusCode, const QByteArray& body);
    static SourceAnswer parseSupplemental(int statusCode, const QByteArray& body);
};

} // namespace orvello
