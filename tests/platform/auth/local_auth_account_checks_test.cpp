/*
 * Checks two account rules of the local auth service against a temporary store: which addresses
 * and display names it accepts, and when it announces that an account's sessions ended. Each test
 * builds its own fixture, so no account or mail carries over. The session test is one long
 * sequence in which every step relies on the password, token or enabled state left by the step
 * before, so its steps cannot be reordered.
 */
#include "auth_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace local_auth_account_checks_test {

using testing_support::await;
using testing_support::errorCodeOf;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");

// A new account's address passes the app's own check (one the mail worker
// can deliver to), and a name stays one line of bounded length.
TEST(LocalAuthAccountChecks, NewAddressesAndNamesPassTheAppsChecks)
{
    AuthFixture f;
    for (const char* address : {"a@b", "ada@example", "ada@-example.com", "ada lovelace@example.com", "ada@example.c"})
        EXPECT_EQ(errorCodeOf(f.auth->createUserWithEmailAndPassword(QString::fromLatin1(address), kPassword)), "invalid-email")
            << address;
    // Surrounding spaces and capitals are accepted. The sign-in that comes with registration is
    // what the name updates below work on.
    await(f.auth->createUserWithEmailAndPassword(QStringLiteral(" Ada@Example.com "), kPassword));
    ASSERT_TRUE(f.auth->currentUser());

    await(f.auth->updateDisplayName(QStringLiteral("Ada")));
    // The explicit length 5 keeps the NUL and the L after it; without it the string would end at
    // "Ada", a valid name. 257 is one past the longest name accepted below.
    for (const QString& name : {QStringLiteral("Ada\nLovelace"), QStringLiteral("Ada\r"), QStringLiteral("Ada\tL"),
             QString::fromUtf16(u"Ada\u0000L", 5), QString::fromUtf16(u"Ada\u2029L"), QString(257, u'a')})
        EXPECT_EQ(errorCodeOf(f.auth->updateDisplayName(name)), "invalid-argument") << name.left(20).toStdString();
    // A refused name leaves the stored one as it was.
    EXPECT_EQ(f.auth->currentUser()->displayName, QStringLiteral("Ada"));
    await(f.auth->updateDisplayName(QString(256, u'a')));
    EXPECT_EQ(f.auth->currentUser()->displayName.size(), 256);
}

// Whoever holds connections signed in with an account's sessions hears when
// the service ends them, whatever ended them.
TEST(LocalAuthSessions, EndingAnAccountsSessionsIsAnnouncedWithItsId)
{
    AuthFixture f;
    const QString uid = await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword)).uid;
    // Attached after registration, so only what follows is recorded.
    QSignalSpy ended(f.auth.get(), &platform::LocalAuth::sessionsEnded);
    // Hands over the ids announced since the last call and forgets them, so each expectation
    // covers just the steps before it.
    const auto endedFor = [&] {
        QStringList out;
        for (const auto& args : ended)
            out << args.at(0).toString();
        ended.clear();
        return out;
    };

    await(f.auth->updateDisplayName(QStringLiteral("Ada")));
    // This code is left unused until after the password change, which must void it.
    await(f.auth->sendPasswordResetEmail(kEmail));
    f.settle();
    EXPECT_EQ(endedFor(), QStringList()) << "nothing ended yet";

    await(f.auth->updatePassword(QStringLiteral("Another-horse-2")));
    EXPECT_EQ(endedFor(), QStringList {uid});
    EXPECT_EQ(errorCodeOf(f.auth->confirmPasswordReset(f.mails.back().code, QStringLiteral("Third-horse-3"))), "invalid-action-code");
    EXPECT_EQ(endedFor(), QStringList()) << "the code went with the password change";
    await(f.auth->sendPasswordResetEmail(kEmail));
    // Without this the new mail may not have arrived, and the last one would still hold the voided
    // code.
    f.settle();
    await(f.auth->confirmPasswordReset(f.mails.back().code, QStringLiteral("Third-horse-3")));
    EXPECT_EQ(endedFor(), QStringList {uid});

    // The session that made the change outlives both change and reset, so its token is still
    // stored; a missing one becomes empty and stops the test.
    const QString token = await(f.secure->read(QStringLiteral("orvello_auth_session"))).value_or(QString());
    ASSERT_FALSE(token.isEmpty());
    f.auth->endSessionToken(token);
    EXPECT_EQ(endedFor(), QStringList {uid});
    f.auth->endSessionToken(token);
    EXPECT_EQ(endedFor(), QStringList()) << "an ended token ends nothing more";

    f.auth->setUserDisabled(uid, false);
    EXPECT_EQ(endedFor(), QStringList());
    // Announced although the session signed in here was already ended by its token.
    f.auth->setUserDisabled(uid, true);
    EXPECT_EQ(endedFor(), QStringList {uid});
    f.auth->setUserDisabled(uid, false);

    // Deleting needs a signed-in user, and signing in needs the account enabled again.
    await(f.auth->signInWithEmailAndPassword(kEmail, QStringLiteral("Third-horse-3")));
    await(f.auth->deleteUser());
    EXPECT_EQ(endedFor(), QStringList {uid});
}

} // namespace local_auth_account_checks_test
