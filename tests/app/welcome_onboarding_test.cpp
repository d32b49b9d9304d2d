// The welcome gate with the real onboarding page, the real welcome flags
// and the real registration wizard's wait.
#include "app/app.h"
#include "app/features/auth/onboarding_screen.h"
#include "app/features/auth/registration_wizard_page.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/navigator.h"

#include "tests/support/app_fixture.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Shows a window whose navigator has a plain widget as its root page, and signs up an account that
// the fixed clock makes one minute old. Two gates made by gate() in one test act like two starts
// of the program on the same stored data.
class WelcomeOnboardingTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        window_.resize(480, 820);
        auto* layout = new QVBoxLayout(&window_);
        stack_ = new QStackedWidget(&window_);
        layout->addWidget(stack_);
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        window_.show();
        signUp(QStringLiteral("newcomer@example.com"));
        // The account is a minute old.
        Clock::setFixed(now_.addSecs(60));
    }

    void TearDown() override
    {
        Navigator::instance().popUntilRoot();
        // The condition never holds, so this only lets time pass: coroutines resumed by the pop
        // can end before the clock and the base fixture are reset.
        waitUntil([] { return false; }, 20);
        Clock::reset();
        AppFixture::TearDown();
    }

    // A gate as the signed-in home makes it, on the real services.
    std::unique_ptr<WelcomeGateState> gate()
    {
        WelcomeSeenStore flags;
        flags.get = [](QString key) -> QCoro::Task<bool> {
            const UserRepository users;
            co_return co_await users.getWelcomeSeen(std::move(key));
        };
        flags.save = [](QString key) -> QCoro::Task<> {
            const UserRepository users;
            co_await users.saveWelcomeSeen(std::move(key));
        };
        // push() gives its result when the page is closed, so this task, and the gate's check with
        // it, stays open as long as the onboarding is shown.
        auto open = [this]() -> QCoro::Task<> {
            OnboardingServices services;
            services.auth = auth_;
            services.theme = &theme_;
            const std::optional<QVariant> ignored = co_await Navigator::instance().push(new OnboardingScreen(services));
            Q_UNUSED(ignored);
        };
        return std::make_unique<WelcomeGateState>(auth_, flags, open, std::chrono::milliseconds(200), nullptr,
                                                  registrationWizardClosed);
    }

    // Null both when there is no top page and when it is of another type, so it serves as a wait
    // condition.
    static OnboardingScreen* onboardingOnTop()
    {
        return qobject_cast<OnboardingScreen*>(Navigator::instance().top());
    }

    // Declared before window_ and so destroyed after it: pages still in the window never outlive
    // the theme service they point to.
    ThemeService theme_;
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
};

} // namespace

TEST_F(WelcomeOnboardingTest, ANewAccountSeesTheOnboardingOnceAndNotAfterLetsGo)
{
    const auto first = gate();
    bool finished = false;
    QObject::connect(first.get(), &WelcomeGateState::checkFinished, [&] { finished = true; });
    // Not awaited: the check ends only after the page is closed, and the test itself has to close
    // it.
    runInBackground(first->checkWelcome(), QString());
    ASSERT_TRUE(waitUntil([] { return onboardingOnTop() != nullptr; }));
    OnboardingScreen* screen = onboardingOnTop();
    while (screen->state()->currentStep() != OnboardingStep::allSet)
        screen->state()->next();
    auto* finish = screen->currentStepView()->findChild<QPushButton*>(QStringLiteral("finishButton"));
    ASSERT_NE(finish, nullptr);
    finish->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    EXPECT_TRUE(await(UserRepository().getWelcomeSeen(QStringLiteral("onboarding"))));

    // The next start within the 15 minutes does not show it again.
    const auto second = gate();
    // The clock has not moved, so the account is as new as before and only the stored flag keeps
    // the page away.
    await(second->checkWelcome());
    EXPECT_FALSE(second->onboardingOpened());
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
}

TEST_F(WelcomeOnboardingTest, AWizardLeftHalfWayIsFollowedByTheOnboardingWhichBackClosesAsSeen)
{
    // The lambda is a temporary that is gone after this statement, while its coroutine still waits
    // for the page. That works because it captures nothing; a captured value would dangle.
    runInBackground(
        []() -> QCoro::Task<> {
            const std::optional<QVariant> ignored = co_await Navigator::instance().push(buildRegistrationWizardPage());
            Q_UNUSED(ignored);
        }(),
        QString());
    ASSERT_TRUE(waitUntil([] { return registrationWizardOpen(); }));
    QWidget* wizard = Navigator::instance().top();

    const auto g = gate();
    bool finished = false;
    QObject::connect(g.get(), &WelcomeGateState::checkFinished, [&] { finished = true; });
    runInBackground(g->checkWelcome(), QString());
    // Gives the gate time to open the page too early; checked at once, the next expectations would
    // prove little.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(g->onboardingOpened()) << "held back while the wizard is open";
    EXPECT_EQ(Navigator::instance().top(), wizard);

    Navigator::instance().close(wizard);
    // The wizard counts as closed once its page is gone, which an event
    // loop's deferred deletion does.
    ASSERT_TRUE(waitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return onboardingOnTop() != nullptr;
    }));
    OnboardingScreen* screen = onboardingOnTop();
    // Escape goes to the step inside the page, where a user's focus would be, rather than to the
    // page itself.
    screen->currentStepView()->setFocus();
    QTest::keyClick(screen->currentStepView(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    // Closed by the back action, the gate still records it as seen.
    EXPECT_TRUE(await(UserRepository().getWelcomeSeen(QStringLiteral("onboarding"))));
}
