/*
 * Drives the local account service through sign-up, sign-in, throttling, a second factor, mailed
 * codes, session restore and sensitive changes. An AuthFixture supplies the clock, the secure
 * storage and the list of sent mails, and some tests put a service with other options in its
 * place. Calls that should succeed are awaited, while expected refusals go through errorCodeOf and
 * are compared by code. Steps within a test build on each other: the time, the failure count and
 * the spent codes carry over from line to line, so moving one step can change the answer to a
 * later one.
 */
#include "auth_fixture.h"

#include "platform/auth/local/totp.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace local_auth_test {

using platform::AccountMail;
using platform::AuthUser;
using platform::MultiFactorRequiredError;
using platform::TotpAssertion;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");

// The raw key bytes that totp::code works on. The key must be valid base32, since the decoded
// result is dereferenced without a check.
QByteArray secretOf(const platform::TotpSecret& s) { return *platform::totp::base32Decode(s.secretKey); }

} // namespace

TEST(LocalAuth, SignUpSignInAndTheRefusals)
{
    AuthFixture f;
    // The blanks and capitals are deliberate: the address is normalised before it is stored, so it
    // comes back as kEmail and the later sign-up with kEmail collides with it.
    const AuthUser created = await(f.auth->createUserWithEmailAndPassword("  Ada@Example.com ", kPassword));
    EXPECT_EQ(created.email, kEmail);
    EXPECT_FALSE(created.emailVerified);
    EXPECT_EQ(created.providers, QStringList({"password"}));
    EXPECT_EQ(created.creationTime, f.now);
    ASSERT_TRUE(f.auth->currentUser());
    EXPECT_EQ(f.auth->currentUser()->uid, created.uid);

    EXPECT_EQ(errorCodeOf(f.auth->createUserWithEmailAndPassword(kEmail, kPassword)), "email-already-in-use");
    EXPECT_EQ(errorCodeOf(f.auth->createUserWithEmailAndPassword("other@example.com", "12345")), "weak-password");
    EXPECT_EQ(errorCodeOf(f.auth->createUserWithEmailAndPassword("no-at-sign", kPassword)), "invalid-email");

    await(f.auth->signOut());
    EXPECT_FALSE(f.auth->currentUser());
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "wrong-password")), "invalid-credential");
    // An unknown address is answered exactly like a wrong password.
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword("nobody@example.com", kPassword)), "invalid-credential");
    // An empty address is refused for its form, so unlike an unknown one it does not get the
    // wrong-password answer.
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword("", "")), "invalid-email");
    EXPECT_FALSE(f.auth->currentUser());

    // Without this step the sign-in would fall in the same second as the sign-up, and a last
    // sign-in time that was never updated would still match.
    f.advance(60);
    const AuthUser signedIn = await(f.auth->signInWithEmailAndPassword(kEmail, kPassword));
    EXPECT_EQ(signedIn.uid, created.uid);
    EXPECT_EQ(signedIn.lastSignInTime, f.now);

    // The account is disabled while its session is open. Reload reports that and leaves nobody
    // signed in, and the right password is then answered with user-disabled rather than
    // invalid-credential.
    f.auth->setUserDisabled(created.uid, true);
    EXPECT_EQ(errorCodeOf(f.auth->reload()), "user-disabled");
    EXPECT_FALSE(f.auth->currentUser());
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, kPassword)), "user-disabled");
}

TEST(LocalAuth, RepeatedFailuresAreSlowedDownThenLockedOut)
{
    AuthFixture f;
    auto options = f.options();
    // With these limits the second failure starts a wait of one second, the third a wait of two,
    // and the fourth locks the address. Attempts refused during a wait are not counted as
    // failures: otherwise the right password tried after bad-2 would make bad-3 the fourth, and
    // the lock would come too early.
    options.freeFailures = 2;
    options.lockAfterFailures = 4;
    f.auth = std::make_unique<platform::LocalAuth>(options);
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());

    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "bad-1")), "invalid-credential");
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "bad-2")), "invalid-credential");
    // Slowed down: even the right password must wait a second now.
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, kPassword)), "too-many-requests");
    f.advance(1);
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "bad-3")), "invalid-credential");
    f.advance(1);
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, kPassword)), "too-many-requests") << "the wait doubled";
    // Two seconds have now passed since bad-3, so the doubled wait is over. The attempt refused
    // halfway through did not start it again.
    f.advance(1);
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "bad-4")), "invalid-credential");
    // Locked for a while, whatever the password.
    f.advance(60);
    // Another doubling would have meant four seconds, so a refusal after sixty shows the lock and
    // not the ordinary wait.
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, kPassword)), "too-many-requests");
    f.advance(15 * 60);
    EXPECT_EQ(await(f.auth->signInWithEmailAndPassword(kEmail, kPassword)).email, kEmail);
}

