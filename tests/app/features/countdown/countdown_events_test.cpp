// The countdown event record, its repository on the local store, and the
// rules of the Events tab that need no widget.

#include "app/features/countdown/models/countdown_event.h"
#include "app/features/countdown/repositories/countdown_repository.h"
#include "app/features/countdown/screens/countdown_screen_state.h"
#include "app/shared/services/user_data_functions.h"
#include "app/shared/utils/clock.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

namespace countdown_events_test {

using namespace orvello;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::s;

namespace {

// Local time on purpose: target dates are read back as local times, so expected values built from
// this one compare directly.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

// Wraps a date in the store's own timestamp type. A document put in by hand needs this, because a
// date given as text is refused when the record is read.
docstore::Value stamp(const QDateTime& t) { return docstore::Timestamp::fromDateTime(t); }

// The id doubles as the name, and the emoji, colour and creation time keep the record's defaults,
// so a test states just what matters to it: which event, and when.
CountdownEvent eventAt(const char* id, const QDateTime& target)
{
    CountdownEvent e;
    e.id = s(id);
    e.name = s(id);
    e.targetDate = target;
    return e;
}

// Keeps the order of the list, so one comparison checks both which events are there and how they
// are sorted.
QStringList idsOf(const std::vector<CountdownEvent>& events)
{
    QStringList out;
    for (const CountdownEvent& e : events)
        out << e.id;
    return out;
}

} // namespace

TEST(CountdownEventRecord, MissingKeysTakeTheirDefaultsAndTheTargetReadsBackExactly)
{
    const QDateTime target(QDate(2026, 12, 24), QTime(18, 30, 0), Qt::LocalTime);
    // The emoji key is present but null, while name and colorValue are absent altogether. Both
    // forms have to end in the default.
    const std::optional<CountdownEvent> bare
        = CountdownEvent::fromFirestore(s("e1"), {{s("targetDate"), stamp(target)}, {s("emoji"), nullptr}});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->id, s("e1"));
    EXPECT_EQ(bare->name, QString());
    EXPECT_EQ(bare->emoji, s("\u23F1"));
    EXPECT_EQ(bare->colorValue, 0xFF2196F3);
    EXPECT_EQ(bare->targetDate, target);
    // QDateTime compares moments, so a UTC value for the same instant would pass the check above.
    // The time spec therefore needs its own check.
    EXPECT_EQ(bare->targetDate.timeSpec(), Qt::LocalTime);
}

