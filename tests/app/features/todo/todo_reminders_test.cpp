#include "app/features/todo/services/todo_mute_service.h"
#include "app/features/todo/services/todo_notification_service.h"
#include "app/features/todo/todo_feature.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/startup_pieces.h"
#include "platform/device/time_zone.h"

#include "tests/support/app_fixture.h"
#include "tests/support/recording_notifications.h"

#include <QTimeZone>

#include <algorithm>

using namespace orvello;
using namespace std::chrono_literals;
using testing_support::await;
using platform::NotificationRepeat;

namespace {

// In 2026 this zone is at UTC+0 until 29 March and at UTC+1 from then until October, so the dates
// used below fall on both sides of a clock change.
const QTimeZone kLondon("Europe/London");

// Takes wall-clock time and lets the date decide the offset: 10 March 2026 10:00 is 10:00 UTC,
// while 2 April 2026 12:00 is 11:00 UTC.
QDateTime london(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kLondon);
}

// The zone the system names; `name` empty fails as a system naming none.
class FixedTimeZone final : public platform::TimeZoneService {
public:
    // To act out a system without a zone name, a test has to clear this before init().
    QString name = QStringLiteral("Europe/London");
    QCoro::Task<QString> localTimeZone() override
    {
        // The function is a coroutine, so the exception is kept in the returned task and surfaces
        // where that task is awaited, not at the call.
        if (name.isEmpty())
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("no zone"));
        co_return name;
    }
    QCoro::Task<QStringList> availableTimeZones() override { co_return QStringList{name}; }
};

// The title is the same for every task because the expected strings of the planning test spell it
// out.
TodoTask task(const char* id, std::optional<QDateTime> startBy, std::optional<QDateTime> due,
    TodoStatus status = TodoStatus::notStarted)
{
    TodoTask t;
    t.id = QString::fromLatin1(id);
    t.title = QStringLiteral("Water the plants");
    t.status = status;
    t.startByDate = std::move(startBy);
    t.completeByDate = std::move(due);
    return t;
}