TEST(LocalAuth, TotpEnrolmentAndSecondFactorSignIn)
{
    AuthFixture f;
    const AuthUser user = await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    const platform::TotpSecret secret = await(f.auth->generateTotpSecret());
    EXPECT_EQ(secret.codeLength, 6);
    EXPECT_EQ(secret.codeIntervalSeconds, 30);
    const QByteArray raw = secretOf(secret);
    // Twenty bytes are 160 bits, which base32 writes as 32 characters of five bits each.
    EXPECT_EQ(raw.size(), 20);
    const QUrl qr(secret.qrCodeUrl(kEmail, "Orvello"));
    EXPECT_EQ(qr.scheme(), "otpauth");
    EXPECT_EQ(qr.host(), "totp");
    EXPECT_EQ(qr.path(), "/Orvello:" + kEmail);
    EXPECT_EQ(QUrlQuery(qr).queryItemValue("secret"), secret.secretKey);
    EXPECT_EQ(QUrlQuery(qr).queryItemValue("digits"), "6");

    // Kept for later: the code of this moment is spent by the enrolment and is tried again at
    // sign-in.
    const qint64 t0 = f.now.toSecsSinceEpoch();
    EXPECT_EQ(errorCodeOf(f.auth->enrollTotp(secret, "000000")), "invalid-verification-code");
    await(f.auth->enrollTotp(secret, platform::totp::code(raw, t0), "Phone"));
    const auto factors = await(f.auth->enrolledFactors());
    ASSERT_EQ(factors.size(), 1);
    EXPECT_EQ(factors[0].factorId, "totp");
    EXPECT_EQ(factors[0].displayName, "Phone");

    await(f.auth->signOut());
    // One full interval of 30 seconds, so that the code for the current time belongs to a later
    // step than the one spent at enrolment. Without it the valid sign-in below would be refused as
    // a repeat.
    f.advance(30);
    std::shared_ptr<platform::MultiFactorResolver> resolver;
    try {
        await(f.auth->signInWithEmailAndPassword(kEmail, kPassword));
        // FAIL returns from the test, so the lines after the try block run only once the catch
        // block has set the resolver.
        FAIL() << "a second factor was expected";
    } catch (const MultiFactorRequiredError& e) {
        EXPECT_EQ(e.code(), "multi-factor-auth-required");
        // The resolver is shared, so it outlives the exception that carried it.
        resolver = e.resolver();
    }
    EXPECT_FALSE(f.auth->currentUser()) << "the password alone signs nobody in";
    ASSERT_EQ(resolver->hints().size(), 1);
    const QString factorUid = resolver->hints()[0].uid;
    // A refused code does not use up the resolver: after this attempt and the next, the same one
    // still completes the sign-in.
    EXPECT_EQ(errorCodeOf(resolver->resolveSignIn(TotpAssertion::forSignIn(factorUid, "123456"))), "invalid-verification-code");
    // The enrolment code was spent; its step cannot sign in again.
    EXPECT_EQ(errorCodeOf(resolver->resolveSignIn(TotpAssertion::forSignIn(factorUid, platform::totp::code(raw, t0)))),
        "invalid-verification-code");
    const QString code = platform::totp::code(raw, f.now.toSecsSinceEpoch());
    EXPECT_EQ(await(resolver->resolveSignIn(TotpAssertion::forSignIn(factorUid, code))).uid, user.uid);
    EXPECT_TRUE(f.auth->currentUser());

    // The same code, within its window, is accepted only once.
    await(f.auth->signOut());
    try {
        await(f.auth->signInWithEmailAndPassword(kEmail, kPassword));
        FAIL();
    } catch (const MultiFactorRequiredError& e) {
        // The clock has not moved since this code was accepted, so it still fits the time; it is
        // refused only because it was used.
        EXPECT_EQ(errorCodeOf(e.resolver()->resolveSignIn(TotpAssertion::forSignIn(factorUid, code))), "invalid-verification-code");
    }

    // Removing the factor needs a recent sign-in, which needs the factor.
    try {
        await(f.auth->signInWithEmailAndPassword(kEmail, kPassword));
        FAIL();
    } catch (const MultiFactorRequiredError& e) {
        // Moves on to an unused step, as the code of the current one was spent above.
        f.advance(30);
        await(e.resolver()->resolveSignIn(TotpAssertion::forSignIn(factorUid, platform::totp::code(raw, f.now.toSecsSinceEpoch()))));
    }
    // Six minutes are more than a sign-in counts as recent. They are also twelve code intervals,
    // so the code used to reauthenticate below is a fresh one.
    f.advance(6 * 60);
    EXPECT_EQ(errorCodeOf(f.auth->unenroll(factorUid)), "requires-recent-login");
    try {
        await(f.auth->reauthenticateWithPassword(kEmail, kPassword));
        FAIL();
    } catch (const MultiFactorRequiredError& e) {
        await(e.resolver()->resolveSignIn(TotpAssertion::forSignIn(factorUid, platform::totp::code(raw, f.now.toSecsSinceEpoch()))));
    }
    await(f.auth->unenroll(factorUid));
    EXPECT_TRUE(await(f.auth->enrolledFactors()).isEmpty());
    // The sign-in is still recent here, so the answer is about the missing factor and not about
    // the age of the session.
    EXPECT_EQ(errorCodeOf(f.auth->unenroll(factorUid)), "multi-factor-info-not-found");
}

