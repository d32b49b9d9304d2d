#include "app/features/auth/password_reset_dialog.h"
#include "app/login_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/auth/local/local_auth.h"
#include "platform/auth/local/totp.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace login_screen_test {

using namespace orvello;
using platform::AuthUser;
using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");
constexpr int kSlow = 30000; // password hashing is slow under the sanitizers

// Finds a dialog by object name among the visible top-level windows. A dialog that is closed but
// not yet deleted is skipped, which lets tests also use a null result as proof that the dialog has
// gone.
AppDialog* shownDialog(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<AppDialog*>(w); d && d->isVisible() && d->objectName() == name)
            return d;
    return nullptr;
}

// Returns null when the wait runs out, so callers assert on the result before using it. The
// pointer is refreshed on each poll.
AppDialog* waitForDialog(const QString& name)
{
    AppDialog* found = nullptr;
    waitUntil([&] { return (found = shownDialog(name)) != nullptr; });
    return found;
}

// A hidden or disabled button would swallow the click and the test would fail much later, so both
// are checked here. A failed assertion leaves only this helper, not the calling test, which
// carries on with its next line.
void click(QWidget* parent, const char* name)
{
    auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible()) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// A resolver that offers only the factors it is given.
class FixedResolver : public platform::MultiFactorResolver {
public:
    // The hints decide which factors the screen believes the account has. Any code handed over is
    // kept in resolved, so an empty value afterwards shows that no sign-in was attempted through
    // this resolver.
    explicit FixedResolver(QList<platform::MultiFactorInfo> hints)
        : hints_(std::move(hints))
    {
    }
    QList<platform::MultiFactorInfo> hints() const override { return hints_; }
    QCoro::Task<AuthUser> resolveSignIn(platform::TotpAssertion assertion) override
    {
        resolved = assertion.oneTimePassword;
        co_return AuthUser{};
    }
    QString resolved;

private:
    QList<platform::MultiFactorInfo> hints_;
};

// An account service whose Google sign-in ends as the test says; nothing
// else is used.
class GoogleOnlyAuth : public platform::Auth {
public:
    // Null means that Google sign-in succeeds; otherwise this exception is thrown when the task
    // runs. Holding it as a pointer lets tests use unrelated exception types.
    std::exception_ptr googleFailure;

    std::optional<AuthUser> currentUser() const override { return std::nullopt; }
    bool isReady() const override { return true; }
    QCoro::Task<AuthUser> signInWithGoogle() override
    {
        if (googleFailure)
            std::rethrow_exception(googleFailure);
        co_return AuthUser{};
    }
    QCoro::Task<> initializeGoogleSignIn() override { co_return; }

    // Because this never returns, the overrides below need no return value. They are not
    // coroutines either, so the exception leaves at the call itself, before any task exists to be
    // awaited.
    [[noreturn]] static void refuse()
    {
        throw platform::AuthError(QStringLiteral("operation-not-allowed"), QStringLiteral("Not used here."));
    }
    QCoro::Task<AuthUser> signInWithEmailAndPassword(const QString&, const QString&) override { refuse(); }
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(const QString&, const QString&) override { refuse(); }
    QCoro::Task<> signOut() override { refuse(); }
    QCoro::Task<AuthUser> reload() override { refuse(); }
    QCoro::Task<> reauthenticateWithPassword(const QString&, const QString&) override { refuse(); }
    QCoro::Task<> updateDisplayName(const QString&) override { refuse(); }
    QCoro::Task<> updatePhotoUrl(const QString&) override { refuse(); }
    QCoro::Task<> updatePassword(const QString&) override { refuse(); }
    QCoro::Task<> deleteUser() override { refuse(); }
    QCoro::Task<> sendEmailVerification() override { refuse(); }
    QCoro::Task<> sendPasswordResetEmail(const QString&) override { refuse(); }
    QCoro::Task<> applyActionCode(const QString&) override { refuse(); }
    QCoro::Task<QString> verifyPasswordResetCode(const QString&) override { refuse(); }
    QCoro::Task<> confirmPasswordReset(const QString&, const QString&) override { refuse(); }
    QCoro::Task<platform::TotpSecret> generateTotpSecret() override { refuse(); }
    QCoro::Task<> enrollTotp(const platform::TotpSecret&, const QString&, const QString&) override { refuse(); }
    QCoro::Task<QList<platform::MultiFactorInfo>> enrolledFactors() override { refuse(); }
    QCoro::Task<> unenroll(const QString&) override { refuse(); }
};

