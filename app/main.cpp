#include "app/main.h"

#include "app/app.h"
#include "app/app_features.h"
#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/notification_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_data_functions.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/startup_pieces.h"
#include "pellmar_update_checker/src/update_service.h"
#include "platform/auth/auth.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/core/post_ahead.h"
#include "platform/functions/functions.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace orvello {

void notifyAfterFirstFrame(QWidget* root, std::function<void()> done)
{
    QPointer<QWidget> guard(root);
    // Posted so that the layout has settled before the frame is drawn.
    auto draw = [guard, done = std::move(done)] {
        if (!guard)
            return;
        QWidget* w = guard.data();
        w->ensurePolished();
        if (QLayout* l = w->layout())
            l->activate();
        const QSize size = w->size().isEmpty() ? w->sizeHint().expandedTo(QSize(1, 1)) : w->size();
        QImage frame(size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        w->render(&frame);
        if (done)
            done();
    };
    // Ahead of the work the start-up steps queued (the session restore, the
    // location look-up), which the first frame does not need.
    platform::postAhead(root, std::move(draw));
}

namespace {

// A step whose failure start-up tolerates: logged, then the next step.
QCoro::Task<> tolerate(std::function<QCoro::Task<>()> step, QString name)
{
    if (!step)
        co_return;
    try {
        QCoro::Task<> running = step();
        co_await std::move(running);
    } catch (...) {
        log::logFailure(log::startup(), QString(QStringLiteral("Startup.") + name), std::current_exception());
    }
}

// Each step's time, shown with QT_LOGGING_RULES="orvello.startup.info=true";
// a tolerated step's failure is logged before its time.
class StepClock {
public:
    StepClock() { timer_.start(); }
    void done(const char* step)
    {
        qCInfo(log::startup, "Startup.%s: %.1f ms", step, double(timer_.nsecsElapsed()) / 1e6);
        timer_.restart();
    }

private:
    QElapsedTimer timer_;
};

// How long start-up waits, in all, for the steps that ask the desktop's
// notification service. A service that answers does so within
// milliseconds; one that does not would hold the first frame for its whole
// time-out.
constexpr std::chrono::milliseconds kNotificationPatience{100};

// Runs a step's work and waits for it until `deadline`. Work that ends in
// time ends the step as it always did, a failure thrown to start-up; work
// still running then goes on behind the first frame, and its failure is
// logged under `where` when it comes.
QCoro::Task<> waitUntilDeadline(QCoro::Task<> work, QStringView where, QDeadlineTimer deadline)
{
    struct Outcome {
        PendingResult<bool> settled;
        bool ended = false;
        bool leftRunning = false;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<> running, std::shared_ptr<Outcome> o, QStringView at) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            o->error = std::current_exception();
        }
        o->ended = true;
        if (!o->leftRunning)
            o->settled.resolve(true);
        else if (o->error)
            log::logFailure(log::startup(), at, o->error);
    }(std::move(work), outcome, where);
    if (!outcome->ended) {
        QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), [outcome] {
            if (outcome->ended)
                return;
            outcome->leftRunning = true;
            outcome->settled.resolve(false);
        });
        const std::optional<bool> ignored = co_await outcome->settled.wait();
        Q_UNUSED(ignored);
    }
    if (!outcome->leftRunning && outcome->error)
        std::rethrow_exception(outcome->error);
}

std::shared_ptr<platform::Auth> authService()
{
    return PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
}

} // namespace

