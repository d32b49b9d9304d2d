/*
 * Drives the countdown service with time under the test's control: a test moves the fixed clock,
 * calls a tick by hand and then reads the state, in that order, because a tick works out what is
 * left from the clock. make wraps the sound and save hooks of the default backend, so the alarm
 * writes to sound_ and saved states pile up in saves_. For a restore, a state is written straight
 * into the user document before the service is made, and the test waits until the service has read
 * it.
 */
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/features/countdown/widgets/timer_alert_dialog.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"
#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QPushButton>

#include <QSignalSpy>

#include <qcoro/qcorosignal.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace countdown_timer_service_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;
using TimerState = CountdownTimerService::TimerState;

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Lives in the fixture rather than in the alarm, because the alarm is handed over to the service
// and the counts must stay readable across several services.
struct SoundLog {
    int plays = 0;
    int stops = 0;
    bool looping = false;
};

class RecordingAlarm final : public AlarmSound {
public:
    explicit RecordingAlarm(SoundLog* log)
        : log_(log)
    {
    }
    void playLooped() override
    {
        ++log_->plays;
        log_->looping = true;
    }
    void stop() override
    {
        ++log_->stops;
        log_->looping = false;
    }

private:
    // Not owned: the log has to outlive the alarm, so the fixture destroys service_ before sound_.
    SoundLog* log_;
};

// The real accounts, user document and repository; a fixed clock moved by
// hand, the ticks called by hand, and the sound and the saves written down.
class CountdownTimerServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kStart);
    }
    void TearDown() override
    {
        // The service goes first, while the clock and the accounts it was built on are still
        // there.
        service_.reset();
        Clock::reset();
        AppFixture::TearDown();
    }

    CountdownTimerService& make()
    {
        CountdownTimerService::Backend b = CountdownTimerService::Backend::defaults();
        b.makeSound = [this] { return std::make_unique<RecordingAlarm>(&sound_); };
        // Copied out before b.save is replaced: the wrapper calls this copy, and b itself is gone
        // once make returns.
        const auto save = b.save;
        b.save = [this, save](TimerState s) {
            saves_.push_back(s);
            return save(s);
        };
        // The new service is built before the old one is destroyed. A reference from an earlier
        // make() must not be used after this.
        service_ = std::make_unique<CountdownTimerService>(std::move(b));
        // The first sign-in state arrives from the event loop.
        waitUntil([] { return false; }, 20);
        return *service_;
    }

    // Moves the clock to `ms` after kStart.
    static void at(qint64 ms) { Clock::setFixed(kStart.addMSecs(ms)); }
    // Gives the absolute epoch milliseconds that a saved state holds, where at() takes the plain
    // offset: ms(5'500) is the moment that at(5'500) sets.
    static qint64 ms(qint64 fromStart) { return kStart.toMSecsSinceEpoch() + fromStart; }

    // Writes the document directly, past the wrapped save, so saves_ stays empty and a test can
    // tell a restore from a save. uid_ has to be filled first, since it names the document.
    void putTimerState(const TimerState& s)
    {
        put(QStringLiteral("users/") + uid_,
            fieldsOf(QStringLiteral("timerSetH"), qint64(s.setH), QStringLiteral("timerSetM"), qint64(s.setM),
                     QStringLiteral("timerSetS"), qint64(s.setS), QStringLiteral("swBaseElapsedMs"), s.swBaseElapsedMs,
                     QStringLiteral("swStartedAtMs"), s.swStartedAtMs, QStringLiteral("timerExpiresAtMs"),
                     s.timerExpiresAtMs, QStringLiteral("timerRemainingSeconds"), s.timerRemainingSeconds));
    }
    // Each call is a fresh read through the repository, so polling it shows when a write has
    // landed.
    std::optional<TimerState> stored() const { return await(UserRepository().getTimerState()); }

    // Signs in (making the account the first time) and waits for the
    // service to have read that person's state.
    void signInAndRestore(const QString& email = QStringLiteral("ada@example.com"))
    {
        // uid_ survives a sign-out, so a second call signs in to the account already made instead
        // of signing up again.
        if (uid_.isEmpty())
            uid_ = signUp(email).uid;
        else
            signIn(email);
        waitUntil([] { return false; }, 50);
    }

    void setTimer(CountdownTimerService& s, int h, int m, int sec)
    {
        s.updateSetH(h);
        s.updateSetM(m);
        s.updateSetS(sec);
    }

    QString uid_;
    SoundLog sound_;
    std::vector<TimerState> saves_;
    std::unique_ptr<CountdownTimerService> service_;
};

