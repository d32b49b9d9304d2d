/*
 * Exercises the root of the app: which home page it shows as the session changes, which named
 * routes it opens, the countdown alarm laid over it and the onboarding offered to new accounts.
 * RootViewTest builds an App from options filled with fakes, and WelcomeGateTest reuses those
 * fakes to drive a WelcomeGateState directly. The fakes live in the fixture and are handed out by
 * pointer or by lambdas that hold `this`, so the app must be gone before them. Much of the work is
 * asynchronous: tests start it, run the event loop, then read what the fakes counted.
 */
#include "app/app.h"
#include "app/app_features.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/routes.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/widgets/app_dialog.h"
#include "tests/platform/auth/auth_fixture.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace app_test {

namespace {

using orvello::App;
using orvello::AppOptions;
using orvello::AppState;
using orvello::HomePage;
using orvello::WelcomeGateState;
using orvello::WelcomeSeenStore;
using platform::AuthUser;
using testing_support::await;
using testing_support::waitUntil;

const QString kPassword = QStringLiteral("correct horse 1");

// The screen class `name`, or the page standing in for it until it exists.
bool isScreen(const QObject* w, const QString& name)
{
    return w && (w->objectName() == name || QString::fromLatin1(w->metaObject()->className()) == "orvello::" + name);
}

// The welcome flags in memory, with a log of what the gate asked.
struct FakeWelcomeFlags {
    // What a read answers from. Tests insert here directly to pretend an earlier visit, which
    // leaves `saved` empty, so `saved` shows only what the gate itself wrote.
    QSet<QString> seen;
    QStringList saved;
    bool failReads = false;

    // Both lambdas hold `this`, so the flags must stay at one address for as long as a gate or app
    // uses the store. Assigning a fresh FakeWelcomeFlags over the old one keeps the address, and
    // the store then sees the emptied set.
    WelcomeSeenStore store()
    {
        WelcomeSeenStore s;
        s.get = [this](QString key) -> QCoro::Task<bool> {
            if (failReads)
                throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("offline"));
            co_return seen.contains(key);
        };
        s.save = [this](QString key) -> QCoro::Task<> {
            seen.insert(key);
            saved << key;
            co_return;
        };
        return s;
    }
};

// An onboarding the test closes.
struct FakeOnboarding {
    int opened = 0;
    orvello::PendingResult<bool> closed;

    std::function<QCoro::Task<>()> opener()
    {
        return [this]() -> QCoro::Task<> {
            ++opened;
            // The copy shares its result with `closed`, so resolving the member wakes this
            // coroutine. Once resolved it stays so, and a later opening returns without waiting.
            orvello::PendingResult<bool> waitFor = closed;
            co_await waitFor.wait();
        };
    }
};

