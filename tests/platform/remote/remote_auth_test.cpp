/*
 * Exercises account handling on a client device against a real server running in the same process,
 * from sign-up to deletion. Each test starts its own server and then builds devices on its URL; a
 * device has a connection, an auth object and a secure storage, and restoreSession is awaited
 * before any other account operation on it. A call on the auth object travels over the connection
 * to the server's account service, and its outcome shows in the current user, the listeners and
 * the stored session. Raw document requests on the same connection show whether the server itself
 * regards it as signed in. Where time matters the tests move the server's clock, server.now,
 * instead of waiting.
 */
#include "tests/platform/remote/remote_fixture.h"

#include "platform/auth/local/local_auth.h"
#include "platform/auth/local/totp.h"
#include "platform/wire/protocol.h"

#include <QSignalSpy>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace remote_auth_test {

using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Asks the server directly over the connection, with no document store or cache between, so the
// answer depends on the session that connection holds at the moment. Signed out it fails with
// "unauthenticated"; signed in it answers even for a document nobody wrote.
QCoro::Task<QCborValue> getDoc(wire::ServerConnection& c, const QString& path)
{
    return c.request(wire::ops::kGet, QCborMap {{QLatin1String("path"), path}});
}

} // namespace

// Follows one account through a whole cycle and checks four places at every stage: what the
// listener heard, the current user, the stored entry and the server's own view of the connection.
TEST(RemoteAuth, SignUpSignOutAndSignInReachTheListenersAndKeepOnlyTheSession)
{
    RemoteServer server;
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    std::vector<std::optional<platform::AuthUser>> heard;
    QObject context;
    device.auth->listenAuthState(&context, [&](std::optional<platform::AuthUser> u) { heard.push_back(u); });
    // A new listener is told the present state once, without any change having happened. That
    // fixes the indexes used below: 0 is this signed-out start, 1 the sign-up, 2 the sign-out and
    // 3 the second sign-in.
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard.size() == 1; }));
    EXPECT_FALSE(heard[0]);

    const auto made = await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    EXPECT_FALSE(made.uid.isEmpty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard.size() == 2; }));
    ASSERT_TRUE(heard[1]);
    EXPECT_EQ(heard[1]->uid, made.uid);
    // Signed in on the connection: the store answers.
    EXPECT_TRUE(await(getDoc(*device.connection, QStringLiteral("groups/g"))).toMap().contains(QLatin1String("doc")));
    // The storage key is derived from the server's URL, so the entry has to be looked up with the
    // same URL the device was built with.
    const QString kept = device.storage->entries.value(platform::RemoteAuth::sessionKey(server.url()));
    EXPECT_TRUE(kept.contains(device.connection->sessionToken()));
    EXPECT_FALSE(kept.contains(kPassword));

    await(device.auth->signOut());
    EXPECT_FALSE(device.auth->currentUser());
    EXPECT_TRUE(device.storage->entries.isEmpty());
    // The connection object is still the one that answered before, so the refusal shows that
    // signing out ended its session and did not merely clear the user on the device.
    EXPECT_EQ(errorCodeOf(getDoc(*device.connection, QStringLiteral("groups/g"))), QStringLiteral("unauthenticated"));

    const auto again = await(device.auth->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword));
    EXPECT_EQ(again.uid, made.uid);
    EXPECT_EQ(again.email, QStringLiteral("ada@example.com"));
    // Two more calls are due since the count was 2, one for the sign-out and one for the sign-in.
    // Waiting for 4 before looking at either entry keeps the indexing within bounds.
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard.size() == 4; }));
    EXPECT_FALSE(heard[2]);
    EXPECT_TRUE(heard[3]);
}

