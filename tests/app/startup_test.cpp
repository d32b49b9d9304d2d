/*
 * Checks the start-up sequence, first with steps that only write a log, then with the default
 * ones. RecordingSteps holds runStartup to an exact order, to stopping when the cloud step returns
 * false and to passing over failures. The reminders tests run a single default step, which finds
 * its work in the process-wide StartupPieces. RealStartupTest runs the whole sequence on local
 * services with a host window and looks at the first frame, the routes and the signed-in account.
 * Theme, routes and pieces are shared by the whole process, so what one test leaves there is what
 * the next one finds.
 */
#include "app/app.h"
#include "app/shared/services/store_access.h"
#include "app/app_features.h"
#include "app/main.h"
#include "app/routes.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/startup_pieces.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/core/service_error.h"
#include "platform/preferences/local/local_preferences.h"
#include "tests/platform/auth/auth_fixture.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using orvello::StartupSteps;
using testing_support::await;

// The timer keeps its own copy of the pending result, and resolving that copy ends the wait on
// this one. It needs a running event loop.
QCoro::Task<> sleepFor(int ms)
{
    orvello::PendingResult<bool> done;
    QTimer::singleShot(ms, [done]() mutable { done.resolve(true); });
    co_await done.wait();
}

// Code and text are kept apart in the error; the log line expected further down is put together
// from both.
platform::ServiceError unavailable(const char* what)
{
    return platform::ServiceError(QStringLiteral("unavailable"), QString::fromLatin1(what));
}

// Steps that write down when they start and end; the tolerated ones fail
// the way they fail on the desktop (at once, or after waiting).
struct RecordingSteps {
    QStringList log;
    // Holds the update check open until a test resolves it, which makes it possible to see what
    // start-up does meanwhile.
    orvello::PendingResult<bool> updateCheck;

    // The steps point back to this recorder, so it must outlive them. registerFeatures stays
    // unset, which start-up has to accept.
    StartupSteps make()
    {
        StartupSteps s;
        s.bindToolkit = [this] { log << "bind"; };
        // Logs on both sides of its pause: a step started too early would write its line between
        // "cloud" and "cloud done".
        s.initializeCloudApp = [this]() -> QCoro::Task<bool> {
            log << "cloud";
            co_await sleepFor(5);
            log << "cloud done";
            co_return true;
        };
        s.configureDocumentStore = [this] { log << "store"; };
        s.startConnectivityMonitor = [this] { log << "connectivity"; };
        s.initializeGoogleSignIn = [this]() -> QCoro::Task<> {
            log << "google";
            // The co_return behind the throw is never reached, but it makes the lambda a
            // coroutine. The error then travels in the task and appears when it is awaited,
            // instead of leaving the call itself.
            throw unavailable("no Google sign-in on the desktop");
            co_return;
        };
        s.initializeTodoReminders = [this]() -> QCoro::Task<> {
            log << "todo";
            co_await sleepFor(5);
            log << "todo done";
            throw unavailable("no mobile notification settings");
        };
        s.initializeNotifications = [this]() -> QCoro::Task<> {
            log << "notifications";
            co_await sleepFor(5);
            throw unavailable("no push messaging on the desktop");
        };
        s.loadThemeMode = [this]() -> QCoro::Task<> {
            log << "theme";
            co_await sleepFor(5);
            log << "theme done";
        };
        // Nobody awaits the update check, so it may outlive the steps: its
        // state travels in the coroutine's own parameters, not in captures.
        s.startUpdateCheck = [this]() -> QCoro::Task<> {
            // self is a copied pointer, so the step may be destroyed but the recorder may not: a
            // test that starts this check has to see "update done" before its recorder goes.
            return [](auto* self) -> QCoro::Task<> {
                self->log << "update";
                orvello::PendingResult<bool> pending = self->updateCheck;
                co_await pending.wait();
                self->log << "update done";
                throw unavailable("the version file cannot be read");
            }(this);
        };
        s.showRootView = [this] { log << "root"; };
        return s;
    }
};

