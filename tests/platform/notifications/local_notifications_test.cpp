/*
 * Tests the D-Bus notification service against a fake desktop on a private bus. The fixture
 * registers the fake under the standard name and path, and make() builds a service over a shared
 * data folder with the test's clock. Tests move that clock and call checkDue() rather than wait
 * for real time, then look at what the fake was asked to show or close. Building another service
 * over the same folder plays the part of an app restart.
 */
#include "platform/core/service_error.h"
#include "platform/notifications/local/dbus_local_notifications.h"
#include "tests/platform/notifications/fake_notification_server.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using platform::DBusLocalNotifications;
using platform::LocalNotification;
using platform::NotificationRepeat;
using testing_support::await;
using testing_support::errorCodeOf;

LocalNotification reminder(int id, const QString& title = QStringLiteral("Pay rent"))
{
    return LocalNotification{id, title, QStringLiteral("Due today"), QStringLiteral("todo"), QStringLiteral("To-do"), {}};
}

// A desktop with a notification service on a private bus, and a clock the
// test moves.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed";
        server = bus.connect(QStringLiteral("server"));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                          QDBusConnection::ExportAllSlots));
        client = bus.connect(QStringLiteral("client"));
    }

    // The clock reads the fixture's member on each call, so changing now moves time for services
    // that already exist. The service must not outlive the fixture.
    std::unique_ptr<DBusLocalNotifications> make()
    {
        auto service = std::make_unique<DBusLocalNotifications>(data.path(), client);
        service->setClock([this] { return now; });
        return service;
    }

    // Declared first and so destroyed last, after the connections and the fake that use it.
    PrivateBus bus;
    FakeNotificationServer fake;
    // QDBusConnection has no default constructor; these unconnected ones hold the place until
    // SetUp replaces them.
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    QTemporaryDir data;
    // 08:00 on the day before London's clocks go forward, which the daily schedule test relies on.
    QDateTime now{QDate(2026, 3, 28), QTime(8, 0), QTimeZone("Europe/London")};
};

TEST(LocalNotificationsUnavailable, FailPromptlyWithoutASessionBusOrService)
{
    QTemporaryDir data;
    QElapsedTimer timer;
    timer.start();
    DBusLocalNotifications noBus(data.path(), QDBusConnection(QStringLiteral("not connected")));
    EXPECT_EQ(errorCodeOf([&] { await(noBus.initialize()); }), "unavailable");
    EXPECT_EQ(errorCodeOf([&] { await(noBus.show(reminder(1))); }), "unavailable");
    EXPECT_EQ(errorCodeOf([&] {
                  await(noBus.schedule(reminder(2), QDateTime::currentDateTime().addSecs(600)));
              }),
              "unavailable");
    EXPECT_TRUE(noBus.pendingNotifications().isEmpty());
    // Cancelling needs no desktop, so it succeeds even where showing fails.
    EXPECT_EQ(errorCodeOf([&] { await(noBus.cancel(2)); }), QString());

    PrivateBus bus;
    if (bus.isRunning()) {
        DBusLocalNotifications noService(data.path(), bus.connect(QStringLiteral("lonely")));
        EXPECT_EQ(errorCodeOf([&] { await(noService.show(reminder(1))); }), "unavailable");
    }
    // Five calls are made, yet the total must stay under three time-outs: a missing bus or service
    // has to be noticed without waiting out each call.
    EXPECT_LT(timer.elapsed(), 3 * DBusLocalNotifications::kCallTimeoutMs);
}

