#pragma once

#include "platform/auth/auth.h"
#include "platform/links/app_links.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace orvello {

class CountdownTimerService;
class SignInListeners;

// The welcome flags of the signed-in user ("onboarding" and the feature
// cards), as the welcome gate reads and writes them.
struct WelcomeSeenStore {
    std::function<QCoro::Task<bool>(QString cardKey)> get;
    std::function<QCoro::Task<>(QString cardKey)> save;
};

// The home page under every other page.
enum class HomePage { progress, landing, signedIn };

// What the root view is built on. defaults() takes the process-wide
// services; tests replace any of them.
struct AppOptions {
    std::shared_ptr<platform::Auth> auth;
    CountdownTimerService* countdown = nullptr;
    WelcomeSeenStore welcomeSeen;
    // Opens the first-run onboarding and resolves when it closes.
    std::function<QCoro::Task<>()> openOnboarding;
    // Resolves once no registration wizard is open: the welcome gate holds
    // the onboarding back until then, as a wizard that finishes records it
    // as seen. Empty: nothing to wait for.
    std::function<QCoro::Task<>()> waitForRegistration;
    // Starts the IP-based location lookup without waiting for it.
    std::function<void()> startLocationLookup;
    // The program's own links: the one it was started with and those handed
    // to it while it runs.
    std::shared_ptr<platform::AppLinks> links;
    // How long the welcome gate waits for a signed-in user.
    std::chrono::milliseconds welcomeUserWait{10000};

    static AppOptions defaults();
};

// The root view's state: the sign-in state it follows and the countdown
// alarm it raises over every page. Works without any widget.
class AppState : public QObject {
    Q_OBJECT
public:
    AppState(std::shared_ptr<platform::Auth> auth, CountdownTimerService& countdown, QObject* parent = nullptr);

    // Subscribes to the sign-in changes and the countdown service.
    void start();

    HomePage home() const { return home_; }
    // The user the home page follows, if any.
    std::optional<platform::AuthUser> user() const;
    bool alertDialogShown() const { return alertDialogShown_; }

    // The stream's latest user when it carries one, else the account
    // service's current user; a spinner only while the stream is silent and
    // nobody is known to be signed in.
    static HomePage homeFor(bool streamDelivered, const std::optional<platform::AuthUser>& latest,
                            const std::optional<platform::AuthUser>& current);

signals:
    // The home page changed kind or belongs to another user now.
    void homeChanged();
    // The countdown alarm started or stopped.
    void alertChanged(bool alert);
    // Once per alarm, after the current frame: open the alarm dialog.
    void alertDialogRequested();

private:
    void onAuthState(std::optional<platform::AuthUser> user);
    void onTimerServiceChanged();
    void recompute();

    std::shared_ptr<platform::Auth> auth_;
    CountdownTimerService& countdown_;
    bool started_ = false;
    bool delivered_ = false;
    std::optional<platform::AuthUser> latest_;
    HomePage home_ = HomePage::progress;
    QString homeUid_;
    bool alert_ = false;
    bool alertDialogShown_ = false;
};

// The welcome gate's one check: a brand-new account that has not seen the
// onboarding gets it on top of the signed-in home.
class WelcomeGateState : public QObject {
    Q_OBJECT
public:
    static QString onboardingKey() { return QStringLiteral("onboarding"); }

    WelcomeGateState(std::shared_ptr<platform::Auth> auth, WelcomeSeenStore store,
                     std::function<QCoro::Task<>()> openOnboarding, std::chrono::milliseconds userWait,
                     QObject* parent = nullptr, std::function<QCoro::Task<>()> waitForRegistration = {});

    // Runs the check (once per gate; later calls do nothing).
    QCoro::Task<> checkWelcome();

    // Less than 15 whole minutes between the account's creation and now.
    static bool isNewAccount(const QDateTime& creationTime, const QDateTime& now);

    bool onboardingOpened() const { return onboardingOpened_; }

signals:
    void checkFinished();

private:
    QCoro::Task<> runCheck();

    std::shared_ptr<platform::Auth> auth_;
    WelcomeSeenStore store_;
    std::function<QCoro::Task<>()> openOnboarding_;
    std::function<QCoro::Task<>()> waitForRegistration_;
    std::chrono::milliseconds userWait_;
    bool checked_ = false;
    bool onboardingOpened_ = false;
};

// The root view. It owns the one navigation stack and the banner host for
// the rest of the process: the home page follows the sign-in state, the
// theme follows the theme mode, and the countdown alarm shows over every
// page.
class App : public QWidget {
    Q_OBJECT
public:
    explicit App(QWidget* parent = nullptr);
    explicit App(AppOptions options, QWidget* parent = nullptr);
    ~App() override;

    AppState* state() const { return state_; }
    QStackedWidget* stack() const { return stack_; }
    // The home page at the bottom of the stack.
    QWidget* homePage() const;
    QWidget* overlay() const { return overlay_; }
    SignInListeners* signInListeners() const { return listeners_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showHome();
    void onAlertChanged(bool alert);
    void showAlertDialog();
    void openLink(const QUrl& link);

    AppOptions options_;
    AppState* state_ = nullptr;
    SignInListeners* listeners_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* overlay_ = nullptr;
};

} // namespace orvello
