/*
 * Calls a function through RemoteFunctions on a device connected to a server in the same process,
 * and checks whose handler runs and whom it sees as the caller. The one test goes through the
 * states in order: signed out, signed in, then server stopped, with error codes checked in each.
 * The server's handler returns the data with the caller's uid and email added, so one answer shows
 * both the data's round trip and the identity.
 */
#include "tests/platform/remote/remote_fixture.h"

#include "server/function_service.h"

#include "platform/functions/local/local_functions.h"
#include "platform/functions/remote/remote_functions.h"

using testing_support::await;

TEST(RemoteFunctions, CallsRunOnTheServerAsTheSignedInAccount)
{
    RemoteServer server;
    server.server->functions().functions().registerHandler(QStringLiteral("whoAmI"),
        [](platform::CallContext caller, QVariantMap data) -> QCoro::Task<QVariantMap> {
            QVariantMap answer = data;
            answer[QStringLiteral("uid")] = caller.uid;
            answer[QStringLiteral("email")] = caller.email;
            co_return answer;
        });
    RemoteDevice device(server.url());
    platform::RemoteFunctions functions(device.connection);
    // The app registers its handlers on whichever service it has; the
    // server's own run.
    bool ranHere = false;
    functions.registerHandler(QStringLiteral("whoAmI"), [&ranHere](platform::CallContext, QVariantMap) -> QCoro::Task<QVariantMap> {
        ranHere = true;
        co_return QVariantMap();
    });

    // Gives an empty string when the call succeeds, so an unexpected success fails the comparison
    // with a code.
    const auto refusedCode = [&](const QString& name) {
        try {
            await(functions.call(name));
        } catch (const platform::FunctionsError& e) {
            return e.code();
        }
        return QString();
    };
    EXPECT_EQ(refusedCode(QStringLiteral("whoAmI")), QStringLiteral("unauthenticated"));

    const QString uid = await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword)).uid;
    QVariantMap data;
    data[QStringLiteral("n")] = 3;
    data[QStringLiteral("list")] = QVariantList {QStringLiteral("x"), true};
    const QVariantMap answer = await(functions.call(QStringLiteral("whoAmI"), data));
    EXPECT_EQ(answer.value(QStringLiteral("uid")).toString(), uid);
    EXPECT_EQ(answer.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(answer.value(QStringLiteral("n")).toInt(), 3);
    EXPECT_EQ(answer.value(QStringLiteral("list")).toList().size(), 2);
    EXPECT_FALSE(ranHere);

    EXPECT_EQ(refusedCode(QStringLiteral("lookupVehicle")), QStringLiteral("unavailable"));
    EXPECT_EQ(refusedCode(QStringLiteral("noSuchFunction")), QStringLiteral("not-found"));
    server.stop();
    // Waits until the device has noticed the loss; a call made earlier could still meet a
    // connection that counts as open.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !device.connection->isConnected(); }));
    EXPECT_EQ(refusedCode(QStringLiteral("whoAmI")), QStringLiteral("unavailable"));
}
