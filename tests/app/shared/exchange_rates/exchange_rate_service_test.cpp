/*
 * Runs the exchange rate service against two local HTTP servers that stand in for its main and
 * supplementary sources, with a real SQLite-backed store as the cache. The fixture fixes the clock
 * at a Sunday, redirects the service's addresses through settings and installs a registry holding
 * store, core and HTTP client. Tests publish rates for chosen days or seed cached documents, call
 * a lookup, then compare the result, the requests the servers saw and the documents left in the
 * store. Clock, network status and installed services are shared by the whole process, so TearDown
 * must put them back.
 */
#include "app/shared/services/exchange_rate_service.h"

#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/clock.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/local_http_server.h"
#include "tests/support/pass_through_engine.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace exchange_rate_service_test {

namespace {

using orvello::BestRateResult;
using orvello::ExchangeRateService;
using orvello::RateMap;
using orvello::RateQuality;
using orvello::RateResult;
using testing_support::await;
using testing_support::LocalHttpServer;
using Reply = LocalHttpServer::Reply;
using Kind = ExchangeRateService::SourceAnswer::Kind;

QString S(const char* text) { return QString::fromUtf8(text); }

// Mid-June, far from any change of summer time, so that stepping back by
// 24 hours always lands on the day before.
const QDateTime kSunday(QDate(2025, 6, 15), QTime(12, 0));
const QDateTime kFriday = kSunday.addDays(-2);
const QDateTime kThursday = kSunday.addDays(-3);
const QDateTime kWednesday = kSunday.addDays(-4);

// Builds keys with the service's own function, so cached documents and published days are named
// just as the service looks them up.
QString keyOf(const QDateTime& d) { return ExchangeRateService::dateKey(d); }

// Rates are units of a currency for one pound, so USD to EUR is 1.17 / 1.27. The pound itself is
// not in the table.
const RateMap kMainRates = {{"EUR", 1.17}, {"USD", 1.27}, {"JPY", 182.5}};
const RateMap kSupplementaryRates = {{"AED", 4.66}, {"MDL", 23.1}, {"UAH", 52.4}};

// Inserting a range into a map keeps entries that are already there, so a supplementary code
// passed in `main` would keep the caller's rate.
RateMap allRates(RateMap main = kMainRates)
{
    main.insert(kSupplementaryRates.begin(), kSupplementaryRates.end());
    return main;
}

// The supplementary file spells its codes in lower case and the main source in upper case; the
// flag selects between them.
QByteArray jsonOf(const RateMap& rates, bool lowerCase = false)
{
    QJsonObject o;
    for (const auto& [code, rate] : rates)
        o.insert(lowerCase ? code.toLower() : code, rate);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The Frankfurter service and the CDN's currency file, each on its own
// local server. A day the test has not published answers 404, as both do
// for a date they have no data for; a reply set for a day replaces the
// normal answer.
class FakeRateServices {
public:
    // The handlers hold `this`, so the object must stay where it was built; the fixture keeps it
    // as a member.
    FakeRateServices()
    {
        frankfurter.setHandler([this](const LocalHttpServer::Request& r) { return answerMain(r); });
        supplemental.setHandler([this](const LocalHttpServer::Request& r) { return answerSupplemental(r); });
    }

    // The address stops before the version: requests arrive with "@", the day and the file path
    // added to it.
    QString supplementalBase() const { return supplemental.address() + S("/npm/currency-api"); }

    // Publishes a day on both servers at once. A second call for the same day replaces its rates.
    void publish(const QDateTime& day, RateMap main = kMainRates, RateMap extra = kSupplementaryRates)
    {
        mainDays[keyOf(day)] = std::move(main);
        supplementalDays[keyOf(day)] = std::move(extra);
    }

    int mainRequests(const QDateTime& day) const { return frankfurter.requestCount(S("/v1/") + keyOf(day)); }
    // Counts by the beginning of the path, up to the slash that ends the date, since the file name
    // follows it.
    int supplementalRequests(const QDateTime& day) const
    {
        return supplemental.requestCount(S("/npm/currency-api@") + keyOf(day) + S("/"));
    }
    int totalRequests() const { return frankfurter.requestCount() + supplemental.requestCount(); }
    void clearRequests()
    {
        frankfurter.clearRequests();
        supplemental.clearRequests();
    }

    LocalHttpServer frankfurter;
    LocalHttpServer supplemental;
    std::map<QString, RateMap> mainDays;
    std::map<QString, RateMap> supplementalDays;
    // Replies set here win over the published days, so a test can make one source fail on a day
    // the other still serves.
    std::map<QString, Reply> mainReplies;
    std::map<QString, Reply> supplementalReplies;

private:
    // The JSON body matters for the main source: a 404 carrying a page or nothing at all is read
    // as a failure, not as "no rates for this day".
    static Reply notFound() { return Reply::json(R"({"message":"not found"})", 404); }

    Reply answerMain(const LocalHttpServer::Request& r) const
    {
        // Skips the four characters of "/v1/", leaving the date as the key into the maps.
        const QString day = r.path.mid(4);
        if (!r.path.startsWith(S("/v1/")) || r.query.queryItemValue(S("from")) != S("GBP"))
            return notFound();
        if (const auto it = mainReplies.find(day); it != mainReplies.end())
            return it->second;
        const auto it = mainDays.find(day);
        if (it == mainDays.end())
            return notFound();
        RateMap rates = it->second;
        // Narrows the answer to the requested codes as the real service would. A request for a
        // whole day has no "to" and gets the full table.
        if (r.query.hasQueryItem(S("to"))) {
            const QStringList wanted = r.query.queryItemValue(S("to")).split(u',');
            std::erase_if(rates, [&wanted](const auto& entry) { return !wanted.contains(entry.first); });
        }
        return Reply::json(R"({"amount":1.0,"base":"GBP","date":")" + day.toUtf8() + R"(","rates":)" + jsonOf(rates) + "}");
    }

    Reply answerSupplemental(const LocalHttpServer::Request& r) const
    {
        const qsizetype at = r.path.indexOf(u'@');
        if (at < 0 || !r.path.endsWith(S("/v1/currencies/gbp.json")))
            return notFound();
        // In "/npm/currency-api@2025-06-13/v1/..." the "@" is at 17 and the next slash at 28, so
        // ten characters from 18 are taken: the date.
        const QString day = r.path.mid(at + 1, r.path.indexOf(u'/', at) - at - 1);
        if (const auto it = supplementalReplies.find(day); it != supplementalReplies.end())
            return it->second;
        const auto it = supplementalDays.find(day);
        if (it == supplementalDays.end())
            return notFound();
        // The file has every currency it knows, not only the three.
        RateMap all = it->second;
        // Slightly different from the main source's 1.17 on purpose of telling them apart: a
        // result built on 1.1701 can only have come from this file.
        all[S("EUR")] = 1.1701;
        all[S("GBP")] = 1.0;
        return Reply::json(R"({"date":")" + day.toUtf8() + R"(","gbp":)" + jsonOf(all, true) + "}");
    }
};

// The store's storage, counting the documents read.
class CountingEngine final : public PassThroughEngine {
public:
    using PassThroughEngine::PassThroughEngine;
    QStringList reads;

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        // The path is noted before the call because the next line moves it away.
        reads << path;
        co_return co_await PassThroughEngine::getDocument(std::move(path));
    }
};

// The desktop's connections, switched by the test.
class SwitchedConnectivity final : public platform::Connectivity {
public:
    QCoro::Task<QList<platform::ConnectionType>> checkConnectivity() override { co_return types_; }
    QList<platform::ConnectionType> currentConnectionTypes() const override { return types_; }
    // The new state is stored before the signal goes out, so a listener that asks
    // currentConnectionTypes() in reply already sees it.
    void setOnline(bool online)
    {
        types_ = QList<platform::ConnectionType>{online ? platform::ConnectionType::Wifi : platform::ConnectionType::None};
        emit connectionTypesChanged(types_);
    }

private:
    QList<platform::ConnectionType> types_{platform::ConnectionType::Wifi};
};

docstore::Timestamp stamp(const QDateTime& d) { return docstore::Timestamp::fromDateTime(d); }

// A cached day as the service writes it, `expiresAt` as given.
docstore::Map ratesDocument(const RateMap& rates, const QDateTime& expiresAt)
{
    // fetchedAt is derived from the expiry, 30 days before it, matching the lifetime the service
    // gives a day. A test that wants an expired day therefore just passes an expiry in the past.
    docstore::Map stored;
    for (const auto& [code, rate] : rates)
        stored[code] = rate;
    return docstore::Map{{"rates", stored}, {"noData", false}, {"fetchedAt", stamp(expiresAt.addDays(-30))},
        {"expiresAt", stamp(expiresAt)}};
}

// A marker records that a day had no rates. It carries two times: the 30-day expiry of the
// document and the shorter period during which the marker itself is believed.
docstore::Map markerDocument(const QDateTime& writtenAt, qint64 validitySecs)
{
    return docstore::Map{{"noData", true}, {"expiresAt", stamp(writtenAt.addDays(30))},
        {"noDataExpiresAt", stamp(writtenAt.addSecs(validitySecs))}};
}

// The keys come out in the map's order; the lists they are compared with are alphabetical.
QStringList keysOf(const docstore::Map& map)
{
    QStringList keys;
    for (const auto& entry : map)
        keys << entry.first;
    return keys;
}

class ExchangeRateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a usable directory for
        // the database.
        ASSERT_TRUE(dir_.isValid());
        engine_ = std::make_shared<CountingEngine>(dir_.filePath(S("orvello.db")));
        store_ = std::make_shared<docstore::DocumentStore>(engine_);
        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), S("1.0.0+1"));
        // Both addresses are redirected to the local servers before the services are installed, so
        // the lookups in these tests go there.
        core_->overrideSetting(ExchangeRateService::frankfurterUrlSettingKey(), services_.frankfurter.address());
        core_->overrideSetting(ExchangeRateService::supplementalUrlSettingKey(), services_.supplementalBase());
        namespace plugins = platform::plugins;
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore), store_);
        registry_.add<platform::AppCore>(QString::fromLatin1(plugins::kCore), core_);
        registry_.add<platform::HttpClient>(QString::fromLatin1(plugins::kHttp), std::make_shared<platform::QtHttpClient>());
        orvello::PlatformServices::install(&registry_);
        // The service is given a pointer to the fixture's network status, which follows the
        // switchable connectivity below.
        ExchangeRateService::useNetworkStatusForTesting(&network_);
        orvello::Clock::setFixed(kSunday);
    }
    // Runs before the members are destroyed, so neither the service nor PlatformServices is left
    // pointing at network_ or registry_ when they go. A fixed clock left behind would also leak
    // into other tests of the binary.
    void TearDown() override
    {
        orvello::Clock::reset();
        ExchangeRateService::useNetworkStatusForTesting(nullptr);
        orvello::PlatformServices::install(nullptr);
    }

    void setNow(const QDateTime& now) { orvello::Clock::setFixed(now); }
    void setOnline(bool online)
    {
        connectivity_->setOnline(online);
        // Checks that the change has already reached the network status, since the lookups that
        // follow depend on it.
        ASSERT_EQ(network_.isOnline(), online);
    }

    docstore::DocumentReference dayDoc(const QDateTime& day)
    {
        return store_->collection(S("exchangeRates")).doc(keyOf(day));
    }
    void put(const QDateTime& day, docstore::Map data) { await(dayDoc(day).set(std::move(data))); }
    void remove(const QDateTime& day) { await(dayDoc(day).remove()); }
    // Gives nullopt when the day has no document, which lets tests tell "nothing written" from a
    // marker or stored rates.
    std::optional<docstore::Map> stored(const QDateTime& day)
    {
        const docstore::DocumentSnapshot s = await(dayDoc(day).get());
        return s.exists() ? std::optional<docstore::Map>(s.data()) : std::nullopt;
    }
    // A fresh, complete cached day.
    void cache(const QDateTime& day, RateMap rates = allRates())
    {
        // An expiry 20 days ahead is well within its life, so the strict lookup uses the day if
        // all three supplementary codes are there.
        put(day, ratesDocument(rates, orvello::Clock::now().addDays(20)));
    }

    // This wrapper and the ones after it block until the coroutine ends. The strings made for the
    // call live until await returns, so they outlast the lookup.
    static std::optional<RateResult> rateForDate(const QDateTime& date, const char* from, const char* to)
    {
        return await(ExchangeRateService::getRateForDate(date, S(from), S(to)));
    }
    static std::optional<RateResult> rateForForm(const QDateTime& date, const char* from, const char* to)
    {
        return await(ExchangeRateService::fetchRateForForm(date, S(from), S(to)));
    }
    static std::optional<BestRateResult> bestRate(const char* from, const char* to)
    {
        return await(ExchangeRateService::getBestRate(S(from), S(to)));
    }
    static RateMap batch(const QDateTime& date, const char* base)
    {
        return await(ExchangeRateService::getRatesForDateBatch(date, S(base)));
    }

    // Declared first and so destroyed last: the directory must outlive the engine that keeps its
    // database in it.
    QTemporaryDir dir_;
    FakeRateServices services_;
    std::shared_ptr<CountingEngine> engine_;
    std::shared_ptr<docstore::DocumentStore> store_;
    std::shared_ptr<platform::LocalAppCore> core_;
    std::shared_ptr<SwitchedConnectivity> connectivity_ = std::make_shared<SwitchedConnectivity>();
    // Built from connectivity_, so it has to be declared after it.
    orvello::NetworkStatusService network_{connectivity_};
    platform::PluginRegistry registry_;
};