TEST(CountdownEventRecord, ADocumentOfTheWrongShapeIsRefusedWithItsReason)
{
    // A good target shared by the later cases, so that the field under test is the one thing wrong
    // with the document.
    const docstore::Value target = stamp(kNow);
    struct Case {
        const char* what;
        docstore::Map data;
        const char* reason;
    };
    // One fault per row, and the reason has to name that field. Compare the list given as emoji,
    // which is refused, with the null emoji of the test above, which falls back to the default.
    const Case cases[] = {
        {"no target", {{s("name"), s("Trip")}}, "no targetDate"},
        {"target as text", {{s("targetDate"), s("2026-03-10T12:00:00")}}, "targetDate is not a timestamp"},
        {"name as a number", {{s("targetDate"), target}, {s("name"), 4}}, "name is not text"},
        {"emoji as a list", {{s("targetDate"), target}, {s("emoji"), docstore::Array {}}}, "emoji is not text"},
        {"colour as text", {{s("targetDate"), target}, {s("colorValue"), s("blue")}}, "colorValue is not a whole number"},
        {"createdAt as text", {{s("targetDate"), target}, {s("createdAt"), s("today")}}, "createdAt is not a timestamp"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a reason left over from the previous case cannot pass for this
        // one.
        QString why;
        EXPECT_FALSE(CountdownEvent::fromFirestore(s("e1"), c.data, &why).has_value()) << c.what;
        EXPECT_EQ(why, s(c.reason)) << c.what;
    }
}

TEST(CountdownEventRecord, AnEventDueThisVeryMomentIsNotYetExpired)
{
    // remaining() and isExpired() take no time of their own but go by the Clock. Without a fixed
    // one the difference would not be exactly zero.
    Clock::setFixed(kNow);
    const CountdownEvent now = eventAt("now", kNow);
    EXPECT_EQ(now.remaining(), 0ms);
    EXPECT_FALSE(now.isExpired());
    // The boundary is strict: 0 ms left still counts as coming, and one millisecond past the
    // target is expired.
    EXPECT_TRUE(eventAt("past", kNow.addMSecs(-1)).isExpired());
    EXPECT_EQ(eventAt("soon", kNow.addSecs(90)).remaining(), 90s);
    // There is no fixture here to put the clock back, so the test does it itself, or later tests
    // in the process would run at a frozen time.
    Clock::reset();
}

TEST(CountdownTexts, CountdownAndTimeAgoByTheTable)
{
    // Both texts are made from the same signed duration, positive while the event is still to come
    // and negative once it has passed.
    struct Case {
        std::chrono::milliseconds remaining;
        const char* countdown;
        const char* ago;
    };
    // Parts of a unit are dropped, not rounded: 4 s 999 ms shows as 4s, and 90 minutes ago reads
    // 1h. The day form begins at exactly 24 h; one millisecond less gives 23:59:59. The "ago" text
    // goes by the size of the duration alone, so 59 minutes ahead and 59 minutes past would read
    // the same, and below one minute it says "just now".
    const Case cases[] = {
        {24h + 2h + 3min + 4s + 999ms, "1 d  2h  3m  4s", "1d ago"},
        {59min, "00:59:00", "59m ago"},
        {24h, "1 d  0h  0m  0s", "1d ago"},
        {24h - 1ms, "23:59:59", "23h ago"},
        {0ms, "00:00:00", "just now"},
        {-90min, "Expired", "1h ago"},
        {-30s, "Expired", "just now"},
        {-60s, "Expired", "1m ago"},
        {-(3 * 24h + 5h), "Expired", "3d ago"},
    };
    for (const Case& c : cases) {
        // The milliseconds are printed on failure to tell which row it was.
        EXPECT_EQ(countdown::formatCountdown(c.remaining), s(c.countdown)) << c.remaining.count();
        EXPECT_EQ(countdown::timeAgo(c.remaining), s(c.ago)) << c.remaining.count();
    }
}

TEST(CountdownTexts, ComingEventsSoonestFirstThenPassedOnesMostRecentFirst)
{
    // Given out of order on purpose. The event due at this very moment has nothing left but is not
    // expired, so it belongs with the coming ones and leads them.
    const std::vector<CountdownEvent> events {eventAt("lastWeek", kNow.addDays(-7)), eventAt("nextWeek", kNow.addDays(7)),
        eventAt("yesterday", kNow.addDays(-1)), eventAt("tomorrow", kNow.addDays(1)), eventAt("rightNow", kNow)};
    // The moment is passed in, so the order can be checked for two different times without
    // touching the Clock.
    EXPECT_EQ(idsOf(countdown::sortEvents(events, kNow)),
        (QStringList {s("rightNow"), s("tomorrow"), s("nextWeek"), s("yesterday"), s("lastWeek")}));
    // A day on, tomorrow's has passed too and leads the passed ones.
    EXPECT_EQ(idsOf(countdown::sortEvents(events, kNow.addDays(1).addSecs(1))),
        (QStringList {s("nextWeek"), s("tomorrow"), s("rightNow"), s("yesterday"), s("lastWeek")}));
}

TEST(CountdownScreenStateRules, InitialTabFollowsTheTimerThenTheStopwatch)
{
    using Tab = CountdownScreenState::Tab;
    struct Case {
        const char* what;
        CountdownActivitySnapshot activity;
        Tab tab;
    };
    // 120 of 300 seconds left and no other field set: a timer that is not running but has time on
    // it is enough to open its tab.
    CountdownActivitySnapshot pausedTimer;
    pausedTimer.timerTotalSeconds = 300;
    pausedTimer.timerRemainingSeconds = 120;
    // Copied from the paused timer and given stopwatch time as well, so this row also shows that
    // the timer wins when both have something to show.
    CountdownActivitySnapshot finishedTimerAndStopwatch = pausedTimer;
    finishedTimerAndStopwatch.timerFinished = true;
    finishedTimerAndStopwatch.stopwatchElapsedMs = 4200;
    CountdownActivitySnapshot pausedStopwatch;
    pausedStopwatch.stopwatchElapsedMs = 4200;
    const Case cases[] = {
        {"idle", {}, Tab::events},
        {"paused timer", pausedTimer, Tab::timer},
        {"finished timer, stopwatch too", finishedTimerAndStopwatch, Tab::timer},
        {"paused stopwatch", pausedStopwatch, Tab::stopwatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountdownScreenState::initialTab(c.activity), c.tab) << c.what;

    // Declared before the state, which is given its address; locals are destroyed in reverse
    // order, so the activity outlives the state.
    CountdownActivity activity;
    // Published before the state is built, because the opening tab is chosen from what the
    // activity holds at that point.
    activity.publish(pausedStopwatch);
    const CountdownScreenState state(CountdownRepository(), &activity);
    EXPECT_EQ(state.tab(), Tab::stopwatch);
    EXPECT_FALSE(state.showsAddButton());
}

TEST(CountdownEventFormRules, SavesOnlyWithANameAndADayAndAtMidnightWithoutATime)
{
    CountdownEventForm form = CountdownEventForm::forNew();
    EXPECT_EQ(form.emoji, s("\U0001F389"));
    // With no day chosen yet the picker starts a week after the given moment: 10 March plus 7 days
    // is 17 March.
    EXPECT_EQ(form.pickerDate(kNow), QDate(2026, 3, 17));
    form.date = QDate(2026, 8, 1);
    // The day is already set, so the missing target can come from the name alone: spaces do not
    // count as one.
    form.name = s("   ");
    EXPECT_FALSE(form.target().has_value());
    form.name = s(" Holiday ");
    // An empty optional is unequal to a date, so this also proves that a target exists. No time
    // has been set, hence midnight.
    EXPECT_EQ(form.target(), QDateTime(QDate(2026, 8, 1), QTime(0, 0), Qt::LocalTime));
    form.time = QTime(9, 45, 30);
    // Seconds are cut off: 9:45:30 is saved as 9:45:00.
    EXPECT_EQ(form.target(), QDateTime(QDate(2026, 8, 1), QTime(9, 45), Qt::LocalTime));
    // The name and the time stay set; without a day they still make no target.
    form.date.reset();
    EXPECT_FALSE(form.target().has_value());

    // An all-day event edits as midnight and saves as midnight again.
    const CountdownEventForm allDay
        = CountdownEventForm::forExisting(eventAt("e1", QDateTime(QDate(2026, 5, 2), QTime(0, 0), Qt::LocalTime)));
    // Midnight comes back as a time that is set, not as "no time". The record holds one date and
    // time, which cannot tell the two apart.
    EXPECT_EQ(allDay.time, QTime(0, 0));
    EXPECT_EQ(allDay.target(), QDateTime(QDate(2026, 5, 2), QTime(0, 0), Qt::LocalTime));
    // An existing event offers its own day, not the day a week from now.
    EXPECT_EQ(allDay.pickerDate(kNow), QDate(2026, 5, 2));
}

// ---- the repository on the local store

class CountdownRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The uid is kept for documents the tests write themselves and for checking whose event
        // was stored.
        uid_ = signUp(s("ada@example.com")).uid;
    }

    // The lists the stream delivers, until `count` have arrived.
    std::vector<std::vector<CountdownEvent>> collect(const CountdownRepository& repo, std::size_t count,
        const std::function<void()>& meanwhile = {})
    {
        // The listener appends here by reference, so this is declared before the registration and
        // outlives it.
        std::vector<std::vector<CountdownEvent>> lists;
        const docstore::ListenerRegistration listening
            = repo.streamEvents([&](const std::vector<CountdownEvent>& events) { lists.push_back(events); });
        // The first list must be in before the change is made; otherwise the change could be
        // folded into it and a second list might not come. A time-out is not reported here: the
        // caller simply gets fewer lists than it asked for.
        testing_support::waitUntil([&] { return !lists.empty(); });
        if (meanwhile)
            meanwhile();
        testing_support::waitUntil([&] { return lists.size() >= count; });
        return lists;
    }

    QString uid_;
    // Built without a user. It goes by whoever is signed in at the time of the call, so the same
    // object can be used before and after signing out.
    const CountdownRepository repo_;
};

