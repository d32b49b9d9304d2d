/*
 * Runs TripAuthService through its password dialog, and through the code dialog for accounts with
 * an authenticator app, and checks when it counts as unlocked. A test queues its replies with
 * answer() before it calls authenticate(), because the awaited call finishes only once the dialogs
 * have been dealt with. The questions shown collect in asked_ and the errors in takeBanners(), so
 * a test can also prove that nothing was asked or reported. Time stands still unless at() moves
 * it, which makes the edges of the unlock window exact. A fake Auth stands in for an account that
 * has no password.
 */
#include "tests/app/features/profile/security_fixture.h"

#include "app/features/trip_admin/services/trip_auth_service.h"
#include "app/shared/utils/clock.h"

#include <QLabel>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_auth_service_test {

using namespace orvello;
using testing_support::await;

namespace {

const QString kEmail = QStringLiteral("jana@example.org");
const QString kPasswordQuestion = QStringLiteral("Confirm Your Password");
const QString kCodeQuestion = QStringLiteral("Two-Factor Verification");

// An account signed in without a password (as a Google sign-in leaves
// one): there is nothing the desktop can check.
class NoPasswordAuth : public platform::Auth {
public:
    int passwordChecks = 0;

    std::optional<platform::AuthUser> currentUser() const override
    {
        platform::AuthUser user;
        user.uid = QStringLiteral("google-user");
        user.email = QStringLiteral("g@example.org");
        // No password provider is listed, and nothing else in this user tells that a password
        // check is impossible.
        user.providers = {QStringLiteral("google.com")};
        return user;
    }
    bool isReady() const override { return true; }
    // Succeeds instead of throwing, so a service that did try a password here would unlock and
    // fail the test.
    QCoro::Task<> reauthenticateWithPassword(const QString&, const QString&) override
    {
        ++passwordChecks;
        co_return;
    }

    // Being noreturn lets the overrides below leave out a return value. They are plain functions,
    // not coroutines, so the throw happens at the call itself and not when a task is awaited.
    [[noreturn]] static void refuse()
    {
        throw platform::AuthError(QStringLiteral("operation-not-allowed"), QStringLiteral("Not used here."));
    }
    QCoro::Task<platform::AuthUser> signInWithEmailAndPassword(const QString&, const QString&) override { refuse(); }
    QCoro::Task<platform::AuthUser> createUserWithEmailAndPassword(const QString&, const QString&) override
    {
        refuse();
    }
    QCoro::Task<> signOut() override { refuse(); }
    QCoro::Task<platform::AuthUser> reload() override { refuse(); }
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
    QCoro::Task<> initializeGoogleSignIn() override { refuse(); }
    QCoro::Task<platform::AuthUser> signInWithGoogle() override { refuse(); }
};

// The app's accounts on the local platform, its dialogs answered by the
// test, and the app's clock pinned and moved by the test.
class TripAuthServiceTest : public SecurityTest {
protected:
    // The clock is pinned before the sign-up, so the account is created at start_. service_
    // already exists by then, built with the fixture while nobody had signed up.
    void SetUp() override
    {
        SecurityTest::SetUp();
        Clock::setFixed(start_);
        signUp(kEmail);
    }
    // The pinned time is static state and would otherwise leak into later tests of the same
    // binary.
    void TearDown() override
    {
        Clock::reset();
        SecurityTest::TearDown();
    }

    // Counts from start_, not from the previous call: at(300) followed by at(599) is 599 seconds
    // in, not 899.
    void at(int secondsAfterStart) { Clock::setFixed(start_.addSecs(secondsAfterStart)); }
    bool authenticate() { return await(service_.authenticate(&window_)); }