TEST(ExchangeRateValuesTest, DateKeysUseTheDateTimesOwnCalendarFields)
{
    const QDateTime lateUtc(QDate(2025, 3, 7), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(ExchangeRateService::dateKey(lateUtc), S("2025-03-07"));
    EXPECT_EQ(ExchangeRateService::dateKey(QDateTime(QDate(2025, 3, 8), QTime(0, 10))), S("2025-03-08"));
    // Month and day are padded to two digits, but a year below 1000 is not padded.
    EXPECT_EQ(ExchangeRateService::dateKey(QDateTime(QDate(999, 1, 5), QTime(12, 0), Qt::UTC)), S("999-01-05"));
    // Shown in another zone, the same instant is another local day.
    const QDateTime tokyo = lateUtc.toTimeZone(QTimeZone("Asia/Tokyo"));
    // 23:30 UTC is 08:30 the next morning in Tokyo, nine hours ahead, so the key moves from the
    // 7th to the 8th.
    EXPECT_EQ(ExchangeRateService::dateKey(tokyo), S("2025-03-08"));
}

TEST(ExchangeRateValuesTest, SupportedPairsAndQualityNames)
{
    // Codes from the two sources can be paired with each other. Equal codes pass even for the
    // unlisted ARS, while a lower-case or empty code does not.
    const struct {
        const char* from;
        const char* to;
        bool supported;
    } pairs[] = {
        {"GBP", "EUR", true}, {"AED", "UAH", true}, {"TRY", "MDL", true}, {"ARS", "ARS", true},
        {"ARS", "EUR", false}, {"EUR", "ARS", false}, {"gbp", "EUR", false}, {"GBP", "", false},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(ExchangeRateService::isSupportedPair(S(p.from), S(p.to)), p.supported) << p.from << "→" << p.to;
    EXPECT_EQ(ExchangeRateService::mainSourceCurrencies().size(), 29);

    EXPECT_EQ(orvello::toString(RateQuality::live), S("RateQuality.live"));
    EXPECT_EQ(orvello::toString(RateQuality::cached), S("RateQuality.cached"));
    EXPECT_EQ(orvello::toString(RateQuality::stale), S("RateQuality.stale"));
}

TEST(ExchangeRateValuesTest, AnswersAreReadAsRatesNothingForTheDayOrAFailure)
{
    // The rows separate "the source has nothing for this day" from "the source could not be
    // understood", because only the former may be remembered. One unusable value rejects the whole
    // answer. A status can also mean different things: 422 is no data from the main source but a
    // failure from the file, and a plain-text 404 is no data only from the file.
    const struct {
        const char* name;
        bool supplemental;
        int status;
        QByteArray body;
        Kind kind;
        RateMap rates;
    } cases[] = {
        {"rates", false, 200, R"({"base":"GBP","rates":{"EUR":1.17,"USD":1}})", Kind::rates, {{"EUR", 1.17}, {"USD", 1.0}}},
        {"empty rates", false, 200, R"({"base":"GBP","rates":{}})", Kind::noneForDay, {}},
        {"not found", false, 404, R"({"message":"not found"})", Kind::noneForDay, {}},
        {"cannot serve", false, 422, R"({"message":"invalid"})", Kind::noneForDay, {}},
        // A wrong address answers with somebody else's page, not the service's.
        {"not found page", false, 404, "<html>Not Found</html>", Kind::failed, {}},
        {"not found, no body", false, 404, "", Kind::failed, {}},
        {"no rates member", false, 200, R"({"base":"GBP"})", Kind::failed, {}},
        {"rates not an object", false, 200, R"({"rates":[1.17]})", Kind::failed, {}},
        {"a value as text", false, 200, R"({"rates":{"EUR":"1.17","USD":1.27}})", Kind::failed, {}},
        {"bad JSON", false, 200, R"({"rates":{"EUR":1.17)", Kind::failed, {}},
        {"an HTML page", false, 200, "<html>busy</html>", Kind::failed, {}},
        {"rate limited", false, 429, R"({"rates":{"EUR":1.17}})", Kind::failed, {}},
        {"server error", false, 500, "", Kind::failed, {}},
        {"file", true, 200, R"({"date":"2025-06-13","gbp":{"aed":4.66,"eur":1.17}})", Kind::rates, {{"AED", 4.66}, {"EUR", 1.17}}},
        {"file without rates", true, 200, R"({"date":"2025-06-13","gbp":{}})", Kind::noneForDay, {}},
        {"no such version", true, 404, "Couldn't find the requested release version", Kind::noneForDay, {}},
        {"file with one bad value", true, 200, R"({"gbp":{"aed":4.66,"mdl":null,"uah":52.4}})", Kind::failed, {}},
        {"file of another base", true, 200, R"({"eur":{"aed":4.0}})", Kind::failed, {}},
        {"file not found page as 422", true, 422, "", Kind::failed, {}},
    };
    for (const auto& c : cases) {
        const ExchangeRateService::SourceAnswer a = c.supplemental
            ? ExchangeRateService::parseSupplemental(c.status, c.body)
            : ExchangeRateService::parseFrankfurter(c.status, c.body);
        EXPECT_EQ(a.kind, c.kind) << c.name;
        EXPECT_EQ(a.rates, c.rates) << c.name;
    }
}

TEST_F(ExchangeRateServiceTest, ASundayUsesFridaysRatesWithoutTouchingTheWeekend)
{
    // The weekend is not published either, so the two requests counted below are possible only if
    // Saturday and Sunday are skipped.
    services_.publish(kFriday);
    const std::optional<RateResult> result = rateForDate(kSunday, "GBP", "EUR");
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->rate, 1.17);
    // The result keeps the time of day and the time spec of the date asked for; just the day moves
    // back by two.
    EXPECT_EQ(result->rateDate, kFriday);
    EXPECT_EQ(result->rateDate.timeSpec(), kSunday.timeSpec());

    // Looked at before the test reads any document itself, so the list holds the service's reads.
    const QStringList weekend{S("exchangeRates/") + keyOf(kSunday), S("exchangeRates/") + keyOf(kSunday.addDays(-1))};
    for (const QString& path : weekend)
        EXPECT_FALSE(engine_->reads.contains(path)) << path.toStdString();
    EXPECT_EQ(services_.totalRequests(), 2);
    EXPECT_EQ(services_.mainRequests(kFriday), 1);
    EXPECT_EQ(services_.supplementalRequests(kFriday), 1);
    const LocalHttpServer::Request& main = services_.frankfurter.requests().front();
    EXPECT_EQ(main.header("Accept"), "application/json");
    // Without "to" the whole table is asked for, which is what makes the day usable for other
    // pairs later.
    EXPECT_FALSE(main.query.hasQueryItem(S("to")));

    // Friday is now in the cache, whole, for every lookup after this one.
    const std::optional<docstore::Map> doc = stored(kFriday);
    ASSERT_TRUE(doc);
    EXPECT_EQ(keysOf(*doc), (QStringList{"expiresAt", "fetchedAt", "noData", "rates"}));
    EXPECT_EQ(doc->at(S("noData")), docstore::Value(false));
    EXPECT_TRUE(doc->at(S("fetchedAt")).isTimestamp());
    // 2'592'000 seconds are 30 days, counted from now (Sunday) and not from the day the rates
    // belong to.
    EXPECT_EQ(doc->at(S("expiresAt")).asTimestamp(), stamp(kSunday.addSecs(2'592'000)));
    // The file also offers a GBP entry, but it is not stored. The day holds the three main rates
    // and the three supplementary ones.
    EXPECT_EQ(keysOf(doc->at(S("rates")).toMap()), (QStringList{"AED", "EUR", "JPY", "MDL", "UAH", "USD"}));
    EXPECT_EQ(doc->at(S("rates")).toMap().at(S("AED")), docstore::Value(4.66));

    services_.clearRequests();
    // A different pair, one code from each source, is answered from the stored Friday without a
    // new request.
    EXPECT_EQ(rateForDate(kSunday, "USD", "AED"), (RateResult{4.66 / 1.27, kFriday}));
    EXPECT_EQ(services_.totalRequests(), 0);
}

TEST_F(ExchangeRateServiceTest, TheTwoSourcesOfADayAreAskedTogether)
{
    services_.publish(kFriday);
    // Both servers hold back their answers. Were the second request sent only after the first
    // answer, the wait below would never see one request on each.
    services_.frankfurter.hold();
    services_.supplemental.hold();
    // The outer optional tells whether the coroutine has finished, the inner one is the lookup's
    // own answer.
    std::optional<std::optional<RateResult>> result;
    // The result is passed as a parameter, not captured: the lambda object is gone at the end of
    // this statement while its coroutine is still suspended, and captures would go with it.
    QCoro::Task<> lookup = [](std::optional<std::optional<RateResult>>& out) -> QCoro::Task<> {
        // As locals of the coroutine the codes stay alive across the suspension.
        const QString from = S("EUR");
        const QString to = S("UAH");
        out = co_await ExchangeRateService::getRateForDate(kFriday, from, to);
    }(result);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return services_.frankfurter.requestCount() == 1 && services_.supplemental.requestCount() == 1; }));
    services_.frankfurter.release();
    services_.supplemental.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, (RateResult{52.4 / 1.17, kFriday}));
}

