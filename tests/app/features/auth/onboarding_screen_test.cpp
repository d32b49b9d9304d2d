/*
 * Drives the onboarding page through its widgets and checks both what is shown and what reaches
 * the store. The fixture signs up a user and gives the Navigator a window with a root page; push()
 * opens the onboarding above it and returns once the page is visible and prefilled. Tests find
 * controls by object name within the current step and press them. Steps change at once while their
 * writes run in the background, so a test waits for pendingWork() to reach zero before it reads
 * the results.
 */
#include "app/features/auth/onboarding_screen.h"

#include "app/shared/services/theme_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/scroll_page.h"

#include "tests/support/app_fixture.h"
#include "tests/support/page_width.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

// The onboarding pushed over a root page, as the welcome gate opens it.
class OnboardingScreenTest : public AppFixture {
protected:
    // The base fixture comes first because signing up relies on it. The empty widget is the root
    // page that popUntilRoot() returns to, so it is in the stack before the Navigator is attached.
    void SetUp() override
    {
        AppFixture::SetUp();
        me = signUp(s("newcomer@example.com"));
        window_.resize(480, 820);
        auto* layout = new QVBoxLayout(&window_);
        stack_ = new QStackedWidget(&window_);
        layout->addWidget(stack_);
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        window_.show();
    }

    void TearDown() override
    {
        Navigator::instance().popUntilRoot();
        // The condition never holds, so this waits out its whole limit and gives the popped page
        // time to wind down before the base fixture goes.
        waitUntil([] { return false; }, 20);
        AppFixture::TearDown();
    }

    OnboardingScreen* push()
    {
        OnboardingServices services;
        services.auth = auth_;
        services.theme = &theme_;
        services.userWait = std::chrono::milliseconds(200);
        // The flag is read here, while the services are built, so a test has to set it before it
        // calls push().
        if (failGroups) {
            services.createGroup = [](QString, GroupType, QString) -> QCoro::Task<QString> {
                // The co_return below is never reached, but it makes the lambda a coroutine. The
                // error is then stored in the task and surfaces where the task is awaited; without
                // it the throw would leave the call itself.
                throw docstore::StoreError::unavailable(s("the store cannot be reached"));
                co_return QString();
            };
        }
        auto* screen = new OnboardingScreen(std::move(services));
        closed_ = false;
        // Page and flag are passed as parameters because a coroutine copies those into its frame.
        // Captures would live in the temporary lambda, which is gone once this statement ends,
        // long before the page closes. The flag turns true when the awaited push() returns.
        runInBackground(
            [](QWidget* page, bool* closed) -> QCoro::Task<> {
                const std::optional<QVariant> ignored = co_await Navigator::instance().push(page);
                Q_UNUSED(ignored);
                *closed = true;
            }(screen, &closed_),
            QString());
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_TRUE(waitUntil([screen] { return screen->isVisible(); }));
        EXPECT_TRUE(waitUntil([screen] { return screen->state()->prefillFinished(); }));
        return screen;
    }

    // Finds a widget of the current step by object name, the step's own view included.
    // isVisibleTo() asks whether the widget would show if the step did, so controls the step has
    // hidden are passed over. A null result means no such widget, a hidden one or, for the step's
    // view, another type; tests use it to check that a control is absent.
    template <typename T = QWidget>
    static T* shown(OnboardingScreen* screen, const char* name)
    {
        QWidget* view = screen->currentStepView();
        if (!view)
            return nullptr;
        if (view->objectName() == QLatin1String(name))
            return qobject_cast<T*>(view);
        for (T* w : view->findChildren<T*>(s(name)))
            if (w->isVisibleTo(view))
                return w;
        return nullptr;
    }

    // QAbstractButton::click() does nothing on a disabled button, so the enabled check turns a
    // silent no-op into a failure. The slots run within the call, which is why callers can check
    // the next step straight away.
    static void click(OnboardingScreen* screen, const char* button)
    {
        QPushButton* b = shown<QPushButton>(screen, button);
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isEnabled()) << button;
        b->click();
    }

    static QString stepName(OnboardingScreen* screen)
    {
        return screen->currentStepView() ? screen->currentStepView()->objectName() : QString();
    }

    platform::AuthUser me;
    // The page's services point at this object. Members are destroyed in reverse order, so window_
    // and the pages it still holds go before it.
    ThemeService theme_;
    bool failGroups = false;
    bool closed_ = false;
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
};

} // namespace