    const QDateTime start_ = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    TripAuthService service_;
};

TEST_F(TripAuthServiceTest, TheRightPasswordUnlocksForTenMinutesFromTheUnlock)
{
    EXPECT_FALSE(service_.isUnlocked());
    QStringList shownTexts;
    answer([&](AppDialog& d) {
        // The texts are copied while the dialog is still open, before finishWith() ends it.
        for (const QLabel* label : d.findChildren<QLabel*>())
            shownTexts << label->text();
        d.finishWith(password());
    });
    EXPECT_TRUE(authenticate());
    EXPECT_EQ(asked_, QStringList {kPasswordQuestion});
    EXPECT_TRUE(shownTexts.contains(QStringLiteral("Authenticate to access sensitive travel data")));
    EXPECT_TRUE(service_.isUnlocked());

    // Within the window nothing is asked, and the window is not moved.
    at(300);
    EXPECT_TRUE(authenticate());
    EXPECT_EQ(asked_.size(), 1);
    // Had the call at 300 restarted the window, it would run to 900 and still be open at 600. The
    // end is exclusive: 599 is unlocked, 600 is locked.
    at(599);
    EXPECT_TRUE(service_.isUnlocked());
    at(600);
    EXPECT_FALSE(service_.isUnlocked());

    at(601);
    answer(cancel());
    EXPECT_FALSE(authenticate());
    EXPECT_EQ(asked_, QStringList(2, kPasswordQuestion)) << "once the window ran out it asks again";
    EXPECT_FALSE(service_.isUnlocked());
    answer(type(password()));
    EXPECT_TRUE(authenticate());
    // Unlocked again at 601, the window ends at 1201, so 1200 is its last second.
    at(601 + 599);
    EXPECT_TRUE(service_.isUnlocked()) << "a new window from the new unlock";

    // A clock set back before the unlock proves nothing.
    at(0);
    // The unlock was at 601, so its age is now -601 seconds. A test for "less than 600" alone
    // would accept that.
    EXPECT_FALSE(service_.isUnlocked());
}

TEST_F(TripAuthServiceTest, AWrongOrMissingPasswordLeavesItLocked)
{
    answer(type(QStringLiteral("not my password")));
    EXPECT_FALSE(authenticate());
    // Taking the banners also clears them, so the last check of this test covers just the empty
    // password and the cancel.
    EXPECT_EQ(takeBanners(), QStringList {QStringLiteral("The email address or password is incorrect.")});
    answer(type(QString()));
    EXPECT_FALSE(authenticate());
    answer(cancel());
    EXPECT_FALSE(authenticate());
    EXPECT_EQ(asked_, QStringList(3, kPasswordQuestion));
    EXPECT_FALSE(service_.isUnlocked());
    EXPECT_TRUE(takeBanners().isEmpty()) << "a cancel is no error";
}

TEST_F(TripAuthServiceTest, AnAccountWithAnAuthenticatorAppNeedsItsCodeToo)
{
    const QByteArray secret = enrol();
    const QString right = codeNow(secret);
    // If the right code happens to be 000000, 111111 is used, so the wrong code can never match by
    // chance.
    const QString wrong = right == "000000" ? QStringLiteral("111111") : QStringLiteral("000000");

    answer(type(password()));
    answer(type(wrong));
    EXPECT_FALSE(authenticate());
    EXPECT_FALSE(service_.isUnlocked());
    EXPECT_EQ(takeBanners().size(), 1) << "the refused code is said";

    // The password accepted in the previous attempt does not carry over; each attempt starts again
    // with the first question.
    answer(type(password()));
    answer(cancel());
    EXPECT_FALSE(authenticate());
    EXPECT_FALSE(service_.isUnlocked());

    answer(type(password()));
    answer(type(right));
    EXPECT_TRUE(authenticate());
    EXPECT_TRUE(service_.isUnlocked());
    const QStringList bothQuestions {kPasswordQuestion, kCodeQuestion};
    EXPECT_EQ(asked_, bothQuestions + bothQuestions + bothQuestions);
}

// With nothing to check there is no proof: it stays locked, and no
// question is shown that could not be answered.
TEST_F(TripAuthServiceTest, AnAccountWithoutAPasswordIsRefused)
{
    const auto google = std::make_shared<NoPasswordAuth>();
    // The lambda shares ownership of the fake, so the test can read its counter after the service
    // has used it.
    TripAuthService service([google] { return google; });
    EXPECT_FALSE(await(service.authenticate(&window_)));
    EXPECT_FALSE(service.isUnlocked());
    EXPECT_EQ(google->passwordChecks, 0);
    EXPECT_TRUE(asked_.isEmpty());
    EXPECT_EQ(takeBanners().size(), 1);

    signOut();
    // This is the fixture's service_ with its signed-out account, not the local service above.
    EXPECT_FALSE(authenticate()) << "nobody signed in";
    EXPECT_TRUE(asked_.isEmpty());
}

TEST_F(TripAuthServiceTest, AnotherAccountOnTheComputerFindsItLocked)
{
    answer(type(password()));
    ASSERT_TRUE(authenticate());
    signOut();
    // The clock has not moved since the unlock, so it is the sign-out that locks, not the end of
    // the window.
    EXPECT_FALSE(service_.isUnlocked());
    signUp(QStringLiteral("someone.else@example.org"));
    EXPECT_FALSE(service_.isUnlocked());
    answer(cancel());
    EXPECT_FALSE(authenticate());
    // The second question shows that the new account was really asked and did not inherit the
    // first one's unlock.
    EXPECT_EQ(asked_, QStringList(2, kPasswordQuestion));
}

} // namespace

} // namespace trip_auth_service_test