// Where the server does not answer, each probe costs a whole time-out: a
// failure stands for a while, and callers that come together share a probe.
TEST(LocalNotificationsProbe, AFailureStandsForAWhileBeforeTheServiceIsAskedAgain)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir data;
    QDateTime now = QDateTime::currentDateTime();
    DBusLocalNotifications service(data.path(), bus.connect(QStringLiteral("client")));
    service.setClock([&now] { return now; });
    EXPECT_EQ(errorCodeOf([&] { await(service.initialize()); }), "unavailable");

    FakeNotificationServer fake;
    QDBusConnection server = bus.connect(QStringLiteral("server"));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportAllSlots));
    // The service is on the bus by now, but the clock has not moved, so the earlier failure still
    // answers. The count of 0 below proves that the fake was not even asked.
    EXPECT_EQ(errorCodeOf([&] { await(service.initialize()); }), "unavailable");
    EXPECT_EQ(errorCodeOf([&] { await(service.show(reminder(1))); }), "unavailable");
    EXPECT_EQ(fake.capabilityCalls, 0);

    // Exactly the retry interval is enough for a new probe, which show() makes itself without
    // another initialize().
    now = now.addMSecs(DBusLocalNotifications::kProbeRetryMs);
    EXPECT_EQ(errorCodeOf([&] { await(service.show(reminder(1))); }), QString());
    EXPECT_EQ(fake.shown.size(), 1);
}

TEST_F(NotificationsTest, CallersThatComeTogetherShareOneProbe)
{
    auto service = make();
    // QCoro tasks start running when called, so both are under way before either is awaited. The
    // later show() uses the same answer too, which keeps the count at 1.
    QCoro::Task<> first = service->initialize();
    QCoro::Task<> second = service->initialize();
    await(std::move(first));
    await(std::move(second));
    await(service->show(reminder(1)));
    EXPECT_EQ(fake.capabilityCalls, 1);
}

TEST_F(NotificationsTest, ShowsNowAndReplacesByIdWithTextEscapedForMarkup)
{
    auto service = make();
    await(service->initialize());
    // The 7 is the app's own id. The fake answers with an id of its own, and the second show must
    // pass that one as replacesId.
    await(service->show({7, "Tom & Jo", "<b>50</b> owed", "kestova_expenses", "Expense Notifications", "{}"}));
    await(service->show({7, "Updated", "again", "kestova_expenses", "Expense Notifications", {}}));
    ASSERT_EQ(fake.shown.size(), 2);
    EXPECT_EQ(fake.shown[0].summary, "Tom & Jo");
    // Only the body is escaped; the title above keeps its plain ampersand.
    EXPECT_EQ(fake.shown[0].body, "&lt;b&gt;50&lt;/b&gt; owed");
    EXPECT_EQ(fake.shown[0].hints.value("desktop-entry").toString(), "orvello");
    EXPECT_EQ(fake.shown[1].replacesId, fake.shown[0].id);

    // Without body-markup the server shows text as it is, and escaping would put the entities on
    // screen. A new service is made because the first already has its answer.
    fake.capabilities = {"body"};
    auto plain = make();
    await(plain->show({8, "T", "<b>50</b>", {}, {}, {}}));
    EXPECT_EQ(fake.shown.last().body, "<b>50</b>");
}

TEST_F(NotificationsTest, ShowsAScheduleWhenItFallsDueAndKeepsDailyOnes)
{
    auto service = make();
    await(service->schedule(reminder(1, "once"), now.addSecs(3600)));
    // At 08:00 this time is already past. A daily schedule accepts that and moves on, where a
    // single one would be refused.
    await(service->schedule(reminder(2, "daily"), QDateTime(now.date(), QTime(7, 30), now.timeZone()),
                            NotificationRepeat::Daily));
    // 07:30 has passed today, so the daily one starts tomorrow.
    auto pending = service->pendingNotifications();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[1].at, QDateTime(QDate(2026, 3, 29), QTime(7, 30), now.timeZone()));

    // Still 08:00, before either is due.
    service->checkDue();
    EXPECT_TRUE(fake.shown.isEmpty());

    // One second past the single reminder's 09:00.
    now = now.addSecs(3601);
    service->checkDue();
    ASSERT_TRUE(testing_support::waitUntil([&] { return fake.shown.size() == 1; }));
    EXPECT_EQ(fake.shown[0].summary, "once");
    // The single reminder is gone once shown; the daily one stays.
    ASSERT_EQ(service->pendingNotifications().size(), 1);

    // Across the change to summer time the daily one keeps its wall-clock time.
    now = QDateTime(QDate(2026, 3, 29), QTime(7, 31), now.timeZone());
    service->checkDue();
    ASSERT_TRUE(testing_support::waitUntil([&] { return fake.shown.size() == 2; }));
    EXPECT_EQ(fake.shown[1].summary, "daily");
    pending = service->pendingNotifications();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].at, QDateTime(QDate(2026, 3, 30), QTime(7, 30), now.timeZone()));
    // An hour ahead of UTC, so 07:30 is now 06:30 UTC. Stepping by 24 hours from 07:30 winter time
    // would have landed on 08:30.
    EXPECT_EQ(pending[0].at.offsetFromUtc(), 3600);
}