// The server passes the account service's codes through: each case fails
// with what the embedded service says for it.
TEST(RemoteAuth, RefusalsHaveTheEmbeddedServicesCodes)
{
    RemoteServer server;
    QTemporaryDir localDir;
    // The yardstick is a second account service without a server, in a directory of its own. It
    // gets the same account as the server and is signed out the same way, so both sides enter the
    // cases in the same state.
    platform::LocalAuth::Options lo;
    lo.dataDirectory = localDir.path();
    lo.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
    platform::LocalAuth local(lo);
    await(local.restoreSession());
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    const QString taken = QStringLiteral("taken@example.com");
    await(local.createUserWithEmailAndPassword(taken, kPassword));
    await(local.signOut());
    await(device.auth->createUserWithEmailAndPassword(taken, kPassword));
    await(device.auth->signOut());

    struct Case {
        const char* name;
        bool signUp;
        QString email;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", false, taken, QStringLiteral("Wrong-horse-1")},
        {"unknown address", false, QStringLiteral("nobody@example.com"), kPassword},
        {"address in use", true, taken, kPassword},
        {"weak password", true, QStringLiteral("new@example.com"), QStringLiteral("abc")},
        {"malformed address", true, QStringLiteral("not an address"), kPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the common Auth interface, so exactly the same call runs against the embedded
        // service and the remote one.
        const auto attempt = [&](platform::Auth& auth) {
            return c.signUp ? errorCodeOf(auth.createUserWithEmailAndPassword(c.email, c.password))
                            : errorCodeOf(auth.signInWithEmailAndPassword(c.email, c.password));
        };
        // The expected code is obtained by running the case locally, not written out. The check
        // that it is not empty matters: without it, two sides that both reported no error code
        // would count as agreeing.
        const QString expected = attempt(local);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(attempt(*device.auth), expected);
        // A refused attempt must leave nobody signed in. The later cases, and the signed-out table
        // after them, rely on that too.
        EXPECT_FALSE(device.auth->currentUser());
    }
    // Signed out, and with codes nobody sent.
    const struct {
        const char* name;
        std::function<QString(platform::Auth&)> attempt;
    } signedOut[] = {
        {"reload", [](platform::Auth& a) { return errorCodeOf(a.reload()); }},
        {"new name", [](platform::Auth& a) { return errorCodeOf(a.updateDisplayName(QStringLiteral("Ada"))); }},
        {"new password", [](platform::Auth& a) { return errorCodeOf(a.updatePassword(QStringLiteral("Another-horse-2"))); }},
        {"authenticator", [](platform::Auth& a) { return errorCodeOf(a.generateTotpSecret()); }},
        {"deletion", [](platform::Auth& a) { return errorCodeOf(a.deleteUser()); }},
        {"reset of a malformed address", [](platform::Auth& a) { return errorCodeOf(a.sendPasswordResetEmail(QStringLiteral("nope"))); }},
        {"unknown verification code", [](platform::Auth& a) { return errorCodeOf(a.applyActionCode(QStringLiteral("bogus"))); }},
        {"unknown reset code", [](platform::Auth& a) { return errorCodeOf(a.verifyPasswordResetCode(QStringLiteral("bogus"))); }},
        {"reset with an unknown code",
            [](platform::Auth& a) { return errorCodeOf(a.confirmPasswordReset(QStringLiteral("bogus"), QStringLiteral("Another-horse-2"))); }},
        {"google", [](platform::Auth& a) { return errorCodeOf(a.signInWithGoogle()); }},
    };
    for (const auto& c : signedOut) {
        SCOPED_TRACE(c.name);
        const QString expected = c.attempt(local);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(c.attempt(*device.auth), expected);
    }
}

// Signing in with a password stops halfway when the account has an authenticator: the call throws,
// and the resolver carried by the error finishes the sign-in with a code.
TEST(RemoteAuth, ASecondFactorIsResolvedThroughTheServer)
{
    RemoteServer server;
    const QString email = QStringLiteral("ada@example.com");
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    await(device.auth->createUserWithEmailAndPassword(email, kPassword));
    await(device.auth->signOut());
    // Enrolled through the service itself, as the server would once it
    // offers enrolment.
    auto& accounts = server.server->auth();
    await(accounts.signInWithEmailAndPassword(email, kPassword));
    const auto secret = await(accounts.generateTotpSecret());
    // The secret is handed out as base32 text, while the code generator works on the raw bytes.
    const QByteArray raw = *platform::totp::base32Decode(secret.secretKey);
    await(accounts.enrollTotp(secret, platform::totp::code(raw, server.now.toSecsSinceEpoch()), QStringLiteral("Phone")));
    // Enrolling signed the account in on the server's own service object. That session is let go
    // here, so the device's sign-in below does not start with it still current.
    accounts.releaseCurrentSession();
    // With the usual thirty-second TOTP step, sixty seconds puts the sign-in two steps after the
    // enrolment, so its code belongs to another step than the one already used.
    server.now = server.now.addSecs(60);

    // Declared outside the try block because the caught error is gone once the handler ends; the
    // shared pointer keeps the resolver alive for the steps that follow.
    std::shared_ptr<platform::MultiFactorResolver> resolver;
    try {
        await(device.auth->signInWithEmailAndPassword(email, kPassword));
        FAIL() << "signed in without the second factor";
    } catch (const platform::MultiFactorRequiredError& e) {
        resolver = e.resolver();
    }
    ASSERT_TRUE(resolver);
    ASSERT_EQ(resolver->hints().size(), 1);
    EXPECT_EQ(resolver->hints()[0].displayName, QStringLiteral("Phone"));
    // The right password alone must not make a user current while the second factor is
    // outstanding.
    EXPECT_FALSE(device.auth->currentUser());
    const QString factor = resolver->hints()[0].uid;
    // A wrong code does not use up the resolver: the same object accepts the right code next,
    // without the password being given again.
    EXPECT_EQ(errorCodeOf(resolver->resolveSignIn(platform::TotpAssertion::forSignIn(factor, QStringLiteral("000000")))),
        QStringLiteral("invalid-verification-code"));
    const auto user = await(resolver->resolveSignIn(
        platform::TotpAssertion::forSignIn(factor, platform::totp::code(raw, server.now.toSecsSinceEpoch()))));
    EXPECT_EQ(user.email, email);
    ASSERT_TRUE(device.auth->currentUser());
    EXPECT_FALSE(await(getDoc(*device.connection, QStringLiteral("groups/g"))).isUndefined());
}

// A restart is played by destroying one device and building another on the same storage object,
// which is all that passes between them.
TEST(RemoteAuth, ARestartResumesTheKeptSessionAndForgetsAnEndedOne)
{
    RemoteServer server;
    auto storage = std::make_shared<MemorySecureStorage>();
    QString uid;
    {
        RemoteDevice first(server.url(), storage);
        await(first.auth->restoreSession());
        uid = await(first.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword)).uid;
    }
    // Copied while the session is still valid, and into a separate object. The sign-out below
    // empties only the original storage, so the copy goes on holding a token that the server has
    // since ended.
    const auto copy = std::make_shared<MemorySecureStorage>();
    copy->entries = storage->entries;
    {
        RemoteDevice again(server.url(), storage);
        EXPECT_FALSE(again.auth->isReady());
        await(again.auth->restoreSession());
        EXPECT_TRUE(again.auth->isReady());
        ASSERT_TRUE(again.auth->currentUser());
        EXPECT_EQ(again.auth->currentUser()->uid, uid);
        EXPECT_FALSE(await(getDoc(*again.connection, QStringLiteral("groups/g"))).isUndefined());
        await(again.auth->signOut());
    }
    // The copy's token was ended by that sign-out on the server.
    RemoteDevice stale(server.url(), copy);
    // Restoring with an ended token does not fail. It finishes ready and signed out, and removes
    // the useless entry so that the next start does not try it again.
    await(stale.auth->restoreSession());
    EXPECT_TRUE(stale.auth->isReady());
    EXPECT_FALSE(stale.auth->currentUser());
    EXPECT_TRUE(copy->entries.isEmpty());
}