class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An account's age is measured against this clock, so it starts at the moment the auth
        // fixture uses; a new account is then zero seconds old.
        orvello::Clock::setFixed(auth_.now);
        // As start-up does, so that the named routes have their screens.
        orvello::registerAppFeatures();
    }
    void TearDown() override
    {
        // Releases a check still waiting in the onboarding before its app is destroyed. The loop
        // runs after the app is gone, and the real clock returns only once that has run.
        onboarding_.closed.resolve(true);
        app_.reset();
        // Lets the deferred deletions and resumptions of the last app run.
        waitUntil([] { return false; }, 20);
        orvello::Clock::reset();
    }

    // The deleter does nothing because the fixture owns the Auth; no app or gate holding this
    // pointer may outlive `auth_`.
    std::shared_ptr<platform::Auth> auth() { return {auth_.auth.get(), [](platform::Auth*) {}}; }

    AppOptions options()
    {
        AppOptions o;
        o.auth = auth();
        o.countdown = &countdown_;
        o.welcomeSeen = flags_.store();
        o.openOnboarding = onboarding_.opener();
        o.welcomeUserWait = std::chrono::milliseconds(200);
        return o;
    }

    App& makeApp()
    {
        app_ = std::make_unique<App>(options());
        app_->resize(800, 600);
        return *app_;
    }

    AuthUser signUp(const QString& email)
    {
        return await(auth_.auth->createUserWithEmailAndPassword(email, kPassword));
    }

    QString homeName() const
    {
        QWidget* page = app_->homePage();
        return page ? page->objectName() : QString();
    }

    // Searches the page and all its descendants, as the screen may sit inside a wrapper that has a
    // name of its own.
    bool homeHolds(const QString& screen) const
    {
        QWidget* page = app_->homePage();
        if (!page)
            return false;
        if (isScreen(page, screen))
            return true;
        const QList<QWidget*> children = page->findChildren<QWidget*>();
        return std::any_of(children.begin(), children.end(), [&](QWidget* w) { return isScreen(w, screen); });
    }

    // Counts only visible dialogs: one that was closed may still be among the top-level widgets
    // until its deletion runs.
    QList<orvello::AppDialog*> alarmDialogs() const
    {
        QList<orvello::AppDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<orvello::AppDialog*>(w); d && d->objectName() == "timerAlertDialog" && d->isVisible())
                out << d;
        return out;
    }

    // Rings the alarm the way a timer does: a second set, run out.
    void ringAlarm()
    {
        // Moves the clock by hand instead of waiting. With one second set at time 0, the ticks
        // come at 1 s and 2 s, so the second has run out by the last tick.
        countdown_.timerReset();
        countdown_.updateSetS(1);
        countdown_.timerStart();
        const QDateTime start = orvello::Clock::now();
        orvello::Clock::setFixed(start.addSecs(1));
        countdown_.timerTick();
        orvello::Clock::setFixed(start.addSecs(2));
        countdown_.timerTick();
        // Also drops the time SetUp fixed: from here on the clock is the real one.
        orvello::Clock::reset();
    }

    // Members are destroyed from last to first, so `app_` goes before the service, the flags and
    // the auth it points into.
    AuthFixture auth_;
    // Nobody's state, and silent: the root only follows its alarm.
    orvello::CountdownTimerService countdown_{orvello::CountdownTimerService::Backend{}};
    FakeWelcomeFlags flags_;
    FakeOnboarding onboarding_;
    std::unique_ptr<App> app_;
};

