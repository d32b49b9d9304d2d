#include "app/app.h"

#include "app/routes.h"
#include "app/sign_in_listeners.h"

#include "app/features/auth/account_action_links.h"
#include "app/features/auth/onboarding_screen.h"
#include "app/features/auth/registration_wizard_page.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/features/countdown/widgets/pulsing_red_overlay.h"
#include "app/features/countdown/widgets/timer_alert_dialog.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/marketing/landing_screen.h"
#include "app/shared/services/location_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"
#include "platform/core/plugin_names.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The page shown while the account service has not yet said who is signed in.
QWidget* makeProgressPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("homeProgress"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new Spinner(page), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

QWidget* makeLandingPage(QWidget* parent)
{
    return new LandingScreen(parent);
}

QCoro::Task<> openOnboardingPage()
{
    co_await Navigator::instance().push(new OnboardingScreen());
}

// The signed-in home: the dashboard, and once per creation the check that
// may put the onboarding on top of it.
class WelcomeGate : public QWidget {
public:
    WelcomeGate(const AppOptions& options, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("WelcomeGate"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DashboardScreen(this));
        state_ = new WelcomeGateState(options.auth, options.welcomeSeen, options.openOnboarding,
                                      options.welcomeUserWait, this, options.waitForRegistration);
        // After the first frame, never during a build.
        QTimer::singleShot(0, this, [this] { runInBackground(state_->checkWelcome(), QStringLiteral("WelcomeGate")); });
    }

private:
    WelcomeGateState* state_ = nullptr;
};

QCoro::Task<> openIncomingLink(QUrl link, std::shared_ptr<platform::Auth> auth, QWidget* parent)
{
    if (isPayPalReturnLink(link)) {
        // A return without its order id has nothing to complete.
        if (const std::optional<QString> orderId = payPalReturnToken(link))
            co_await capturePayPalPayment(*orderId);
        co_return;
    }
    QCoro::Task<bool> accountAction = openAccountActionLink(link, std::move(auth), parent);
    if (co_await std::move(accountAction))
        co_return;
    // Only where the link points is logged: its query may carry a code.
    log::logFailure(log::ui(), u"App.openLink",
                    QStringLiteral("ignored a link the app does not open: ")
                        + link.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString());
}

} // namespace

AppOptions AppOptions::defaults()
{
    AppOptions o;
    o.auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    o.countdown = &CountdownTimerService::instance();
    o.welcomeSeen.get = [](QString key) -> QCoro::Task<bool> {
        const UserRepository users;
        co_return co_await users.getWelcomeSeen(std::move(key));
    };
    o.welcomeSeen.save = [](QString key) -> QCoro::Task<> {
        const UserRepository users;
        co_await users.saveWelcomeSeen(std::move(key));
    };
    o.openOnboarding = openOnboardingPage;
    o.waitForRegistration = registrationWizardClosed;
    o.links = PlatformServices::get<platform::AppLinks>(QString::fromLatin1(platform::plugins::kAppLinks));
    o.startLocationLookup = [] {
        runInBackground([]() -> QCoro::Task<> { co_await LocationService::instance().fetch(); }(), QString());
    };
    return o;
}

// ---- AppState

AppState::AppState(std::shared_ptr<platform::Auth> auth, CountdownTimerService& countdown, QObject* parent)
    : QObject(parent)
    , auth_(std::move(auth))
    , countdown_(countdown)
{
    recompute();
}

void AppState::start()
{
    if (started_)
        return;
    started_ = true;
    connect(&countdown_, &CountdownTimerService::changed, this, &AppState::onTimerServiceChanged);
    onTimerServiceChanged();
    if (auth_) {
        auth_->listenAuthState(this, [this](std::optional<platform::AuthUser> user) { onAuthState(std::move(user)); });
    } else {
        // Without an account service nobody can be signed in: the landing
        // page, not a spinner that never ends.
        onAuthState(std::nullopt);
    }
}

std::optional<platform::AuthUser> AppState::user() const
{
    if (latest_)
        return latest_;
    return auth_ ? auth_->currentUser() : std::nullopt;
}

HomePage AppState::homeFor(bool streamDelivered, const std::optional<platform::AuthUser>& latest,
                           const std::optional<platform::AuthUser>& current)
{
    const std::optional<platform::AuthUser>& user = latest ? latest : current;
    if (!streamDelivered && !current)
        return HomePage::progress;
    return user ? HomePage::signedIn : HomePage::landing;
}

void AppState::onAuthState(std::optional<platform::AuthUser> user)
{
    delivered_ = true;
    latest_ = std::move(user);
    recompute();
}

void AppState::recompute()
{
    const std::optional<platform::AuthUser> current = auth_ ? auth_->currentUser() : std::nullopt;
    const HomePage next = homeFor(delivered_, latest_, current);
    const std::optional<platform::AuthUser> who = user();
    const QString uid = next == HomePage::signedIn && who ? who->uid : QString();
    if (next == home_ && uid == homeUid_)
        return;
    home_ = next;
    homeUid_ = uid;
    emit homeChanged();
}

void AppState::onTimerServiceChanged()
{
    const bool alert = countdown_.alerting();
    if (alert != alert_) {
        alert_ = alert;
        emit alertChanged(alert);
    }
    if (alert && !alertDialogShown_) {
        alertDialogShown_ = true;
        QTimer::singleShot(0, this, [this] { emit alertDialogRequested(); });
    } else if (!alert) {
        alertDialogShown_ = false;
    }
}

// ---- Welcome gate