TEST(StartupTest, StepsRunInOrderEachWaitEndsFirstAndTheToleratedFailuresAreSkipped)
{
    RecordingSteps r;
    EXPECT_TRUE(await(orvello::runStartup(r.make())));
    const QStringList expected = {"bind", "cloud", "cloud done", "store", "connectivity", "google", "todo",
                                  "todo done", "notifications", "theme", "theme done", "update", "root"};
    EXPECT_EQ(r.log, expected) << "the root view does not wait for the update check";

    // The update check fails later without a word to the user.
    r.updateCheck.resolve(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return r.log.contains("update done"); }));
    // The check throws straight after its last log line; the error must end there and not turn
    // into a banner.
    EXPECT_EQ(orvello::BannerQueue::instance().current(), nullptr);
}

TEST(StartupTest, WithoutTheCloudAppNothingElseRuns)
{
    RecordingSteps r;
    StartupSteps steps = r.make();
    // Only this step is replaced. The others keep writing to the log, so any that ran after the
    // refusal would show up in it.
    steps.initializeCloudApp = [&r]() -> QCoro::Task<bool> {
        r.log << "cloud";
        co_return false;
    };
    EXPECT_FALSE(await(orvello::runStartup(std::move(steps))));
    EXPECT_EQ(r.log, (QStringList{"bind", "cloud"}));
}

TEST(StartupTest, ATheModeThatCannotBeLoadedStillShowsTheRootView)
{
    RecordingSteps r;
    StartupSteps steps = r.make();
    // The throw comes before any wait, and here too the unreachable co_return is what makes this a
    // coroutine.
    steps.loadThemeMode = []() -> QCoro::Task<> {
        throw unavailable("local preferences cannot be opened");
        co_return;
    };
    // An empty step is passed over, not called. It also keeps an unfinished update check from
    // outliving the recorder.
    steps.startUpdateCheck = {};
    EXPECT_TRUE(await(orvello::runStartup(std::move(steps))));
    EXPECT_EQ(r.log.last(), "root");
}

TEST(StartupTest, FeaturesRegisterRightAfterTheBindingAndBeforeTheStepsThatUseThem)
{
    RecordingSteps r;
    StartupSteps steps = r.make();
    steps.registerFeatures = [&r] { r.log << "features"; };
    EXPECT_TRUE(await(orvello::runStartup(std::move(steps))));
    ASSERT_GE(r.log.size(), 3);
    // Only the first three entries matter here: the features come after the toolkit and before the
    // cloud app, the first step that waits.
    EXPECT_EQ(r.log.mid(0, 3), (QStringList{"bind", "features", "cloud"}));
    EXPECT_EQ(r.log.count("features"), 1);
    // Ends the open update check while the recorder it writes to still exists.
    r.updateCheck.resolve(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return r.log.contains("update done"); }));
}

TEST(StartupTest, TheRemindersStepRunsWhatTheToDoFeatureRegisteredOnce)
{
    orvello::StartupPieces& pieces = orvello::StartupPieces::instance();
    QStringList ran;
    // Makes a piece that logs its name and then ends or fails. The name and the flag are copied
    // because the piece outlives this call; the list is held by reference, so the piece must be
    // gone from the registry before the list is.
    const auto piece = [&ran](const char* name, bool fail) {
        return [&ran, name, fail]() -> QCoro::Task<> {
            ran << QString::fromLatin1(name);
            if (fail)
                throw unavailable("no notification facility");
            co_return;
        };
    };
    platform::HostContext context;
    // Made before any of the pieces below is registered, so the step must look its piece up when
    // it runs, not when the steps are built.
    const StartupSteps steps = orvello::defaultStartupSteps(&context);

    // A feature registered again replaces its piece rather than adding one.
    pieces.set(orvello::StartupPiece::todoReminders, piece("first", false));
    pieces.set(orvello::StartupPiece::todoReminders, piece("second", false));
    await(steps.initializeTodoReminders());
    EXPECT_EQ(ran, QStringList{"second"});

    // Its failure reaches the step, which start-up tolerates.
    pieces.set(orvello::StartupPiece::todoReminders, piece("failing", true));
    EXPECT_THROW(await(steps.initializeTodoReminders()), platform::ServiceError);

    // Nothing registered: the step has nothing to do.
    pieces.set(orvello::StartupPiece::todoReminders, {});
    // Setting an empty function clears the slot, so has() must answer false rather than report an
    // empty piece.
    EXPECT_FALSE(pieces.has(orvello::StartupPiece::todoReminders));
    ran.clear();
    await(steps.initializeTodoReminders());
    EXPECT_TRUE(ran.isEmpty());

    // The slot was emptied just above, so only this call can have filled it again.
    orvello::registerAppFeatures();
    EXPECT_TRUE(pieces.has(orvello::StartupPiece::todoReminders));
}

