/*
 * Runs LocalFunctions in process: handlers are registered by name, called by name, and the answer
 * or the error code is checked. A call hands the Fixture's caller and the data to the handler; a
 * thrown FunctionsError keeps its code on the way back, while a std::runtime_error turns into
 * "internal". Names of outside services are also gated by settings in the core, so a handler alone
 * is not enough for them. Every test builds its own Fixture, so handlers and settings do not carry
 * over.
 */
#include "platform/functions/local/local_functions.h"

#include "platform/core/local/local_app_core.h"

#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using platform::CallContext;
using platform::FunctionsError;
using platform::LocalFunctions;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Members are built top to bottom and destroyed in reverse: the core needs the directory's path,
// and functions needs the core. The caller lambda holds this, so a Fixture must stay where it was
// built.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<platform::LocalAppCore> core =
        std::make_shared<platform::LocalAppCore>(dir.path(), dir.path(), QStringLiteral("1.0.0+1"));
    QString uid = QStringLiteral("user-1");
    LocalFunctions functions{core, [this] { return CallContext{uid, QStringLiteral("a@example.com"), true}; }};
};

} // namespace

TEST(LocalFunctions, AHandlerGetsTheCallerAndTheDataAndItsAnswerComesBack)
{
    Fixture f;
    f.functions.registerHandler("capturePayPalOrderEcho", [](CallContext ctx, QVariantMap data) -> QCoro::Task<QVariantMap> {
        co_return QVariantMap{{"uid", ctx.uid}, {"orderId", data.value("orderId")}};
    });
    const QVariantMap answer = await(f.functions.call("capturePayPalOrderEcho", {{"orderId", "O-1"}}));
    EXPECT_EQ(answer.value("uid").toString(), "user-1");
    EXPECT_EQ(answer.value("orderId").toString(), "O-1");
}

TEST(LocalFunctions, ErrorCodes)
{
    Fixture f;
    f.functions.registerHandler("adminListUsers", [](CallContext, QVariantMap) -> QCoro::Task<QVariantMap> {
        throw FunctionsError("permission-denied", "You are not an administrator.");
        // Never reached, but the co_return makes the lambda a coroutine. Without it the body would
        // be a plain function, and the exception would leave the handler call itself instead of
        // travelling in the returned task.
        co_return QVariantMap();
    });
    f.functions.registerHandler("clearUserData", [](CallContext, QVariantMap) -> QCoro::Task<QVariantMap> {
        throw std::runtime_error("disk on fire /secret/path");
        co_return QVariantMap();
    });
    EXPECT_EQ(errorCodeOf(f.functions.call("adminListUsers")), "permission-denied");
    EXPECT_EQ(errorCodeOf(f.functions.call("clearUserData")), "internal");
    // No handler was registered under this name and it is not an outside service, hence a
    // different code from the names below, which have no handler either.
    EXPECT_EQ(errorCodeOf(f.functions.call("noSuchFunction")), "not-found");
    // Outside services answer "unavailable" until set up, with or without
    // a handler.
    EXPECT_EQ(errorCodeOf(f.functions.call("callClaude", {{"messages", QVariantList()}})), "unavailable");
    EXPECT_EQ(errorCodeOf(f.functions.call("lookupVehicle")), "unavailable");
    EXPECT_EQ(errorCodeOf(f.functions.call("createPayPalOrder")), "unavailable");
}

TEST(LocalFunctions, AnInternalFailureDoesNotLeakItsText)
{
    Fixture f;
    f.functions.registerHandler("x", [](CallContext, QVariantMap) -> QCoro::Task<QVariantMap> {
        throw std::runtime_error("/secret/path");
        co_return QVariantMap();
    });
    try {
        await(f.functions.call("x"));
        FAIL();
    } catch (const FunctionsError& e) {
        EXPECT_FALSE(e.message().contains("/secret/path"));
    }
}

TEST(LocalFunctions, AnOutsideServiceRunsOnceItsSettingsAreSet)
{
    Fixture f;
    int runs = 0;
    f.functions.registerHandler("createPayPalOrder", [&runs](CallContext, QVariantMap data) -> QCoro::Task<QVariantMap> {
        ++runs;
        co_return QVariantMap{{"orderId", data.value("orderId")}};
    });
    EXPECT_EQ(errorCodeOf(f.functions.call("createPayPalOrder", {{"orderId", "O-1"}})), "unavailable");
    f.core->overrideSetting("functions.paypal.url", "http://127.0.0.1:1/");
    f.core->overrideSetting("functions.paypal.clientId", "c");
    // Address and client id are set by now, so one missing value out of three is enough to hold
    // the call back before the handler; runs stays 0.
    EXPECT_EQ(errorCodeOf(f.functions.call("createPayPalOrder")), "unavailable") << "the secret is still missing";
    EXPECT_EQ(runs, 0);
    f.core->overrideSetting("functions.paypal.clientSecret", "s");
    EXPECT_EQ(await(f.functions.call("createPayPalOrder", {{"orderId", "O-1"}})).value("orderId"), "O-1");
    EXPECT_EQ(runs, 1);
}

TEST(LocalFunctions, DataAndAnswersCrossAsJson)
{
    Fixture f;
    f.functions.registerHandler("echo", [](CallContext, QVariantMap data) -> QCoro::Task<QVariantMap> {
        co_return QVariantMap{{"nested", QVariantMap{{"list", QVariantList{1, "two", true}}}}, {"in", data}};
    });
    const QVariantMap answer = await(f.functions.call("echo", {{"n", 5}, {"when", QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}}));
    EXPECT_EQ(answer.value("nested").toMap().value("list").toList().size(), 3);
    // JSON has a single number type, so the 5 is compared as a double.
    EXPECT_EQ(answer.value("in").toMap().value("n").toDouble(), 5.0);
    // A value JSON has no type for arrives in its text form.
    EXPECT_EQ(answer.value("in").toMap().value("when").typeId(), QMetaType::QString);
}
