/*
 * Exercises the in-process push bus through its public calls, giving each test its own temporary
 * directory. Device tokens persist in that directory, so building another bus on the same path
 * stands in for an application restart. Received and opened messages are observed through signals,
 * which the tests collect into local lists.
 */
#include "platform/core/service_error.h"
#include "platform/messaging/local/in_process_push_bus.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::InProcessPushBus;
using platform::PushMessage;
using platform::PushNotificationPart;
using testing_support::await;
using testing_support::errorCodeOf;

TEST(PushBus, TheTokenStaysAcrossStartsUntilDeleted)
{
    QTemporaryDir data;
    QString token;
    {
        // The inner scope destroys this bus before the next one is built on the same path, so the
        // later match must come from stored state, not from memory.
        InProcessPushBus bus(data.path());
        token = await(bus.getToken());
        EXPECT_GE(token.size(), 32);
        EXPECT_EQ(await(bus.getToken()), token);
    }
    InProcessPushBus again(data.path());
    EXPECT_EQ(await(again.getToken()), token);

    QStringList refreshed;
    // Connected only after the first token has been read, so the list records just what deletion
    // and reissue emit: one signal, carrying the replacement.
    QObject::connect(&again, &platform::PushMessaging::tokenRefreshed, [&](const QString& t) { refreshed << t; });
    await(again.deleteToken());
    const QString replacement = await(again.getToken());
    EXPECT_NE(replacement, token);
    EXPECT_EQ(refreshed, QStringList{replacement});
    // The previous bus is still alive here, so the replacement must be stored when it is issued,
    // not on destruction.
    EXPECT_EQ(await(InProcessPushBus(data.path()).getToken()), replacement);
}

TEST(PushBus, AMalformedStoredTokenIsReplaced)
{
    QTemporaryDir data;
    // QFile does not create missing parent directories, so opening the token file would fail
    // without this.
    QDir().mkpath(data.filePath("messaging"));
    QFile file(data.filePath("messaging/device_token"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("../../etc\n");
    // Closing flushes the buffered write, so the bus finds the nine-character value on disk.
    file.close();
    InProcessPushBus bus(data.path());
    const QString token = await(bus.getToken());
    EXPECT_NE(token, "../../etc");
    EXPECT_GE(token.size(), 32);
}

TEST(PushBus, DeliversMessagesToItsOwnTokenOnly)
{
    QTemporaryDir data;
    InProcessPushBus bus(data.path());
    QList<PushMessage> received;
    QObject::connect(&bus, &platform::PushMessaging::messageReceived, [&](const PushMessage& m) { received << m; });

    PushMessage message;
    message.notification = PushNotificationPart{"Your turn", "Sam played"};
    message.data = {{"type", "battleships_turn"}, {"gameId", "g1"}};
    // The recorder is already connected, so a message delivered by either rejected send would also
    // land in the list.
    EXPECT_EQ(errorCodeOf([&] { await(bus.send("someone-else-entirely-0123456789abcdef", message)); }), "not-found");
    EXPECT_EQ(errorCodeOf([&] { await(bus.send("", message)); }), "invalid-argument");

    await(bus.send(await(bus.getToken()), message));
    // Delivery may come after the send completes, hence the wait. The assertion also guards the
    // indexing below.
    ASSERT_TRUE(testing_support::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].data.value("type"), "battleships_turn");
    EXPECT_EQ(received[0].notification, message.notification);
    EXPECT_FALSE(received[0].messageId.isEmpty());
    EXPECT_TRUE(received[0].sentTime.isValid());
}

TEST(PushBus, TheOpeningMessageIsGivenOnceAndLaterOpeningsAreSignalled)
{
    QTemporaryDir data;
    InProcessPushBus bus(data.path());
    PushMessage opening;
    opening.data = {{"type", "connect4_turn"}};
    bus.openMessage(opening);

    QList<PushMessage> opened;
    QObject::connect(&bus, &platform::PushMessaging::messageOpenedApp, [&](const PushMessage& m) { opened << m; });
    const auto initial = await(bus.getInitialMessage());
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->data.value("type"), "connect4_turn");
    // The first read consumed the opening message, so a second finds nothing.
    EXPECT_FALSE(await(bus.getInitialMessage()));
    EXPECT_TRUE(opened.isEmpty());

    PushMessage later;
    later.data = {{"type", "ws_duel_invite"}};
    bus.openMessage(later);
    // Checked without waiting, so the signal must fire during openMessage itself.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].data.value("type"), "ws_duel_invite");
}

} // namespace