// Lines written under the start-up category while it lives.
class StartupLogCapture {
public:
    // Keeps one category only, since the tests compare the lines exactly and a message from
    // elsewhere would spoil them. The category is a C string, so it is wrapped to compare its text
    // and not its address.
    StartupLogCapture()
    {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category) == QLatin1String("orvello.startup"))
                lines() << text;
        });
    }
    ~StartupLogCapture() { qInstallMessageHandler(previous_); }
    // Static because the handler is a plain function without captures and could not reach a
    // member.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

// A notification service that does not answer would hold the first frame
// for its time-out: the step waits a moment, then leaves the work to end
// behind the first frame, and what it then fails with is logged.
TEST(StartupTest, TheRemindersStepDoesNotWaitLongForWorkThatHangs)
{
    orvello::StartupPieces& pieces = orvello::StartupPieces::instance();
    orvello::PendingResult<bool> answer;
    // The piece hands its pending result to an inner coroutine as a parameter. That copy lives
    // with the running work, which can therefore go on after the step has returned.
    pieces.set(orvello::StartupPiece::todoReminders, [answer]() -> QCoro::Task<> {
        return [](orvello::PendingResult<bool> pending) -> QCoro::Task<> {
            co_await pending.wait();
            throw unavailable("the notification service did not answer");
        }(answer);
    });
    platform::HostContext context;
    const StartupSteps steps = orvello::defaultStartupSteps(&context);
    StartupLogCapture log;

    QElapsedTimer timer;
    timer.start();
    // Nothing is thrown because the work has not failed yet: the step has stopped waiting while
    // the answer is still open.
    EXPECT_NO_THROW(await(steps.initializeTodoReminders()));
    // One second is the most this test accepts, not the time the step waits.
    EXPECT_LT(timer.elapsed(), 1000) << "the step waited for the work";
    EXPECT_TRUE(log.lines().isEmpty());

    answer.resolve(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !log.lines().isEmpty(); }));
    // Name of the step, error code and message, joined by colons; the comparison also proves that
    // the failure is logged once.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Startup.initializeTodoReminders: unavailable: "
                                                      "the notification service did not answer")});
    // Empties the slot, so that a later test does not run this failing piece.
    pieces.set(orvello::StartupPiece::todoReminders, {});
}

// The real steps on this machine's local services, with a host window.
class RealStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_ = std::make_shared<platform::LocalAppCore>(auth_.dir.path(), auth_.dir.path(), QStringLiteral("1.0.0+1"));
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
        // The fixture owns the auth service, so the shared pointer gets a deleter that does
        // nothing; otherwise the object would be destroyed twice.
        registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth),
                                      std::shared_ptr<platform::Auth>(auth_.auth.get(), [](platform::Auth*) {}));
        // What the desktop lacks stays a placeholder, as in the host.
        registry_.addPlaceholder(QString::fromLatin1(platform::plugins::kLocalNotifications));
        registry_.addPlaceholder(QString::fromLatin1(platform::plugins::kDocumentStore), QStringLiteral("disk full"));
        window_.resize(800, 600);
        context_.window = &window_;
        context_.registry = &registry_;
        // Takes the theme at the moment of the frame. Read later in the test, it would not tell
        // whether the theme was in force in time.
        context_.firstFrameDrawn = [this] {
            ++frames_;
            themeAtFirstFrame_ = orvello::AppThemes::current().mode;
        };
    }
    // The window is a member and would go only after this method. Its contents are removed here
    // first, while the installed services still exist for them.
    void TearDown() override
    {
        delete window_.layout();
        // Direct children only: deeper widgets are destroyed with their parents, and listing them
        // too would delete them twice.
        qDeleteAll(window_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        orvello::PlatformServices::install(nullptr);
    }

    // Call it before runStartup. One preferences object writes and a second one on the same
    // directory is registered, so the start has to read what was saved.
    void storeThemeMode(const QString& name)
    {
        platform::LocalPreferences prefs(auth_.dir.path());
        await(prefs.setString(orvello::ThemeService::preferenceKey(), name));
        registry_.add<platform::Preferences>(QString::fromLatin1(platform::plugins::kPreferences),
                                             std::make_shared<platform::LocalPreferences>(auth_.dir.path()));
    }

    // Null as long as no root view stands in the window, which is how a stopped start is
    // recognised.
    orvello::App* app() const { return window_.findChild<orvello::App*>(); }

    AuthFixture auth_;
    std::shared_ptr<platform::LocalAppCore> core_;
    platform::PluginRegistry registry_;
    QWidget window_;
    platform::HostContext context_;
    int frames_ = 0;
    // Without a value until a first frame has been drawn.
    std::optional<orvello::AppThemeMode> themeAtFirstFrame_;
};