// The app's account service on a temporary folder with a clock the test
// moves, account e-mails collected; a document store; a window with the
// navigator's stack and the banners.
class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // At the real hashing cost: under load, a sign-in answered at once
        // now and then leaves the screen open (not yet traced).
        platform::LocalAuth::Options o;
        o.dataDirectory = dir_.path();
        // The service asks for the time on each call, so a test moves it on by changing now_;
        // nothing advances by itself.
        o.clock = [this] { return now_; };
        // Keeps the mail in memory, where the reset tests read the recipient, code and link.
        o.mailSender = [this](platform::AccountMail mail) -> QCoro::Task<> {
            mails_.push_back(std::move(mail));
            co_return;
        };
        auth_ = std::make_shared<platform::LocalAuth>(o);
        registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);
        store_ = std::make_shared<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir_.filePath(QStringLiteral("orvello.db"))));
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
        // Parts of the app that are not handed a service look it up here, so both services are
        // registered first. The registry belongs to the fixture, and TearDown withdraws it before
        // the fixture is destroyed.
        PlatformServices::install(&registry_);

        window_.resize(900, 760);
        auto* layout = new QVBoxLayout(&window_);
        stack_ = new QStackedWidget(&window_);
        layout->addWidget(stack_);
        // An empty root page. Login screens are pushed on top of it, and returning to the root
        // leaves this page in place.
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        BannerQueue::instance().attach(&window_);
        // The banner queue outlives the test, so the window is given as context: the connection
        // ends with the window, and the lambda is not called on a destroyed fixture.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_,
                         [this](const QString& text) { banners_ << text; });
        window_.show();
    }

    // Dialogs go first and pages next, so that whatever waits on them can finish while the
    // services are still installed. A test that stopped half-way may have left either of them
    // open.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<AppDialog*>(w))
                d->dismiss();
        Navigator::instance().popUntilRoot();
        // The pushes of the closed pages finish from the event loop: let
        // them, so that no coroutine outlives the test.
        for (int pass = 0; pass < 5; ++pass)
            QApplication::processEvents();
        BannerQueue::instance().clear();
        PlatformServices::install(nullptr);
    }

    // Creating an account also signs it in, so it is signed out again to give the screen something
    // to do.
    void createAccount()
    {
        await(auth_->createUserWithEmailAndPassword(kEmail, kPassword));
        await(auth_->signOut());
    }

    // Enrols a TOTP factor for the account and signs out; the raw secret.
    QByteArray createAccountWithTotp()
    {
        await(auth_->createUserWithEmailAndPassword(kEmail, kPassword));
        const platform::TotpSecret secret = await(auth_->generateTotpSecret());
        // The service hands the secret out as base32 text, while the code calculation works on the
        // raw bytes; these are returned so that currentCode can produce later codes.
        const QByteArray raw = *platform::totp::base32Decode(secret.secretKey);
        await(auth_->enrollTotp(secret, platform::totp::code(raw, now_.toSecsSinceEpoch())));
        await(auth_->signOut());
        now_ = now_.addSecs(60); // the enrolment's code is spent
        return raw;
    }
    // Uses the same moving clock as the service, so the code fits the time at which the service
    // will check it.
    QString currentCode(const QByteArray& raw) const { return platform::totp::code(raw, now_.toSecsSinceEpoch()); }

    LoginScreen* pushLogin()
    {
        auto* screen = new LoginScreen(LoginScreenServices{auth_, QString()});
        // A push completes only when the page closes, so awaiting it here would block the test.
        // The page is passed as a parameter and not captured: parameters are kept in the
        // coroutine's frame, while captures would vanish with the temporary lambda.
        runInBackground(
            [](QWidget* page) -> QCoro::Task<> {
                const std::optional<QVariant> ignored = co_await Navigator::instance().push(page);
                Q_UNUSED(ignored);
            }(screen),
            QString());
        EXPECT_TRUE(waitUntil([screen] { return screen->isVisible(); }));
        return screen;
    }

    void fill(LoginScreen* screen, const QString& email, const QString& password)
    {
        screen->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(email);
        screen->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(password);
    }
    // A hidden label counts as no error, whatever text it may still hold.
    static QString errorShown(LoginScreen* screen)
    {
        auto* label = screen->findChild<QLabel*>(QStringLiteral("errorText"));
        return label->isVisible() ? label->text() : QString();
    }
    static bool idle(LoginScreen* screen) { return !screen->state()->busy(); }
    // Accepts a screen that has already been deleted: the pointer is then null and the answer is
    // false.
    bool onScreen(const QPointer<LoginScreen>& screen) const
    {
        return screen && Navigator::instance().top() == screen.data();
    }

    // Declared first and so destroyed last: the account service and the document store keep their
    // files in this folder. For the same reason the clock value and the mail list stand before the
    // service whose callbacks use them.
    QTemporaryDir dir_;
    // A fixed starting point, so codes and expiry times do not depend on when the test is run.
    QDateTime now_ = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::vector<platform::AccountMail> mails_;
    std::shared_ptr<platform::LocalAuth> auth_;
    std::shared_ptr<docstore::DocumentStore> store_;
    platform::PluginRegistry registry_;
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
    QStringList banners_;
};

} // namespace

