/*
 * Checks turning an authenticator app on and off, first through the state object and then through
 * the screen that shows it, and also the QR code drawing. Codes are computed from the enrolled
 * secret and the test clock, which the tests move forward to get a fresh code or to make a sign-in
 * too old. Answers are queued before the call that opens the dialogs, since the fixture gives them
 * out in order. Results are compared with the factors the auth service itself lists, not only with
 * what the state claims.
 */
#include "security_fixture.h"

#include "app/features/profile/security_qr_code.h"
#include "app/features/profile/two_factor_setup_screen.h"
#include "app/login_screen.h"
#include "tests/support/page_column.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace two_factor_setup_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");

class TwoFactorSetupTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        signUp(kEmail);
    }

    // Asks the service each time, so a state that reports a change which did not happen is caught.
    QList<platform::MultiFactorInfo> enrolled() { return await(auth_->enrolledFactors()); }
};

TEST_F(TwoFactorSetupTest, AWrongCodeEnrolsNothingAndARightOneEnrolsTheApp)
{
    TwoFactorSetupState state(auth());
    await(state.loadFactors());
    EXPECT_FALSE(state.totpEnrolled());
    EXPECT_FALSE(state.busy());

    await(state.startEnrolment());
    ASSERT_TRUE(state.enrolling());
    const QString key = state.secretKeyForTesting();
    // The text for the reader has spaces in it; without them it must be the same key that goes
    // into the URI.
    EXPECT_EQ(QString(state.secretText()).remove(u' '), key);
    const QUrl uri(state.otpauthUri());
    EXPECT_EQ(uri.scheme(), "otpauth");
    EXPECT_EQ(uri.path(), "/Orvello:" + kEmail);
    EXPECT_EQ(QUrlQuery(uri).queryItemValue("issuer"), "Orvello");
    EXPECT_EQ(QUrlQuery(uri).queryItemValue("secret"), key);
    EXPECT_FALSE(state.qrCode().isNull());

    const QByteArray secret = platform::totp::base32Decode(key).value_or(QByteArray());
    const QString right = codeNow(secret);
    const QString wrong = right == "000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    // A well-formed wrong code, a malformed one and an empty one. Each must leave the set-up open
    // with the same secret, because the right code computed above is used after them.
    for (const QString& bad : {wrong, QStringLiteral("12a"), QString()}) {
        await(state.confirmCode(bad));
        EXPECT_TRUE(state.codeError().has_value()) << bad.toStdString();
        EXPECT_TRUE(state.enrolling()) << "the set-up stays open for another try";
    }
    EXPECT_TRUE(enrolled().isEmpty());

    await(state.confirmCode(right));
    EXPECT_TRUE(state.totpEnrolled());
    EXPECT_FALSE(state.enrolling());
    // Text, URI and picture all carry the secret, so all three have to be emptied.
    EXPECT_TRUE(state.secretText().isEmpty()) << "the secret is not kept once enrolled";
    EXPECT_TRUE(state.otpauthUri().isEmpty());
    EXPECT_TRUE(state.qrCode().isNull());
    ASSERT_EQ(enrolled().size(), 1);
    EXPECT_EQ(enrolled()[0].factorId, "totp");
    EXPECT_EQ(takeBanners(), QStringList{"Two-factor authentication enabled"});

    // The sign-in now asks for the app's code after the password.
    signOut();
    // The current code was used up by the enrolment, and a code is taken once. Moving on by one 30
    // second step gives the sign-in a new one.
    advance(30);
    LoginScreenState login(auth());
    login.setEmail(kEmail);
    login.setPassword(password());
    answer(type(codeNow(secret)));
    await(login.signIn());
    EXPECT_EQ(asked_, QStringList{"Two-Factor Verification"});
    ASSERT_TRUE(auth_->currentUser());
    EXPECT_EQ(auth_->currentUser()->email, kEmail);
}