TEST_F(CountdownTimerServiceTest, SetValuesAreHeldWithinTheirBoundsAndNotSaved)
{
    CountdownTimerService& s = make();
    struct Case {
        void (CountdownTimerService::*set)(int);
        int (CountdownTimerService::*get)() const;
        int given;
        int kept;
    };
    const Case cases[] = {
        {&CountdownTimerService::updateSetH, &CountdownTimerService::setH, 100, 99},
        {&CountdownTimerService::updateSetH, &CountdownTimerService::setH, -1, 0},
        {&CountdownTimerService::updateSetH, &CountdownTimerService::setH, 99, 99},
        {&CountdownTimerService::updateSetM, &CountdownTimerService::setM, -1, 0},
        {&CountdownTimerService::updateSetM, &CountdownTimerService::setM, 60, 59},
        {&CountdownTimerService::updateSetS, &CountdownTimerService::setS, 60, 59},
        {&CountdownTimerService::updateSetS, &CountdownTimerService::setS, 0, 0},
    };
    // Values out of range are clamped, not refused, and the signal comes even when nothing moves:
    // minutes start at 0, are given -1, stay 0 and still emit once.
    for (const Case& c : cases) {
        QSignalSpy changes(&s, &CountdownTimerService::changed);
        (s.*c.set)(c.given);
        EXPECT_EQ((s.*c.get)(), c.kept) << c.given;
        EXPECT_EQ(changes.size(), 1);
    }
    EXPECT_TRUE(saves_.empty());
}

TEST_F(CountdownTimerServiceTest, StartingAtZeroDoesNothingAtAll)
{
    CountdownTimerService& s = make();
    QSignalSpy changes(&s, &CountdownTimerService::changed);
    s.timerStart();
    EXPECT_EQ(changes.size(), 0);
    EXPECT_TRUE(saves_.empty());
    EXPECT_FALSE(s.timerRunning());
    EXPECT_FALSE(s.timerTicking());
    EXPECT_FALSE(s.hasActivity());
}

