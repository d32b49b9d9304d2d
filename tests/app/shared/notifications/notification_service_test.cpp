/*
 * Drives NotificationService with the fixture's push object and a recording local notifier,
 * following a device token into the signed-in user's document and a message into either a shown
 * notification or the pending tap. Set-up only puts the recorder in the registry; each test calls
 * init() itself, because what happens before or after that call is often the point. Expected
 * effects are polled with waitUntil, while the absence of an effect is checked after a fixed wait.
 */
#include "app/shared/services/notification_service.h"
#include "platform/core/service_error.h"
#include "tests/support/app_fixture.h"
#include "tests/support/recording_notifications.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using orvello::NotificationService;
using platform::PushMessage;
using platform::PushNotificationPart;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Every message has the id m1, so two built from the same notification part differ only in their
// data.
PushMessage message(std::optional<PushNotificationPart> notification, QMap<QString, QString> data)
{
    PushMessage m;
    m.messageId = QStringLiteral("m1");
    m.notification = std::move(notification);
    m.data = std::move(data);
    return m;
}

class NotificationServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        local_ = std::make_shared<RecordingNotifications>();
        // service_ already exists here, as a member of the fixture, but init() runs later in each
        // test and so comes after the recorder is in place.
        registry_.add<platform::LocalNotifications>(QString::fromLatin1(platform::plugins::kLocalNotifications), local_);
    }

    // A missing field reads as an empty string, so a poll can compare before the token is written
    // and a test can check that none was stored.
    QString storedToken(const QString& uid)
    {
        const docstore::Map data = read(QStringLiteral("users/") + uid);
        const auto it = data.find(QStringLiteral("fcmToken"));
        return it == data.end() ? QString() : it->second.toString();
    }

    std::shared_ptr<RecordingNotifications> local_;
    NotificationService service_;
};

TEST_F(NotificationServiceTest, KeepsTheDeviceTokenInTheSignedInUsersDocument)
{
    const platform::AuthUser user = signUp(QStringLiteral("ana@example.org"));
    await(service_.init());
    const QString token = await(push_->getToken());
    ASSERT_TRUE(waitUntil([&] { return storedToken(user.uid) == token; }));

    // A refreshed token replaces it.
    await(push_->deleteToken());
    const QString fresh = await(push_->getToken());
    // Were both tokens equal, the wait below would succeed at once on the old value and prove
    // nothing.
    ASSERT_NE(fresh, token);
    EXPECT_TRUE(waitUntil([&] { return storedToken(user.uid) == fresh; }));
}

TEST_F(NotificationServiceTest, ATokenWhileSignedOutIsKeptForNobodyAndTheNextSignInStoresIt)
{
    await(service_.init());
    // Lets the event loop run with nobody signed in. Signing up straight away could turn this into
    // the signed-in case above.
    QTest::qWait(50);
    const platform::AuthUser user = signUp(QStringLiteral("ben@example.org"));
    const QString token = await(push_->getToken());
    EXPECT_TRUE(waitUntil([&] { return storedToken(user.uid) == token; }));
}

TEST_F(NotificationServiceTest, ShowsMessagesThatArriveWhileTheAppRuns)
{
    await(service_.init());
    const QString token = await(push_->getToken());
    // The payload is the data as compact JSON with sorted keys, so gameId precedes type; it stays
    // unset when there is no data.
    const struct {
        const char* name;
        std::optional<PushNotificationPart> notification;
        QMap<QString, QString> data;
        bool shown;
        std::optional<QString> payload;
    } cases[] = {
        {"notification without data", PushNotificationPart{"Lunch", "Ana added 12.50"}, {}, true, std::nullopt},
        {"notification with data", PushNotificationPart{"Turn", "Your move"}, {{"type", "battleships_turn"}, {"gameId", "g7"}},
         true, QStringLiteral(R"({"gameId":"g7","type":"battleships_turn"})")},
        {"data only", std::nullopt, {{"type", "sync"}}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below looks for exactly one entry, which a leftover from the previous case
        // would distort.
        local_->shown.clear();
        await(push_->send(token, message(c.notification, c.data)));
        // Leaving the case here also keeps the checks below from dereferencing an empty
        // notification.
        if (!c.shown) {
            QTest::qWait(50);
            EXPECT_TRUE(local_->shown.isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return local_->shown.size() == 1; }));
        const platform::LocalNotification& n = local_->shown.first();
        EXPECT_EQ(n.title, c.notification->title);
        EXPECT_EQ(n.body, c.notification->body);
        EXPECT_EQ(n.channelId, "kestova_expenses");
        EXPECT_EQ(n.channelName, "Expense Notifications");
        EXPECT_EQ(n.payload, c.payload);
        EXPECT_EQ(n.id, NotificationService::localNotificationFor(message(c.notification, {}))->id)
            << "the identifier follows the notification part alone";
    }
}

TEST_F(NotificationServiceTest, ATappedMessageBecomesThePendingTapWithAllItsData)
{
    const QMap<QString, QString> launch{{"type", "battleships_turn"}, {"gameId", "g1"}, {"from", "u2"}};
    // Opened before init(), as when a tap starts the app: init() has to pick the message up
    // afterwards.
    push_->openMessage(message(PushNotificationPart{"Turn", "Your move"}, launch));
    await(service_.init());
    ASSERT_TRUE(service_.pendingTap().has_value()) << "the message that started the app";
    EXPECT_EQ(*service_.pendingTap(), launch);

    // Cleared before the spy is attached, so the clearing is not counted and the wait below cannot
    // pass on the old tap.
    service_.setPendingTap(std::nullopt);
    QSignalSpy changed(&service_, &NotificationService::pendingTapChanged);
    const QMap<QString, QString> later{{"type", "expense"}, {"groupId", "g2"}};
    push_->openMessage(message(PushNotificationPart{"Lunch", "12.50"}, later));
    ASSERT_TRUE(waitUntil([&] { return service_.pendingTap().has_value(); }));
    EXPECT_EQ(*service_.pendingTap(), later);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(NotificationServiceTest, WithoutANotificationServiceTheSetUpStopsBeforeAnyListener)
{
    local_->available = false;
    const platform::AuthUser user = signUp(QStringLiteral("cy@example.org"));
    EXPECT_THROW(await(service_.init()), platform::ServiceError);
    // A token and a message are still produced after the failure, so that a listener attached too
    // early would have something to react to.
    const QString token = await(push_->getToken());
    await(push_->send(token, message(PushNotificationPart{"Lunch", "12.50"}, {})));
    QTest::qWait(100);
    EXPECT_TRUE(storedToken(user.uid).isEmpty()) << "the token step comes after the failed one";
    EXPECT_FALSE(service_.pendingTap().has_value());
}

} // namespace