TEST_F(OnboardingScreenTest, ANewcomerGoesFromWelcomeToLetsGoAndTheirChoicesAreStored)
{
    OnboardingScreen* screen = push();
    EXPECT_EQ(stepName(screen), s("welcomeStep"));
    EXPECT_FALSE(screen->dots()->isVisible());
    EXPECT_EQ(shown<QLabel>(screen, "welcomeText")->text(), QString::fromUtf8("Manage bills, trips, home and more\n\u2014 all in one place."));
    EXPECT_EQ(shown(screen, "signInButton"), nullptr);
    click(screen, "startButton");

    ASSERT_EQ(stepName(screen), s("featureStep"));
    EXPECT_TRUE(screen->dots()->isVisible());
    // Welcome, features, theme, details, currency and the closing summary make six. The
    // trips_finance card adds the group step, so the count becomes seven and the summary sits at
    // index 6.
    EXPECT_EQ(screen->dots()->count(), 6);
    shown<QAbstractButton>(screen, "bundleCard_trips_finance")->click();
    EXPECT_EQ(screen->dots()->count(), 7);
    click(screen, "mainButton");

    ASSERT_EQ(stepName(screen), s("themeStep"));
    shown<QAbstractButton>(screen, "themeCard_dark")->click();
    // The theme changes on the card's click, before the step is left.
    EXPECT_EQ(theme_.mode(), AppThemeMode::dark);
    click(screen, "mainButton");

    ASSERT_EQ(stepName(screen), s("detailsStep"));
    // The account's address, shown and not editable.
    EXPECT_EQ(shown<QLabel>(screen, "accountEmail")->text(), s("newcomer@example.com"));
    EXPECT_EQ(shown<QLineEdit>(screen, "emailField"), nullptr);
    QTest::keyClicks(shown<QLineEdit>(screen, "fullNameField"), s("Ada Newcomer"));
    click(screen, "mainButton");

    ASSERT_EQ(stepName(screen), s("currencyStep"));
    click(screen, "mainButton");

    ASSERT_EQ(stepName(screen), s("groupStep"));
    shown<QLineEdit>(screen, "groupNameField")->setText(s("Lisbon"));
    click(screen, "mainButton");

    ASSERT_EQ(stepName(screen), s("allSetStep"));
    EXPECT_EQ(screen->dots()->index(), 6);
    EXPECT_EQ(shown(screen, "backButton"), nullptr);
    EXPECT_EQ(shown(screen, "summaryRow_email"), nullptr);
    // The writes started by the earlier steps have to end first; the profile read below depends on
    // them.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->pendingWork() == 0; }));
    click(screen, "finishButton");
    ASSERT_TRUE(waitUntil([&] { return closed_; }));

    const Map profile = read(s("users/") + me.uid);
    EXPECT_EQ(profile.at(s("themeMode")).toString(), s("dark"));
    EXPECT_EQ(profile.at(s("displayName")).toString(), s("Ada Newcomer"));
    // The currency step was passed without a choice, so the default is what gets stored.
    EXPECT_EQ(profile.at(s("defaultCurrency")).toString(), s("GBP"));
    EXPECT_TRUE(profile.at(s("welcomeSeen_onboarding")).toBool());
    EXPECT_TRUE(profile.count(s("myToolsHidden")));
    EXPECT_EQ(await(store().collection(s("groups")).get()).size(), 1);
}

// On a wide window the steps are a form's centred column; the page around
// them spans the window.
TEST_F(OnboardingScreenTest, TheStepsKeepAFormsColumnOnAWideWindow)
{
    // Without margins the page fills the window, so the column is measured against the full width.
    window_.layout()->setContentsMargins(0, 0, 0, 0);
    window_.resize(1920, 1080);
    OnboardingScreen* screen = push();
    // Lets pending layout events run, since the geometry is read next.
    QApplication::processEvents();
    EXPECT_TRUE(testing_support::boundedAndCentred(
        screen->findChild<QWidget*>(s("onboardingColumn")), screen, kFormPageWidth + 32));
}