TEST_F(CountdownRepositoryTest, AddWritesAllSixKeysAndUpdateOnlyTheFourShownOnes)
{
    // createdAt is taken from the Clock, so fixing it lets the stored value be compared exactly.
    Clock::setFixed(kNow);
    const QDateTime target(QDate(2026, 6, 1), QTime(7, 15), Qt::LocalTime);
    const QString id = await(repo_.addEvent(s("Flight"), target, s("\u2708\uFE0F"), 0xFF4CAF50));
    const docstore::Map added = read(s("countdownEvents/") + id);
    // The count catches a key too many, which the checks by name below would miss.
    EXPECT_EQ(added.size(), 6u);
    EXPECT_EQ(added.at(s("uid")).toString(), uid_);
    EXPECT_EQ(added.at(s("name")).toString(), s("Flight"));
    EXPECT_EQ(added.at(s("emoji")).toString(), s("\u2708\uFE0F"));
    EXPECT_EQ(added.at(s("colorValue")).toInteger(), 0xFF4CAF50);
    EXPECT_EQ(added.at(s("targetDate")).asTimestamp()->toDateTime(), target);
    EXPECT_EQ(added.at(s("createdAt")).asTimestamp()->toDateTime(), kNow);
    // The clock runs again before the update. Had the update written createdAt anew, the value
    // would no longer equal kNow at the end of this part.
    Clock::reset();

    const QDateTime later(QDate(2026, 6, 2), QTime(0, 0), Qt::LocalTime);
    await(repo_.updateEvent(id, s("Flight home"), later, s("\U0001F3E0"), 0xFFF44336));
    const docstore::Map updated = read(s("countdownEvents/") + id);
    EXPECT_EQ(updated.at(s("name")).toString(), s("Flight home"));
    EXPECT_EQ(updated.at(s("targetDate")).asTimestamp()->toDateTime(), later);
    EXPECT_EQ(updated.at(s("colorValue")).toInteger(), 0xFFF44336);
    EXPECT_EQ(updated.at(s("uid")).toString(), uid_);
    EXPECT_EQ(updated.at(s("createdAt")).asTimestamp()->toDateTime(), kNow);

    await(repo_.deleteEvent(id));
    // Checked before the late update, so that its "not-found" is known to come from a deleted
    // document.
    EXPECT_FALSE(exists(s("countdownEvents/") + id));
    // Edited meanwhile on a screen that still showed it: nothing comes back.
    EXPECT_EQ(errorCodeOf(repo_.updateEvent(id, s("Ghost"), later, s("x"), 0)), s("not-found"));
    EXPECT_FALSE(exists(s("countdownEvents/") + id));
    // A slash in the id would add a level to the document path, so such an id is refused instead
    // of reaching some other place in the store.
    EXPECT_EQ(errorCodeOf(repo_.deleteEvent(s("a/b"))), s("invalid-argument"));
}

