// Sign-ins that run at once, as a server's connections make them: each
// hash takes its share of the pool, an unknown address takes none, and the
// failures are counted as if they had come one after the other.
#include "tests/platform/auth/auth_fixture.h"

#include "platform/auth/local/password_hash_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");
const QString kWrong = QStringLiteral("wrong-password");

// Sign-ins started together; each one's error code ("" for a sign-in)
// once all have answered.
struct Together {
    std::vector<QString> codes;
    int answered = 0;

    // Both steps, as a server takes them.
    static QCoro::Task<> signIn(AuthFixture* f, QString email, QString password, QString requester, Together* into, std::size_t slot)
    {
        try {
            const auto checked = co_await f->auth->checkPasswordForSignIn(email, password, requester);
            co_await f->auth->completeCheckedSignIn(checked);
        } catch (const platform::ServiceError& e) {
            into->codes[slot] = e.code();
        }
        ++into->answered;
    }

    Together(AuthFixture& f, const std::vector<std::pair<QString, QString>>& attempts)
        : codes(attempts.size())
    {
        for (std::size_t i = 0; i < attempts.size(); ++i)
            signIn(&f, attempts[i].first, attempts[i].second, QStringLiteral("c%1").arg(i), this, i);
        EXPECT_TRUE(waitUntil([&] { return answered == int(attempts.size()); }));
    }
};

} // namespace

// After the first (which learns how long a check takes), an address
// without an account waits without a thread and answers as a wrong
// password does.
TEST(LocalAuthConcurrentSignIn, AnUnknownAddressTakesNoThreadOfThePool)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());
    const auto& pool = f.auth->passwordHashPoolForTesting();

    qint64 given = pool.threadPlacesGiven();
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(QStringLiteral("first-unknown@example.com"), kWrong)),
        QStringLiteral("invalid-credential"));
    EXPECT_EQ(pool.threadPlacesGiven(), given + 1) << "with no time known yet it hashes for real";

    given = pool.threadPlacesGiven();
    std::vector<std::pair<QString, QString>> attempts;
    for (int i = 0; i < 6; ++i)
        attempts.emplace_back(QStringLiteral("nobody%1@example.com").arg(i), kWrong);
    attempts.emplace_back(kEmail, kWrong);
    const Together together(f, attempts);
    for (std::size_t i = 0; i + 1 < attempts.size(); ++i)
        EXPECT_EQ(together.codes[i], QStringLiteral("invalid-credential"));
    EXPECT_EQ(together.codes.back(), QStringLiteral("invalid-credential")) << "the known address answers alike";
    EXPECT_EQ(pool.threadPlacesGiven(), given + 1) << "only the known address's check took a thread";
    EXPECT_EQ(pool.threadsInUse(), 0);
}

// Attempts on one address are counted and judged one after the other: a
// right password among wrong ones clears only the failures before it, and
// the count reaches the wait exactly when sequential attempts would.
TEST(LocalAuthConcurrentSignIn, FailuresOfAttemptsAtOnceAreCountedInTheirOrder)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());

    // Failures before the wait: three (the options' default).
    const Together first(f, {{kEmail, kWrong}, {kEmail, kPassword}, {kEmail, kWrong}});
    EXPECT_EQ(first.codes, (std::vector<QString> {QStringLiteral("invalid-credential"), QString(), QStringLiteral("invalid-credential")}));
    await(f.auth->signOut());

    // The last wrong one still counts: two more reach the three.
    const Together more(f, {{kEmail, kWrong}, {kEmail, kWrong}, {kEmail, kPassword}, {kEmail, kWrong}});
    EXPECT_EQ(more.codes, (std::vector<QString> {QStringLiteral("invalid-credential"), QStringLiteral("invalid-credential"),
                              QStringLiteral("too-many-requests"), QStringLiteral("too-many-requests")}));
}

// An account made, or a password changed, while a sign-in waited for its
// share is what the sign-in checks against.
TEST(LocalAuthConcurrentSignIn, APasswordChangedWhileASignInWaitsIsTheOneChecked)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    const QString newPassword = QStringLiteral("Battery-staple-2");
    // Queued behind the change's hash on the same address.
    bool changed = false;
    [](AuthFixture& f, QString pw, bool* done) -> QCoro::Task<> {
        co_await f.auth->updatePassword(pw);
        *done = true;
    }(f, newPassword, &changed);
    const Together attempts(f, {{kEmail, kPassword}, {kEmail, newPassword}});
    EXPECT_TRUE(changed);
    EXPECT_EQ(attempts.codes, (std::vector<QString> {QStringLiteral("invalid-credential"), QString()}));
}