// Pins the exact numbers, not just that they differ: a reminder is cancelled by recomputing its id
// from the task id, so a changed formula would leave earlier reminders out of reach.
TEST(TodoReminderIds, FollowTheOneAtATimeHashOfTheIdsCodeUnits)
{
    struct Case {
        QString id;
        quint32 hash;
        int startId;
    };
    // The rows agree with a start id of three times the hash modulo 333,333. For "abc",
    // 756,227,931 leaves 228,687, and three times that is 686,061; the empty id has hash 1 and so
    // start id 3.
    const Case cases[] = {
        {QStringLiteral("abc"), 756'227'931, 686'061},
        // A hash of 0 becomes 1.
        {QString(), 1, 3},
        // One character outside the basic plane: two code units.
        {QString::fromUtf8("\xF0\x9F\x98\x80"), 472'421'242, 265'143},
        {QStringLiteral("xK3f9Q2mZ7pL0aB1cD4e"), 435'577'243, 733'035},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TodoNotificationService::taskIdHash(c.id), c.hash) << c.id.toStdString();
        EXPECT_EQ(TodoNotificationService::startId(c.id), c.startId) << c.id.toStdString();
        // Each task owns three ids in a row, start, due and overdue. As start ids are multiples of
        // three, the triples of two tasks either coincide or do not touch.
        EXPECT_EQ(TodoNotificationService::dueId(c.id), c.startId + 1) << c.id.toStdString();
        EXPECT_EQ(TodoNotificationService::overdueId(c.id), c.startId + 2) << c.id.toStdString();
    }
}

// A signed-in user, recorded notifications, the system's zone London and a
// fixed clock.
class TodoRemindersTest : public AppFixture {
protected:
    // The fakes must be in the registry before a test calls init(). That call is left to the tests
    // so that they can first make a fake fail.
    void SetUp() override
    {
        AppFixture::SetUp();
        notifications_ = std::make_shared<RecordingNotifications>();
        zone_ = std::make_shared<FixedTimeZone>();
        // The fixture keeps its own pointer to each fake, so a test can change its state or read
        // its records after the registry has taken it.
        registry_.add<platform::LocalNotifications>(
            QString::fromLatin1(platform::plugins::kLocalNotifications), notifications_);
        registry_.add<platform::TimeZoneService>(QString::fromLatin1(platform::plugins::kTimeZone), zone_);
        uid_ = signUp(QStringLiteral("me@example.com")).uid;
        setNow(london(2026, 3, 10, 10, 0));
    }
    void TearDown() override
    {
        // The fixed time belongs to Clock itself, not to this fixture, and would otherwise carry
        // over into the tests that run next.
        Clock::reset();
        AppFixture::TearDown();
    }

    void setNow(const QDateTime& now) { Clock::setFixed(now); }
    void init() { await(service_.init()); }

    void putMute(const char* field, docstore::Value value)
    {
        // Merging keeps the other fields of the user's document, so a task mute and a global mute
        // can be set one after the other and hold together.
        await(store().doc(QStringLiteral("users/") + uid_).set({{QString::fromLatin1(field), std::move(value)}},
            docstore::SetOptions::merge()));
    }

    // The planned reminders as "id when repeat channel: title".
    QStringList planned() const
    {
        // The pending map is ordered by id, so the reminders of one task come out as start, due,
        // overdue, whatever order they were planned in.
        QStringList out;
        for (const platform::ScheduledNotification& s : notifications_->pending) {
            // The id is filled in first on its own; the four strings then go in together in one
            // pass, so a percent sign in a title is not taken for a placeholder.
            out << QStringLiteral("%1 %2 %3 %4: %5")
                       .arg(s.notification.id)
                       .arg(s.at.toTimeZone(kLondon).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                           s.repeat == NotificationRepeat::Daily ? QStringLiteral("daily") : QStringLiteral("once"),
                           s.notification.channelId, s.notification.title);
        }
        return out;
    }

    std::shared_ptr<RecordingNotifications> notifications_;
    std::shared_ptr<FixedTimeZone> zone_;
    TodoNotificationService service_;
    QString uid_;
};

// Runs one task through many pairs of clock and dates. A start or due reminder is for 09:00 on its
// day and is planned only if that is still ahead; once the due day's 09:00 has gone, a daily
// overdue reminder takes over.
TEST_F(TodoRemindersTest, PlansAtNineOnTheDatesCalendarDayAndDailyOnceOverdue)
{
    init();
    ASSERT_TRUE(service_.isInitialised());
    EXPECT_EQ(service_.timeZoneName(), QStringLiteral("Europe/London"));

    // "abc" has ids 686,061 (start), 686,062 (due) and 686,063 (overdue).
    struct Case {
        const char* what;
        QDateTime now;
        std::optional<QDateTime> startBy;
        std::optional<QDateTime> due;
        QStringList expected;
    };
    // The time is left open as a placeholder in these three templates, and each row fills it in.
    // The overdue one differs in channel and in repeating daily.
    const QString start = QStringLiteral("686061 %1 once todo_reminders: Task due to start: Water the plants");
    const QString due = QStringLiteral("686062 %1 once todo_reminders: Task due today: Water the plants");
    const QString overdue = QStringLiteral("686063 %1 daily todo_overdue: Overdue task: Water the plants");
    // In the first row the task is due at 18:30 and it is 10:00, but 09:00 has passed, so the
    // overdue reminder starts the next morning. The row at 09:00 exactly plans nothing, as that
    // moment no longer counts as ahead. In the last row, 09:00 on 28 March plus 24 hours is 10:00
    // on the 29th, because that night is an hour short.
    const Case cases[] = {
        {"due today, planned at 10:00", london(2026, 3, 10, 10, 0), {}, london(2026, 3, 10, 18, 30),
            {overdue.arg("2026-03-11 09:00")}},
        {"due tomorrow, planned at 23:00", london(2026, 3, 10, 23, 0), {}, london(2026, 3, 11, 0, 0),
            {due.arg("2026-03-11 09:00")}},
        {"only the calendar day counts", london(2026, 3, 10, 10, 0), {}, london(2026, 3, 14, 18, 30),
            {due.arg("2026-03-14 09:00")}},
        {"start today, planned at 08:59", london(2026, 3, 10, 8, 59), london(2026, 3, 10, 12, 0), {},
            {start.arg("2026-03-10 09:00")}},
        {"start today, planned at 09:00 exactly", london(2026, 3, 10, 9, 0), london(2026, 3, 10, 12, 0), {}, {}},
        {"overdue, planned before 09:00", london(2026, 3, 10, 8, 0), {}, london(2026, 3, 1, 9, 0),
            {overdue.arg("2026-03-10 09:00")}},
        {"both dates ahead", london(2026, 3, 10, 10, 0), london(2026, 3, 12, 7, 0), london(2026, 3, 20, 7, 0),
            {start.arg("2026-03-12 09:00"), due.arg("2026-03-20 09:00")}},
        {"start passed, due passed", london(2026, 3, 10, 10, 0), london(2026, 3, 2, 7, 0), london(2026, 3, 3, 7, 0),
            {overdue.arg("2026-03-11 09:00")}},
        // 23:30 UTC on 14 June is 00:30 on the 15th in London (summer time).
        {"the day is the local zone's", london(2026, 6, 1, 10, 0), {},
            QDateTime(QDate(2026, 6, 14), QTime(23, 30), QTimeZone::utc()), {due.arg("2026-06-15 09:00")}},
        // Planned in winter time, due in summer time: 09:00 of that day.
        {"the offset of the date applies", london(2026, 3, 20, 10, 0), {}, london(2026, 4, 2, 12, 0),
            {due.arg("2026-04-02 09:00")}},
        // The clocks go forward in the night: a whole day of seconds on.
        {"overdue across a clock change", london(2026, 3, 28, 10, 0), {}, london(2026, 3, 27, 9, 0),
            {overdue.arg("2026-03-29 10:00")}},
    };
    for (const Case& c : cases) {
        setNow(c.now);
        // Every row reuses the id "abc" without clearing the recorder, so a row also fails if a
        // reminder of the row before survives, such as the due one planned just before a row that
        // has only a start date.
        await(service_.scheduleForTask(task("abc", c.startBy, c.due)));
        EXPECT_EQ(planned(), c.expected) << c.what;
    }
    // Due on 2 April in summer time is 08:00 UTC.
    setNow(london(2026, 3, 20, 10, 0));
    await(service_.scheduleForTask(task("abc", {}, london(2026, 4, 2, 12, 0))));
    ASSERT_EQ(notifications_->pending.size(), 1);
    // planned() shows times in London's zone; comparing in UTC here checks the instant itself,
    // which is what the notification service gets.
    EXPECT_EQ(notifications_->pending.first().at.toUTC(), QDateTime(QDate(2026, 4, 2), QTime(8, 0), QTimeZone::utc()));
}

// Planning is a replacement: the task's three ids are cancelled first, and then nothing is added
// for a task that is completed, undated or muted.
TEST_F(TodoRemindersTest, PlanningReplacesWhatWasPlannedAndSomeTasksEndWithNone)
{
    init();
    // Used as both start and due date, so an unmuted open task gets exactly two reminders.
    const QDateTime tomorrow = london(2026, 3, 11, 12, 0);
    struct Case {
        const char* what;
        TodoTask task;
        // Runs after the first planning, so a mute set here meets reminders that are already
        // pending and has to make them go.
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"completed", task("abc", tomorrow, tomorrow, TodoStatus::completed), [] {}},
        {"without dates", task("abc", {}, {}), [] {}},
        {"muted", task("abc", tomorrow, tomorrow),
            [this] { putMute("todoTaskMutes", docstore::Map{{QStringLiteral("abc"), qint64(4'102'444'800'000)}}); }},
        {"all muted", task("abc", tomorrow, tomorrow),
            [this] { putMute("todoGlobalMutedUntil", fields::timestamp(london(2026, 3, 10, 11, 0))); }},
    };
    for (const Case& c : cases) {
        // Writing without merge replaces the whole user document and so drops the mute of the row
        // before; that mute would otherwise stop this row's first planning.
        await(store().doc(QStringLiteral("users/") + uid_).set(docstore::Map{}));
        await(service_.scheduleForTask(task("abc", tomorrow, tomorrow)));
        ASSERT_EQ(notifications_->pending.size(), 2) << c.what;
        c.arrange();
        // Forgets the calls of the first planning, so that the check below sees those of the
        // second from its start.
        notifications_->calls.clear();
        await(service_.scheduleForTask(c.task));
        EXPECT_TRUE(notifications_->pending.isEmpty()) << c.what;
        // All three ids are cancelled, the overdue one too, although it was not pending.
        // Cancelling does not depend on knowing what was planned before.
        EXPECT_EQ(notifications_->calls.mid(0, 3), (QStringList{"cancel 686061", "cancel 686062", "cancel 686063"}))
            << c.what;
    }

    // Ended mutes are ignored: the task is planned again.
    putMute("todoTaskMutes", docstore::Map{{QStringLiteral("abc"), london(2026, 3, 10, 9, 59).toMSecsSinceEpoch()}});
    // The clock stands at 10:00, so the task's mute ended a minute ago and the global one an hour
    // ago. The first is stored as milliseconds since the epoch, the second as a timestamp.
    putMute("todoGlobalMutedUntil", fields::timestamp(london(2026, 3, 10, 9, 0)));
    await(service_.scheduleForTask(task("abc", tomorrow, tomorrow)));
    EXPECT_EQ(notifications_->pending.size(), 2);

    // Another task's mute does not silence this one.
    putMute("todoTaskMutes", docstore::Map{{QStringLiteral("other"), qint64(4'102'444'800'000)}});
    await(service_.scheduleForTask(task("abc", tomorrow, tomorrow)));
    // Two were pending before this call as well, but planning cancels first: had the mute applied,
    // none would be left.
    EXPECT_EQ(notifications_->pending.size(), 2);

    await(service_.cancelForTask(QStringLiteral("abc")));
    EXPECT_TRUE(notifications_->pending.isEmpty());
}

// When the mutes cannot be looked up the reminder is planned all the same: one too many is
// preferred to one missed.
TEST_F(TodoRemindersTest, AMuteThatCannotBeReadCountsAsNone)
{
    init();
    // This mute runs until 12 March and would silence the reminder of the 11th if it could be
    // read.
    putMute("todoGlobalMutedUntil", fields::timestamp(london(2026, 3, 12, 0, 0)));
    setReadsFail(true);
    await(service_.scheduleForTask(task("abc", {}, london(2026, 3, 11, 12, 0))));
    setReadsFail(false);
    EXPECT_EQ(notifications_->pending.size(), 1);

    signOut();
    await(service_.scheduleForTask(task("abc", london(2026, 3, 11, 12, 0), {})));
    // The new task has a start date and no due date, so its start id is now the sole key and the
    // due reminder planned above has been replaced.
    EXPECT_EQ(notifications_->pending.keys(), QList<int>{686'061});
}

// A failed init() must neither throw, which would stop the start-up, nor leave a service that half
// works.
TEST_F(TodoRemindersTest, WithoutTheDesktopsServiceStartUpGoesOnAndNothingIsPlanned)
{
    notifications_->available = false;
    EXPECT_NO_THROW(init());
    EXPECT_FALSE(service_.isInitialised());
    // The fake works again from here on, so the second init() would succeed if it tried; that it
    // stays uninitialised shows that the first result is kept.
    notifications_->available = true;

    // Once per run: a second init does not retry.
    init();
    EXPECT_FALSE(service_.isInitialised());
    await(service_.scheduleForTask(task("abc", {}, london(2026, 3, 11, 12, 0))));
    await(service_.cancelForTask(QStringLiteral("abc")));
    await(service_.replanAll());
    // Planning, cancelling and replanning all return without reaching the notifications, so not
    // even a cancel is recorded.
    EXPECT_TRUE(notifications_->calls.isEmpty());
}

TEST_F(TodoRemindersTest, AZoneNameTheSystemCannotGiveLeavesTheMachinesZone)
{
    // An empty name makes the fake throw, which init() has to absorb.
    zone_->name.clear();
    init();
    EXPECT_TRUE(service_.isInitialised());
    EXPECT_TRUE(service_.timeZoneName().isEmpty());
    EXPECT_EQ(service_.timeZone(), QTimeZone::systemTimeZone());
    // Built in the zone of the machine running the test, so the expectation holds wherever that
    // is.
    const QDateTime due(QDate(2030, 5, 6), QTime(15, 0), QTimeZone::systemTimeZone());
    // The calendar day is kept and the time of day replaced: 15:00 becomes 09:00 on the same 6
    // May.
    EXPECT_EQ(service_.at9am(due), QDateTime(QDate(2030, 5, 6), QTime(9, 0), QTimeZone::systemTimeZone()));
}

class TodoMuteServiceTest : public TodoRemindersTest {
protected:
    // Reads the stored document past the service, to check the stored form and not just the
    // service's answers.
    docstore::Map me() { return read(QStringLiteral("users/") + uid_); }
};

TEST_F(TodoMuteServiceTest, MutesEndAfterTheirDurationAndFollowTheUsersProfile)
{
    const QDateTime now = london(2026, 3, 10, 10, 0);
    EXPECT_FALSE(await(TodoMuteService::isTaskMuted(QStringLiteral("t1"))));

    await(TodoMuteService::muteTask(QStringLiteral("t1"), 3600s));
    await(TodoMuteService::muteTask(QStringLiteral("t2"), 86'400s));
    // The end is stored, not the duration: 10:00 plus 3600 seconds gives 11:00, as milliseconds
    // since the epoch under the task's id.
    EXPECT_EQ(me().at(QStringLiteral("todoTaskMutes")).toMap().at(QStringLiteral("t1")).toInteger(),
        now.addSecs(3600).toMSecsSinceEpoch());
    EXPECT_EQ(await(TodoMuteService::taskMuteEnd(QStringLiteral("t1"))), now.addSecs(3600));
    EXPECT_TRUE(await(TodoMuteService::isTaskMuted(QStringLiteral("t1"))));
    EXPECT_FALSE(await(TodoMuteService::isTaskMuted(QStringLiteral("t3"))));
    EXPECT_FALSE(await(TodoMuteService::isGloballyMuted()));

    // Removes the one entry from the map; the mute of "t2" beside it has to stay.
    await(TodoMuteService::unmuteTask(QStringLiteral("t1")));
    EXPECT_FALSE(await(TodoMuteService::isTaskMuted(QStringLiteral("t1"))));
    EXPECT_TRUE(await(TodoMuteService::isTaskMuted(QStringLiteral("t2"))));

    // A global mute silences every task until it ends; the ended one stays
    // stored, ignored.
    await(TodoMuteService::muteGlobally(7200s));
    EXPECT_EQ(await(TodoMuteService::globalMuteEnd()), now.addSecs(7200));
    EXPECT_TRUE(await(TodoMuteService::isTaskMuted(QStringLiteral("t3"))));
    // The clock now stands exactly on the end, 12:00, and the mute is over: the end itself no
    // longer belongs to it.
    setNow(now.addSecs(7200));
    EXPECT_FALSE(await(TodoMuteService::isGloballyMuted()));
    EXPECT_FALSE(await(TodoMuteService::isTaskMuted(QStringLiteral("t3"))));
    EXPECT_TRUE(me().contains(QStringLiteral("todoGlobalMutedUntil")));

    // Back at 10:00 the stored global mute would be in force again, so what follows shows that
    // unmuting removes it, not that it ran out.
    setNow(now);
    await(TodoMuteService::unmuteGlobally());
    EXPECT_FALSE(me().contains(QStringLiteral("todoGlobalMutedUntil")));
    EXPECT_FALSE(await(TodoMuteService::isTaskMuted(QStringLiteral("t3"))));
    EXPECT_TRUE(await(TodoMuteService::isTaskMuted(QStringLiteral("t2"))));

    // Unreadable or ill-typed mutes are none.
    putMute("todoGlobalMutedUntil", QStringLiteral("soon"));
    putMute("todoTaskMutes", docstore::Map{{QStringLiteral("t4"), QStringLiteral("later")}});
    EXPECT_FALSE(await(TodoMuteService::isTaskMuted(QStringLiteral("t4"))));
    // A valid global mute is in force here, so the answer would be true if the document could be
    // read; the failed read turns it into false.
    await(TodoMuteService::muteGlobally(60s));
    setReadsFail(true);
    EXPECT_FALSE(await(TodoMuteService::isTaskMuted(QStringLiteral("t2"))));
}

// Lists written straight into the store: one of the user's own, one another
// user shares with them, and one they are not in.
class TodoReplanTest : public TodoRemindersTest {
protected:
    // One live task in the user's own list and one in the shared list should be planned. The
    // foreign task and the archived, deleted and completed ones should not, although their dates
    // are ahead too.
    void SetUp() override
    {
        TodoRemindersTest::SetUp();
        putList("own", uid_, {uid_});
        putList("shared", QStringLiteral("friend"), {QStringLiteral("friend"), uid_});
        putList("foreign", QStringLiteral("friend"), {QStringLiteral("friend")});
        putTask("own", "t-own", london(2026, 3, 12, 8, 0));
        putTask("shared", "t-shared", london(2026, 3, 13, 8, 0));
        putTask("foreign", "t-foreign", london(2026, 3, 13, 8, 0));
        putTask("own", "t-archived", london(2026, 3, 13, 8, 0), {{"archived", true}});
        putTask("own", "t-deleted", london(2026, 3, 13, 8, 0), {{"deleted", true}});
        putTask("own", "t-done", london(2026, 3, 13, 8, 0), {{"status", QStringLiteral("completed")}});
        init();
    }

    void putList(const char* id, const QString& owner, const QStringList& members)
    {
        put(QStringLiteral("todoLists/") + QString::fromLatin1(id),
            {{QStringLiteral("name"), QString::fromLatin1(id)}, {QStringLiteral("createdBy"), owner},
                {QStringLiteral("members"), fields::stringArray(members)}, {QStringLiteral("sortOrder"), 0}});
    }
    void putTask(const char* listId, const char* id, const QDateTime& due,
        std::initializer_list<std::pair<const char*, docstore::Value>> extra = {})
    {
        docstore::Map data = {{QStringLiteral("title"), QString::fromLatin1(id)},
            {QStringLiteral("status"), QStringLiteral("not_started")}, {QStringLiteral("completeByDate"), fields::timestamp(due)},
            {QStringLiteral("archived"), false}, {QStringLiteral("deleted"), false}};
        // The extras go in last and overwrite the defaults, so a case names just the field in
        // which it differs.
        for (const auto& [key, value] : extra)
            data[QString::fromLatin1(key)] = value;
        put(QStringLiteral("todoLists/%1/tasks/%2").arg(QString::fromLatin1(listId), QString::fromLatin1(id)),
            std::move(data));
    }
    static QList<int> dueIds(std::initializer_list<const char*> ids)
    {
        QList<int> out;
        for (const char* id : ids)
            out << TodoNotificationService::dueId(QString::fromLatin1(id));
        // The ids come from hashes and follow no order of names, while the keys of the pending map
        // come out ascending, so the list is sorted to compare equal.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The mutes change what is stored; it is the replanAll() after each change that brings the pending
// reminders into line.
TEST_F(TodoReplanTest, MutingAllCancelsEveryListsRemindersAndUnmutingPlansThemAgain)
{
    await(service_.replanAll());
    EXPECT_EQ(notifications_->pending.keys(), dueIds({"t-own", "t-shared"}));

    await(TodoMuteService::muteGlobally(3600s));
    await(service_.replanAll());
    EXPECT_TRUE(notifications_->pending.isEmpty());

    // One task stays muted on its own after the global mute is lifted.
    await(TodoMuteService::muteTask(QStringLiteral("t-shared"), 3600s));
    await(TodoMuteService::unmuteGlobally());
    await(service_.replanAll());
    EXPECT_EQ(notifications_->pending.keys(), dueIds({"t-own"}));
}

TEST_F(TodoReplanTest, AReplanCancelsWhatArchivingDeletingOrCompletingLeftBehind)
{
    // Plants leftovers under the due ids, as if planned while the tasks were still open. Their
    // content is empty because cancelling goes by id.
    for (const char* id : {"t-archived", "t-deleted", "t-done"})
        notifications_->pending.insert(TodoNotificationService::dueId(QString::fromLatin1(id)), {});
    await(service_.replanAll());
    EXPECT_EQ(notifications_->pending.keys(), dueIds({"t-own", "t-shared"}));
}

TEST_F(TodoReplanTest, ALaterStartPlansTheRemindersWhoseMuteHasEnded)
{
    // The mute runs from 10:00 to 11:00, the very moment to which the clock is set below.
    await(TodoMuteService::muteTask(QStringLiteral("t-own"), 3600s));
    await(service_.replanAll());
    EXPECT_EQ(notifications_->pending.keys(), dueIds({"t-shared"}));

    // The next start, after the mute has run out.
    setNow(london(2026, 3, 10, 11, 0));
    registerTodoFeature();
    await(StartupPieces::instance().run(StartupPiece::todoReminders));
    // Waits for the reminder itself instead of taking the end of run() as proof that the planning
    // is done.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return notifications_->pending.contains(TodoNotificationService::dueId(QStringLiteral("t-own"))); }));
    // The start-up pieces are shared by the whole process, so the registered one is emptied here,
    // or a later test could run it.
    StartupPieces::instance().set(StartupPiece::todoReminders, {});
    // The facility goes with this test; later tests start without one.
    TodoNotificationService::resetInstanceForTesting();
}

TEST_F(TodoReplanTest, ASignedOutUserHasNothingReplanned)
{
    signOut();
    await(service_.replanAll());
    // Nothing is cancelled either: without a user there are no lists to go through, and the call
    // ends before the notifications are reached.
    EXPECT_TRUE(notifications_->calls.isEmpty());
}

} // namespace
