/*
 * Checks the "lookupVehicle" function against a local HTTP server that plays the registry.
 * RegistryFixture joins a functions service, the settings, a replaceable key and that server, so a
 * test changes one of them and then calls lookup or failureOf. A call goes through the registered
 * function to an HTTP POST, and the reply comes back as a filtered map or as a FunctionsError. The
 * table of refusals also checks that the key shows up neither in messages nor in log lines, and
 * the last test ties the key to secure storage.
 */
#include "platform/functions/vehicle_registry_functions.h"

#include "platform/core/local/local_app_core.h"
#include "platform/functions/local/local_functions.h"
#include "platform/http/local/qt_http_client.h"
#include "platform/secure_storage/local/local_secure_storage.h"

#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace vehicle_registry_functions_test {

using platform::CallContext;
using platform::FunctionsError;
using testing_support::await;
using testing_support::LocalHttpServer;

namespace {

const QString kKey = QStringLiteral("dvla-key-5a4b3c2d1e");

// Besides ordinary fields it holds three that must not reach the answer: realDrivingEmissions is
// null, artEndDate is a number where a text date is expected, and someNewKey is a key the function
// does not pass on.
const QByteArray kRecord = R"({"registrationNumber": "AB12CDE", "taxStatus": "Taxed", "taxDueDate": "2027-03-01",
    "motStatus": "Valid", "motExpiryDate": "2027-05-14", "make": "FORD", "colour": "BLUE", "yearOfManufacture": 2019,
    "engineCapacity": 1499, "co2Emissions": 112, "fuelType": "PETROL", "markedForExport": false, "typeApproval": "M1",
    "monthOfFirstRegistration": "2019-06", "dateOfLastV5CIssued": "2023-01-20", "automatedVehicle": false,
    "euroStatus": "EURO 6", "realDrivingEmissions": null, "artEndDate": 20270301, "someNewKey": "ignored"})";

struct RegistryFailure {
    QString code;
    QString message;
};

// A local functions service with the lookup on it, asking the stand-in
// registry.
struct RegistryFixture {
    // The directory comes first because the core is given its path. The callbacks read key and
    // signedIn through this, so the fixture must not move, and a test may change both after
    // construction: they are read when a callback runs, not when it is registered.
    QTemporaryDir dir;
    std::shared_ptr<platform::LocalAppCore> core = std::make_shared<platform::LocalAppCore>(dir.path(), dir.path(), QStringLiteral("1"));
    std::optional<QString> key = kKey;
    bool signedIn = true;
    platform::LocalFunctions functions{core, [this] {
                                           return signedIn ? CallContext{QStringLiteral("u1"), QStringLiteral("a@example.com"), true}
                                                           : CallContext{};
                                       }};
    LocalHttpServer registry;

    RegistryFixture()
    {
        // The provider is built from the current key and run at once, inside the callback, so a
        // key reset after registration counts as missing. Passing fixedVehicleRegistryKey(kKey)
        // directly would pin the first value.
        platform::registerVehicleRegistryFunction(functions, core, std::make_shared<platform::QtHttpClient>(),
            [this] { return platform::fixedVehicleRegistryKey(key.value_or(QString()))(); });
        core->overrideSetting(platform::vehicle_registry::urlSettingKey(), registry.address() + QStringLiteral("/vehicle-enquiry/v1/vehicles"));
        registry.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(kRecord); });
    }

    QVariantMap lookup(const QString& registration)
    {
        return await(functions.call(QStringLiteral("lookupVehicle"), {{QStringLiteral("registrationNumber"), registration}}));
    }

    // Gives nullopt when the call succeeds, so callers check for a value first. Only
    // FunctionsError is caught; any other exception goes on to the test.
    std::optional<RegistryFailure> failureOf(const QVariantMap& data)
    {
        try {
            await(functions.call(QStringLiteral("lookupVehicle"), data));
        } catch (const FunctionsError& e) {
            return RegistryFailure{e.code(), e.message()};
        }
        return std::nullopt;
    }
};

QVariantMap registrationData(const QVariant& registration) { return {{QStringLiteral("registrationNumber"), registration}}; }

