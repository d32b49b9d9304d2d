/*
 * Runs the registry look-up from the app's service through the local functions and a real HTTP
 * client to a small server on this machine, and checks what comes back. The fixture wires these
 * together and turns a failed look-up into the words a screen would show. Two tests go the whole
 * way, for a found record and for the ways a look-up fails. The others call the service's own
 * steps directly: building the request and checking an answer's keys. Each look-up must be awaited
 * while its fixture is alive, since the callable points into it.
 */
#include "app/features/vehicles/services/dvla_service.h"

#include "platform/core/local/local_app_core.h"
#include "platform/functions/local/local_functions.h"
#include "platform/functions/vehicle_registry_functions.h"
#include "platform/http/local/qt_http_client.h"

#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dvla_service_test {

using orvello::DvlaAnswerTypeError;
using orvello::DvlaService;
using testing_support::await;
using testing_support::LocalHttpServer;

namespace {

// The app's own functions with the registry lookup on them, asking a
// stand-in registry that knows AB12CDE only.
struct DvlaFixture {
    // The members are built in this order and destroyed in reverse: the core needs the directory's
    // path, and the functions need the core.
    QTemporaryDir dir;
    std::shared_ptr<platform::LocalAppCore> core = std::make_shared<platform::LocalAppCore>(dir.path(), dir.path(), QStringLiteral("1"));
    platform::LocalFunctions functions{core, [] { return platform::CallContext{QStringLiteral("u1"), QStringLiteral("a@example.com"), true}; }};
    LocalHttpServer registry;

    // The address is known only once the server member exists, so the setting that points the
    // function at it is written here. A test may override the setting or the handler again
    // afterwards.
    DvlaFixture()
    {
        platform::registerVehicleRegistryFunction(functions, core, std::make_shared<platform::QtHttpClient>(),
            platform::fixedVehicleRegistryKey(QStringLiteral("k-123")));
        core->overrideSetting(platform::vehicle_registry::urlSettingKey(), registry.address() + QStringLiteral("/vehicles"));
        registry.setHandler([](const LocalHttpServer::Request& request) {
            if (QJsonDocument::fromJson(request.body).object().value(QStringLiteral("registrationNumber")).toString() == u"AB12CDE")
                return LocalHttpServer::Reply::json(R"({"registrationNumber": "AB12CDE", "make": "VAUXHALL", "colour": "RED",
                    "taxStatus": "SORN", "motExpiryDate": "2026-11-30", "engineCapacity": 1364, "markedForExport": false})");
            return LocalHttpServer::Reply::json(R"({"errors": [{"status": "404", "title": "Vehicle Not Found"}]})", 404);
        });
    }

    // Captures the fixture itself, so the returned callable must not outlive it.
    orvello::DvlaCallable callable()
    {
        return [this](QVariantMap request) { return functions.call(DvlaService::kFunctionName, request); };
    }

    // What the screens would show for the lookup of `registration`, or
    // empty when it succeeded.
    QString failureShown(const QString& registration)
    {
        try {
            await(DvlaService::lookup(registration, callable()));
        } catch (...) {
            return DvlaService::failureMessage(std::current_exception());
        }
        return {};
    }
};

} // namespace

