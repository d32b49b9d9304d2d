/*
 * Checks push messaging between two accounts on one test server: delivery to a token, delivery
 * after a time offline, replacement of a deleted token, and the parsing of incoming CBOR frames.
 * Except in the parsing test, each side is a Computer whose account must be signed in before it
 * asks for a token or sends. The receiver's token is handed straight to the sender, and arrivals
 * are watched through signal spies, because a finished send does not mean that the other side has
 * already emitted its signal.
 */
#include "platform/messaging/remote/remote_push.h"

#include "tests/platform/remote/remote_fixture.h"

#include <QCborArray>
#include <QSignalSpy>

namespace {

using platform::PushMessage;
using platform::RemotePush;
using testing_support::await;
using testing_support::errorCodeOf;

// One computer: its connection and account service, and its push messaging
// over them, in a data folder that outlives it.
struct Computer {
    // Must stay above push: push is built from the device's connection and account service, and is
    // destroyed before them.
    RemoteDevice device;
    RemotePush push;

    // By default each computer gets a fresh secure storage. Passing the same storage and data
    // folder to a second Computer makes it a restart of the first, with its session and token
    // kept.
    Computer(const QUrl& url, const QString& dataDirectory, std::shared_ptr<MemorySecureStorage> kept = std::make_shared<MemorySecureStorage>())
        : device(url, std::move(kept))
        , push(RemotePush::Options {device.connection, dataDirectory,
              // Not owned: the device holds the account service.
              std::shared_ptr<platform::Auth>(std::shared_ptr<void>(), device.auth.get())})
    {
    }
};

// Builds an equal message on each call, so the tests can compare what arrived with a new copy. The
// non-ASCII text shows that the encoding survives the trip.
PushMessage expenseMessage()
{
    PushMessage m;
    m.notification = platform::PushNotificationPart {QStringLiteral("New expense"), QStringLiteral("Bob added “Taxi” to Café")};
    m.data.insert(QStringLiteral("type"), QStringLiteral("group_expense"));
    m.data.insert(QStringLiteral("groupId"), QStringLiteral("g1"));
    return m;
}

TEST(RemotePush, AMessageFromOneComputerReachesTheOtherAccountsInstallation)
{
    RemoteServer server;
    QTemporaryDir adaData, bobData;
    Computer ada(server.url(), adaData.path());
    Computer bob(server.url(), bobData.path());
    await(ada.device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    await(bob.device.auth->createUserWithEmailAndPassword(QStringLiteral("bob@example.com"), kPassword));
    const QString adaToken = await(ada.push.getToken());
    // The same on every call, as the app stores it in the user's document.
    EXPECT_EQ(await(ada.push.getToken()), adaToken);

    // The spy is set up before the send, or a quick delivery could be missed.
    QSignalSpy received(&ada.push, &platform::PushMessaging::messageReceived);
    await(bob.push.send(adaToken, expenseMessage()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return received.count() == 1; }));
    const auto message = received.at(0).at(0).value<PushMessage>();
    ASSERT_TRUE(message.notification);
    EXPECT_EQ(*message.notification, *expenseMessage().notification);
    EXPECT_EQ(message.data, expenseMessage().data);
    EXPECT_FALSE(message.messageId.isEmpty());
    // The time sent is the server's clock, not that of either computer.
    EXPECT_EQ(message.sentTime, server.now);

    // A well-filled token that no installation holds is not found, while an empty one is refused
    // as an argument.
    EXPECT_EQ(errorCodeOf(bob.push.send(QString(40, QLatin1Char('z')), expenseMessage())), QStringLiteral("not-found"));
    EXPECT_EQ(errorCodeOf(bob.push.send(QString(), expenseMessage())), QStringLiteral("invalid-argument"));
    // Signed out, nobody is asking.
    await(bob.device.auth->signOut());
    EXPECT_EQ(errorCodeOf(bob.push.send(adaToken, expenseMessage())), QStringLiteral("unauthenticated"));
}

TEST(RemotePush, AMessageSentWhileTheComputerWasOffArrivesWhenItIsBack)
{
    RemoteServer server;
    QTemporaryDir adaData, bobData;
    auto adaKeyring = std::make_shared<MemorySecureStorage>();
    QString adaToken;
    {
        Computer ada(server.url(), adaData.path(), adaKeyring);
        await(ada.device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
        adaToken = await(ada.push.getToken());
    }
    // Leaving the scope closes Ada's connection, but the server notices only later. Without this
    // wait Bob's message could go to a connection that is about to vanish, and the test would not
    // cover keeping it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.server->connectionCount() == 0; }));
    Computer bob(server.url(), bobData.path());
    await(bob.device.auth->createUserWithEmailAndPassword(QStringLiteral("bob@example.com"), kPassword));
    await(bob.push.send(adaToken, expenseMessage()));

    // The next start: the kept session resumes and the kept token registers
    // without the app asking for it.
    Computer ada(server.url(), adaData.path(), adaKeyring);
    // Watched before the session is restored, as the waiting message may arrive as soon as the
    // token is registered again.
    QSignalSpy received(&ada.push, &platform::PushMessaging::messageReceived);
    await(ada.device.auth->restoreSession());
    ASSERT_TRUE(testing_support::waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).value<PushMessage>().data, expenseMessage().data);
}

TEST(RemotePush, ADeletedTokenIsReplacedAndNoLongerReachesTheComputer)
{
    RemoteServer server;
    QTemporaryDir adaData, bobData;
    Computer ada(server.url(), adaData.path());
    Computer bob(server.url(), bobData.path());
    await(ada.device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    await(bob.device.auth->createUserWithEmailAndPassword(QStringLiteral("bob@example.com"), kPassword));
    const QString old = await(ada.push.getToken());
    QSignalSpy refreshed(&ada.push, &platform::PushMessaging::tokenRefreshed);

    await(ada.push.deleteToken());
    EXPECT_EQ(errorCodeOf(bob.push.send(old, expenseMessage())), QStringLiteral("not-found"));
    const QString replacement = await(ada.push.getToken());
    EXPECT_NE(replacement, old);
    // Deleting and then asking again announces one refresh in all, and it carries the new token.
    // The first token was fetched before the spy existed, so it is not counted.
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_EQ(refreshed.at(0).at(0).toString(), replacement);
    QSignalSpy received(&ada.push, &platform::PushMessaging::messageReceived);
    await(bob.push.send(replacement, expenseMessage()));
    EXPECT_TRUE(testing_support::waitUntil([&] { return received.count() == 1; }));
}

TEST(RemotePush, AFrameThatIsNoMessageIsNotTakenForOne)
{
    const QCborMap good {{QLatin1String("messageId"), QStringLiteral("m1")}, {QLatin1String("data"), QCborMap {{QLatin1String("type"), QStringLiteral("x")}}}};
    // The notification part is optional: a frame with an id and data alone is a message.
    ASSERT_TRUE(RemotePush::messageFromCbor(good));
    EXPECT_FALSE(RemotePush::messageFromCbor(good).value().notification);

    struct Case {
        const char* name;
        QCborMap args;
    };
    const Case cases[] = {
        {"no id", QCborMap {{QLatin1String("data"), QCborMap {}}}},
        {"data not a map", QCborMap {{QLatin1String("messageId"), QStringLiteral("m1")}, {QLatin1String("data"), QCborArray {}}}},
        {"a value that is not text", QCborMap {{QLatin1String("messageId"), QStringLiteral("m1")}, {QLatin1String("data"), QCborMap {{QLatin1String("n"), 1}}}}},
        {"a notification that is not a map", QCborMap {{QLatin1String("messageId"), QStringLiteral("m1")}, {QLatin1String("notification"), QStringLiteral("hi")}}},
    };
    // The trace puts the case's name into a failure, which would otherwise show the same line for
    // all of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RemotePush::messageFromCbor(c.args));
    }
}

} // namespace