// Looks for texts and not object names, so it checks what a person reads. The password action is
// triggered twice to show that the field returns to hidden, with the tooltip naming what the next
// press would do.
TEST_F(LoginScreenTest, ShowsTheFormAndTogglesThePassword)
{
    LoginScreen* screen = pushLogin();
    for (const char* text : {"Orvello", "Welcome back", "Email", "Password",
                             "10+ characters · upper & lower case · number · special character", "New here?", "or"}) {
        bool found = false;
        for (QLabel* l : screen->findChildren<QLabel*>())
            found = found || (l->isVisible() && l->text() == QString::fromUtf8(text));
        EXPECT_TRUE(found) << text;
    }
    for (const char* text : {"Sign in", "Forgot password?", "Create an account", "Continue with Google"}) {
        bool found = false;
        for (QPushButton* b : screen->findChildren<QPushButton*>())
            found = found || (b->isVisible() && b->text() == QString::fromUtf8(text));
        EXPECT_TRUE(found) << text;
    }
    EXPECT_TRUE(errorShown(screen).isEmpty());

    auto* password = screen->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    auto* visibility = screen->findChild<QAction*>(QStringLiteral("passwordVisibility"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(visibility->toolTip(), QStringLiteral("Show password"));
    visibility->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(visibility->toolTip(), QStringLiteral("Hide password"));
    visibility->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

// The logo's width follows from the picture's shape at a fixed height: 200 by 100 pixels shown 80
// high gives 160. Without a picture there is no fixed width, and the fallback fills the column.
TEST_F(LoginScreenTest, TheHeaderLogoIsReadFromTheAssetsTheScreenIsGiven)
{
    // No core service is installed: a screen that looked its assets up
    // itself would always show the fallback band.
    QTemporaryDir assets;
    ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("images")));
    QImage wide(200, 100, QImage::Format_ARGB32);
    wide.fill(Qt::darkBlue);
    ASSERT_TRUE(wide.save(assets.filePath(QStringLiteral("images/logo-narrow.png"))));
    QTemporaryDir empty;

    const struct {
        const char* name;
        QString folder;
        std::optional<int> fixedWidth;
    } cases[] = {
        {"a logo twice as wide as high, 80 high", assets.path(), 160},
        {"a folder without the logo", empty.path(), std::nullopt},
        {"no folder", QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginScreen screen(LoginScreenServices{auth_, c.folder});
        auto* logo = screen.findChild<QWidget*>(QStringLiteral("loginLogo"));
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->maximumHeight(), 80);
        if (c.fixedWidth) {
            // Equal minimum and maximum widths are what make the width fixed, so both have to be
            // checked.
            EXPECT_EQ(logo->minimumWidth(), *c.fixedWidth);
            EXPECT_EQ(logo->maximumWidth(), *c.fixedWidth);
        } else {
            EXPECT_EQ(logo->maximumWidth(), QWIDGETSIZE_MAX) << "the band fills the column";
        }
    }
}

TEST_F(LoginScreenTest, WithoutAnAccountServiceEverySignInSaysSoAndNothingCloses)
{
    createAccount();
    // The state gets no service although a working one is installed and the account exists. An
    // attempt to fall back on the installed one would succeed, and the last check would notice it.
    LoginScreenState state(nullptr);
    bool closed = false;
    QObject::connect(&state, &LoginScreenState::closeRequested, [&closed] { closed = true; });
    state.setEmail(kEmail);
    state.setPassword(kPassword);
    await(state.signIn());
    EXPECT_EQ(state.errorText(),
              QStringLiteral("Signing in is not available: the account service could not start."));
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(closed);
    EXPECT_FALSE(auth_->currentUser()) << "the installed service is not used behind the screen's back";
}

TEST_F(LoginScreenTest, SignsInWithTheTrimmedAddressAndCloses)
{
    createAccount();
    // Becomes null when the screen is deleted, which is how the test sees it close; a plain
    // pointer would be left dangling.
    QPointer<LoginScreen> screen = pushLogin();
    fill(screen, QStringLiteral("  ada@example.com "), kPassword);
    click(screen, "signInButton");
    ASSERT_TRUE(waitUntil([&] { return !screen; }, kSlow)) << "the screen closes after a sign-in";
    ASSERT_TRUE(auth_->currentUser());
    EXPECT_EQ(auth_->currentUser()->email, kEmail);
    // Nothing is left above the root page, so the screen was removed from the navigator and not
    // just hidden.
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
}

TEST_F(LoginScreenTest, FailedSignInShowsTheServiceMessageAndKeepsTheFields)
{
    createAccount();
    struct Case {
        const char* name;
        QString email;
        QString password;
        QString message;
    };
    const std::vector<Case> cases = {
        {"wrong password", kEmail, QStringLiteral("Wrong-horse-1"),
         QStringLiteral("The email address or password is incorrect.")},
        // Blanks in the password are part of it.
        {"password with a blank", kEmail, kPassword + QLatin1Char(' '),
         QStringLiteral("The email address or password is incorrect.")},
        // Nothing is checked before the service is asked.
        {"empty fields", QString(), QString(), QStringLiteral("The email address is badly formatted.")},
    };
    // One screen serves all the cases, so each attempt also shows that the failure before it left
    // the form usable.
    QPointer<LoginScreen> screen = pushLogin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now_ = now_.addSecs(3600); // no lock-out between the cases
        fill(screen, c.email, c.password);
        click(screen, "signInButton");
        ASSERT_TRUE(waitUntil([&] { return idle(screen) && !errorShown(screen).isEmpty(); }, kSlow));
        EXPECT_EQ(errorShown(screen), c.message);
        EXPECT_FALSE(auth_->currentUser());
        EXPECT_TRUE(onScreen(screen));
        // The fields keep exactly what was typed, including the trailing blank in the second case,
        // so the person can correct it instead of starting again.
        EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("emailField"))->text(), c.email);
        EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text(), c.password);
        EXPECT_TRUE(screen->findChild<QPushButton*>(QStringLiteral("signInButton"))->isVisible());
    }
}