TEST_F(OnboardingScreenTest, TheGroupStepListsTheUsersGroups)
{
    struct Case {
        QStringList names;
        QString lead;
    };
    const std::vector<Case> cases = {
        {{s("Flat")}, s("You're already a member of this group:")},
        {{s("Flat"), s("Ski trip")}, s("You're already a member of these groups:")},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const QString& name : c.names) {
            Map group;
            group[s("name")] = name;
            group[s("members")] = docstore::Array{Value(me.uid)};
            // The id joins the case number and the length of the name: the second case gives
            // case1_4 and case1_8. Names within one case therefore need different lengths, or one
            // group would overwrite the other.
            put(s("groups/case%1_%2").arg(n).arg(name.size()), group);
        }
        ++n;
        OnboardingScreen* screen = push();
        // The bundle has to be chosen before the loop. Without it there is no group step, and as
        // next() stays on the last step the loop would never end.
        screen->state()->toggleBundle(s("trips_finance"));
        while (screen->state()->currentStep() != OnboardingStep::group)
            screen->state()->next();
        ASSERT_NE(shown(screen, "existingGroupsList"), nullptr);
        EXPECT_EQ(shown<QLabel>(screen, "existingGroupsLead")->text(), c.lead);
        QStringList listed;
        for (QLabel* l : screen->currentStepView()->findChildren<QLabel*>(s("existingGroupName")))
            listed << l->text();
        EXPECT_EQ(listed, c.names);
        EXPECT_EQ(shown<QPushButton>(screen, "mainButton")->text(), s("Continue"));
        EXPECT_EQ(shown(screen, "skipButton"), nullptr);
        EXPECT_EQ(shown(screen, "groupNameField"), nullptr);
        click(screen, "mainButton");
        EXPECT_EQ(stepName(screen), s("allSetStep"));
        // Page and groups are cleared before the next case; a leftover Flat would otherwise be
        // listed twice there. The counter has already moved on, hence n - 1 in the ids.
        Navigator::instance().popUntilRoot();
        for (const QString& name : c.names)
            await(store().doc(s("groups/case%1_%2").arg(n - 1).arg(name.size())).remove());
    }
}

TEST_F(OnboardingScreenTest, TheSummaryTellsOfAFailedGroup)
{
    failGroups = true;
    OnboardingScreen* screen = push();
    screen->state()->toggleBundle(s("trips_finance"));
    while (screen->state()->currentStep() != OnboardingStep::group)
        screen->state()->next();
    shown<QLineEdit>(screen, "groupNameField")->setText(s("Lisbon"));
    click(screen, "mainButton");
    // The step moves on before the outcome is known. The row's error text is checked after the
    // work has ended, when the failure has been recorded.
    ASSERT_EQ(stepName(screen), s("allSetStep"));
    ASSERT_TRUE(waitUntil([&] { return screen->state()->pendingWork() == 0; }));
    auto* row = shown<SummaryRow>(screen, "summaryRow_group");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), s("First group could not be created"));
    EXPECT_TRUE(row->isError());
    // No household was attempted, so the summary has no row for one.
    EXPECT_EQ(shown(screen, "summaryRow_household"), nullptr);
}

TEST_F(OnboardingScreenTest, TheSystemBackActionClosesThePageAndKeepsWhatWasSaved)
{
    OnboardingScreen* screen = push();
    click(screen, "startButton");
    click(screen, "mainButton"); // features: first run, so written
    ASSERT_TRUE(waitUntil([&] { return screen->state()->pendingWork() == 0; }));
    QWidget* focus = screen->currentStepView();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    const Map profile = read(s("users/") + me.uid);
    EXPECT_TRUE(profile.count(s("myToolsHidden")));
    // Leaving with Escape does not go through the finish button, so the onboarding is not marked
    // as seen, while the feature choice saved on the way stays.
    EXPECT_FALSE(profile.count(s("welcomeSeen_onboarding")));
}
