/*
 * Checks session tokens as a server would use them: an account signs in, its token is read from
 * secure storage, and the service's current session is released, so that from then on the token
 * alone stands for the user. The order matters, because secure storage keeps the token under one
 * key and a later sign-in puts its own there. Idle limits are reached by moving the fixture's
 * clock, without waiting.
 */
#include "tests/platform/auth/auth_fixture.h"

#include <gtest/gtest.h>

using testing_support::await;

namespace {

// The token a sign-in handed to secure storage, where a server takes it from.
QString keptToken(AuthFixture& f)
{
    const auto token = await(f.secure->read(QStringLiteral("orvello_auth_session")));
    return token.value_or(QString());
}

} // namespace

TEST(LocalAuthSessionTokens, ManySessionsLiveSideBySideWhenEachIsReleasedAfterItsSignIn)
{
    AuthFixture f;
    const auto ada = await(f.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("Correct-horse-1")));
    const QString adaToken = keptToken(f);
    f.auth->releaseCurrentSession();
    EXPECT_FALSE(f.auth->currentUser());

    const auto bob = await(f.auth->createUserWithEmailAndPassword(QStringLiteral("bob@example.com"), QStringLiteral("Correct-horse-1")));
    const QString bobToken = keptToken(f);
    f.auth->releaseCurrentSession();
    ASSERT_NE(adaToken, bobToken);

    // The second sign-in left the first session alone.
    ASSERT_TRUE(f.auth->userForSessionToken(adaToken));
    EXPECT_EQ(f.auth->userForSessionToken(adaToken)->uid, ada.uid);
    EXPECT_EQ(f.auth->userForSessionToken(bobToken)->uid, bob.uid);
    EXPECT_FALSE(f.auth->userForSessionToken(QStringLiteral("guessed")));
    EXPECT_FALSE(f.auth->userForSessionToken(QString()));

    f.auth->endSessionToken(adaToken);
    EXPECT_FALSE(f.auth->userForSessionToken(adaToken));
    EXPECT_TRUE(f.auth->userForSessionToken(bobToken));
}

TEST(LocalAuthSessionTokens, AnIdleOrDisabledSessionOpensNothing)
{
    AuthFixture f;
    const auto ada = await(f.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("Correct-horse-1")));
    const QString token = keptToken(f);
    f.auth->releaseCurrentSession();

    // Each use restarts the idle period.
    f.advance(29 * 24 * 3600);
    ASSERT_TRUE(f.auth->userForSessionToken(token));
    // This brings the sign-in 58 days into the past, yet the token still opens, because the
    // look-up on day 29 counted as a use. The gap of 31 days after it has no use inside, and that
    // ends the session.
    f.advance(29 * 24 * 3600);
    ASSERT_TRUE(f.auth->userForSessionToken(token));
    f.advance(31 * 24 * 3600);
    EXPECT_FALSE(f.auth->userForSessionToken(token));

    await(f.auth->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("Correct-horse-1")));
    const QString fresh = keptToken(f);
    f.auth->releaseCurrentSession();
    ASSERT_TRUE(f.auth->userForSessionToken(fresh));
    f.auth->setUserDisabled(ada.uid, true);
    EXPECT_FALSE(f.auth->userForSessionToken(fresh));
}