TEST_F(ExchangeRateServiceTest, CrossRatesComeFromOneDayAgainstThePound)
{
    // The given main rates replace the default ones, so JPY is missing from this day, and ZAR has
    // a rate of zero that must not be divided by.
    cache(kFriday, allRates({{"EUR", 1.17}, {"USD", 1.27}, {"ZAR", 0.0}}));
    const struct {
        const char* from;
        const char* to;
        std::optional<double> rate;
    } cases[] = {
        {"GBP", "EUR", 1.17},
        {"EUR", "GBP", 1 / 1.17},
        {"USD", "EUR", 1.17 / 1.27},
        {"AED", "USD", 1.27 / 4.66},
        // A day whose rate for the from-currency is 0 gives nothing, nor does
        // one without the currency; the walk then runs out of cached days.
        {"ZAR", "EUR", std::nullopt},
        {"JPY", "EUR", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<RateResult> result = rateForDate(kSunday, c.from, c.to);
        ASSERT_EQ(result.has_value(), c.rate.has_value()) << c.from << "→" << c.to;
        if (c.rate) {
            EXPECT_DOUBLE_EQ(result->rate, *c.rate) << c.from << "→" << c.to;
            EXPECT_EQ(result->rateDate, kFriday);
        }
    }
    // The pound counts as 1 although the table has no entry for it.
    EXPECT_EQ(ExchangeRateService::crossRate(allRates(), S("GBP"), S("GBP")), 1.0);
    // A currency missing from the table gives no rate instead of a guess.
    EXPECT_EQ(ExchangeRateService::crossRate({{"EUR", 1.17}}, S("EUR"), S("CHF")), std::nullopt);

    // Equal codes need no day at all, whatever they are.
    services_.clearRequests();
    engine_->reads.clear();
    EXPECT_EQ(rateForDate(kSunday, "ARS", "ARS"), (RateResult{1.0, kSunday}));
    EXPECT_EQ(rateForForm(kSunday, "EUR", "EUR"), (RateResult{1.0, kSunday}));
    const std::optional<BestRateResult> best = bestRate("GBP", "GBP");
    // Equal codes are reported as live even though no source was asked.
    EXPECT_EQ(best, (BestRateResult{1.0, kSunday, RateQuality::live}));
    EXPECT_TRUE(engine_->reads.isEmpty());
    EXPECT_EQ(services_.totalRequests(), 0);
}

TEST_F(ExchangeRateServiceTest, AnUnsupportedPairMakesNoReadAndNoRequest)
{
    // The ARS rate is both published and cached, so the empty results below come from the check on
    // the pair and not from missing data.
    services_.publish(kFriday, allRates({{"ARS", 1200.0}, {"EUR", 1.17}}));
    cache(kFriday, allRates({{"ARS", 1200.0}, {"EUR", 1.17}}));
    // Seeding the cache may have touched the engine, so the list is emptied before the lookups are
    // observed.
    engine_->reads.clear();
    for (const auto& [from, to] : {std::pair{"ARS", "EUR"}, std::pair{"EUR", "ARS"}, std::pair{"eur", "GBP"}}) {
        EXPECT_EQ(rateForDate(kSunday, from, to), std::nullopt) << from << "→" << to;
        EXPECT_EQ(rateForForm(kSunday, from, to), std::nullopt) << from << "→" << to;
        EXPECT_EQ(bestRate(from, to), std::nullopt) << from << "→" << to;
    }
    EXPECT_TRUE(engine_->reads.isEmpty()) << engine_->reads.join(u' ').toStdString();
    EXPECT_EQ(services_.totalRequests(), 0);
}

TEST_F(ExchangeRateServiceTest, AnExpiredDayIsFetchedAgainOnlyByTheStrictLookup)
{
    // Written 31 days ago, so expired a day ago.
    put(kFriday, ratesDocument(allRates({{"EUR", 1.10}}), kSunday.addDays(-1)));
    services_.publish(kFriday);

    // The form accepts the expired day as it stands. The old 1.10 against the published 1.17 shows
    // which of the two was used.
    EXPECT_EQ(rateForForm(kSunday, "GBP", "EUR"), (RateResult{1.10, kFriday}));
    EXPECT_EQ(services_.totalRequests(), 0);

    // With both services failing, the live lookup finds nothing and the
    // stale search takes the old day as it is.
    services_.mainReplies[keyOf(kFriday)] = Reply::json("", 500);
    services_.supplementalReplies[keyOf(kFriday)] = Reply::json("", 503);
    EXPECT_EQ(bestRate("GBP", "EUR"), (BestRateResult{1.10, kFriday, RateQuality::stale}));
    // The live attempt did go to the web for Friday before the old value was accepted.
    EXPECT_GT(services_.mainRequests(kFriday), 0);

    services_.mainReplies.clear();
    services_.supplementalReplies.clear();
    services_.clearRequests();
    const std::optional<RateResult> live = rateForDate(kSunday, "GBP", "EUR");
    EXPECT_EQ(live, (RateResult{1.17, kFriday}));
    EXPECT_EQ(services_.mainRequests(kFriday), 1);
    // The new rates have replaced the expired ones in the store, so the next best-rate lookup can
    // call Friday live instead of stale.
    EXPECT_EQ(stored(kFriday)->at(S("rates")).toMap().at(S("EUR")), docstore::Value(1.17));
    EXPECT_EQ(bestRate("GBP", "EUR"), (BestRateResult{1.17, kFriday, RateQuality::live}));
}

TEST_F(ExchangeRateServiceTest, ADayWithoutAnyOfTheSupplementaryThreeIsFetchedAgain)
{
    services_.publish(kFriday);
    for (const char* missing : {"AED", "MDL", "UAH"}) {
        // The cached EUR is 1.10 and the published one 1.17, so the result itself shows whether
        // the incomplete day was used or fetched again.
        RateMap incomplete = allRates({{"EUR", 1.10}});
        incomplete.erase(S(missing));
        cache(kFriday, incomplete);
        services_.clearRequests();
        EXPECT_EQ(rateForDate(kSunday, "GBP", "EUR"), (RateResult{1.17, kFriday})) << missing;
        EXPECT_EQ(services_.mainRequests(kFriday), 1) << missing;
        EXPECT_TRUE(stored(kFriday)->at(S("rates")).toMap().contains(S(missing))) << missing;
    }
    // A complete day is not.
    services_.clearRequests();
    EXPECT_EQ(rateForDate(kSunday, "GBP", "EUR"), (RateResult{1.17, kFriday}));
    EXPECT_EQ(services_.totalRequests(), 0);
}

TEST_F(ExchangeRateServiceTest, WhatTheServicesAnswerDecidesWhatADayKeeps)
{
    // 200 is short enough that the rows with a stalled reply end quickly in a time-out.
    core_->overrideSetting(ExchangeRateService::timeoutSettingKey(), 200);
    services_.publish(kFriday);
    // Thursday is the day a lookup falls back to when Friday cannot give the currency.
    services_.publish(kThursday);
    const Reply fine;
    // One text value among good ones spoils the whole file, so AED is not taken from it either.
    const Reply badValue = Reply::json(R"({"gbp":{"aed":4.6,"mdl":"23.1","uah":52.4}})");
    enum class Written { nothing, marker, rates };
    // What should remain stored for Friday. A failed main source leaves nothing, even if the file
    // answered; no data from both leaves a marker; no data from one and a failure of the other
    // leaves nothing; main rates are stored even when the file failed.
    const struct {
        const char* name;
        Reply main;
        Reply supplemental;
        Written written;
        QStringList storedCodes;
        // These two say whether the lookup is answered from Friday or drops to Thursday. After a
        // main failure AED can still come from Friday's file although the day is not stored.
        bool eurFromFriday;
        bool aedFromFriday;
    } cases[] = {
        {"server error", Reply::json("", 500), fine, Written::nothing, {}, false, true},
        {"bad JSON", Reply::json(R"({"rates":{"EUR":1.1)"), fine, Written::nothing, {}, false, true},
        {"time-out", Reply::stalled(), fine, Written::nothing, {}, false, true},
        {"rate limited", Reply::json("", 429), fine, Written::nothing, {}, false, true},
        {"a value as text", Reply::json(R"({"rates":{"EUR":"1.17"}})"), fine, Written::nothing, {}, false, true},
        {"no rates member", Reply::json(R"({"base":"GBP"})"), fine, Written::nothing, {}, false, true},
        {"not found by both", Reply::json(R"({"message":"not found"})", 404), Reply::json("", 404), Written::marker,
         {}, false, false},
        {"a page not found at a wrong address", Reply::json("<html>Not Found</html>", 404), Reply::json("", 404),
         Written::nothing, {}, false, false},
        {"unprocessable, empty file", Reply::json("{}", 422), Reply::json(R"({"gbp":{}})"), Written::marker, {}, false,
         false},
        {"empty rates, file failed", Reply::json(R"({"rates":{}})"), Reply::json("", 500), Written::nothing, {}, false,
         false},
        {"empty rates, file answered", Reply::json(R"({"rates":{}})"), fine, Written::rates, {"AED", "MDL", "UAH"},
         false, true},
        {"rates, file failed", fine, Reply::stalled(), Written::rates, {"EUR", "JPY", "USD"}, true, false},
        {"rates, file with a bad value", fine, badValue, Written::rates, {"EUR", "JPY", "USD"}, true, false},
    };
    for (const auto& c : cases) {
        // Only Friday is reset between the rows. Each starts without a cached Friday, so the
        // outcome depends on that row's replies alone.
        remove(kFriday);
        services_.mainReplies.clear();
        services_.supplementalReplies.clear();
        // An empty reply stands for the day's normal answer.
        if (!c.main.body.isEmpty() || c.main.status != 200 || c.main.stall)
            services_.mainReplies[keyOf(kFriday)] = c.main;
        // A reply counts as set if it has a body, a status other than 200, or stalls; otherwise
        // the published day is served.
        if (!c.supplemental.body.isEmpty() || c.supplemental.status != 200 || c.supplemental.stall)
            services_.supplementalReplies[keyOf(kFriday)] = c.supplemental;

        const std::optional<RateResult> eur = rateForDate(kFriday, "GBP", "EUR");
        ASSERT_TRUE(eur) << c.name;
        // The date is the telling part: Friday and Thursday are published with the same rates, so
        // the value alone could not show which day was used.
        EXPECT_EQ(eur->rateDate, c.eurFromFriday ? kFriday : kThursday) << c.name;
        const std::optional<RateResult> aed = rateForDate(kFriday, "GBP", "AED");
        ASSERT_TRUE(aed) << c.name;
        EXPECT_EQ(aed->rateDate, c.aedFromFriday ? kFriday : kThursday) << c.name;
        if (c.aedFromFriday) {
            EXPECT_DOUBLE_EQ(aed->rate, 4.66) << c.name;
        }

        const std::optional<docstore::Map> doc = stored(kFriday);
        switch (c.written) {
        case Written::nothing:
            EXPECT_FALSE(doc) << c.name;
            break;
        case Written::marker:
            ASSERT_TRUE(doc) << c.name;
            EXPECT_EQ(doc->at(S("noData")), docstore::Value(true)) << c.name;
            break;
        case Written::rates:
            ASSERT_TRUE(doc) << c.name;
            // With "rates, file failed" this is EUR, JPY and USD: a partial day is stored, and the
            // missing three make the strict lookup ask again.
            EXPECT_EQ(keysOf(doc->at(S("rates")).toMap()), c.storedCodes) << c.name;
            break;
        }
    }
}

TEST_F(ExchangeRateServiceTest, MarkersLastTwoHoursForTodayAndADayForOtherDays)
{
    // Makes Friday today. Friday and Thursday are not published, so the walk back to Wednesday
    // passes two days that both sources answer with 404.
    setNow(kFriday);
    services_.publish(kWednesday);
    const std::optional<RateResult> result = rateForDate(kFriday, "GBP", "EUR");
    EXPECT_EQ(result, (RateResult{1.17, kWednesday}));

    // A marker for today is believed for 7'200 seconds, two hours, as today's rates may still
    // appear; for an earlier day it is 86'400 seconds, a full day.
    const struct {
        QDateTime day;
        qint64 validitySecs;
    } expected[] = {{kFriday, 7'200}, {kThursday, 86'400}};
    for (const auto& e : expected) {
        const std::optional<docstore::Map> doc = stored(e.day);
        ASSERT_TRUE(doc) << keyOf(e.day).toStdString();
        EXPECT_EQ(keysOf(*doc), (QStringList{"expiresAt", "noData", "noDataExpiresAt"}));
        EXPECT_EQ(doc->at(S("noData")), docstore::Value(true));
        // The document's own expiry is 30 days in both cases; only noDataExpiresAt differs.
        EXPECT_EQ(doc->at(S("expiresAt")).asTimestamp(), stamp(kFriday.addSecs(2'592'000)));
        EXPECT_EQ(doc->at(S("noDataExpiresAt")).asTimestamp(), stamp(kFriday.addSecs(e.validitySecs)));
    }
}

TEST_F(ExchangeRateServiceTest, AMarkerStopsTheStrictLookupUntilItExpiresButNotTheBatchOrTheBackfill)
{
    setNow(kFriday);
    const QDateTime threeHoursAgo = kFriday.addSecs(-3 * 3600);
    // The same age gives different outcomes: three hours is past the two-hour limit for today but
    // within the 24 hours for yesterday.
    const struct {
        const char* name;
        QDateTime day;
        docstore::Map marker;
        bool strictFetches;
    } cases[] = {
        {"today, 3 h ago", kFriday, markerDocument(threeHoursAgo, 7'200), true},
        {"today, 1 h ago", kFriday, markerDocument(kFriday.addSecs(-3600), 7'200), false},
        {"yesterday, 3 h ago", kThursday, markerDocument(threeHoursAgo, 86'400), false},
        {"yesterday, 25 h ago", kThursday, markerDocument(kFriday.addSecs(-25 * 3600), 86'400), true},
    };
    for (const auto& c : cases) {
        // All the days a row may have written are removed, so that an earlier row's rates cannot
        // answer for this one.
        for (const QDateTime& d : {kFriday, kThursday, kWednesday})
            remove(d);
        services_.mainDays.clear();
        services_.publish(c.day);
        // The day before has another EUR rate, 1.15, and serves as the fallback when the marker is
        // respected.
        services_.publish(c.day.addDays(-1), {{"EUR", 1.15}});
        put(c.day, c.marker);
        services_.clearRequests();

        const std::optional<RateResult> strict = rateForDate(c.day, "GBP", "EUR");
        ASSERT_TRUE(strict) << c.name;
        EXPECT_EQ(strict->rateDate, c.strictFetches ? c.day : c.day.addDays(-1)) << c.name;
        // With a valid marker the count stays at zero: the day is passed over without asking, not
        // asked and then rejected.
        EXPECT_EQ(services_.mainRequests(c.day), c.strictFetches ? 1 : 0) << c.name;

        if (!c.strictFetches) {
            // The batch ignores the marker and gets 1.17 from the marked day itself; honouring it
            // would have given the 1.15 of the day before.
            EXPECT_EQ(batch(c.day, "GBP").at(S("EUR")), 1.17) << c.name;
            EXPECT_EQ(services_.mainRequests(c.day), 1) << c.name;
            // The marker is put back so that the backfill starts from a marked day too, and not
            // from what the batch left behind.
            put(c.day, c.marker);
            await(ExchangeRateService::backfillRates());
            // Two in total: one request from the batch and one from the backfill.
            EXPECT_EQ(services_.mainRequests(c.day), 2) << c.name;
            EXPECT_EQ(stored(c.day)->at(S("noData")), docstore::Value(false)) << c.name;
        }
    }
}

TEST_F(ExchangeRateServiceTest, OfflineNothingIsAskedAndNoDayIsMarked)
{
    services_.publish(kFriday);
    // Friday is published, so a request sent in spite of being offline would succeed and be
    // noticed.
    setOnline(false);
    EXPECT_EQ(rateForDate(kSunday, "GBP", "EUR"), std::nullopt);
    EXPECT_EQ(rateForForm(kSunday, "GBP", "EUR"), std::nullopt);
    EXPECT_TRUE(batch(kSunday, "GBP").empty());
    await(ExchangeRateService::backfillRates());
    EXPECT_EQ(services_.totalRequests(), 0);
    // Being offline says nothing about whether a day has rates. A marker written now would hide
    // the day from the strict lookup after the connection returns.
    for (int i = 0; i < 14; ++i)
        EXPECT_FALSE(stored(kSunday.addDays(-i))) << keyOf(kSunday.addDays(-i)).toStdString();

    // An older day in the cache is still worth something.
    const QDateTime elevenDaysAgo = kSunday.addDays(-11);
    // This day expired five days ago, so it can be returned only as stale.
    put(elevenDaysAgo, ratesDocument(allRates({{"EUR", 1.19}}), kSunday.addDays(-5)));
    EXPECT_EQ(bestRate("GBP", "EUR"), (BestRateResult{1.19, elevenDaysAgo, RateQuality::stale}));

    // Back online, the days tried while offline are fetched at once.
    setOnline(true);
    EXPECT_EQ(bestRate("GBP", "EUR"), (BestRateResult{1.17, kFriday, RateQuality::live}));
    // One request for Friday shows that the earlier offline attempts left nothing behind that
    // delays it.
    EXPECT_EQ(services_.mainRequests(kFriday), 1);
}

TEST_F(ExchangeRateServiceTest, AServerThatCannotBeReachedDoesNotKeepTheRatesFromBeingAsked)
{
    services_.publish(kFriday);
    docstore::ServerSync sync;
    network_.followServer(&sync);
    // The document server is out of reach while the desktop's connection is still up. isOnline()
    // turns false for the first reason, yet the rate sources are other servers and must still be
    // asked.
    sync.setReachable(false);
    ASSERT_FALSE(network_.isOnline());
    EXPECT_EQ(bestRate("GBP", "EUR"), (BestRateResult{1.17, kFriday, RateQuality::live}));
    EXPECT_EQ(services_.mainRequests(kFriday), 1);
    // Detaches the network status from `sync`, a local that is destroyed at the end of the test
    // while network_ lives on.
    network_.followServer(nullptr);
}

TEST_F(ExchangeRateServiceTest, TheStaleSearchLooksBackThirtyDaysAtTheCacheOnly)
{
    // Only markers and a day just out of reach: nothing.
    put(kFriday, markerDocument(kSunday.addDays(-3), 86'400));
    const QDateTime thirtyDaysAgo = kSunday.addDays(-30);
    // Makes sure the day is a weekday, so that its distance is what rules it out and not the
    // skipping of weekends.
    ASSERT_LT(thirtyDaysAgo.date().dayOfWeek(), 6);
    put(thirtyDaysAgo, ratesDocument(allRates(), kSunday.addDays(-1)));
    EXPECT_EQ(bestRate("GBP", "EUR"), std::nullopt);

    // 28 and 29 days ago are a weekend: the oldest weekday in reach.
    const QDateTime oldestInReach = kSunday.addDays(-27);
    // 27 days before the Sunday is a Monday, so it is the last weekday a search ending at 29 days
    // can reach.
    ASSERT_EQ(oldestInReach.date().dayOfWeek(), 1);
    put(oldestInReach, ratesDocument(allRates({{"EUR", 1.21}}), kSunday.addDays(-1)));
    EXPECT_EQ(bestRate("GBP", "EUR"), (BestRateResult{1.21, oldestInReach, RateQuality::stale}));

    // The web was asked only by the live lookups, for the last week.
    const QString weekAgo = S("/v1/") + keyOf(kSunday.addDays(-6));
    // Guards the loop below, which would pass without checking anything if no request had been
    // made.
    ASSERT_GT(services_.frankfurter.requestCount(), 0);
    // Dates written as year, month, day sort as text in calendar order, so comparing the paths
    // compares the days.
    for (const LocalHttpServer::Request& r : services_.frankfurter.requests())
        EXPECT_GE(r.path, weekAgo);
}

TEST_F(ExchangeRateServiceTest, TheFormAsksTheWebForJustThePairAndCachesNothing)
{
    services_.publish(kFriday);
    // A pair of main currencies asks the main source for just those codes, leaving out GBP as it
    // is the base. A pair with a supplementary code takes both rates from the file, so EUR to AED
    // is 4.66 / 1.1701 and does not mix sources.
    const struct {
        const char* from;
        const char* to;
        const char* target; // the main source's "to", empty for the file
        double rate;
    } cases[] = {
        {"USD", "EUR", "USD,EUR", 1.17 / 1.27},
        {"EUR", "GBP", "EUR", 1 / 1.17},
        {"GBP", "JPY", "JPY", 182.5},
        {"EUR", "AED", "", 4.66 / 1.1701},
        {"UAH", "GBP", "", 1 / 52.4},
    };
    for (const auto& c : cases) {
        services_.clearRequests();
        const std::optional<RateResult> result = rateForForm(kSunday, c.from, c.to);
        ASSERT_TRUE(result) << c.from << "→" << c.to;
        EXPECT_DOUBLE_EQ(result->rate, c.rate) << c.from << "→" << c.to;
        EXPECT_EQ(result->rateDate, kFriday);
        if (*c.target) {
            ASSERT_EQ(services_.frankfurter.requestCount(), 1) << c.from << "→" << c.to;
            EXPECT_EQ(services_.supplemental.requestCount(), 0);
            const LocalHttpServer::Request& r = services_.frankfurter.requests().front();
            EXPECT_EQ(r.query.queryItemValue(S("to")), S(c.target));
            EXPECT_EQ(r.query.queryItemValue(S("from")), S("GBP"));
            EXPECT_EQ(r.header("Accept"), "application/json");
        } else {
            EXPECT_EQ(services_.frankfurter.requestCount(), 0) << c.from << "→" << c.to;
            EXPECT_EQ(services_.supplemental.requestCount(), 1) << c.from << "→" << c.to;
        }
    }
    // The form fetched only part of the table, so storing it would leave an incomplete Friday in
    // the cache.
    EXPECT_FALSE(stored(kFriday));

    // A day the web cannot give is passed over for the day before.
    services_.publish(kThursday);
    // Main currencies only are involved here, so a failing main source is enough to make Friday
    // unusable.
    services_.mainReplies[keyOf(kFriday)] = Reply::json("", 500);
    EXPECT_EQ(rateForForm(kSunday, "GBP", "EUR"), (RateResult{1.17, kThursday}));
}

TEST_F(ExchangeRateServiceTest, BatchRatesAreAgainstTheBaseAndLeaveItOut)
{
    // Friday has no CHF and Thursday has, which the CHF lookup below relies on.
    services_.publish(kFriday, {{"EUR", 1.17}, {"USD", 1.27}});
    services_.publish(kThursday, {{"EUR", 1.16}, {"CHF", 1.08}});

    // Against the pound the day's table is returned as it is, with no GBP entry.
    EXPECT_EQ(batch(kSunday, "GBP"), allRates({{"EUR", 1.17}, {"USD", 1.27}}));

    const RateMap eur = batch(kSunday, "EUR");
    EXPECT_FALSE(eur.contains(S("EUR")));
    // The five are GBP, USD, AED, MDL and UAH: the base drops out and the pound, implied in the
    // stored table, is added at 1 / 1.17.
    ASSERT_EQ(eur.size(), 5u);
    EXPECT_DOUBLE_EQ(eur.at(S("GBP")), 1 / 1.17);
    EXPECT_DOUBLE_EQ(eur.at(S("USD")), 1.27 / 1.17);
    EXPECT_DOUBLE_EQ(eur.at(S("AED")), 4.66 / 1.17);

    // The first day that has the base is used.
    const RateMap chf = batch(kSunday, "CHF");
    EXPECT_DOUBLE_EQ(chf.at(S("EUR")), 1.16 / 1.08);
    // Thursday has no USD and Friday's is not borrowed: a batch comes from one day only.
    EXPECT_FALSE(chf.contains(S("USD")));

    // A base outside the supported currencies gives an empty map, not an error.
    EXPECT_TRUE(batch(kSunday, "ARS").empty());
}

// Prepares one weekday for each state a cached day can be in: fresh, expired, incomplete, marked
// and absent. All ten weekdays of the last 14 days are published, and one of them has a failing
// main source.
TEST_F(ExchangeRateServiceTest, BackfillFetchesOnlyTheWeekdaysThatAreNotFresh)
{
    const QDateTime monday = kSunday.addDays(-6);
    const QDateTime tuesday = kSunday.addDays(-5);
    cache(kFriday);
    put(kThursday, ratesDocument(allRates(), kSunday.addDays(-1)));       // expired
    RateMap withoutAed = allRates();
    withoutAed.erase(S("AED"));
    cache(kWednesday, withoutAed);                                         // incomplete
    put(tuesday, markerDocument(kSunday.addSecs(-60), 86'400));            // a recent marker
    std::vector<QDateTime> weekdays;
    for (int i = 0; i < 14; ++i) {
        const QDateTime day = kSunday.addDays(-i);
        if (day.date().dayOfWeek() < 6) {
            weekdays.push_back(day);
            services_.publish(day);
        }
    }
    ASSERT_EQ(weekdays.size(), 10u);
    // Ten days before the Sunday is a Thursday, so it is among the ten weekdays.
    const QDateTime failing = kSunday.addDays(-10);
    services_.mainReplies[keyOf(failing)] = Reply::json("", 500);

    await(ExchangeRateService::backfillRates());

    EXPECT_EQ(services_.mainRequests(kFriday), 0);
    // Ten weekdays less the fresh Friday make nine, with the failing day and the recently marked
    // Tuesday included.
    EXPECT_EQ(services_.frankfurter.requestCount(), 9);
    EXPECT_EQ(services_.supplemental.requestCount(), 9);
    for (const QDateTime& day : weekdays) {
        const std::optional<docstore::Map> doc = stored(day);
        if (day == failing) {
            // The file did answer for this day, but without the main source nothing is stored, so
            // the day stays open for another attempt.
            EXPECT_FALSE(doc);
            continue;
        }
        ASSERT_TRUE(doc) << keyOf(day).toStdString();
        EXPECT_EQ(doc->at(S("noData")), docstore::Value(false)) << keyOf(day).toStdString();
        EXPECT_TRUE(doc->at(S("rates")).toMap().contains(S("AED"))) << keyOf(day).toStdString();
        // The expired Thursday must have been given a new expiry, not just kept.
        EXPECT_GT(doc->at(S("expiresAt")).asTimestamp(), stamp(kSunday)) << keyOf(day).toStdString();
    }
    EXPECT_TRUE(stored(monday));

    // A second run has nothing left to do but the day that failed.
    services_.clearRequests();
    await(ExchangeRateService::backfillRates());
    // The main reply for the failing day is still a 500, so it is asked once more while the nine
    // stored days are left alone.
    EXPECT_EQ(services_.frankfurter.requestCount(), 1);
    EXPECT_EQ(services_.mainRequests(failing), 1);
}

TEST_F(ExchangeRateServiceTest, WithoutAStoreLookupsStillAnswerFromTheWeb)
{
    orvello::PlatformServices::install(nullptr);
    // This registry has a core and an HTTP client but no document store, so there is no cache to
    // read or write.
    platform::PluginRegistry bare;
    bare.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
    bare.add<platform::HttpClient>(QString::fromLatin1(platform::plugins::kHttp), std::make_shared<platform::QtHttpClient>());
    orvello::PlatformServices::install(&bare);
    services_.publish(kFriday);
    EXPECT_EQ(rateForDate(kSunday, "GBP", "EUR"), (RateResult{1.17, kFriday}));
    EXPECT_EQ(rateForForm(kSunday, "GBP", "EUR"), (RateResult{1.17, kFriday}));
    // The backfill has nowhere to store a day here; it must simply come to an end without an
    // error.
    await(ExchangeRateService::backfillRates());
    // `bare` is a local and about to be destroyed, so the fixture's registry is installed again
    // before the test returns.
    orvello::PlatformServices::install(&registry_);
}

} // namespace

} // namespace exchange_rate_service_test