// A user from either source gives the signed-in home; whether the stream has delivered matters
// only when both are empty. So (false, none, none) is progress, (true, none, none) is landing, and
// (true, none, ada) is still signed in.
TEST(AppStateTest, TheHomePageFollowsTheSignInStream)
{
    AuthUser ada;
    ada.uid = QStringLiteral("ada");
    const std::optional<AuthUser> none;
    const struct {
        const char* name;
        bool delivered;
        std::optional<AuthUser> latest, current;
        HomePage expected;
    } cases[] = {
        {"silent stream, nobody known", false, none, none, HomePage::progress},
        {"silent stream, user already known", false, none, ada, HomePage::signedIn},
        {"signed out", true, none, none, HomePage::landing},
        {"signed in", true, ada, none, HomePage::signedIn},
        {"stream without user, account still current", true, none, ada, HomePage::signedIn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppState::homeFor(c.delivered, c.latest, c.current), c.expected) << c.name;
}

TEST_F(RootViewTest, ShowsProgressUntilTheSessionIsKnownThenFollowsSignInAndSignOut)
{
    App& app = makeApp();
    EXPECT_EQ(app.state()->home(), HomePage::progress);
    EXPECT_EQ(homeName(), "homeProgress");

    await(auth_.auth->restoreSession());
    ASSERT_TRUE(waitUntil([&] { return app.state()->home() == HomePage::landing; }));
    EXPECT_TRUE(homeHolds("LandingScreen"));

    signUp(QStringLiteral("ada@example.org"));
    ASSERT_TRUE(waitUntil([&] { return app.state()->home() == HomePage::signedIn; }));
    EXPECT_TRUE(homeHolds("DashboardScreen"));

    await(auth_.auth->signOut());
    ASSERT_TRUE(waitUntil([&] { return app.state()->home() == HomePage::landing; }));
    EXPECT_TRUE(homeHolds("LandingScreen"));
    EXPECT_FALSE(homeHolds("DashboardScreen"));
}

TEST_F(RootViewTest, AKnownUserGetsTheSignedInHomeAtOnce)
{
    signUp(QStringLiteral("ada@example.org"));
    App& app = makeApp();
    // Checked with no event loop run in between: the home comes from the account already current,
    // not from waiting for the stream.
    EXPECT_EQ(app.state()->home(), HomePage::signedIn);
    EXPECT_TRUE(homeHolds("DashboardScreen"));
}

TEST_F(RootViewTest, APageOpenedOverTheHomeStaysWhenTheHomeChanges)
{
    await(auth_.auth->restoreSession());
    App& app = makeApp();
    ASSERT_TRUE(waitUntil([&] { return app.state()->home() == HomePage::landing; }));
    // The task ends only when the page is popped, so it is kept and not awaited here; awaiting it
    // would block the test.
    QCoro::Task<std::optional<QVariant>> pushed = orvello::Navigator::instance().pushNamed(orvello::routes::kLogin);
    ASSERT_EQ(orvello::Navigator::instance().pushedCount(), 1);

    signUp(QStringLiteral("ada@example.org"));
    ASSERT_TRUE(waitUntil([&] { return app.state()->home() == HomePage::signedIn; }));
    EXPECT_EQ(orvello::Navigator::instance().pushedCount(), 1);
    // The sign-in screen pops itself, uncovering the new home.
    orvello::Navigator::instance().pop();
    // The landing page was under the login page when it opened; the pop has to reveal its
    // replacement, not the old widget.
    EXPECT_EQ(app.stack()->currentWidget(), app.homePage());
    EXPECT_TRUE(homeHolds("DashboardScreen"));
}

TEST_F(RootViewTest, TheNamedRoutesAreExactlyLoginGroupsAndProfile)
{
    await(auth_.auth->restoreSession());
    makeApp();
    EXPECT_EQ(orvello::RouteTable::instance().names(), (QStringList{"/login", "/groups", "/profile"}));
    const struct {
        QString route;
        const char* screen;
    } cases[] = {
        {orvello::routes::kLogin, "LoginScreen"},
        {orvello::routes::kGroups, "GroupListScreen"},
        {orvello::routes::kProfile, "UserProfileScreen"},
    };
    orvello::Navigator& nav = orvello::Navigator::instance();
    for (const auto& c : cases) {
        // The page is on top as soon as pushNamed returns, so it can be checked without running
        // the loop. Popping it each time brings the count back to 0, which the unknown route below
        // depends on.
        QCoro::Task<std::optional<QVariant>> pushed = nav.pushNamed(c.route);
        ASSERT_NE(nav.top(), nav.root()) << c.screen;
        EXPECT_TRUE(isScreen(nav.top(), QString::fromLatin1(c.screen))) << c.screen;
        nav.pop();
    }
    QCoro::Task<std::optional<QVariant>> unknown = nav.pushNamed(QStringLiteral("/settings"));
    EXPECT_EQ(nav.pushedCount(), 0);
}

TEST_F(RootViewTest, ARouteWithoutABuilderOpensNothingUntilItsFeatureRegistersAgain)
{
    await(auth_.auth->restoreSession());
    makeApp();
    orvello::RouteTable& table = orvello::RouteTable::instance();
    orvello::Navigator& nav = orvello::Navigator::instance();
    const QStringList names = table.names();

    // An empty builder keeps the name in the table but gives null from build. The push then adds
    // no page and its task completes with nullopt.
    table.setBuilder(orvello::routes::kProfile, {});
    EXPECT_EQ(table.build(orvello::routes::kProfile), nullptr);
    QCoro::Task<std::optional<QVariant>> unbuilt = nav.pushNamed(orvello::routes::kProfile);
    EXPECT_EQ(nav.pushedCount(), 0);
    EXPECT_EQ(await(std::move(unbuilt)), std::nullopt) << "the pusher is not left waiting";

    // A feature cannot add a name of its own.
    table.setBuilder(QStringLiteral("/settings"), [] { return new QWidget; });
    EXPECT_EQ(table.names(), names);
    EXPECT_EQ(table.build(QStringLiteral("/settings")), nullptr);

    // The table is shared by the whole process, so this also puts back the profile builder for
    // whatever runs next.
    orvello::registerAppFeatures();
    QCoro::Task<std::optional<QVariant>> rebuilt = nav.pushNamed(orvello::routes::kProfile);
    EXPECT_TRUE(isScreen(nav.top(), QStringLiteral("UserProfileScreen")));
    nav.pop();
}

TEST_F(RootViewTest, ChangingTheThemeModeRethemesAtOnce)
{
    makeApp();
    await(orvello::ThemeService::instance().setMode(orvello::AppThemeMode::highContrast));
    EXPECT_EQ(orvello::AppThemes::current().mode, orvello::AppThemeMode::highContrast);
    await(orvello::ThemeService::instance().setMode(orvello::AppThemeMode::light));
    EXPECT_EQ(orvello::AppThemes::current().mode, orvello::AppThemeMode::light);
}

TEST_F(RootViewTest, AFinishedCountdownPulsesRedAndOpensExactlyOneDialog)
{
    App& app = makeApp();
    app.show();
    EXPECT_EQ(app.overlay(), nullptr);

    ringAlarm();
    // The overlay is there as soon as the alarm rings, whereas the dialog needs the event loop and
    // is waited for.
    ASSERT_NE(app.overlay(), nullptr);
    EXPECT_TRUE(app.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the page";
    EXPECT_EQ(app.overlay()->geometry(), app.rect());
    ASSERT_TRUE(waitUntil([&] { return alarmDialogs().size() == 1; }));
    // Another change while the alarm sounds opens nothing more.
    ringAlarm();
    waitUntil([] { return false; }, 30);
    ASSERT_EQ(alarmDialogs().size(), 1);

    orvello::AppDialog* dialog = alarmDialogs().first();
    const QLabel* title = dialog->findChild<QLabel*>("timerAlertTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Timer finished!");
    EXPECT_EQ(dialog->findChild<QLabel*>("timerAlertText")->text(), "Your countdown has reached zero.");
    EXPECT_FALSE(dialog->isDismissible());

    auto* dismiss = dialog->findChild<QPushButton*>("timerAlertDismiss");
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->text(), "Dismiss");
    dismiss->click();
    // The click ends the alert and removes the overlay in the same call; the dialog itself may go
    // later.
    EXPECT_FALSE(countdown_.alerting());
    EXPECT_EQ(app.overlay(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return alarmDialogs().isEmpty(); }));

    // The next alarm opens a new dialog.
    ringAlarm();
    ASSERT_TRUE(waitUntil([&] { return alarmDialogs().size() == 1; }));
    alarmDialogs().first()->findChild<QPushButton*>("timerAlertDismiss")->click();
}