TEST(LocalAuth, VerificationAndPasswordResetByCode)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->sendEmailVerification());
    ASSERT_EQ(f.mails.size(), 1u);
    const AccountMail verify = f.mails.back();
    EXPECT_EQ(verify.kind, AccountMail::Kind::VerifyEmail);
    EXPECT_EQ(verify.recipient, kEmail);
    EXPECT_TRUE(verify.text.contains(verify.code));
    EXPECT_TRUE(verify.text.contains(verify.link));
    // The link must carry the same code as the mail's text, both when its query is read directly
    // and when AccountActionLink parses it, so that either way leads to the same action.
    const QUrl link(verify.link);
    EXPECT_EQ(link.scheme(), "orvello");
    EXPECT_EQ(QUrlQuery(link).queryItemValue("mode"), "verifyEmail");
    EXPECT_EQ(QUrlQuery(link).queryItemValue("oobCode"), verify.code);
    const auto parsed = platform::AccountActionLink::parse(link);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, AccountMail::Kind::VerifyEmail);
    EXPECT_EQ(parsed->code, verify.code);

    // A wrong code does not spoil the one that was mailed, which is applied next.
    EXPECT_EQ(errorCodeOf(f.auth->applyActionCode("not-a-code")), "invalid-action-code");
    await(f.auth->applyActionCode(verify.code));
    EXPECT_TRUE(f.auth->currentUser()->emailVerified);
    EXPECT_EQ(errorCodeOf(f.auth->applyActionCode(verify.code)), "invalid-action-code") << "a code works once";

    await(f.auth->signOut());
    await(f.auth->sendPasswordResetEmail("nobody@example.com"));
    // Settling first gives the unchanged count its meaning: a mail still on its way would
    // otherwise go unnoticed.
    f.settle();
    EXPECT_EQ(f.mails.size(), 1u) << "no mail, and no sign that the address is unknown";
    await(f.auth->sendPasswordResetEmail(" ADA@example.com"));
    f.settle();
    ASSERT_EQ(f.mails.size(), 2u);
    const AccountMail reset = f.mails.back();
    EXPECT_EQ(reset.kind, AccountMail::Kind::ResetPassword);
    EXPECT_EQ(errorCodeOf(f.auth->applyActionCode(reset.code)), "invalid-action-code") << "a reset code verifies nothing";
    // Checking a reset code does not spend it, nor does a refused new password. The same code goes
    // through applyActionCode, this check and the weak password before it finally sets the new
    // one.
    EXPECT_EQ(await(f.auth->verifyPasswordResetCode(reset.code)), kEmail);
    EXPECT_EQ(errorCodeOf(f.auth->confirmPasswordReset(reset.code, "short")), "weak-password");
    await(f.auth->confirmPasswordReset(reset.code, "A-new-password-2"));
    // This password would be acceptable, so the refusal is due to the spent code. The sign-in
    // below confirms that the second password stayed in force.
    EXPECT_EQ(errorCodeOf(f.auth->confirmPasswordReset(reset.code, "A-new-password-3")), "invalid-action-code");
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, kPassword)), "invalid-credential");
    await(f.auth->signInWithEmailAndPassword(kEmail, "A-new-password-2"));

    // Reset codes expire.
    await(f.auth->sendPasswordResetEmail(kEmail));
    f.settle();
    // Two hours are past the life of a reset code. It is then reported as expired, which a caller
    // can tell from the invalid-action-code given for a spent or unknown one.
    f.advance(2 * 60 * 60);
    EXPECT_EQ(errorCodeOf(f.auth->verifyPasswordResetCode(f.mails.back().code)), "expired-action-code");
}