TEST_F(CountdownTimerServiceTest, AFiveSecondTimerShowsFiveToZeroThenRingsInALoop)
{
    CountdownTimerService& s = make();
    setTimer(s, 0, 0, 5);
    s.timerStart();
    EXPECT_EQ(s.timerTotalSeconds(), 5);
    EXPECT_TRUE(s.timerTicking());
    std::vector<int> shown{s.timerRemainingSeconds()};
    // The ticks come a few milliseconds early or late, as a real timer's do.
    const qint64 jitter[] = {3, -2, 8, -1, 4};
    // At 1003 ms there are 3997 ms left and 4 is expected; at 1998 ms there are 3002 ms left and 3
    // is expected. Rounding only down or only up would break the sequence.
    for (int i = 1; i <= 5; ++i) {
        at(i * 1000 + jitter[i - 1]);
        s.timerTick();
        shown.push_back(s.timerRemainingSeconds());
        EXPECT_FALSE(s.alerting()) << "rang after " << i << " s";
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_TRUE(s.hasActivity()) << "zero is still on show";
    EXPECT_EQ(sound_.plays, 0);

    const std::size_t savesBefore = saves_.size();
    // The end was at 5000. A tick 999 ms past it must already ring, though it comes just short of
    // a full second after zero.
    at(6000 - 1);
    s.timerTick();
    EXPECT_TRUE(s.alerting());
    EXPECT_TRUE(s.timerFinished());
    EXPECT_FALSE(s.timerRunning());
    EXPECT_FALSE(s.timerTicking());
    EXPECT_EQ(sound_.plays, 1);
    EXPECT_TRUE(sound_.looping);
    EXPECT_FALSE(s.hasActivity());
    EXPECT_EQ(saves_.size(), savesBefore) << "the finish itself is not saved";

    // A reset does not silence the alarm; the dismissal does.
    s.timerReset();
    EXPECT_TRUE(s.alerting());
    s.dismissAlert();
    EXPECT_FALSE(s.alerting());
    EXPECT_FALSE(sound_.looping);
}

TEST_F(CountdownTimerServiceTest, AStalledLoopNeverRingsLateAndTakesWhatIsLeftFromTheEnd)
{
    CountdownTimerService& s = make();
    // Fifteen minutes, and the machine sleeps ten of them after two ticks.
    setTimer(s, 0, 15, 0);
    s.timerStart();
    at(1000);
    s.timerTick();
    at(2000);
    s.timerTick();
    // 900 s less 602 s gives 298. Counting ticks would give 897, one less than the 898 left before
    // the sleep.
    at(602'000);
    s.timerTick();
    EXPECT_EQ(s.timerRemainingSeconds(), 298) << "read from the end, not one tick less";
    EXPECT_TRUE(s.timerRunning());

    // Five minutes and the same sleep: it rings at the first tick, not after
    // counting down what was left before.
    s.timerReset();
    at(0);
    setTimer(s, 0, 5, 0);
    s.timerStart();
    at(1000);
    s.timerTick();
    // The end was at 300'000, so the 299 s left at the last tick are skipped and the alarm comes
    // at once.
    at(600'000);
    s.timerTick();
    EXPECT_TRUE(s.alerting());
    EXPECT_EQ(s.timerRemainingSeconds(), 0);

    // Woken within the second after the end: zero is shown for that one
    // tick, and the next rings.
    s.dismissAlert();
    s.timerReset();
    at(0);
    setTimer(s, 0, 0, 30);
    s.timerStart();
    // 400 ms past the end still counts as the zero second, so this tick doesn't ring.
    at(30'400);
    s.timerTick();
    EXPECT_EQ(s.timerRemainingSeconds(), 0);
    EXPECT_FALSE(s.alerting());
    at(31'400);
    s.timerTick();
    EXPECT_TRUE(s.alerting());
}

TEST_F(CountdownTimerServiceTest, APausedTimerKeepsItsSecondsAndResumesFromNow)
{
    CountdownTimerService& s = make();
    setTimer(s, 0, 2, 0);
    s.timerStart();
    for (int i = 1; i <= 30; ++i) {
        at(i * 1000);
        s.timerTick();
    }
    EXPECT_EQ(s.timerRemainingSeconds(), 90);
    s.timerPause();
    EXPECT_FALSE(s.timerRunning());
    EXPECT_FALSE(s.timerTicking());
    EXPECT_TRUE(s.hasActivity());

    // An hour away changes nothing while paused.
    at(3'630'000);
    EXPECT_EQ(s.timerRemainingSeconds(), 90);
    // The resume sets a new end from the current clock and the kept seconds: 3'630'000 + 90'000 =
    // 3'720'000, which leaves 89 s one second later.
    s.timerStart();
    EXPECT_EQ(s.timerTotalSeconds(), 120) << "the total stays";
    EXPECT_EQ(s.timerRemainingSeconds(), 90);
    at(3'631'000);
    s.timerTick();
    EXPECT_EQ(s.timerRemainingSeconds(), 89);
}

TEST_F(CountdownTimerServiceTest, DismissingLeavesATimerPausedAtZeroThatRingsAgainWhenStarted)
{
    CountdownTimerService& s = make();
    setTimer(s, 0, 0, 1);
    s.timerStart();
    at(1000);
    s.timerTick();
    at(2000);
    s.timerTick();
    ASSERT_TRUE(s.alerting());
    s.dismissAlert();
    EXPECT_FALSE(s.timerFinished());
    EXPECT_EQ(s.timerTotalSeconds(), 1);
    EXPECT_EQ(s.timerRemainingSeconds(), 0);
    EXPECT_TRUE(s.hasActivity());

    // No seconds are left but the total is still 1, so unlike a timer that was never set this one
    // does start, and its first tick rings.
    s.timerStart();
    at(3000);
    s.timerTick();
    EXPECT_TRUE(s.alerting());
    EXPECT_EQ(sound_.plays, 2);
}

TEST_F(CountdownTimerServiceTest, EachActionSavesTheWholeState)
{
    CountdownTimerService& s = make();
    signInAndRestore();
    setTimer(s, 1, 2, 3);
    EXPECT_TRUE(saves_.empty()) << "setting is not saved";

    const qint64 total = 3723;
    // The steps build on each other: each one starts from the state and the clock that the step
    // before it left.
    struct Step {
        const char* what;
        std::function<void()> act;
        TimerState expected;
    };
    // The fields are the set hours, minutes and seconds, the stopwatch base and start, the timer's
    // end and its seconds left. A running timer keeps an end and no seconds, a paused one seconds
    // and no end. Pausing at 20.5 s leaves 3702.5 s, kept as 3703, and the resume at 30 s puts the
    // end at 30'000 + 3'703'000. The stopwatch runs from 30'700 to 43'045, which banks 12'345 ms.
    const Step steps[] = {
        {"start", [&] { s.timerStart(); }, {1, 2, 3, 0, 0, ms(total * 1000), 0}},
        {"pause after 20.5 s", [&] { at(20'500); s.timerPause(); }, {1, 2, 3, 0, 0, 0, total - 20}},
        {"resume", [&] { at(30'000); s.timerStart(); }, {1, 2, 3, 0, 0, ms(30'000 + (total - 20) * 1000), 0}},
        // A save mid-second keeps the end moment, not now plus the seconds shown.
        {"stopwatch start", [&] { at(30'700); s.swStart(); },
         {1, 2, 3, 0, ms(30'700), ms(30'000 + (total - 20) * 1000), 0}},
        {"stopwatch pause", [&] { at(43'045); s.swPause(); }, {1, 2, 3, 12'345, 0, ms(30'000 + (total - 20) * 1000), 0}},
        {"reset", [&] { s.timerReset(); }, {0, 0, 0, 12'345, 0, 0, 0}},
        {"stopwatch reset", [&] { s.swReset(); }, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Step& step : steps) {
        const std::size_t before = saves_.size();
        step.act();
        // One action makes exactly one save. The ASSERT also keeps back() below from being called
        // on an empty vector.
        ASSERT_EQ(saves_.size(), before + 1) << step.what;
        EXPECT_EQ(saves_.back(), step.expected) << step.what;
    }
    // The last one is what the user document keeps.
    ASSERT_TRUE(waitUntil([&] { return stored() == steps[std::size(steps) - 1].expected; }));
}

TEST_F(CountdownTimerServiceTest, TheStopwatchCountsFromTheClockNotFromTicks)
{
    CountdownTimerService& s = make();
    s.swStart();
    EXPECT_TRUE(s.swRunning());
    EXPECT_TRUE(s.stopwatchTicking());
    at(12'345);
    // No tick came at all: the time is still right.
    EXPECT_EQ(s.swElapsed(), 12'345);
    // Pausing moves the finished run into the base, so later clock changes no longer count; the
    // next run adds to it.
    s.swPause();
    EXPECT_EQ(s.swBaseElapsedMs(), 12'345);
    EXPECT_FALSE(s.stopwatchTicking());
    at(99'000);
    EXPECT_EQ(s.swElapsed(), 12'345);
    EXPECT_TRUE(s.hasActivity());

    s.swStart();
    at(100'000);
    EXPECT_EQ(s.swElapsed(), 12'345 + 1'000);
    QSignalSpy changes(&s, &CountdownTimerService::changed);
    s.stopwatchTick();
    EXPECT_EQ(changes.size(), 1) << "a tick only redraws";
    s.swReset();
    EXPECT_EQ(s.swElapsed(), 0);
    EXPECT_FALSE(s.hasActivity());
}

TEST_F(CountdownTimerServiceTest, SigningOutClearsEverythingWithoutSavingAndSilencesTheAlarm)
{
    CountdownTimerService& s = make();
    signInAndRestore();
    setTimer(s, 0, 0, 1);
    s.timerStart();
    s.swStart();
    at(1000);
    s.timerTick();
    at(2000);
    s.timerTick();
    ASSERT_TRUE(s.alerting());
    // The write is asynchronous, and the restore further down depends on it, so it has to land
    // before the sign-out.
    ASSERT_TRUE(waitUntil([&] { return stored() && stored()->swStartedAtMs == ms(0); }));
    // Counted here so that a save made by the clearing would show up; such a save would overwrite
    // the state that is restored below.
    const std::size_t saved = saves_.size();

    signOut();
    ASSERT_TRUE(waitUntil([&] { return !s.alerting(); }));
    EXPECT_FALSE(sound_.looping);
    EXPECT_FALSE(s.timerFinished());
    EXPECT_EQ(s.timerTotalSeconds(), 0);
    EXPECT_EQ(s.setS(), 0);
    EXPECT_FALSE(s.swRunning());
    EXPECT_FALSE(s.stopwatchTicking());
    EXPECT_FALSE(s.hasActivity());
    EXPECT_EQ(saves_.size(), saved);

    // Back again: the timer that ran out is finished, without a new alarm;
    // the stopwatch ran on.
    at(60'000);
    // The finish wasn't saved, so the document still holds a timer end at 1000, now 59 s past, and
    // a stopwatch start at 0.
    signInAndRestore();
    ASSERT_TRUE(waitUntil([&] { return s.timerFinished(); }));
    EXPECT_FALSE(s.alerting());
    EXPECT_EQ(sound_.plays, 1);
    EXPECT_EQ(s.swElapsed(), 60'000);
    EXPECT_TRUE(s.stopwatchTicking());
}

TEST_F(CountdownTimerServiceTest, TheAlarmDialogGoesWhenASignOutSilencesTheAlarm)
{
    CountdownTimerService& s = make();
    signInAndRestore();
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Runs a one-second timer to its alarm and opens the dialog on it. The QPointer turns null
    // when the dialog is deleted, so the test can watch it go without owning it.
    const auto ring = [&] {
        setTimer(s, 0, 0, 1);
        s.timerStart();
        at(1000);
        s.timerTick();
        at(2000);
        s.timerTick();
        return QPointer<AppDialog>(showTimerAlertDialog(&window, &s));
    };

    QPointer<AppDialog> dialog = ring();
    ASSERT_TRUE(s.alerting());
    dialog->findChild<QPushButton*>(QStringLiteral("timerAlertDismiss"))->click();
    EXPECT_FALSE(s.alerting());
    EXPECT_TRUE(testing_support::deletedSoon(dialog));

    dialog = ring();
    ASSERT_TRUE(s.alerting());
    signOut();
    EXPECT_TRUE(testing_support::deletedSoon(dialog));
    EXPECT_FALSE(sound_.looping);
}

TEST_F(CountdownTimerServiceTest, ASignInRestoresRunningPausedAndFinishedTimers)
{
    // Signed up before any service exists, so each one made below finds the person already signed
    // in and reads the state written just before.
    uid_ = signUp(QStringLiteral("ada@example.com")).uid;
    struct Case {
        const char* what;
        TimerState saved;
        int total;
        int remaining;
        bool running;
        bool finished;
        bool hasActivity;
    };
    // Restored at kStart: a 10-minute timer started 4 minutes ago; one
    // paused at 90 s; a minute's timer started 2 minutes ago; one dismissed
    // (no expiry, no seconds left).
    const Case cases[] = {
        {"running", {0, 10, 0, 0, 0, ms(360'000), 0}, 600, 360, true, false, true},
        {"paused", {0, 2, 0, 0, 0, 0, 90}, 120, 90, false, false, true},
        {"ran out while away", {0, 1, 0, 0, 0, ms(-60'000), 0}, 60, 0, false, true, false},
        {"unset, set values kept", {0, 0, 30, 0, 0, 0, 0}, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        putTimerState(c.saved);
        at(0);
        CountdownTimerService& s = make();
        // Each case has a minute or second that isn't zero, so matching set values prove that the
        // read has landed, not just that a new service starts at zero.
        ASSERT_TRUE(waitUntil([&] { return s.setM() == c.saved.setM && s.setS() == c.saved.setS; })) << c.what;
        EXPECT_EQ(s.timerTotalSeconds(), c.total) << c.what;
        EXPECT_EQ(s.timerRemainingSeconds(), c.remaining) << c.what;
        EXPECT_EQ(s.timerRunning(), c.running) << c.what;
        EXPECT_EQ(s.timerTicking(), c.running) << c.what;
        EXPECT_EQ(s.timerFinished(), c.finished) << c.what;
        EXPECT_EQ(s.hasActivity(), c.hasActivity) << c.what;
        EXPECT_FALSE(s.alerting()) << c.what;
        EXPECT_TRUE(saves_.empty()) << c.what << ": a restore saves nothing";
    }
    EXPECT_EQ(sound_.plays, 0);

    // Restored half a second off the whole seconds: it shows the second
    // begun, ticks when the next one begins, and rings one second after
    // its saved end.
    putTimerState({0, 10, 0, 0, 0, ms(5'500), 0});
    // 5.5 s are left: 6 is shown, and the next second begins 500 ms from here.
    at(0);
    CountdownTimerService& s = make();
    ASSERT_TRUE(waitUntil([&] { return s.timerRunning(); }));
    EXPECT_EQ(s.timerRemainingSeconds(), 6);
    // Real milliseconds pass between the restore and this look.
    EXPECT_LE(s.msToNextTimerTick(), 505);
    EXPECT_GE(s.msToNextTimerTick(), 0);
    // 4'995 ms are left here, shown as 5. The next whole second falls at 1'500, so the delay is
    // close to a full second again.
    at(505);
    s.timerTick();
    EXPECT_EQ(s.timerRemainingSeconds(), 5);
    EXPECT_GT(s.msToNextTimerTick(), 900);
    EXPECT_LE(s.msToNextTimerTick(), 1005);
    at(5'505);
    s.timerTick();
    EXPECT_EQ(s.timerRemainingSeconds(), 0);
    EXPECT_FALSE(s.alerting());
    at(6'505);
    s.timerTick();
    EXPECT_TRUE(s.alerting());
}

TEST_F(CountdownTimerServiceTest, AStoppedStopwatchRunsOnAcrossARestartAndAnUnreadableStateRestoresNothing)
{
    uid_ = signUp(QStringLiteral("ada@example.com")).uid;
    // Two seconds banked plus a run begun an hour ago: 2'000 + 3'600'000.
    putTimerState({0, 0, 0, 2'000, ms(-3'600'000), 0, 0});
    CountdownTimerService& running = make();
    ASSERT_TRUE(waitUntil([&] { return running.swRunning(); }));
    EXPECT_EQ(running.swElapsed(), 3'602'000) << "the hour away is counted";
    EXPECT_TRUE(running.stopwatchTicking());

    put(QStringLiteral("users/") + uid_, fieldsOf(QStringLiteral("timerSetH"), QStringLiteral("one")));
    // This destroys the first service, so running must not be touched from here on.
    CountdownTimerService& broken = make();
    QSignalSpy changes(&broken, &CountdownTimerService::changed);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_FALSE(broken.hasActivity());
}

TEST_F(CountdownTimerServiceTest, AnActionBeforeTheSavedStateArrivesIsNotUndoneByIt)
{
    uid_ = signUp(QStringLiteral("ada@example.com")).uid;
    putTimerState({0, 0, 0, 50'000, 0, 0, 0});
    // Declared before the service, so it outlives the load that waits on it.
    testing_support::TestGate gate;
    CountdownTimerService::Backend b;
    b.auth = auth_;
    // The coroutine reaches gate through the lambda's capture, so the lambda itself has to live
    // until the load has resumed. That is why it sits in the backend given to the service and
    // isn't a temporary called on the spot.
    b.load = [&gate]() -> QCoro::Task<std::optional<TimerState>> {
        co_await qCoro(&gate, &testing_support::TestGate::opened);
        const UserRepository users;
        co_return co_await users.getTimerState();
    };
    // Only records. The document keeps its 50'000 ms, so a late restore over the running stopwatch
    // would show in the elapsed time.
    b.save = [this](TimerState state) -> QCoro::Task<> {
        saves_.push_back(state);
        co_return;
    };
    CountdownTimerService s(std::move(b));
    // The read has started; the person starts the stopwatch before it is back.
    waitUntil([] { return false; }, 20);
    s.swStart();
    gate.open();
    at(1'000);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(s.swElapsed(), 1'000);
}

} // namespace

} // namespace countdown_timer_service_test
