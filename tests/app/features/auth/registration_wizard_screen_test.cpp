/*
 * Drives the wizard's real widgets with mouse and key events and checks what a user would see,
 * then what was stored. The test class shows a window whose stacked widget is attached to the
 * Navigator, and push() opens a wizard on it. The helpers search by object name inside the step
 * view of the moment, so a widget pointer fetched in one step should not be carried into the next.
 * Account creation and closing finish through the event loop, so tests poll for their results
 * before they go on.
 */
#include "app/features/auth/registration_wizard_page.h"
#include "app/features/auth/registration_wizard_screen.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "tests/app/features/auth/registration_wizard_fixture.h"
#include "tests/support/page_width.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr int kSlow = 30000; // password hashing is slow under the sanitizers

class RegistrationWizardScreenTest : public RegistrationWizardFixture {
protected:
    void SetUp() override
    {
        // The services must be registered before a wizard can be opened on the window built below.
        RegistrationWizardFixture::SetUp();
        window_.resize(480, 820);
        auto* layout = new QVBoxLayout(&window_);
        stack_ = new QStackedWidget(&window_);
        layout->addWidget(stack_);
        // An empty page serves as the root that popUntilRoot() returns to, so the stack is never
        // without a page.
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        // The window has to be shown: push() and click() wait on isVisible(), which is false for
        // children of a hidden window.
        window_.show();
    }
    void TearDown() override
    {
        // The order matters: popping schedules the pages' deletion, the posted events carry it
        // out, and only then does the base fixture take down what the pages were using.
        Navigator::instance().popUntilRoot();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RegistrationWizardFixture::TearDown();
    }

    // Returns a guarded pointer because the page deletes itself after closing; it turns null then,
    // which is what gone() checks.
    QPointer<RegistrationWizardScreen> push()
    {
        auto* screen = new RegistrationWizardScreen(services());
        // The push runs in the background so that the test can go on while the wizard is open. The
        // page is a parameter and not a capture: parameters are copied into the coroutine's frame,
        // whereas the temporary lambda is destroyed at the end of this statement.
        runInBackground(
            [](QWidget* page) -> QCoro::Task<> {
                const std::optional<QVariant> ignored = co_await Navigator::instance().push(page);
                Q_UNUSED(ignored);
            }(screen),
            QString());
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(waitUntil([screen] { return screen->isVisible(); }));
        return screen;
    }

    // The button of the step shown, found by name and text, visible and
    // enabled, clicked.
    static void click(RegistrationWizardScreen* screen, const char* name, const char* text = nullptr)
    {
        QPushButton* found = nullptr;
        // The search is repeated from the current step view until a match appears, which covers a
        // step still fading in and a button that is disabled for a moment. A failed ASSERT leaves
        // only this helper, so the test itself goes on and has to notice through its own checks.
        ASSERT_TRUE(waitUntil([&] {
            for (QPushButton* b : screen->stepView()->findChildren<QPushButton*>(QString::fromLatin1(name)))
                if (b->isVisible() && b->isEnabled() && (!text || b->text() == QString::fromUtf8(text)))
                    found = b;
            return found != nullptr;
        })) << name << " " << (text ? text : "");
        QTest::mouseClick(found, Qt::LeftButton);
    }
    static void type(RegistrationWizardScreen* screen, const char* field, const QString& text)
    {
        // Text is typed at the cursor and nothing is cleared first, so a field that already holds
        // text must be emptied by the caller. An empty text leaves the field as it is.
        auto* edit = screen->stepView()->findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    static QString heading(RegistrationWizardScreen* screen)
    {
        // A step without a heading gives an empty string, so a comparison fails cleanly where a
        // null label would crash.
        auto* label = screen->stepView()->findChild<QLabel*>(QStringLiteral("stepHeading"));
        return label ? label->text() : QString();
    }

    // A closed page goes with deleteLater, which a test's own spinning of
    // the event loop does not deliver.
    static bool gone(const QPointer<RegistrationWizardScreen>& screen)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !screen;
    }

    QWidget window_;
    // Owned by window_ as its child, so it is not deleted here.
    QStackedWidget* stack_ = nullptr;
};

} // namespace