TEST_F(TwoFactorSetupTest, AStaleSignInProvesThePasswordBeforeTheSetUpStarts)
{
    // Six minutes make the sign-in too old for this operation; the removal tests below show that
    // four and a half are still accepted.
    advance(6 * 60);
    TwoFactorSetupState state(auth());
    answer(cancel());
    await(state.startEnrolment());
    EXPECT_FALSE(state.enrolling());
    // A cancelled question must release the busy state, or the next attempt could not be told from
    // one still running.
    EXPECT_FALSE(state.busy());

    answer(type(QStringLiteral("not the password")));
    await(state.startEnrolment());
    EXPECT_FALSE(state.enrolling());
    // This covers both attempts so far, so the single banner also shows that cancelling displayed
    // none.
    EXPECT_EQ(takeBanners(), QStringList{"The email address or password is incorrect."});

    answer(type(password()));
    await(state.startEnrolment());
    EXPECT_TRUE(state.enrolling());
    // One password question for each of the three attempts: neither the cancel nor the wrong
    // password counted as proof.
    EXPECT_EQ(asked_, QStringList(3, "Confirm Your Password"));
}

TEST_F(TwoFactorSetupTest, RemovalAfterAStaleSignInAsksForPasswordAndCode)
{
    const QByteArray secret = enrol();
    TwoFactorSetupState state(auth());
    await(state.loadFactors());
    ASSERT_TRUE(state.totpEnrolled());

    // "Cancel" keeps the factor.
    answer(press(false));
    await(state.removeFactor());
    EXPECT_TRUE(state.totpEnrolled());
    EXPECT_EQ(asked_, QStringList{"Disable Two-Factor Authentication?"});

    // Long after the sign-in the service refuses; the password (and the
    // code) are asked for, and a cancelled question removes nothing.
    advance(6 * 60);
    // Calls the service directly to show that the sign-in really is too old: 30 seconds from
    // enrol() plus 360 makes 390. Without this the questions below might have another cause.
    EXPECT_EQ(testing_support::errorCodeOf(auth_->unenroll(state.totpFactor()->uid)), "requires-recent-login");
    asked_.clear();
    answer(press(true));
    answer(type(password()));
    // The cancel falls on the third dialog, after the password was given, so a half-finished proof
    // is shown to remove nothing.
    answer(cancel());
    await(state.removeFactor());
    EXPECT_TRUE(state.totpEnrolled());
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(enrolled().size(), 1);
    EXPECT_EQ(asked_, QStringList({"Disable Two-Factor Authentication?", "Confirm Your Password", "Two-Factor Verification"}));
    // Stopping at a question is the user's choice, so it is not reported as an error.
    EXPECT_TRUE(takeBanners().isEmpty());

    // The clock moves before the answers are queued, because codeNow is evaluated at that moment
    // and not when the dialog opens.
    advance(30);
    answer(press(true));
    answer(type(password()));
    answer(type(codeNow(secret)));
    await(state.removeFactor());
    EXPECT_FALSE(state.totpEnrolled());
    EXPECT_TRUE(enrolled().isEmpty());
    EXPECT_EQ(takeBanners(), QStringList{"Two-factor authentication disabled"});
}

TEST_F(TwoFactorSetupTest, RemovalSoonAfterTheSignInAsksOnlyForTheConfirmation)
{
    enrol();
    TwoFactorSetupState state(auth());
    await(state.loadFactors());
    ASSERT_TRUE(state.totpEnrolled());
    // With the 30 seconds from enrol() this is 270 seconds after the sign-up. Only one answer is
    // queued; any further question would be dismissed and would show up in the list of titles.
    advance(4 * 60);
    answer(press(true));
    await(state.removeFactor());
    EXPECT_EQ(asked_, QStringList{"Disable Two-Factor Authentication?"});
    EXPECT_FALSE(state.totpEnrolled());
    EXPECT_FALSE(state.busy());
    EXPECT_TRUE(enrolled().isEmpty());
    EXPECT_EQ(takeBanners(), QStringList{"Two-factor authentication disabled"});
}