TEST(DvlaService, LooksTheNormalisedRegistrationUpAndAnswersTheRecord)
{
    DvlaFixture f;
    const QVariantMap record = await(DvlaService::lookup(QStringLiteral("ab 12 cde"), f.callable()));

    // The asserted count also guards the front() below, which needs at least one request.
    ASSERT_EQ(f.registry.requestCount(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(f.registry.requests().front().body).object().value(QStringLiteral("registrationNumber")).toString(),
        QStringLiteral("AB12CDE"));
    EXPECT_EQ(record.value(QStringLiteral("registrationNumber")).toString(), QStringLiteral("AB12CDE"));
    EXPECT_EQ(record.value(QStringLiteral("make")).toString(), QStringLiteral("VAUXHALL"));
    EXPECT_EQ(record.value(QStringLiteral("taxStatus")).toString(), QStringLiteral("SORN"));
    EXPECT_EQ(record.value(QStringLiteral("motExpiryDate")).toString(), QStringLiteral("2026-11-30"));
    EXPECT_EQ(record.value(QStringLiteral("engineCapacity")).toLongLong(), 1364);
    // Compared as a QVariant and not through toBool(), which would also give false for a missing
    // key.
    EXPECT_EQ(record.value(QStringLiteral("markedForExport")), QVariant(false));
}

// Each case breaks a different step between the service and the registry. An unknown vehicle has
// its own sentence; the other failures keep their message behind "DVLA lookup failed: ".
TEST(DvlaService, TheScreensWordsForEachWayALookupFails)
{
    struct Case {
        const char* name;
        std::function<void(DvlaFixture&)> arrange;
        QString registration;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"the registry lacks the vehicle", {}, QStringLiteral("ZZ99 ZZZ"), QStringLiteral("Vehicle not found — check the registration")},
        {"not set up",
            [](DvlaFixture& f) { f.core->overrideSetting(platform::vehicle_registry::urlSettingKey(), QString()); },
            QStringLiteral("AB12CDE"), QStringLiteral("DVLA lookup failed: This service is not set up on this installation (lookupVehicle).")},
        {"no answer in time",
            [](DvlaFixture& f) {
                // The short timeout goes with a reply that never comes, so the case ends quickly
                // and by the time limit alone.
                f.core->overrideSetting(platform::vehicle_registry::timeoutSettingKey(), 1);
                f.registry.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::stalled(); });
            },
            QStringLiteral("AB12CDE"), QStringLiteral("DVLA lookup failed: The vehicle registry did not answer in time.")},
        {"a body that is not a record",
            [](DvlaFixture& f) {
                // The reply arrives normally but its body is no JSON, so the failure comes from
                // reading it and not from the connection.
                f.registry.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json("<html>maintenance</html>"); });
            },
            QStringLiteral("AB12CDE"), QStringLiteral("DVLA lookup failed: The vehicle registry's answer could not be read.")},
        {"not a registration", {}, QStringLiteral("AB-12"), QStringLiteral("DVLA lookup failed: A registration is letters and digits only.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, because arrange changes settings and handlers that would
        // otherwise reach the next one.
        DvlaFixture f;
        // Cases with nothing to arrange hold an empty function, and calling that would throw.
        if (c.arrange)
            c.arrange(f);
        EXPECT_EQ(f.failureShown(c.registration), c.shown);
    }
    // A type error is not a look-up failure in these words, so its text follows a plain "Error: ".
    // It is made by hand, as no case above produces one.
    EXPECT_EQ(DvlaService::failureMessage(std::make_exception_ptr(DvlaAnswerTypeError("engineCapacity is not a whole number."))),
        QStringLiteral("Error: engineCapacity is not a whole number."));
}

// Wrong types are refused, with two exceptions: a date that is no text is left out, and a null
// counts as unset. A text that is no date passes unchanged. Whole numbers may exceed 32 bits, as
// 3000000000 does, but 10000000000000000 lies beyond 2^53 (9007199254740992), where a double no
// longer tells neighbouring whole numbers apart, and is refused as a real and as an integer alike.
TEST(DvlaService, AnAnswerIsCheckedKeyByKey)
{
    struct Case {
        const char* name;
        QVariantMap answer;
        bool typeError;
        QVariantMap record;
    };
    const std::vector<Case> cases = {
        {"no registration is no error", {{"make", "FORD"}}, false, {{"make", "FORD"}}},
        {"keys outside the record are dropped", {{"registrationNumber", "AB1"}, {"owner", "someone"}}, false, {{"registrationNumber", "AB1"}}},
        {"a date that is no text reads as unset", {{"taxDueDate", 20270301}, {"motExpiryDate", "not a date"}}, false,
            {{"motExpiryDate", "not a date"}}},
        {"a whole number may cross as a real", {{"yearOfManufacture", 2019.0}}, false, {{"yearOfManufacture", qint64(2019)}}},
        {"a null is unset", {{"colour", QVariant::fromValue(nullptr)}}, false, {}},
        {"a whole number wider than 32 bits", {{"revenueWeight", 3.0e9}}, false, {{"revenueWeight", qint64(3000000000)}}},
        {"a whole number no double counts in ones", {{"revenueWeight", 1.0e16}}, true, {}},
        {"an integer as wide", {{"co2Emissions", qint64(10000000000000000)}}, true, {}},
        {"a real engine size", {{"engineCapacity", 1499.5}}, true, {}},
        {"a flag as text", {{"markedForExport", "false"}}, true, {}},
        {"a number for a text", {{"make", 7}}, true, {}},
        {"a list for a number", {{"revenueWeight", QVariantList{1}}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected record is not looked at in these cases, since recordFrom must throw instead
        // of returning the keys that were fine.
        if (c.typeError) {
            EXPECT_THROW(DvlaService::recordFrom(c.answer), DvlaAnswerTypeError);
            continue;
        }
        EXPECT_EQ(DvlaService::recordFrom(c.answer), c.record);
    }
}

TEST(DvlaService, ARegistrationLosesItsSpacesAndIsUpperCased)
{
    // Leading, inner and trailing spaces all go, so " ab 12 cde " is asked for as "AB12CDE".
    EXPECT_EQ(DvlaService::request(QStringLiteral(" ab 12 cde ")), (QVariantMap{{QStringLiteral("registrationNumber"), QStringLiteral("AB12CDE")}}));
    // Only spaces go; other whitespace is the caller's to see refused.
    EXPECT_EQ(DvlaService::normalisedRegistration(QStringLiteral("ab\t12")), QStringLiteral("AB\t12"));
}

} // namespace dvla_service_test