TEST_F(CountdownRepositoryTest, StreamDeliversOnlyMyEventsByDateAndSkipsAnUnreadableOne)
{
    const QDateTime base(QDate(2026, 4, 1), QTime(0, 0), Qt::LocalTime);
    // Stored before the earlier event, so the expected order cannot come from the order of
    // writing.
    put(s("countdownEvents/late"), {{s("uid"), uid_}, {s("name"), s("Late")}, {s("targetDate"), stamp(base.addDays(9))}});
    put(s("countdownEvents/early"), {{s("uid"), uid_}, {s("name"), s("Early")}, {s("targetDate"), stamp(base)}});
    // Mine, but with text for a date. Reading the record refuses it, and the stream has to leave
    // it out without losing the good ones.
    put(s("countdownEvents/broken"), {{s("uid"), uid_}, {s("name"), s("Broken")}, {s("targetDate"), s("soon")}});
    put(s("countdownEvents/bobs"), {{s("uid"), s("bob")}, {s("name"), s("Bob's")}, {s("targetDate"), stamp(base)}});

    const std::vector<std::vector<CountdownEvent>> lists = collect(repo_, 2, [&] {
        // Changed on another computer: the open stream follows.
        await(repo_.updateEvent(s("late"), s("Later"), base.addDays(10), s("x"), 1));
    });
    EXPECT_EQ(idsOf(lists.front()), (QStringList {s("early"), s("late")}));
    // Still two after the change: neither the unreadable event nor Bob's slipped in. It is an
    // ASSERT because the next line indexes the list.
    ASSERT_EQ(lists.back().size(), 2u);
    EXPECT_EQ(lists.back()[1].name, s("Later"));
}

TEST_F(CountdownRepositoryTest, NoEventsIsOneEmptyListAndSignedOutNothingIsDeliveredOrWritten)
{
    // An empty list is delivered rather than nothing, which lets a listener tell "no events" from
    // "still waiting".
    const std::vector<std::vector<CountdownEvent>> lists = collect(repo_, 1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists.front().empty());

    signOut();
    bool delivered = false;
    const docstore::ListenerRegistration none
        = repo_.streamEvents([&](const std::vector<CountdownEvent>&) { delivered = true; });
    // With nobody signed in there is no uid to filter by, so no listening starts and the
    // registration says so at once.
    EXPECT_FALSE(none.isActive());
    // Here the time-out is the expected result: 100 ms pass and nothing has been delivered.
    EXPECT_FALSE(testing_support::waitUntil([&] { return delivered; }, 100));
    // Nor is an event written that nobody would own.
    EXPECT_EQ(errorCodeOf(repo_.addEvent(s("Stray"), kNow, s("x"), 0)), s("unauthenticated"));
    // Reads the whole collection without a uid filter, so a stray event would show up whatever
    // owner it carried.
    EXPECT_TRUE(testing_support::await(store().collection(s("countdownEvents")).get()).empty());
}

TEST_F(CountdownRepositoryTest, DeletingMyDataTakesMyEventsAndLeavesOthersAlone)
{
    // Puts the user data functions on the test's own functions object; the clearUserData call
    // below goes through it.
    registerUserDataFunctions(*functions_);
    const QString mine = await(repo_.addEvent(s("Mine"), kNow, s("x"), 0));
    put(s("countdownEvents/bobs"), {{s("uid"), s("bob")}, {s("targetDate"), stamp(kNow)}});
    await(functions_->call(s("clearUserData")));
    // Looked up by document, not through the stream, which would hide Bob's event whether it was
    // still there or not.
    EXPECT_FALSE(exists(s("countdownEvents/") + mine));
    EXPECT_TRUE(exists(s("countdownEvents/bobs")));
}

} // namespace countdown_events_test