// Every log line written while it lives, debug ones included.
class RegistryLogCapture {
public:
    RegistryLogCapture()
    {
        // Turns on debug output for all categories, so that a key logged at debug level would be
        // seen too.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        // The list is static and outlives each capture, so lines from an earlier one are dropped
        // first.
        lines() = QStringList();
        // A Qt message handler is a plain function pointer, so the lambda cannot capture this; it
        // reaches the list through the static lines().
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    // The handler and the filter rules are process-wide. Without putting the handler back, the log
    // output of later tests would end up in the list instead of where it went before.
    ~RegistryLogCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST(VehicleRegistryFunction, PostsTheRegistrationWithTheKeyInItsHeaderAndAnswersTheRecordsKeys)
{
    RegistryFixture f;
    // Case and spacing are normalised before sending: "ab12 cde" goes out as "AB12CDE", as the
    // body comparison below shows.
    const QVariantMap answer = f.lookup(QStringLiteral("ab12 cde"));

    ASSERT_EQ(f.registry.requestCount(), 1);
    const LocalHttpServer::Request& sent = f.registry.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, QStringLiteral("/vehicle-enquiry/v1/vehicles"));
    EXPECT_EQ(sent.header("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(), (QJsonObject{{QStringLiteral("registrationNumber"), QStringLiteral("AB12CDE")}}));
    EXPECT_FALSE(sent.body.contains(kKey.toUtf8()));

    EXPECT_EQ(answer.value(QStringLiteral("registrationNumber")).toString(), QStringLiteral("AB12CDE"));
    EXPECT_EQ(answer.value(QStringLiteral("make")).toString(), QStringLiteral("FORD"));
    EXPECT_EQ(answer.value(QStringLiteral("taxDueDate")).toString(), QStringLiteral("2027-03-01"));
    EXPECT_EQ(answer.value(QStringLiteral("engineCapacity")).toInt(), 1499);
    // The type is checked because toBool() on a missing value gives false as well and would hide a
    // lost field.
    EXPECT_EQ(answer.value(QStringLiteral("markedForExport")).typeId(), QMetaType::Bool);
    EXPECT_FALSE(answer.contains(QStringLiteral("someNewKey")));
    EXPECT_FALSE(answer.contains(QStringLiteral("realDrivingEmissions"))) << "a null is no value";
    EXPECT_FALSE(answer.contains(QStringLiteral("artEndDate"))) << "a date that is not text reads as unset";
}

TEST(VehicleRegistryFunction, RefusalsAndFailuresHaveClearCodesAndNeverTheKey)
{
    // arrange is run on a fresh fixture before the call and may be empty. reachesRegistry tells
    // whether the fixture's server should see a request, so the cases refused up front are shown
    // to send nothing to it.
    struct Case {
        const char* name;
        std::function<void(RegistryFixture&)> arrange;
        QVariantMap data;
        QString code;
        QString messagePart;
        bool reachesRegistry;
    };
    // Builds an arrange step. Status and body are captured by value at both levels, since the
    // handler runs after reply has returned.
    const auto reply = [](int status, QByteArray body) {
        return [status, body](RegistryFixture& f) {
            f.registry.setHandler([status, body](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(body, status); });
        };
    };
    const QVariantMap ok = registrationData(QStringLiteral("AB12CDE"));
    // This reply contains the key itself, so a function that passed the registry's error text on
    // to the caller or the log would be caught by the checks below.
    const QByteArray echoingKey = "{\"errors\":[{\"status\":\"403\",\"detail\":\"key " + kKey.toUtf8() + " refused\"}]}";
    // The cases down to "too long" are refused without a request; those from "no such vehicle" to
    // "a huge answer" judge the reply. Numbers must be exact: 1499.5 has a fraction, and
    // 10000000000000000 lies above 2^53 = 9007199254740992, beyond which a double can no longer
    // hold every whole number. The huge answer is well-formed JSON and is refused all the same;
    // its make alone is 200 * 1024 = 204800 characters.
    const std::vector<Case> cases = {
        {"no address", [](RegistryFixture& f) { f.core->overrideSetting(platform::vehicle_registry::urlSettingKey(), QString()); }, ok,
            "unavailable", "not set up", false},
        {"no key", [](RegistryFixture& f) { f.key.reset(); }, ok, "unavailable", "no key", false},
        {"signed out", [](RegistryFixture& f) { f.signedIn = false; }, ok, "unauthenticated", "Sign in", false},
        {"no registration", {}, QVariantMap{}, "invalid-argument", "registrationNumber", false},
        {"registration not text", {}, registrationData(12), "invalid-argument", "registrationNumber", false},
        {"only spaces", {}, registrationData(QStringLiteral("   ")), "invalid-argument", "letters and digits", false},
        {"not letters and digits", {}, registrationData(QStringLiteral("AB12/../x")), "invalid-argument", "letters and digits", false},
        {"too long", {}, registrationData(QString(40, u'A')), "invalid-argument", "letters and digits", false},
        {"no such vehicle", reply(404, R"({"errors":[{"status":"404","title":"Vehicle Not Found"}]})"), ok, "not-found", "AB12CDE", true},
        {"refused registration", reply(400, "{}"), ok, "invalid-argument", "registration", true},
        {"refused key", reply(403, echoingKey), ok, "unavailable", "key", true},
        {"busy", reply(429, "{}"), ok, "unavailable", "busy", true},
        {"failing", reply(503, "<html>down</html>"), ok, "unavailable", "503", true},
        {"odd status", reply(418, "{}"), ok, "internal", "418", true},
        {"not json", reply(200, "<html>hello</html>"), ok, "internal", "could not be read", true},
        {"a list, not a record", reply(200, "[1, 2]"), ok, "internal", "could not be read", true},
        {"truncated", reply(200, R"({"registrationNumber": "AB1)"), ok, "internal", "could not be read", true},
        {"a real engine size", reply(200, R"({"registrationNumber": "AB12CDE", "engineCapacity": 1499.5})"), ok, "internal",
            "engineCapacity", true},
        {"a weight no double counts in ones", reply(200, R"({"registrationNumber": "AB12CDE", "revenueWeight": 10000000000000000})"), ok,
            "internal", "revenueWeight", true},
        {"a flag as text", reply(200, R"({"registrationNumber": "AB12CDE", "markedForExport": "no"})"), ok, "internal", "markedForExport",
            true},
        {"a huge answer", reply(200, "{\"make\": \"" + QByteArray(200 * 1024, 'x') + "\"}"), ok, "internal", "could not be read", true},
        {"no answer in time",
            [](RegistryFixture& f) {
                // A low limit lets the stalled reply run into the timeout soon. The request has
                // arrived by then, so reachesRegistry is true although no answer came.
                f.core->overrideSetting(platform::vehicle_registry::timeoutSettingKey(), 1);
                f.registry.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::stalled(); });
            },
            ok, "unavailable", "in time", true},
        {"nobody listening",
            [](RegistryFixture& f) { f.core->overrideSetting(platform::vehicle_registry::urlSettingKey(), QStringLiteral("http://127.0.0.1:1/v1")); },
            ok, "unavailable", "cannot be reached", false},
        {"not a web address",
            [](RegistryFixture& f) { f.core->overrideSetting(platform::vehicle_registry::urlSettingKey(), QStringLiteral("ftp://example/v1")); },
            ok, "unavailable", "not a web address", false},
    };
    const RegistryLogCapture logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryFixture f;
        if (c.arrange)
            c.arrange(f);
        const std::optional<RegistryFailure> failure = f.failureOf(c.data);
        // The dereferences below need a value, so a case that unexpectedly succeeds ends the test
        // here.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, c.code);
        EXPECT_TRUE(failure->message.contains(c.messagePart)) << failure->message.toStdString();
        EXPECT_FALSE(failure->message.contains(kKey));
        EXPECT_EQ(f.registry.requestCount() > 0, c.reachesRegistry);
    }
    EXPECT_FALSE(RegistryLogCapture::lines().isEmpty()) << "the failures are logged";
    for (const QString& line : RegistryLogCapture::lines())
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
}

TEST(VehicleRegistryFunction, ReadsItsKeyFromSecureStorageAndNotFromTheSettings)
{
    QTemporaryDir dir;
    auto storage = std::make_shared<platform::LocalSecureStorage>(dir.path(), platform::LocalSecureStorage::Options{.useKeychain = false});
    const platform::VehicleRegistryKeyProvider provider = platform::vehicleRegistryKeyIn(storage);
    // The provider is made before the key is written and still finds it afterwards, so it reads
    // the storage when it is run rather than when it is created.
    EXPECT_FALSE(await(provider()));
    await(storage->write(platform::vehicle_registry::apiKeyStorageKey(), kKey));
    EXPECT_EQ(await(provider()), kKey);

    // A key put in the settings instead is not taken: the call stays
    // unavailable rather than sending what a settings file holds.
    RegistryFixture f;
    f.key.reset();
    f.core->overrideSetting(platform::vehicle_registry::apiKeyStorageKey(), QStringLiteral("from-settings"));
    const std::optional<RegistryFailure> failure = f.failureOf(registrationData(QStringLiteral("AB12CDE")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, QStringLiteral("unavailable"));
    EXPECT_EQ(f.registry.requestCount(), 0);
}

} // namespace vehicle_registry_functions_test