WelcomeGateState::WelcomeGateState(std::shared_ptr<platform::Auth> auth, WelcomeSeenStore store,
                                   std::function<QCoro::Task<>()> openOnboarding, std::chrono::milliseconds userWait,
                                   QObject* parent, std::function<QCoro::Task<>()> waitForRegistration)
    : QObject(parent)
    , auth_(std::move(auth))
    , store_(std::move(store))
    , openOnboarding_(std::move(openOnboarding))
    , waitForRegistration_(std::move(waitForRegistration))
    , userWait_(userWait)
{
}

bool WelcomeGateState::isNewAccount(const QDateTime& creationTime, const QDateTime& now)
{
    // Whole minutes, rounded down.
    return creationTime.msecsTo(now) / 60000 < 15;
}

QCoro::Task<> WelcomeGateState::checkWelcome()
{
    if (checked_)
        co_return;
    checked_ = true;
    QPointer<WelcomeGateState> self(this);
    co_await runCheck();
    if (self)
        emit checkFinished();
}

QCoro::Task<> WelcomeGateState::runCheck()
{
    QPointer<WelcomeGateState> self(this);
    std::shared_ptr<platform::Auth> auth = auth_;
    if (!auth)
        co_return;
    if (!auth->currentUser()) {
        const std::chrono::milliseconds wait = userWait_;
        co_await waitForSignedInUser(auth, wait);
    }
    if (!self)
        co_return;
    const std::optional<platform::AuthUser> user = auth->currentUser();
    if (!user || !user->creationTime.isValid())
        co_return;
    if (!isNewAccount(user->creationTime, Clock::now()))
        co_return;

    // Copied: the gate may go while the onboarding is open, and the flag
    // must still be saved when it closes.
    const WelcomeSeenStore store = store_;
    const std::function<QCoro::Task<>()> open = openOnboarding_;
    const QString key = onboardingKey();
    // The sign-up of a registration wizard shows this gate under the wizard
    // while it still sets the account up; a wizard that finishes records the
    // onboarding as seen, so the flag is read once it has closed. One left
    // half-way leaves it unseen, and the onboarding follows.
    const std::function<QCoro::Task<>()> registration = waitForRegistration_;
    if (registration) {
        QCoro::Task<> closed = registration();
        co_await std::move(closed);
        if (!self)
            co_return;
    }
    bool seen = false;
    if (store.get) {
        try {
            QCoro::Task<bool> read = store.get(key);
            seen = co_await std::move(read);
        } catch (...) {
            seen = false;
        }
    }
    if (seen || !self)
        co_return;
    onboardingOpened_ = true;
    if (open) {
        QCoro::Task<> shown = open();
        co_await std::move(shown);
    }
    // Quitting the app with the onboarding open leaves it unseen, so that it
    // comes back at the next start.
    if (QCoreApplication::closingDown())
        co_return;
    if (store.save) {
        try {
            QCoro::Task<> write = store.save(key);
            co_await std::move(write);
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"WelcomeGate.saveWelcomeSeen", e);
        }
    }
}

// ---- App

App::App(QWidget* parent)
    : App(AppOptions::defaults(), parent)
{
}

App::App(AppOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
{
    setObjectName(QStringLiteral("App"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Start-up has loaded the mode by now, so the first frame is drawn in it.
    followThemeMode(this);
    if (!options_.countdown)
        options_.countdown = &CountdownTimerService::instance();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The web build frames every page here; the desktop draws the page as
    // it is.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("navigationStack"));
    layout->addWidget(stack_);
    Navigator::instance().attach(stack_);
    BannerQueue::instance().attach(this);

    state_ = new AppState(options_.auth, *options_.countdown, this);
    connect(state_, &AppState::homeChanged, this, &App::showHome);
    connect(state_, &AppState::alertChanged, this, &App::onAlertChanged);
    connect(state_, &AppState::alertDialogRequested, this, &App::showAlertDialog);
    showHome();
    if (options_.startLocationLookup)
        options_.startLocationLookup();
    state_->start();
    listeners_ = new SignInListeners(options_.auth, this);
    listeners_->start();
    if (options_.links) {
        connect(options_.links.get(), &platform::AppLinks::linkReceived, this, &App::openLink);
        // After the first frame, like everything opened from outside a screen.
        if (const std::optional<QUrl> first = options_.links->initialLink())
            QTimer::singleShot(0, this, [this, link = *first] { openLink(link); });
    }
}

App::~App() = default;

void App::openLink(const QUrl& link)
{
    runInBackground(openIncomingLink(link, options_.auth, this), QStringLiteral("App.openLink"));
}

QWidget* App::homePage() const
{
    return Navigator::instance().stack() == stack_ ? Navigator::instance().root() : nullptr;
}

void App::showHome()
{
    if (Navigator::instance().stack() != stack_)
        return;
    QWidget* page = nullptr;
    switch (state_->home()) {
    case HomePage::progress:
        page = makeProgressPage();
        break;
    case HomePage::landing:
        // Made in the stack it goes into: moved in whole it would be
        // restyled widget by widget.
        page = makeLandingPage(stack_);
        break;
    case HomePage::signedIn:
        page = new WelcomeGate(options_);
        break;
    }
    Navigator::instance().setRoot(page);
}

void App::onAlertChanged(bool alert)
{
    if (alert) {
        if (!overlay_) {
            overlay_ = new PulsingRedOverlay(this);
            overlay_->setGeometry(rect());
        }
        overlay_->show();
        overlay_->raise();
    } else if (overlay_) {
        // The animation goes with the layer.
        delete overlay_;
        overlay_ = nullptr;
    }
}

void App::showAlertDialog()
{
    if (!Navigator::instance().stack())
        return;
    showTimerAlertDialog(window(), options_.countdown);
}

void App::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (overlay_)
        overlay_->setGeometry(rect());
}

} // namespace orvello