// A refusal that takes several lines (a server setting that cannot be used)
// grows the form and pushes the buttons down, at every window size, instead
// of being drawn over them.
TEST_F(LoginScreenTest, ALongErrorKeepsTheButtonsBelowIt)
{
    // Refuses as soon as sign-in is called, with a message long enough to wrap over several lines.
    // No password is hashed, so the ordinary waiting time is enough.
    class RefusingAuth : public GoogleOnlyAuth {
    public:
        QCoro::Task<AuthUser> signInWithEmailAndPassword(const QString&, const QString&) override
        {
            throw platform::AuthError(QStringLiteral("unavailable"),
                QStringLiteral("Signing in is not available: the server this computer is set up to use cannot be used. "
                               "Ask whoever set up Orvello here to check its server address."));
        }
    };
    // The app's theme: its paddings are what make the form taller than the window.
    AppThemes::apply(AppThemeMode::light);
    // Pushed by hand and not through pushLogin, because that helper hands the screen the fixture's
    // own account service.
    auto* screen = new LoginScreen(LoginScreenServices {std::make_shared<RefusingAuth>(), QString()});
    runInBackground(
        [](QWidget* page) -> QCoro::Task<> {
            const std::optional<QVariant> ignored = co_await Navigator::instance().push(page);
            Q_UNUSED(ignored);
        }(screen),
        QString());
    ASSERT_TRUE(waitUntil([screen] { return screen->isVisible(); }));
    fill(screen, kEmail, kPassword);
    click(screen, "signInButton");
    ASSERT_TRUE(waitUntil([&] { return idle(screen) && !errorShown(screen).isEmpty(); }));

    auto* error = screen->findChild<QLabel*>(QStringLiteral("errorText"));
    // Maps each widget into the screen's coordinates, since positions relative to different
    // parents cannot be compared.
    const auto box = [screen](QWidget* w) { return QRect(w->mapTo(screen, QPoint(0, 0)), w->size()); };
    for (const QSize size : {QSize(1280, 720), QSize(900, 760), QSize(420, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window_.resize(size);
        // Resizing posts layout requests, and handling those can post more; the second pass lets
        // the nested layouts settle before anything is measured.
        QApplication::processEvents();
        QApplication::processEvents();
        // A wrapping label needs more height as it gets narrower, so the height is compared with
        // what the label asks for at its present width.
        EXPECT_GE(error->height(), error->heightForWidth(error->width())) << "every line of the error is shown";
        int below = box(error).bottom();
        for (const char* name : {"signInButton", "createAccountButton", "googleButton"}) {
            auto* button = screen->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->isVisible()) << name;
            // A rectangle's bottom is its last row of pixels, so touching widgets still pass: an
            // error starting at 100 and 40 high ends at 139, and a button at 140 lies below it.
            // Each button then becomes the limit for the next one.
            EXPECT_GT(box(button).top(), below) << name << " starts below what is above it";
            EXPECT_GE(button->height(), button->minimumSizeHint().height()) << name << " is not squeezed";
            below = box(button).bottom();
        }
    }
}

// Three attempts run on one screen with the fields filled once, so cancelling and a wrong code
// must both leave the form ready for another try. The clock moves a minute between attempts, which
// gives each its own code.
TEST_F(LoginScreenTest, SecondFactorRightWrongAndCancelled)
{
    const QByteArray raw = createAccountWithTotp();
    QPointer<LoginScreen> screen = pushLogin();
    fill(screen, kEmail, kPassword);

    // Cancelled: idle, no error, signed out.
    click(screen, "signInButton");
    AppDialog* dialog = waitForDialog(QStringLiteral("twoFactorDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Two-Factor Verification"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Enter the 6-digit code from your authenticator app."));
    EXPECT_FALSE(dialog->isDismissible());
    EXPECT_FALSE(screen->state()->busy()) << "idle while the code is asked for";
    click(dialog, "cancelButton");
    // Waits for the dialog to go and for the screen to be idle, as the sign-in ends only after the
    // dialog has handed back its answer.
    ASSERT_TRUE(waitUntil([&] { return !shownDialog(QStringLiteral("twoFactorDialog")) && idle(screen); }));
    EXPECT_TRUE(errorShown(screen).isEmpty());
    EXPECT_FALSE(auth_->currentUser());
    EXPECT_TRUE(onScreen(screen));

    // A wrong code: the service's message, still signed out.
    now_ = now_.addSecs(60);
    click(screen, "signInButton");
    dialog = waitForDialog(QStringLiteral("twoFactorDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("codeField"));
    // Typed key by key so that the field's own filter applies: the letters are dropped, leaving
    // 1234567, and the seventh digit no longer fits.
    QTest::keyClicks(field, QStringLiteral("12ab34567"));
    EXPECT_EQ(field->text(), QStringLiteral("123456")) << "six digits at most";
    // 123456 could by chance be the valid code for this moment, and the attempt would then
    // succeed. In that case another code is used.
    if (field->text() == currentCode(raw))
        field->setText(QStringLiteral("000000"));
    click(dialog, "verifyButton");
    ASSERT_TRUE(waitUntil([&] { return idle(screen) && !errorShown(screen).isEmpty(); }, kSlow));
    EXPECT_EQ(errorShown(screen), QStringLiteral("The verification code is invalid or has expired."));
    EXPECT_FALSE(auth_->currentUser());

    // The right code signs in and closes the screen.
    now_ = now_.addSecs(60);
    click(screen, "signInButton");
    dialog = waitForDialog(QStringLiteral("twoFactorDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("codeField")), currentCode(raw));
    // The Return key submits the code here, where the wrong code above went through the button, so
    // both ways are covered.
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("codeField")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen; }, kSlow));
    ASSERT_TRUE(auth_->currentUser());
    EXPECT_EQ(auth_->currentUser()->email, kEmail);
    // Read from the store under the account's id; the document exists only if the sign-in wrote
    // it.
    const docstore::DocumentSnapshot profile = await(store_->doc(QStringLiteral("users/") + auth_->currentUser()->uid).get());
    EXPECT_TRUE(profile.exists()) << "the second factor's sign-in stamps the profile too";
}

TEST_F(LoginScreenTest, AnAccountWithoutATotpFactorIsRefused)
{
    LoginScreenState state(auth_);
    QStringList asked;
    QString answer = QStringLiteral("123456");
    // Answers dialogs in place of a person and notes their names. It refers to locals of this
    // test, so it has to be removed again before the test ends.
    setAppDialogResponder([&](AppDialog& dialog) {
        asked << dialog.objectName();
        dialog.finishWith(answer);
    });
    platform::MultiFactorInfo phone;
    phone.uid = QStringLiteral("f1");
    phone.factorId = QStringLiteral("phone");
    auto resolver = std::make_shared<FixedResolver>(QList<platform::MultiFactorInfo>{phone});
    await(state.completeMfaSignIn(resolver));
    EXPECT_EQ(state.errorText(), kUnsupportedSecondFactorText);
    // The refusal must come before any question: a person with only a phone factor is not asked
    // for a code that could not be used.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(resolver->resolved.isEmpty());
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(auth_->currentUser());

    // With a TOTP factor among others, the code goes to the TOTP one; an
    // empty answer ends the attempt quietly.
    platform::MultiFactorInfo totp;
    totp.uid = QStringLiteral("f2");
    totp.factorId = QStringLiteral("totp");
    // The phone factor comes first in the list, so a choice by position would pick the wrong one;
    // the factor id has to decide.
    auto mixed = std::make_shared<FixedResolver>(QList<platform::MultiFactorInfo>{phone, totp});
    // A new state, so the refusal text from the first attempt cannot be mistaken for a result of
    // this one.
    LoginScreenState second(auth_);
    // The responder holds the answer by reference, so changing it here changes what the next
    // dialog returns.
    answer = QString();
    await(second.completeMfaSignIn(mixed));
    // Exactly one entry: the first attempt asked nothing and the second asked once.
    EXPECT_EQ(asked, QStringList{QStringLiteral("twoFactorDialog")});
    EXPECT_TRUE(mixed->resolved.isEmpty());
    EXPECT_EQ(second.errorText(), std::nullopt);
    EXPECT_FALSE(second.busy());
    setAppDialogResponder({});
}

TEST_F(LoginScreenTest, GoogleSignInOutcomes)
{
    // The desktop cannot sign in with Google: the button is shown, says why
    // before it is pressed, and pressing it starts nothing.
    {
        LoginScreen* screen = pushLogin();
        auto* google = screen->findChild<QPushButton*>(QStringLiteral("googleButton"));
        ASSERT_NE(google, nullptr);
        EXPECT_TRUE(google->isVisible());
        EXPECT_EQ(google->text(), QStringLiteral("Continue with Google"));
        EXPECT_FALSE(google->isEnabled());
        EXPECT_EQ(google->toolTip(),
                  QStringLiteral("Google sign-in is not available in the desktop app. Sign in with your email and "
                                 "password."));
        // A disabled button ignores the mouse. The raw event is sent because the click helper
        // insists on an enabled button.
        QTest::mouseClick(google, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(idle(screen));
        EXPECT_TRUE(errorShown(screen).isEmpty());
    }

    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::optional<QString> shown;
    };
    using platform::AuthError;
    // The first three rows are ways of backing out and must leave no error, even when the
    // cancellation arrives as a plain runtime error recognised by its text. For the others the
    // message is shown, or the code when the message is blank.
    const std::vector<Case> cases = {
        {"chooser closed", std::make_exception_ptr(AuthError("popup-closed-by-user", "The popup was closed.")), {}},
        {"popup cancelled", std::make_exception_ptr(AuthError("cancelled-popup-request", "Cancelled.")), {}},
        {"cancelled elsewhere", std::make_exception_ptr(std::runtime_error("sign_in_cancelled: user cancelled")), {}},
        {"error without message", std::make_exception_ptr(AuthError("network-request-failed", "")),
         QStringLiteral("network-request-failed")},
        {"error with message", std::make_exception_ptr(AuthError("user-disabled", "This account has been disabled.")),
         QStringLiteral("This account has been disabled.")},
        {"other failure", std::make_exception_ptr(std::runtime_error("no network")), QStringLiteral("no network")},
    };
    // Google sign-in goes through the user repository, so through the app's
    // installed account service.
    const auto install = [this](std::shared_ptr<platform::Auth> service) {
        registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), std::move(service));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto google = std::make_shared<GoogleOnlyAuth>();
        google->googleFailure = c.failure;
        install(google);
        // The service goes both to the state and into the registry, since the sign-in passes
        // through each of them.
        LoginScreenState state(google);
        bool closed = false;
        QObject::connect(&state, &LoginScreenState::closeRequested, [&closed] { closed = true; });
        await(state.signInWithGoogle());
        EXPECT_EQ(state.errorText(), c.shown);
        EXPECT_FALSE(state.busy());
        // Neither an error nor a cancellation may close the screen; only the successful sign-in
        // after the loop does.
        EXPECT_FALSE(closed);
    }
    // No failure is set, so this one signs in. The loop above covers the unsuccessful endings
    // only.
    auto google = std::make_shared<GoogleOnlyAuth>();
    install(google);
    LoginScreenState state(google);
    bool closed = false;
    QObject::connect(&state, &LoginScreenState::closeRequested, [&closed] { closed = true; });
    await(state.signInWithGoogle());
    EXPECT_TRUE(closed) << "a Google sign-in closes the screen";
    install(auth_);
}

TEST_F(LoginScreenTest, ResetEmailGoesToTheTrimmedAddress)
{
    createAccount();
    QPointer<LoginScreen> screen = pushLogin();
    fill(screen, QStringLiteral("  ada@example.com  "), QString());

    // Pre-filled with the trimmed address; the address typed is trimmed too.
    click(screen, "forgotPasswordButton");
    AppDialog* dialog = waitForDialog(QStringLiteral("resetPasswordDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Reset Password"));
    EXPECT_EQ(dialog->messageLabel()->text(),
              QStringLiteral("Enter your email address and we'll send you a password reset link."));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("resetEmailField"));
    EXPECT_EQ(field->text(), kEmail);
    // A tab, blanks and capitals surround and alter the address, yet the mail is expected at the
    // plain lower-case one: the address is trimmed and its case evened out on the way.
    field->setText(QStringLiteral("\t ADA@example.com  "));
    click(dialog, "sendButton");
    ASSERT_TRUE(waitUntil([&] { return !banners_.isEmpty(); }));
    EXPECT_EQ(banners_, QStringList{QStringLiteral("Password reset email sent — check your inbox.")});
    // The mail is handed over just after the answer.
    ASSERT_TRUE(waitUntil([&] { return !mails_.empty(); }));
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].kind, platform::AccountMail::Kind::ResetPassword);
    EXPECT_EQ(mails_[0].recipient, kEmail);

    // Blanks only, or cancelled: nothing sent, nothing shown.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "blanks");
        // Emptied on each round, so a banner from an earlier step cannot be taken for a new one.
        banners_.clear();
        click(screen, "forgotPasswordButton");
        dialog = waitForDialog(QStringLiteral("resetPasswordDialog"));
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("resetEmailField"))->setText(QStringLiteral("   "));
        click(dialog, cancel ? "cancelButton" : "sendButton");
        ASSERT_TRUE(waitUntil([] { return !shownDialog(QStringLiteral("resetPasswordDialog")); }));
        // Nothing is meant to happen here, so there is no condition to wait for. The pause gives a
        // banner or mail sent by mistake the time to show up.
        QTest::qWait(50);
        EXPECT_TRUE(banners_.isEmpty());
        EXPECT_EQ(mails_.size(), 1u);
    }

    // A malformed address: the service's message in the banner (at once,
    // not after the first banner's four seconds).
    BannerQueue::instance().clear();
    click(screen, "forgotPasswordButton");
    dialog = waitForDialog(QStringLiteral("resetPasswordDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("resetEmailField"))->setText(QStringLiteral("no-at-sign"));
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("resetEmailField")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !banners_.isEmpty(); }));
    EXPECT_EQ(banners_.last(), QStringLiteral("The email address is badly formatted."));
}