TEST(AccountActionLink, RoundTripsAnyCodeAndRefusesOtherLinks)
{
    // These codes hold characters that have a meaning in a query. Unescaped, the second would add
    // a mode of its own to the link, and the third would be cut at the # sign. Going through the
    // fully encoded text tests what a mailed link would contain.
    for (const QString& code : {QStringLiteral("aB3_-x"), QStringLiteral("a&mode=verifyEmail"), QStringLiteral("50%+ #x=y")}) {
        const platform::AccountActionLink link{AccountMail::Kind::ResetPassword, code};
        const QUrl url(link.toUrl().toString(QUrl::FullyEncoded));
        const auto back = platform::AccountActionLink::parse(url);
        ASSERT_TRUE(back) << code.toStdString();
        EXPECT_EQ(back->kind, AccountMail::Kind::ResetPassword);
        EXPECT_EQ(back->code, code);
    }
    // Every entry breaks the link in its own way: no code, an unknown mode, another scheme,
    // another host, another path, an unrelated query, and text that is no link at all.
    for (const char* other : {"orvello://auth/action?mode=verifyEmail", "orvello://auth/action?mode=deleteAccount&oobCode=x",
             "https://auth/action?mode=verifyEmail&oobCode=x", "orvello://groups/action?mode=verifyEmail&oobCode=x",
             "orvello://auth/other?mode=verifyEmail&oobCode=x", "orvello://?paypalReturn=true&token=t", "not a link"})
        EXPECT_FALSE(platform::AccountActionLink::parse(QUrl(QString::fromLatin1(other)))) << other;
}

TEST(LocalAuth, WithoutAMailSenderTheCodeIsStillIssued)
{
    AuthFixture f;
    auto options = f.options();
    // Asking for the verification still succeeds without a sender, and the code is fetched from
    // the service because no mail carries it.
    options.mailSender = nullptr;
    f.auth = std::make_unique<platform::LocalAuth>(options);
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->sendEmailVerification());
    const QString code = f.auth->lastActionCodeForTesting(kEmail, AccountMail::Kind::VerifyEmail);
    ASSERT_FALSE(code.isEmpty());
    await(f.auth->applyActionCode(code));
    EXPECT_TRUE(f.auth->currentUser()->emailVerified);
}

TEST(LocalAuth, TheSessionSurvivesARestartUntilSignOut)
{
    AuthFixture f;
    const AuthUser user = await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    // Destroyed without signing out, so the session stays on record for the next service to pick
    // up.
    f.auth.reset();

    f.auth = f.make();
    // A new service does not restore anything by itself: until restoreSession has run it is not
    // ready and reports no user.
    EXPECT_FALSE(f.auth->isReady());
    EXPECT_FALSE(f.auth->currentUser());
    QObject context;
    std::vector<std::optional<AuthUser>> heard;
    f.auth->listenAuthState(&context, [&heard](std::optional<AuthUser> u) { heard.push_back(u); });
    await(f.auth->restoreSession());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !heard.empty(); }));
    // The listener was added before the restore, yet it hears a single state, the restored user.
    // There is no signed-out report ahead of it that could make a window flash its sign-in page.
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_TRUE(heard[0]);
    EXPECT_EQ(heard[0]->uid, user.uid);

    // The token kept in secure storage appears nowhere in the account store.
    const auto token = await(f.secure->read("orvello_auth_session"));
    ASSERT_TRUE(token);
    // Recent writes may so far be only in the write-ahead log, so that is searched as well; a file
    // that cannot be opened is skipped.
    for (const QString suffix : {"", "-wal"}) {
        QFile db(f.auth->databasePath() + suffix);
        if (db.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(db.readAll().contains(token->toUtf8()));
        }
    }

    await(f.auth->signOut());
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard.size() == 2; }));
    EXPECT_FALSE(heard[1]);
    // A further restart shows that signing out ended the stored session too, not just the one in
    // memory.
    f.auth = f.make();
    await(f.auth->restoreSession());
    EXPECT_FALSE(f.auth->currentUser());
}