// A details error stands under the field it is about: the password's rules
// under "Password", not under "Confirm password", where they read as if the
// confirmation were wrong.
TEST_F(RegistrationWizardScreenTest, EachDetailsErrorStandsUnderTheFieldItIsAbout)
{
    // With no bundle chosen the steps run welcome, features, theme, details, so three clicks reach
    // the form.
    QPointer<RegistrationWizardScreen> screen = push();
    click(screen, "startButton", "Get started");
    click(screen, "mainButton", "Continue");
    click(screen, "mainButton", "Next");
    ASSERT_EQ(heading(screen), QStringLiteral("Tell us about you"));
    struct Case {
        const char* name;
        const char* email;
        QString password;
        QString confirmation;
        const char* under;
        const char* message;
    };
    const QString good = goodPassword();
    // Each row breaks one rule and keeps the rest valid, so only one message can be right.
    // "Short-1" has 7 characters and is entered twice: with a different confirmation, the mismatch
    // would be reported before the length.
    const Case cases[] = {
        {"", "ada@example.com", good, good, "fullNameField", "Please enter your full name"},
        {"Ada", "ada.example.com", good, good, "emailField", "Please enter a valid email address"},
        {"Ada", "ada@example.com", QStringLiteral("Short-1"), QStringLiteral("Short-1"), "passwordField",
            "Password must be at least 10 characters"},
        {"Ada", "ada@example.com", good, QStringLiteral("mismatch"), "confirmPasswordField", "Passwords do not match"},
    };
    const QStringList fields{QStringLiteral("fullNameField"), QStringLiteral("phoneField"), QStringLiteral("emailField"),
        QStringLiteral("passwordField"), QStringLiteral("confirmPasswordField")};
    // One label serves all the cases, since a refused form stays on this step and the label only
    // changes its text and place.
    auto* error = screen->stepView()->findChild<QLabel*>(QStringLiteral("detailsError"));
    ASSERT_NE(error, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Emptied for each case because type() adds to what is there. The phone field is cleared
        // but never filled, as it is not required.
        for (const QString& f : fields)
            screen->stepView()->findChild<QLineEdit*>(f)->clear();
        type(screen, "fullNameField", QString::fromUtf8(c.name));
        type(screen, "emailField", QString::fromUtf8(c.email));
        type(screen, "passwordField", c.password);
        type(screen, "confirmPasswordField", c.confirmation);
        click(screen, "mainButton", "Create my account");
        // Visibility alone is not enough: from the second case on, the label may still show the
        // previous message.
        ASSERT_TRUE(waitUntil([&] { return error->isVisible() && error->text() == QString::fromUtf8(c.message); }));
        // Lets the layout move the label to its new place before positions are read.
        QApplication::processEvents();
        // The error is the first thing below its field: no other field
        // stands between them.
        const auto top = [&](QWidget* w) { return w->mapTo(screen->stepView(), QPoint(0, 0)).y(); };
        // Positions are taken relative to the step view, so widgets with different parents can be
        // compared.
        const int errorTop = top(error);
        QWidget* under = screen->stepView()->findChild<QLineEdit*>(QString::fromLatin1(c.under));
        EXPECT_GT(errorTop, top(under));
        for (const QString& f : fields) {
            QWidget* other = screen->stepView()->findChild<QLineEdit*>(f);
            // With the password field at 100, the error at 140 and the confirmation at 180, the
            // check passes. An error at 220 would fail, because the confirmation's 180 lies
            // between 100 and 220.
            if (other != under) {
                EXPECT_FALSE(top(other) > top(under) && top(other) < errorTop) << f.toStdString() << " is in between";
            }
        }
    }
}