// Being unable to reach the server is treated differently from being refused by it: the kept user
// stays current, and the session is taken up once the server is back.
TEST(RemoteAuth, AStartWithoutTheServerKeepsTheUserUntilTheServerAnswers)
{
    RemoteServer server;
    auto storage = std::make_shared<MemorySecureStorage>();
    QString uid;
    {
        RemoteDevice first(server.url(), storage);
        await(first.auth->restoreSession());
        uid = await(first.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword)).uid;
    }
    server.stop();
    RemoteDevice offline(server.url(), storage);
    await(offline.auth->restoreSession());
    // With the server stopped, the uid and address can only have come from the stored entry.
    ASSERT_TRUE(offline.auth->currentUser());
    EXPECT_EQ(offline.auth->currentUser()->uid, uid);
    EXPECT_EQ(offline.auth->currentUser()->email, QStringLiteral("ada@example.com"));

    server.start();
    // Nothing asks the device to reconnect; it does so by itself. It still has the URL it was
    // built with, so the restarted server must be listening at the same address.
    ASSERT_TRUE(testing_support::waitUntil([&] { return offline.connection->isConnected(); }));
    // An answer here means the kept token was accepted on the new connection, since a signed-out
    // connection is refused this request.
    EXPECT_FALSE(await(getDoc(*offline.connection, QStringLiteral("groups/g"))).isUndefined());
    EXPECT_TRUE(offline.auth->currentUser());
}