TEST_F(NotificationsTest, ASchedulesSurvivesARestartAndAMissedOneIsShownAtStart)
{
    {
        auto first = make();
        await(first->schedule(reminder(1, "missed"), now.addSecs(60)));
        await(first->schedule(reminder(2, "later"), now.addDays(2)));
    }
    // The first service is gone and an hour passes, so the 60-second reminder fell due with
    // nothing running.
    now = now.addSecs(3600);
    auto second = make();
    // No checkDue() here: the new service must show the missed one by itself.
    ASSERT_TRUE(testing_support::waitUntil([&] { return fake.shown.size() == 1; }));
    EXPECT_EQ(fake.shown[0].summary, "missed");
    const auto pending = second->pendingNotifications();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].notification.title, "later");
    // The zone's name must survive the file, not just its offset, or a later change of clocks
    // could not be followed.
    EXPECT_EQ(pending[0].at.timeZone().id(), "Europe/London");
}

TEST_F(NotificationsTest, CancelDropsTheScheduleAndTakesTheNotificationOff)
{
    auto service = make();
    await(service->show(reminder(3)));
    await(service->schedule(reminder(4), now.addSecs(60)));
    await(service->cancel(3));
    await(service->cancel(4));
    // An id that was never used is accepted quietly.
    await(service->cancel(99));
    // The server is given its own id, not the app's 3, and hears nothing about 4 and 99, which
    // were never on screen.
    EXPECT_EQ(fake.closed, QList<uint>{fake.shown[0].id});
    EXPECT_TRUE(service->pendingNotifications().isEmpty());
    // Past the time of the cancelled schedule; the count must stay at the one shown directly.
    now = now.addSecs(120);
    service->checkDue();
    EXPECT_EQ(fake.shown.size(), 1);
    // A new service reads the folder again, so the cancellation must have been saved.
    EXPECT_TRUE(make()->pendingNotifications().isEmpty());
}

TEST_F(NotificationsTest, RefusesPastTimesAndSetsAsideAScheduleFileItCannotRead)
{
    auto service = make();
    EXPECT_EQ(errorCodeOf([&] { await(service->schedule(reminder(1), now.addSecs(-1))); }), "invalid-argument");
    // A default QDateTime is invalid and is refused like a past one.
    EXPECT_EQ(errorCodeOf([&] { await(service->schedule(reminder(1), QDateTime())); }), "invalid-argument");
    // Gone before the file is written by hand, so that it cannot write over it.
    service.reset();

    QDir().mkpath(data.filePath("notifications"));
    QFile file(data.filePath("notifications/scheduled.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    auto fresh = make();
    EXPECT_TRUE(fresh->pendingNotifications().isEmpty());
    // The unreadable file is moved aside, not deleted, and the schedule starts empty.
    EXPECT_TRUE(QFile::exists(data.filePath("notifications/scheduled.json.bad")));
    await(fresh->schedule(reminder(5), now.addSecs(60)));
    // Read by another service, which shows that saving works again after the bad file.
    EXPECT_EQ(make()->pendingNotifications().size(), 1);
}

} // namespace