TEST_F(TwoFactorSetupTest, TheScreenShowsTheCodeToScanThenTheProtectedState)
{
    QWidget host;
    host.resize(480, 900);
    // The host owns the screen as its parent, and the screen's widgets are found by object name,
    // so renaming one breaks the lookups below.
    auto* screen = new TwoFactorSetupScreen(auth(), &host);
    screen->resize(host.size());
    host.show();
    const auto text = [screen](const char* name) { return screen->findChild<QLabel*>(name)->text(); };
    // The screen loads its factors on its own, and the heading is checked only once that has
    // settled.
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }));
    EXPECT_EQ(text("twoFactorHeading"), "Two-Factor Authentication is OFF");
    auto* setUp = screen->findChild<QPushButton*>("setUpTwoFactorButton");
    ASSERT_TRUE(setUp->isVisible());

    setUp->click();
    // Both conditions are needed: the state may already be enrolling while the operation is still
    // finishing.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->enrolling() && !screen->state()->busy(); }));
    auto* qr = screen->findChild<QLabel*>("twoFactorQrCode");
    EXPECT_TRUE(qr->isVisible());
    EXPECT_FALSE(qr->pixmap().isNull());
    EXPECT_EQ(text("twoFactorSecret").remove(u' '), screen->state()->secretKeyForTesting());
    EXPECT_FALSE(setUp->isVisible());

    const QByteArray secret = platform::totp::base32Decode(screen->state()->secretKeyForTesting()).value_or(QByteArray());
    screen->findChild<QLineEdit*>("twoFactorCodeField")->setText(codeNow(secret));
    screen->findChild<QPushButton*>("verifyEnrolmentButton")->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->totpEnrolled() && !screen->state()->busy(); }));
    EXPECT_EQ(text("twoFactorHeading"), "Two-Factor Authentication is ON");
    EXPECT_TRUE(screen->findChild<QPushButton*>("disableTwoFactorButton")->isVisible());
    EXPECT_FALSE(qr->isVisible());
    // Hiding the label is not enough: the picture holds the secret, so it must be gone from the
    // label too.
    EXPECT_TRUE(qr->pixmap().isNull());
    EXPECT_TRUE(text("twoFactorSecret").isEmpty()) << "nothing of the secret stays on screen";
}

TEST(SecurityQrCode, DrawsTheModulesInsideAQuietZone)
{
    const int module = 4;
    const QImage image = qrCodeImage(QStringLiteral("otpauth://totp/Orvello:ada@example.com?secret=ABCDEFGH"), module);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    // The 8 is the quiet zone, four modules on each side. A code of 33 modules, for example, gives
    // an image of 41 modules or 164 pixels, and 164 / 4 - 8 - 21 = 12, which is divisible by 4.
    EXPECT_EQ((image.width() / module - 8 - 21) % 4, 0) << "a QR code is 21 + 4n modules wide";
    // Takes module coordinates with the quiet zone included and samples one pixel inside the
    // module, away from its upper left edge.
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x * module + 1, y * module + 1)) < 128; };
    EXPECT_FALSE(dark(0, 0));
    // The last module of the quiet zone on the diagonal; the code itself begins at (4, 4).
    EXPECT_FALSE(dark(3, 3));
    // The finder pattern of the top-left corner: a dark ring, a light ring,
    // a dark centre.
    EXPECT_TRUE(dark(4, 4));
    // The finder pattern is seven modules wide, so its top edge runs from 4 to 10.
    EXPECT_TRUE(dark(10, 4));
    EXPECT_FALSE(dark(5, 5));
    EXPECT_TRUE(dark(7, 7));
    EXPECT_TRUE(qrCodeImage(QString()).isNull());
    EXPECT_TRUE(qrCodeImage(QString(5000, u'x')).isNull()) << "too long for any QR code";
}

TEST_F(TwoFactorSetupTest, TheScreenKeepsAFormsCentredColumnOnAWideWindow)
{
    QWidget host;
    auto* screen = new TwoFactorSetupScreen(auth(), &host);
    screen->resize(1920, 1080);
    host.show();
    // The column is measured after loading, so the check sees the settled page and not its busy
    // state.
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }));
    // The same screen is resized from wide to narrower, so the column must also follow a later
    // change of width.
    for (const int width : {1920, 1280}) {
        screen->resize(width, 900);
        testing_support::expectBoundedPage(screen, PageWidth::Form, "two-factor set-up");
    }
}

} // namespace

} // namespace two_factor_setup_test
