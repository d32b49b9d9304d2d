/*
 * Checks how LocationService turns an IP geolocation answer into a LocationData, partly over HTTP
 * against a server in the test process and partly on literal bytes. The fixture installs a
 * registry holding an app core and an HTTP client, and a setting overridden in that core points
 * the service at the local server. Request counts then show that a service instance asks once and
 * keeps the outcome, good or bad. The parse tests need none of this and call the static functions
 * directly.
 */
#include "app/shared/services/location_service.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using orvello::LocationData;
using orvello::LocationService;
using testing_support::await;

// The IP geolocation service on 127.0.0.1: one canned answer.
class FakeIpService : public testing_support::LocalHttpServer {
public:
    FakeIpService()
    {
        // Both members are read when the handler runs, so a test can set or change them after the
        // server exists.
        setHandler([this](const Request&) { return Reply::json(body, status); });
    }

    int status = 200;
    QByteArray body;
};

// Carries more than the lookup keeps: the tests compare country name, country code and currency
// only.
const QByteArray kLondon = R"({"ip":"203.0.113.7","city":"London","region":"England","country_code":"GB",
    "country_name":"United Kingdom","timezone":"Europe/London","currency":"GBP","currency_name":"Pound",
    "latitude":51.5,"longitude":-0.12})";

class LocationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), QStringLiteral("1.0.0+1"));
        core_->overrideSetting(LocationService::urlSettingKey(), server_.address());
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
        registry_.add<platform::HttpClient>(QString::fromLatin1(platform::plugins::kHttp),
                                            std::make_shared<platform::QtHttpClient>());
        orvello::PlatformServices::install(&registry_);
    }
    // The registry was installed by address and is a member of this fixture, so it has to be
    // uninstalled before the fixture is destroyed.
    void TearDown() override { orvello::PlatformServices::install(nullptr); }

    QTemporaryDir dir_;
    FakeIpService server_;
    std::shared_ptr<platform::LocalAppCore> core_;
    platform::PluginRegistry registry_;
};

TEST_F(LocationServiceTest, TwoEarlyCallsShareOneRequestAndLaterCallsMakeNone)
{
    server_.body = kLondon;
    // Holding the answer keeps the first lookup unfinished while the second call is made;
    // otherwise the second could simply find a stored result.
    server_.hold();
    LocationService service;
    QSignalSpy changed(&service, &LocationService::locationChanged);

    // The outer optional says whether the call has finished, the inner one whether it found a
    // location, so a finished failure differs from a pending call.
    std::optional<std::optional<LocationData>> first, second;
    // The coroutine reaches service through the lambda's capture, so collect has to outlive both
    // tasks.
    auto collect = [&service](std::optional<std::optional<LocationData>>& out) -> QCoro::Task<> {
        out = co_await service.fetch();
    };
    QCoro::Task<> a = collect(first);
    QCoro::Task<> b = collect(second);
    ASSERT_TRUE(testing_support::waitUntil([&] { return server_.requestCount() == 1; }));
    server_.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return first && second; }));

    const LocationData london(QStringLiteral("United Kingdom"), QStringLiteral("GB"), QStringLiteral("GBP"));
    EXPECT_EQ(*first, london);
    EXPECT_EQ(*second, london);
    EXPECT_EQ(server_.requests().back().path, QStringLiteral("/json/"));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(service.location());
    EXPECT_EQ(*service.location(), london);

    // A call after the answer gets the same location, and the count of 1 shows that it came
    // without a second request.
    EXPECT_EQ(await(service.fetch()), london);
    EXPECT_EQ(server_.requestCount(), 1);
}

TEST_F(LocationServiceTest, AFailedLookupIsNotRetriedInTheSameRun)
{
    // The body is a good answer, so the status alone makes this lookup fail.
    server_.status = 503;
    server_.body = kLondon;
    LocationService service;
    EXPECT_EQ(await(service.fetch()), std::nullopt);
    // From here a new request would succeed, so a second empty result shows that the failure was
    // remembered.
    server_.status = 200;
    EXPECT_EQ(await(service.fetch()), std::nullopt);
    EXPECT_EQ(server_.requestCount(), 1);
    EXPECT_FALSE(service.location());
}

TEST_F(LocationServiceTest, AnUnreachableServiceGivesNoLocation)
{
    // Nothing listens on the discard port of this machine.
    core_->overrideSetting(LocationService::urlSettingKey(), QStringLiteral("http://127.0.0.1:9"));
    LocationService service;
    EXPECT_EQ(await(service.fetch()), std::nullopt);
}

TEST(LocationServiceParseTest, AnswersAreReadByTheLookupsRules)
{
    // Name and code must be present as text, while currency may be absent or null. A wrong type
    // spoils the whole answer even in a field that is not kept, such as city or latitude. Only
    // status 200 passes: 203 with a full body gives nothing.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        std::optional<LocationData> expected;
    } cases[] = {
        {"full answer", 200, kLondon, LocationData("United Kingdom", "GB", QStringLiteral("GBP"))},
        {"no currency", 200, R"({"country_name":"Kosovo","country_code":"XK"})", LocationData("Kosovo", "XK", std::nullopt)},
        {"null fields count as absent", 200, R"({"country_name":"France","country_code":"FR","city":null,"currency":null})",
         LocationData("France", "FR", std::nullopt)},
        {"latitude as text", 200, R"({"country_name":"France","country_code":"FR","latitude":"48.8"})", std::nullopt},
        {"city as a number", 200, R"({"country_name":"France","country_code":"FR","city":7})", std::nullopt},
        {"currency as a number", 200, R"({"country_name":"France","country_code":"FR","currency":978})", std::nullopt},
        {"missing country code", 200, R"({"country_name":"France"})", std::nullopt},
        {"country name not a string", 200, R"({"country_name":1,"country_code":"FR"})", std::nullopt},
        {"not an object", 200, R"(["GB"])", std::nullopt},
        {"not JSON", 200, "<html>rate limited</html>", std::nullopt},
        {"other status", 429, kLondon, std::nullopt},
        {"other success status", 203, kLondon, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocationService::parseResponse(c.status, c.body), c.expected) << c.name;
}

TEST(LocationServiceParseTest, TheEndpointIsTheJsonPathOfTheSetAddress)
{
    // With or without a trailing slash in the setting, exactly one slash precedes json.
    EXPECT_EQ(LocationService::endpointFor(QStringLiteral("https://ipapi.co")), QUrl("https://ipapi.co/json/"));
    EXPECT_EQ(LocationService::endpointFor(QStringLiteral("http://127.0.0.1:8080/")), QUrl("http://127.0.0.1:8080/json/"));
}

} // namespace