// Two devices share one account, so each change can be checked both where it is made and where it
// has to arrive.
TEST(RemoteAuth, ProfileAndPasswordChangesReachTheRecordTheListenersAndTheOtherDevices)
{
    RemoteServer server;
    const QString email = QStringLiteral("ada@example.com");
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    await(device.auth->createUserWithEmailAndPassword(email, kPassword));
    RemoteDevice laptop(server.url());
    await(laptop.auth->restoreSession());
    await(laptop.auth->signInWithEmailAndPassword(email, kPassword));
    // The two signals are counted apart for the whole test: profile edits raise userChanged, while
    // authStateChanged is kept for signing in and out.
    QSignalSpy changed(device.auth.get(), &platform::Auth::userChanged);
    QSignalSpy signedInOrOut(device.auth.get(), &platform::Auth::authStateChanged);

    await(device.auth->updateDisplayName(QStringLiteral("Ada")));
    await(device.auth->updatePhotoUrl(QStringLiteral("https://example.com/ada.png")));
    ASSERT_TRUE(device.auth->currentUser());
    EXPECT_EQ(device.auth->currentUser()->displayName, QStringLiteral("Ada"));
    EXPECT_EQ(device.auth->currentUser()->photoUrl, QStringLiteral("https://example.com/ada.png"));
    EXPECT_EQ(changed.count(), 2);
    // Kept for a start without the server.
    const QString kept = device.storage->entries.value(platform::RemoteAuth::sessionKey(server.url()));
    EXPECT_TRUE(kept.contains(QStringLiteral("https://example.com/ada.png")));
    EXPECT_EQ(await(laptop.auth->reload()).displayName, QStringLiteral("Ada"));
    // Reloading hands back a copy: the account stays signed in as itself.
    ASSERT_TRUE(laptop.auth->currentUser());
    EXPECT_FALSE(laptop.auth->currentUser()->uid.isEmpty());
    EXPECT_EQ(laptop.auth->currentUser()->displayName, QStringLiteral("Ada"));

    server.now = server.now.addSecs(10 * 60);
    const QString newPassword = QStringLiteral("Another-horse-2");
    // Created only now, so that the laptop's own sign-in is not counted and the single signal
    // expected later is the forced sign-out.
    QSignalSpy laptopSignedOut(laptop.auth.get(), &platform::Auth::authStateChanged);
    // Ten minutes after the sign-in, the server no longer takes it as recent enough for a new
    // password. A failed re-authentication does not help; only the successful one below opens the
    // way.
    EXPECT_EQ(errorCodeOf(device.auth->updatePassword(newPassword)), QStringLiteral("requires-recent-login"));
    EXPECT_EQ(errorCodeOf(device.auth->reauthenticateWithPassword(email, QStringLiteral("Wrong-horse-9"))),
        QStringLiteral("invalid-credential"));
    await(device.auth->reauthenticateWithPassword(email, kPassword));
    await(device.auth->updatePassword(newPassword));
    // Neither proving the password again nor changing it counts as signing in or out, and the
    // device that made the change keeps its session.
    EXPECT_EQ(signedInOrOut.count(), 0);
    // The other device signed in with the old password is signed out at
    // once, told by the server without asking, and forgets its session.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !laptop.auth->currentUser(); }));
    EXPECT_EQ(laptopSignedOut.count(), 1);
    EXPECT_TRUE(laptop.connection->sessionToken().isEmpty());
    // Waited for separately, because the stored entry may be removed later than the current user
    // is cleared.
    EXPECT_TRUE(testing_support::waitUntil([&] { return laptop.storage->entries.isEmpty(); }));
    EXPECT_EQ(errorCodeOf(laptop.auth->reload()), QStringLiteral("no-current-user"));
    EXPECT_EQ(errorCodeOf(laptop.auth->signInWithEmailAndPassword(email, kPassword)), QStringLiteral("invalid-credential"));
    await(laptop.auth->signInWithEmailAndPassword(email, newPassword));

    await(device.auth->deleteUser());
    EXPECT_FALSE(device.auth->currentUser());
    // Still counted from the start of the test, so the deletion is the only change of sign-in
    // state this device has seen.
    EXPECT_EQ(signedInOrOut.count(), 1);
    EXPECT_TRUE(device.storage->entries.isEmpty());
    EXPECT_EQ(errorCodeOf(getDoc(*device.connection, QStringLiteral("groups/g"))), QStringLiteral("unauthenticated"));
    RemoteDevice third(server.url());
    await(third.auth->restoreSession());
    // A deleted account is refused with the same code as a wrong password.
    EXPECT_EQ(errorCodeOf(third.auth->signInWithEmailAndPassword(email, newPassword)), QStringLiteral("invalid-credential"));
}