class WelcomeGateTest : public RootViewTest {
protected:
    std::unique_ptr<WelcomeGateState> gate(std::chrono::milliseconds wait = std::chrono::milliseconds(200))
    {
        return std::make_unique<WelcomeGateState>(auth(), flags_.store(), onboarding_.opener(), wait);
    }

    // Runs the check with the onboarding closed at once when it opens.
    void runClosingOnboarding(WelcomeGateState& g)
    {
        // Resolved before the check starts, so the opener does not have to wait. TearDown resolves
        // it again, so PendingResult has to accept a second resolve.
        onboarding_.closed.resolve(true);
        await(g.checkWelcome());
    }
};

// The limit is strict: 14 * 60 + 59 = 899 seconds still opens the onboarding, 15 * 60 = 900 does
// not. A flag already set wins over the age, and is not saved a second time.
TEST_F(WelcomeGateTest, OnlyAnAccountUnderFifteenMinutesOldThatHasNotSeenItGetsTheOnboarding)
{
    const struct {
        const char* name;
        qint64 ageSeconds;
        bool seenBefore;
        bool opens;
    } cases[] = {
        {"just created", 0, false, true},
        {"14 minutes 59 seconds", 14 * 60 + 59, false, true},
        {"15 minutes", 15 * 60, false, false},
        {"an hour", 3600, false, false},
        {"new but already seen", 14 * 60, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        flags_ = FakeWelcomeFlags();
        onboarding_.opened = 0;
        if (c.seenBefore)
            flags_.seen.insert(QStringLiteral("onboarding"));
        signUp(QStringLiteral("user%1@example.org").arg(++n));
        // The account was made at auth_.now; moving only the clock gives it the age of the case.
        orvello::Clock::setFixed(auth_.now.addSecs(c.ageSeconds));
        auto g = gate();
        runClosingOnboarding(*g);
        EXPECT_EQ(onboarding_.opened, c.opens ? 1 : 0) << c.name;
        EXPECT_EQ(flags_.saved, c.opens ? QStringList{"onboarding"} : QStringList{}) << c.name;
        await(auth_.auth->signOut());
    }
}

TEST_F(WelcomeGateTest, TheFlagIsSavedOnlyOnceTheOnboardingCloses)
{
    signUp(QStringLiteral("ada@example.org"));
    auto g = gate();
    bool finished = false;
    QObject::connect(g.get(), &WelcomeGateState::checkFinished, [&] { finished = true; });
    QCoro::Task<> check = g->checkWelcome();
    ASSERT_TRUE(waitUntil([&] { return onboarding_.opened == 1; }));
    EXPECT_TRUE(flags_.saved.isEmpty());
    onboarding_.closed.resolve(true);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(flags_.saved, QStringList{"onboarding"});
    // One check per gate.
    await(g->checkWelcome());
    EXPECT_EQ(onboarding_.opened, 1);
}

TEST_F(WelcomeGateTest, AFailedReadOfTheFlagShowsTheOnboarding)
{
    flags_.failReads = true;
    signUp(QStringLiteral("ada@example.org"));
    auto g = gate();
    // The read throws, and the gate takes that as not seen: a repeated onboarding rather than a
    // missed one.
    runClosingOnboarding(*g);
    EXPECT_EQ(onboarding_.opened, 1);
}

TEST_F(WelcomeGateTest, WaitsForASignInAndGivesUpSilentlyAfterTheWait)
{
    await(auth_.auth->restoreSession());
    {
        auto g = gate(std::chrono::milliseconds(50));
        // This resolves `closed`, which stays resolved, so in the second half the onboarding also
        // ends at once and the check can finish.
        runClosingOnboarding(*g);
        EXPECT_EQ(onboarding_.opened, 0) << "nobody signed in within the wait";
    }
    auto g = gate(std::chrono::seconds(5));
    bool finished = false;
    QObject::connect(g.get(), &WelcomeGateState::checkFinished, [&] { finished = true; });
    // Started with nobody signed in; the sign-up that follows has to wake it within its five
    // seconds.
    QCoro::Task<> check = g->checkWelcome();
    signUp(QStringLiteral("ada@example.org"));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(onboarding_.opened, 1);
}

TEST_F(WelcomeGateTest, HoldsTheOnboardingBackWhileARegistrationWizardIsOpen)
{
    // A wizard that finished has recorded the onboarding as seen; one left
    // half-way has not, and the onboarding follows it.
    for (const bool wizardFinished : {true, false}) {
        flags_ = FakeWelcomeFlags();
        onboarding_.opened = 0;
        signUp(QStringLiteral("wizard%1@example.org").arg(int(wizardFinished)));
        orvello::PendingResult<bool> wizardClosed;
        auto g = std::make_unique<WelcomeGateState>(auth(), flags_.store(), onboarding_.opener(),
                                                    std::chrono::milliseconds(200), nullptr,
                                                    [wizardClosed]() -> QCoro::Task<> {
                                                        orvello::PendingResult<bool> wait = wizardClosed;
                                                        co_await wait.wait();
                                                    });
        bool finished = false;
        QObject::connect(g.get(), &WelcomeGateState::checkFinished, [&] { finished = true; });
        QCoro::Task<> check = g->checkWelcome();
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(onboarding_.opened, 0) << wizardFinished;
        EXPECT_FALSE(finished);
        // The flag is set while the check is already held. The gate must therefore read it after
        // the wizard closes; a read made beforehand would open the onboarding for someone who has
        // just had it.
        if (wizardFinished)
            flags_.seen.insert(QStringLiteral("onboarding"));
        onboarding_.closed.resolve(true);
        wizardClosed.resolve(true);
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(onboarding_.opened, wizardFinished ? 0 : 1);
        await(auth_.auth->signOut());
    }
}

TEST_F(WelcomeGateTest, TheSignedInHomeRunsTheCheckAfterItIsShown)
{
    signUp(QStringLiteral("ada@example.org"));
    makeApp();
    // The test never calls checkWelcome: the count can rise only if the signed-in home starts the
    // check through the options given to the app.
    ASSERT_TRUE(waitUntil([&] { return onboarding_.opened == 1; }));
    onboarding_.closed.resolve(true);
    ASSERT_TRUE(waitUntil([&] { return flags_.saved == QStringList{"onboarding"}; }));
}

} // namespace

} // namespace app_test
