/*
 * Sends one push from Bob's device to Ada's through a test server and checks that it surfaces as a
 * local notification on Ada's desktop. Ada's account service, push messaging and a recording
 * notification plugin go into a registry, which is installed before NotificationService is
 * started, so the service works against these plugins. Bob has only a connection and a push
 * object, outside the registry, and addresses Ada by her token.
 */
#include "app/shared/services/notification_service.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/messaging/remote/remote_push.h"
#include "platform/notifications/local_notifications.h"

#include "tests/platform/remote/remote_fixture.h"

namespace {

using testing_support::await;

// The desktop's notifications, kept instead of shown.
class RecordingNotifications final : public platform::LocalNotifications {
public:
    QList<platform::LocalNotification> shown;

    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> show(platform::LocalNotification notification) override
    {
        shown << notification;
        co_return;
    }
    QCoro::Task<void> schedule(platform::LocalNotification, QDateTime, platform::NotificationRepeat) override { co_return; }
    QCoro::Task<void> cancel(int) override { co_return; }
    QCoro::Task<void> cancelAll() override { co_return; }
    QList<platform::ScheduledNotification> pendingNotifications() const override { return {}; }
};

// One account's push from another computer ends as a desktop notification
// of the app on this one, through the app's own set-up of push messaging.
TEST(RemotePushNotification, AnotherAccountsPushBecomesADesktopNotificationOfTheApp)
{
    namespace plugins = platform::plugins;
    RemoteServer server;
    QTemporaryDir adaData, bobData;
    RemoteDevice ada(server.url());
    // The aliasing constructor with an empty owner gives a pointer that never deletes. The device
    // keeps ownership, so ada must outlive every copy; being declared first, it is destroyed after
    // them.
    std::shared_ptr<platform::Auth> adaAuth(std::shared_ptr<void>(), ada.auth.get());
    auto adaPush = std::make_shared<platform::RemotePush>(platform::RemotePush::Options {ada.connection, adaData.path(), adaAuth});
    auto desktop = std::make_shared<RecordingNotifications>();
    platform::PluginRegistry registry;
    registry.add<platform::Auth>(QString::fromLatin1(plugins::kAuth), adaAuth);
    registry.add<platform::PushMessaging>(QString::fromLatin1(plugins::kPushMessaging), std::shared_ptr<platform::PushMessaging>(adaPush));
    registry.add<platform::LocalNotifications>(QString::fromLatin1(plugins::kLocalNotifications),
        std::shared_ptr<platform::LocalNotifications>(desktop));
    orvello::PlatformServices::install(&registry);
    // Runs on an early return from an ASSERT too. It is declared after the registry and before the
    // service, so the service goes first, then the installed pointer is cleared, and only then
    // does the registry die.
    const struct Uninstall {
        ~Uninstall() { orvello::PlatformServices::install(nullptr); }
    } uninstall;

    await(ada.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    orvello::NotificationService service;
    await(service.init());
    // The token the app keeps in Ada's user document, where Bob's app reads it.
    const QString adaToken = await(adaPush->getToken());

    RemoteDevice bob(server.url());
    // Bob only sends here and asks for no token, and his options carry no account service.
    platform::RemotePush bobPush(platform::RemotePush::Options {bob.connection, bobData.path(), nullptr});
    await(bob.auth->createUserWithEmailAndPassword(QStringLiteral("bob@example.com"), kPassword));
    platform::PushMessage m;
    m.notification = platform::PushNotificationPart {QStringLiteral("Your turn"), QStringLiteral("Bob played column 4")};
    m.data.insert(QStringLiteral("type"), QStringLiteral("connect4_turn"));
    await(bobPush.send(adaToken, m));

    // An ASSERT, since first() below needs a non-empty list.
    ASSERT_TRUE(testing_support::waitUntil([&] { return desktop->shown.size() == 1; }));
    const platform::LocalNotification& n = desktop->shown.first();
    EXPECT_EQ(n.title, QStringLiteral("Your turn"));
    EXPECT_EQ(n.body, QStringLiteral("Bob played column 4"));
    // The message names no channel, so this name comes from the receiving side.
    EXPECT_EQ(n.channelName, QStringLiteral("Expense Notifications"));
    // The data map travels on as compact JSON.
    EXPECT_EQ(n.payload, QStringLiteral(R"({"type":"connect4_turn"})"));
}

} // namespace