// A newcomer goes from the welcome step to "Let's go!" on the real
// services: the choices are stored and the wizard closes.
TEST_F(RegistrationWizardScreenTest, ANewcomerGoesThroughEveryStep)
{
    // Opened from the sign-in page, which is no use once the account exists.
    QPointer<QWidget> signInPage = new QWidget;
    // Pushed before the wizard, so two pages lie above the root and finishing has to take both
    // away.
    runInBackground(
        [](QWidget* page) -> QCoro::Task<> {
            const std::optional<QVariant> ignored = co_await Navigator::instance().push(page);
            Q_UNUSED(ignored);
        }(signInPage),
        QString());
    QPointer<RegistrationWizardScreen> screen = push();
    EXPECT_TRUE(registrationWizardOpen());
    // Looked up from the screen and not from the step view, because the dots stay while the steps
    // change.
    auto* dots = screen->findChild<ProgressDots*>(QStringLiteral("progressDots"));
    EXPECT_FALSE(dots->isVisible()) << "the welcome step has no dots";
    click(screen, "startButton", "Get started");

    ASSERT_EQ(heading(screen), QStringLiteral("What will you use this for?"));
    EXPECT_TRUE(dots->isVisible());
    // The seven are welcome, features, theme, details, currency, other currencies and the closing
    // step. The household and trips bundles add one step each, which gives the 9 below.
    EXPECT_EQ(dots->count(), 7);
    // The cards are looked up as plain widgets and clicked directly, since click() only finds push
    // buttons.
    QTest::mouseClick(screen->stepView()->findChild<QWidget*>(QStringLiteral("bundleCard_household")), Qt::LeftButton);
    QTest::mouseClick(screen->stepView()->findChild<QWidget*>(QStringLiteral("bundleCard_trips_finance")), Qt::LeftButton);
    EXPECT_EQ(dots->count(), 9);
    click(screen, "mainButton", "Continue");

    ASSERT_EQ(heading(screen), QStringLiteral("Choose your theme"));
    QTest::mouseClick(screen->stepView()->findChild<QWidget*>(QStringLiteral("themeCard_classic")), Qt::LeftButton);
    EXPECT_EQ(theme.mode(), AppThemeMode::classic) << "the theme applies at once";
    click(screen, "mainButton", "Next");

    ASSERT_EQ(heading(screen), QStringLiteral("Tell us about you"));
    type(screen, "fullNameField", QStringLiteral("Ada Lovelace"));
    type(screen, "emailField", email());
    type(screen, "passwordField", goodPassword());
    // A mismatch goes first, to show that a refused form can be corrected and sent again without
    // leaving the step.
    type(screen, "confirmPasswordField", QStringLiteral("mismatch"));
    click(screen, "mainButton", "Create my account");
    auto* error = screen->stepView()->findChild<QLabel*>(QStringLiteral("detailsError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Passwords do not match"));
    auto* confirm = screen->stepView()->findChild<QLineEdit*>(QStringLiteral("confirmPasswordField"));
    // Without this the field would hold "mismatch" followed by the password, and the second try
    // would fail too.
    confirm->clear();
    type(screen, "confirmPasswordField", goodPassword());
    click(screen, "mainButton", "Create my account");
    // Creating the account hashes the password, so this wait gets the long limit.
    ASSERT_TRUE(waitUntil([&] { return heading(screen) == QStringLiteral("What currency do you use?"); }, kSlow));
    ASSERT_FALSE(uid().isEmpty());

    auto* box = screen->stepView()->findChild<QComboBox*>(QStringLiteral("mainCurrencyBox"));
    // The entry is chosen by its currency code, so the test does not depend on the order of the
    // list. The number format has not been picked by hand, so it follows to the European one.
    box->setCurrentIndex(box->findData(QStringLiteral("EUR")));
    EXPECT_TRUE(screen->stepView()->findChild<FormatChip*>(QStringLiteral("formatChip_european"))->isSelected());
    click(screen, "mainButton", "Next");

    ASSERT_EQ(heading(screen), QStringLiteral("Other currencies"));
    // The main currency cannot be switched off, so its chip is disabled.
    EXPECT_FALSE(screen->stepView()->findChild<QWidget*>(QStringLiteral("currencyChip_EUR"))->isEnabled());
    click(screen, "mainButton", "Next");

    ASSERT_EQ(heading(screen), QStringLiteral("Set up your household"));
    type(screen, "householdNameField", QStringLiteral("The Lovelace Household"));
    click(screen, "mainButton", "Create household");

    // The heading is checked without a wait, since the household is created in the background and
    // the step moves on at once.
    ASSERT_EQ(heading(screen), QStringLiteral("Create your first group"));
    type(screen, "groupNameField", QStringLiteral("Thailand 2025"));
    click(screen, "mainButton", "Create group");

    // Looks the row up on each call and returns null before the summary is shown, which is why the
    // first wait tests the pointer before its text.
    auto row = [&](const char* name) {
        return screen->stepView()->findChild<SummaryRow*>(QStringLiteral("summaryRow_") + QString::fromLatin1(name));
    };
    ASSERT_TRUE(waitUntil([&] { return row("group") && row("group")->text() == QStringLiteral("First group created"); }));
    ASSERT_TRUE(waitUntil([&] { return row("household")->text() == QStringLiteral("Household created"); }));
    EXPECT_EQ(row("name")->text(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(row("email")->text(), email());
    EXPECT_EQ(row("currency")->text(), QStringLiteral("€ EUR — Euro"));

    // Asked for before the click, while the wizard is still open; with none open the wait would
    // end at once and prove nothing.
    QCoro::Task<> closed = registrationWizardClosed();
    click(screen, "finishButton", "Let's go!");
    ASSERT_TRUE(waitUntil([&] { return gone(screen); }));
    await(std::move(closed));
    EXPECT_FALSE(registrationWizardOpen());
    // Zero means that the sign-in page was removed together with the wizard, and the null pointer
    // below confirms that it was also deleted.
    EXPECT_EQ(Navigator::instance().pushedCount(), 0) << "the user lands on the signed-in home";
    EXPECT_FALSE(signInPage);

    const docstore::Map user = read(QStringLiteral("users/") + uid());
    EXPECT_EQ(field(user, "displayName").toString(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(field(user, "themeMode").toString(), QStringLiteral("classic"));
    EXPECT_EQ(field(user, "defaultCurrency").toString(), QStringLiteral("EUR"));
    EXPECT_EQ(field(user, "numberFormat").toString(), QStringLiteral("european"));
    // No chip was toggled, so the full list is stored, in its built-in order.
    EXPECT_EQ(strings(field(user, "enabledCurrencies")), allCodes());
    EXPECT_FALSE(field(user, "householdId").toString().isEmpty());
    EXPECT_TRUE(field(user, "welcomeSeen_onboarding").toBool());
    EXPECT_TRUE(strings(field(user, "myToolsHidden")).contains(QStringLiteral("todo")));
}

namespace {

// Every part of the step shown lies inside the window, or, where it
// scrolls, across inside the scroll area it scrolls in.
::testing::AssertionResult wizardStepFitsItsWindow(const QWidget* step)
{
    const QWidget* window = step->window();
    for (const QWidget* w : step->findChildren<QWidget*>()) {
        // Skips widgets that are windows of their own, such as popups, and those hidden on this
        // step, whose geometry says nothing about the layout.
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (const QWidget* viewport = testing_support::scrollRoomOf(w)) {
            // Only left and right are compared, as content may be taller than its scroll area.
            // QRect::right() is the last pixel inside, so a widget 400 wide at 0 ends at 399 and
            // just fits a room 400 wide.
            const QRect room(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
            if (at.left() < room.left() || at.right() > room.right())
                return ::testing::AssertionFailure() << w->metaObject()->className() << " '" << w->objectName().toStdString()
                                                     << "' " << at.left() << ".." << at.right() << " sticks out of its scroll area "
                                                     << room.left() << ".." << room.right();
        } else if (!window->rect().contains(at)) {
            return ::testing::AssertionFailure() << w->metaObject()->className() << " '" << w->objectName().toStdString()
                                                 << "' at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
                                                 << " is cut by the window of " << window->width() << "x" << window->height();
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// On a small desktop window every step fits: what does not fit in height
// scrolls, nothing is cut at the window's edges.
TEST_F(RegistrationWizardScreenTest, EveryStepFitsASmallWindow)
{
    // In the app's own style, whose headings and buttons are the ones people see.
    AppThemes::apply(AppThemeMode::light);
    // Replaces the 480 by 820 set in SetUp, and does so before the push so that the wizard is laid
    // out at this size from the start.
    window_.resize(720, 600);
    QPointer<RegistrationWizardScreen> screen = push();
    // Waits for the step and then checks it. The second wait has a condition that never holds, so
    // it simply runs the event loop for its whole limit. The long limit on the first is needed
    // after the details step, which creates the account.
    const auto fits = [&](RegistrationStep step) {
        ASSERT_TRUE(waitUntil([&] { return screen->state()->currentStep() == step; }, kSlow)) << int(step);
        // Past the cross-fade, laid out as it stays.
        waitUntil([] { return false; }, 400);
        EXPECT_TRUE(wizardStepFitsItsWindow(screen->stepView())) << "step " << int(step);
    };
    fits(RegistrationStep::welcome);
    click(screen, "startButton");
    // Every bundle chosen: the longest run of cards and of steps.
    click(screen, "selectAllButton", "Select all");
    fits(RegistrationStep::features);
    // With all bundles chosen, both the household and the group step are part of the walk and get
    // checked below.
    click(screen, "mainButton", "Continue");
    fits(RegistrationStep::theme);
    click(screen, "mainButton", "Next");
    fits(RegistrationStep::details);
    type(screen, "fullNameField", QStringLiteral("Ada Lovelace"));
    type(screen, "emailField", email());
    type(screen, "passwordField", goodPassword());
    type(screen, "confirmPasswordField", goodPassword());
    click(screen, "mainButton", "Create my account");
    fits(RegistrationStep::currency);
    click(screen, "mainButton", "Next");
    fits(RegistrationStep::otherCurrencies);
    click(screen, "mainButton", "Next");
    fits(RegistrationStep::household);
    type(screen, "householdNameField", QStringLiteral("The Lovelace Household"));
    click(screen, "mainButton", "Create household");
    fits(RegistrationStep::group);
    type(screen, "groupNameField", QStringLiteral("Thailand 2025"));
    click(screen, "mainButton", "Create group");
    fits(RegistrationStep::allSet);
}

// Escape takes the same way as Back: from the theme step to features, then to welcome, and from
// there it closes the wizard.
TEST_F(RegistrationWizardScreenTest, EscapeIsBackAndTheFirstStepsBackCloses)
{
    QPointer<RegistrationWizardScreen> screen = push();
    click(screen, "startButton");
    click(screen, "mainButton", "Continue");
    ASSERT_EQ(screen->state()->currentStep(), RegistrationStep::theme);
    // The key goes to the step view fetched at that moment, because the view changes with the
    // step.
    QTest::keyClick(screen->stepView(), Qt::Key_Escape);
    EXPECT_EQ(screen->state()->currentStep(), RegistrationStep::features);
    EXPECT_TRUE(screen);
    QTest::keyClick(screen->stepView(), Qt::Key_Escape);
    EXPECT_EQ(screen->state()->currentStep(), RegistrationStep::welcome);
    QTest::keyClick(screen->stepView(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return gone(screen); }));
    EXPECT_FALSE(registrationWizardOpen());
}

TEST_F(RegistrationWizardScreenTest, SignInClosesTheWizardAndTheWaitForItEnds)
{
    await(registrationWizardClosed()); // none open: at once
    QPointer<RegistrationWizardScreen> screen = push();
    bool ended = false;
    // The flag is passed as a parameter, so the coroutine holds a reference to the test's own
    // variable and not to the temporary lambda. The wait at the end makes sure it is written
    // before the variable goes.
    runInBackground(
        [](bool& done) -> QCoro::Task<> {
            co_await registrationWizardClosed();
            done = true;
        }(ended),
        QString());
    // Gives the waiting coroutine a chance to run, so that the check below would catch a wait that
    // ended too early.
    QApplication::processEvents();
    EXPECT_FALSE(ended);
    click(screen, "signInButton", "Sign in");
    // The page's deletion and the end of the wait may come in either order, so both are polled
    // together.
    ASSERT_TRUE(waitUntil([&] { return gone(screen) && ended; }));
}