// The server's account service supplies the codes that would have been mailed, so the device can
// go through verification and reset as a user would.
TEST(RemoteAuth, MailedCodesAndAnAuthenticatorWorkThroughTheServer)
{
    RemoteServer server;
    const QString email = QStringLiteral("ada@example.com");
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    await(device.auth->createUserWithEmailAndPassword(email, kPassword));
    auto& accounts = server.server->auth();
    QSignalSpy changed(device.auth.get(), &platform::Auth::userChanged);
    QSignalSpy signedInOrOut(device.auth.get(), &platform::Auth::authStateChanged);

    await(device.auth->sendEmailVerification());
    await(device.auth->applyActionCode(accounts.lastActionCodeForTesting(email, platform::AccountMail::Kind::VerifyEmail)));
    ASSERT_TRUE(device.auth->currentUser());
    EXPECT_TRUE(device.auth->currentUser()->emailVerified);
    // The device updates its own user when the code is applied, with no reload in between, and
    // tells its listeners once.
    EXPECT_EQ(changed.count(), 1);

    const auto secret = await(device.auth->generateTotpSecret());
    const QByteArray raw = platform::totp::base32Decode(secret.secretKey).value_or(QByteArray());
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_TRUE(secret.qrCodeUrl(email, QStringLiteral("Orvello")).startsWith(QStringLiteral("otpauth://")));
    await(device.auth->enrollTotp(secret, platform::totp::code(raw, server.now.toSecsSinceEpoch()), QStringLiteral("Phone")));
    EXPECT_EQ(changed.count(), 2);
    const auto factors = await(device.auth->enrolledFactors());
    ASSERT_EQ(factors.size(), 1);
    EXPECT_EQ(factors[0].displayName, QStringLiteral("Phone"));
    // The enrolment time is the server's clock, and it must come through the connection exactly,
    // with no rounding.
    EXPECT_EQ(factors[0].enrollmentTime, server.now);

    // Proving the password again goes through the second factor, and is no
    // new sign-in.
    server.now = server.now.addSecs(10 * 60);
    EXPECT_EQ(errorCodeOf(device.auth->unenroll(factors[0].uid)), QStringLiteral("requires-recent-login"));
    // Remembered to show below that re-authenticating renews the existing session; a new sign-in
    // would have brought a different token.
    const QString token = device.connection->sessionToken();
    std::shared_ptr<platform::MultiFactorResolver> resolver;
    try {
        await(device.auth->reauthenticateWithPassword(email, kPassword));
        FAIL() << "re-authenticated without the second factor";
    } catch (const platform::MultiFactorRequiredError& e) {
        resolver = e.resolver();
    }
    ASSERT_TRUE(resolver);
    EXPECT_EQ(await(resolver->resolveSignIn(platform::TotpAssertion::forSignIn(factors[0].uid,
                      platform::totp::code(raw, server.now.toSecsSinceEpoch()))))
                  .uid,
        device.auth->currentUser()->uid);
    EXPECT_EQ(device.connection->sessionToken(), token);
    EXPECT_EQ(signedInOrOut.count(), 0);
    // Allowed now that the password and code were just proved. It also has to come before the
    // reset below, since with the factor still enrolled the last sign-in would stop and ask for a
    // code.
    await(device.auth->unenroll(factors[0].uid));
    EXPECT_TRUE(await(device.auth->enrolledFactors()).isEmpty());

    // A reset from a signed-out device.
    RemoteDevice other(server.url());
    await(other.auth->restoreSession());
    await(other.auth->sendPasswordResetEmail(email));
    const QString code = accounts.lastActionCodeForTesting(email, platform::AccountMail::Kind::ResetPassword);
    // Verifying a reset code tells whose it is without using it up; the next call still needs it.
    EXPECT_EQ(await(other.auth->verifyPasswordResetCode(code)), email);
    await(other.auth->confirmPasswordReset(code, QStringLiteral("Another-horse-2")));
    EXPECT_EQ(await(other.auth->signInWithEmailAndPassword(email, QStringLiteral("Another-horse-2"))).email, email);
}

} // namespace remote_auth_test