TEST_F(LoginScreenTest, ResetCodeFromTheEmailSetsTheNewPassword)
{
    createAccount();
    await(auth_->sendPasswordResetEmail(kEmail));
    // The mail is handed over after the answer.
    ASSERT_TRUE(waitUntil([&] { return !mails_.empty(); }));
    ASSERT_EQ(mails_.size(), 1u);
    const QString code = mails_[0].code;
    // The link in the mail and the code beside it must agree, as the person may use either.
    EXPECT_EQ(passwordResetCodeFromLink(QUrl(mails_[0].link)), code);

    QPointer<LoginScreen> screen = pushLogin();
    click(screen, "resetCodeButton");
    AppDialog* dialog = waitForDialog(QStringLiteral("completeResetDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* codeField = dialog->findChild<QLineEdit*>(QStringLiteral("resetCodeField"));
    auto* passwordField = dialog->findChild<QLineEdit*>(QStringLiteral("newPasswordField"));
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("resetError"));

    // A wrong code keeps the dialog open with the service's message.
    codeField->setText(QStringLiteral("not-the-code"));
    // Entered only once. The second attempt below changes the code alone, so the final sign-in
    // with this password also proves that the failed attempt left the field untouched.
    passwordField->setText(QStringLiteral("A-new-password-2"));
    click(dialog, "confirmButton");
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }, kSlow));
    EXPECT_EQ(error->text(), QStringLiteral("The code is invalid. It may be malformed, expired or already used."));
    EXPECT_TRUE(dialog->isVisible());

    // Blanks around a pasted code are ignored; without the trimming this attempt would be refused
    // like the one before.
    codeField->setText(QStringLiteral(" ") + code + QStringLiteral(" "));
    click(dialog, "confirmButton");
    ASSERT_TRUE(waitUntil([] { return !shownDialog(QStringLiteral("completeResetDialog")); }, kSlow));
    ASSERT_TRUE(waitUntil([&] { return banners_.contains(kPasswordChangedText); }));
    // Signs in at the service itself, which shows that the stored password has changed and not
    // merely that the dialog closed.
    await(auth_->signInWithEmailAndPassword(kEmail, QStringLiteral("A-new-password-2")));
    EXPECT_TRUE(auth_->currentUser());
}

// Each rejected reset link differs from the accepted one in the part that matters: the mode, the
// code, the path or the scheme. The remaining rows are another kind of app link and text that is
// no link at all, and they too must give no code instead of an error.
TEST(PasswordResetLink, OnlyResetLinksWithACodeCount)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("orvello://auth/action?mode=resetPassword&oobCode=abc123"), QStringLiteral("abc123")},
        {QStringLiteral("orvello://auth/action?mode=verifyEmail&oobCode=abc123"), std::nullopt},
        {QStringLiteral("orvello://auth/action?mode=resetPassword&oobCode="), std::nullopt},
        {QStringLiteral("orvello://auth/other?mode=resetPassword&oobCode=abc"), std::nullopt},
        {QStringLiteral("https://auth/action?mode=resetPassword&oobCode=abc"), std::nullopt},
        {QStringLiteral("orvello://pay?paypalReturn=true&token=x"), std::nullopt},
        {QStringLiteral("not a link at all"), std::nullopt},
    };
    // The link itself is printed on failure, because all rows share this one check.
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(passwordResetCodeFromLink(QUrl(link)), expected) << link.toStdString();
}

} // namespace login_screen_test