StartupSteps defaultStartupSteps(platform::HostContext* context)
{
    StartupSteps s;
    s.bindToolkit = [context] { PlatformServices::install(context->registry); };
    s.registerFeatures = [] { registerAppFeatures(); };

    // Here the cloud app is the core service with the data folder and the
    // settings; without it nothing can be stored.
    s.initializeCloudApp = []() -> QCoro::Task<bool> {
        auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
        if (!core) {
            std::fprintf(stderr, "orvello: the core platform service is not available; cannot start\n");
            co_return false;
        }
        // The app's own server functions, beside those the platform brings.
        if (auto functions = PlatformServices::get<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions)))
            registerUserDataFunctions(*functions);
        co_return true;
    };

    // The local store is its own persistence and keeps everything, so there
    // is no cache to size; a store that could not be opened is said once
    // here rather than at every screen's first read.
    s.configureDocumentStore = [] {
        platform::PluginRegistry* registry = PlatformServices::registry();
        const QString name = QString::fromLatin1(platform::plugins::kDocumentStore);
        if (registry && !registry->isAvailable(name))
            log::logFailure(log::startup(), u"Startup.configureDocumentStore", registry->status(name));
    };

    s.startConnectivityMonitor = [] { NetworkStatusService::instance(); };

    s.initializeGoogleSignIn = []() -> QCoro::Task<> {
        std::shared_ptr<platform::Auth> auth = authService();
        if (!auth)
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("no account service"));
        co_await auth->initializeGoogleSignIn();
    };

    // Both ask the desktop's notification service, and nothing on the first
    // frame needs their outcome: a service slow to answer is left to answer
    // behind it (the second step shares the first one's question and wait).
    auto notificationDeadline = std::make_shared<std::optional<QDeadlineTimer>>();
    const auto deadline = [notificationDeadline] {
        if (!*notificationDeadline)
            *notificationDeadline = QDeadlineTimer(kNotificationPatience);
        return **notificationDeadline;
    };
    s.initializeTodoReminders = [deadline]() -> QCoro::Task<> {
        QCoro::Task<> work = StartupPieces::instance().run(StartupPiece::todoReminders);
        QCoro::Task<> waiting = waitUntilDeadline(std::move(work), u"Startup.initializeTodoReminders", deadline());
        co_await std::move(waiting);
    };

    s.initializeNotifications = [deadline]() -> QCoro::Task<> {
        QCoro::Task<> work = NotificationService::instance().init();
        QCoro::Task<> waiting = waitUntilDeadline(std::move(work), u"Startup.initializeNotifications", deadline());
        co_await std::move(waiting);
    };

    s.loadThemeMode = []() -> QCoro::Task<> { co_await ThemeService::instance().init(); };

    s.startUpdateCheck = []() -> QCoro::Task<> { co_await pellmar::UpdateService::instance().init(); };

    s.showRootView = [context] {
        QWidget* host = context->window;
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        auto* root = new App(host);
        host->layout()->addWidget(root);
        notifyAfterFirstFrame(root, context->firstFrameDrawn);
    };
    return s;
}

QCoro::Task<bool> runStartup(StartupSteps steps)
{
    StepClock clock;
    if (steps.bindToolkit)
        steps.bindToolkit();
    clock.done("bindToolkit");

    if (steps.registerFeatures)
        steps.registerFeatures();
    clock.done("registerFeatures");

    if (steps.initializeCloudApp) {
        QCoro::Task<bool> cloud = steps.initializeCloudApp();
        const bool ready = co_await std::move(cloud);
        if (!ready)
            co_return false;
    }
    clock.done("initializeCloudApp");
    if (steps.configureDocumentStore)
        steps.configureDocumentStore();
    clock.done("configureDocumentStore");
    if (steps.startConnectivityMonitor)
        steps.startConnectivityMonitor();
    clock.done("startConnectivityMonitor");

    co_await tolerate(steps.initializeGoogleSignIn, QStringLiteral("initializeGoogleSignIn"));
    clock.done("initializeGoogleSignIn");
    co_await tolerate(steps.initializeTodoReminders, QStringLiteral("initializeTodoReminders"));
    clock.done("initializeTodoReminders");
    co_await tolerate(steps.initializeNotifications, QStringLiteral("initializeNotifications"));
    clock.done("initializeNotifications");

    // Local preferences that cannot be opened leave the light theme for this
    // run: the app is still usable, and a choice made now holds until exit.
    co_await tolerate(steps.loadThemeMode, QStringLiteral("loadThemeMode"));
    clock.done("loadThemeMode");

    if (steps.startUpdateCheck) {
        try {
            runInBackground(steps.startUpdateCheck(), QString());
        } catch (...) {
        }
    }
    clock.done("startUpdateCheck");

    if (steps.showRootView)
        steps.showRootView();
    clock.done("showRootView");
    co_return true;
}

QCoro::Task<bool> runStartup(platform::HostContext* context)
{
    co_return co_await runStartup(defaultStartupSteps(context));
}

} // namespace orvello

bool orvello_app_main(platform::HostContext* context)
{
    if (!context || !context->window || !context->registry) {
        std::fprintf(stderr, "orvello: the app was started without a window or a plugin registry\n");
        return false;
    }
    orvello::runInBackground(
        [](platform::HostContext* ctx) -> QCoro::Task<> {
            const bool ok = co_await orvello::runStartup(ctx);
            // Queued: start-up may finish before the host's event loop runs,
            // and an exit requested before the loop starts would be lost.
            if (!ok)
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        }(context),
        QStringLiteral("orvello_app_main"));
    return true;
}