TEST(LocalAuth, SensitiveChangesNeedARecentSignIn)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->updateDisplayName("Ada"));
    await(f.auth->updatePhotoUrl("file:///photo.jpg"));
    EXPECT_EQ(f.auth->currentUser()->displayName, "Ada");
    EXPECT_EQ(f.auth->currentUser()->photoUrl, "file:///photo.jpg");

    // Ten minutes make the sign-in too old for a new password or for deletion. The refusals leave
    // the user signed in, so reauthenticating is enough to go on.
    f.advance(10 * 60);
    EXPECT_EQ(errorCodeOf(f.auth->updatePassword("Another-pass-3")), "requires-recent-login");
    EXPECT_EQ(errorCodeOf(f.auth->deleteUser()), "requires-recent-login");
    EXPECT_EQ(errorCodeOf(f.auth->reauthenticateWithPassword(kEmail, "wrong-password")), "invalid-credential");
    // Reauthentication is bound to the signed-in user, so another address is refused as a mismatch
    // even with the right password.
    EXPECT_EQ(errorCodeOf(f.auth->reauthenticateWithPassword("someone@example.com", kPassword)), "user-mismatch");
    await(f.auth->reauthenticateWithPassword(kEmail, kPassword));
    await(f.auth->updatePassword("Another-pass-3"));
    // No second reauthentication is needed: changing the password leaves both the session and its
    // recent sign-in in place.
    await(f.auth->deleteUser());
    EXPECT_FALSE(f.auth->currentUser());
    // A deleted account is answered like an address that never had one.
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "Another-pass-3")), "invalid-credential");
    EXPECT_EQ(errorCodeOf(f.auth->updateDisplayName("x")), "no-current-user");
}

TEST(LocalAuth, GoogleSignInIsNotAvailableOnTheDesktop)
{
    AuthFixture f;
    // Nobody is signed in here, so the refusal does not depend on an account.
    EXPECT_EQ(errorCodeOf(f.auth->initializeGoogleSignIn()), "operation-not-allowed");
    EXPECT_EQ(errorCodeOf(f.auth->signInWithGoogle()), "operation-not-allowed");
}

// What the account store's files hold, its write-ahead log included.
QByteArray accountStoreBytes(const platform::LocalAuth& auth)
{
    QByteArray bytes;
    for (const QString suffix : {"", "-wal"}) {
        QFile db(auth.databasePath() + suffix);
        if (db.open(QIODevice::ReadOnly))
            bytes += db.readAll();
    }
    return bytes;
}

TEST(LocalAuth, TheAccountStoreIsOwnerOnlyAndHoldsOnlyArgon2idHashes)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    const QByteArray bytes = accountStoreBytes(*f.auth);
    // An empty read would pass this check by itself. The next one, which needs a hash in the
    // bytes, shows that the store was really read.
    EXPECT_FALSE(bytes.contains(kPassword.toUtf8()));
    EXPECT_TRUE(bytes.contains("$argon2id$"));
    const QFileInfo info(f.auth->databasePath());
    // The mask holds the read and write bits of group and others, so the result is zero only when
    // none of the four is set.
    EXPECT_FALSE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

// The tests hash at the smallest cost; the service as built hashes at
// libsodium's interactive limits (64 MiB, two passes), and a hash made at
// either cost is checked the same way.
TEST(LocalAuth, ByDefaultPasswordsAreHashedAtTheInteractiveCost)
{
    AuthFixture f;
    auto options = f.options();
    // Default options carry the cost of the service as built, which replaces the small one the
    // fixture sets.
    options.passwordHashCost = platform::LocalAuth::Options().passwordHashCost;
    f.auth.reset();
    f.auth = std::make_unique<platform::LocalAuth>(options);
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());
    await(f.auth->signInWithEmailAndPassword(kEmail, kPassword));
    const QByteArray bytes = accountStoreBytes(*f.auth);
    // The m value counts KiB, and 65536 / 1024 gives the 64 MiB; t is the number of passes. The
    // closing comma keeps a longer number such as t=20 from matching.
    EXPECT_TRUE(bytes.contains("$argon2id$v=19$m=65536,t=2,"));
    await(f.auth->signOut());
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "wrong-password")), "invalid-credential");
}

} // namespace local_auth_test