TEST_F(RealStartupTest, TheSavedThemeIsInForceOnTheFirstFrameAndTheLandingPageFollows)
{
    storeThemeMode(QStringLiteral("classic"));
    await(auth_.auth->restoreSession());
    ASSERT_TRUE(await(orvello::runStartup(&context_)));
    // The frame may be reported after runStartup has ended, so it is waited for; the theme below
    // is meaningful only once it has come.
    ASSERT_TRUE(testing_support::waitUntil([&] { return frames_ == 1; }));
    EXPECT_EQ(themeAtFirstFrame_, orvello::AppThemeMode::classic);
    ASSERT_NE(app(), nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return app()->state()->home() == orvello::HomePage::landing; }));
    // Navigation must act on this app's own page stack, not on one left by an earlier root view.
    EXPECT_EQ(orvello::Navigator::instance().stack(), app()->stack());

    // Back to light for the tests that follow.
    await(orvello::ThemeService::instance().setMode(orvello::AppThemeMode::light));
}

TEST_F(RealStartupTest, StartUpGivesTheNamedRoutesTheirScreens)
{
    orvello::RouteTable& table = orvello::RouteTable::instance();
    // The table is shared by the process. Emptying it first means that a screen found below was
    // registered by this start.
    for (const QString& name : table.names())
        table.setBuilder(name, {});
    storeThemeMode(QStringLiteral("light"));
    await(auth_.auth->restoreSession());
    ASSERT_TRUE(await(orvello::runStartup(&context_)));
    const struct {
        QString route;
        const char* className;
        const char* objectName;
    } cases[] = {
        {orvello::routes::kLogin, "orvello::LoginScreen", "LoginScreen"},
        {orvello::routes::kGroups, "orvello::GroupListScreen", "GroupListScreen"},
        {orvello::routes::kProfile, "orvello::UserProfileScreen", "UserProfileScreen"},
    };
    for (const auto& c : cases) {
        // The page is built without a parent, so the test owns it and has to delete it.
        std::unique_ptr<QWidget> page(table.build(c.route));
        ASSERT_NE(page, nullptr) << c.objectName;
        // Taken from the meta-object, so a plain widget that merely carries the right object name
        // would not pass.
        EXPECT_STREQ(page->metaObject()->className(), c.className);
        EXPECT_EQ(page->objectName(), QString::fromLatin1(c.objectName));
    }
}

TEST_F(RealStartupTest, RepositoriesSeeTheSignedInAccount)
{
    storeThemeMode(QStringLiteral("light"));
    ASSERT_TRUE(await(orvello::runStartup(&context_)));
    // With nobody signed in the answer is an empty id, not an error.
    EXPECT_EQ(orvello::signedInUserId(), QString());
    const platform::AuthUser user =
        await(auth_.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.org"), QStringLiteral("long enough 1")));
    // Creating an account also signs it in. The id changes without a new start, so it is looked up
    // at each call.
    EXPECT_EQ(orvello::signedInUserId(), user.uid);
    await(auth_.auth->signOut());
    EXPECT_EQ(orvello::signedInUserId(), QString());
}

TEST_F(RealStartupTest, WithoutTheCoreServiceStartUpStopsBeforeTheRootView)
{
    // Replaces the registry from SetUp for this run, so the first step to need a service, the
    // core, finds nothing.
    platform::PluginRegistry empty;
    context_.registry = &empty;
    EXPECT_FALSE(await(orvello::runStartup(&context_)));
    EXPECT_EQ(app(), nullptr);
    EXPECT_EQ(frames_, 0);
}

} // namespace
