#include "auth_fixture.h"

#include "platform/auth/local/totp.h"

#include <gtest/gtest.h>

using platform::AccountMail;
using platform::MultiFactorRequiredError;
using platform::MultiFactorResolver;
using platform::TotpAssertion;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");

// An account with a TOTP factor, signed in.
struct TotpAccount {
    QByteArray secret;
    QString factorUid;
};

TotpAccount enrolTotp(AuthFixture& f)
{
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    const platform::TotpSecret offered = await(f.auth->generateTotpSecret());
    TotpAccount out;
    out.secret = *platform::totp::base32Decode(offered.secretKey);
    await(f.auth->enrollTotp(offered, platform::totp::code(out.secret, f.now.toSecsSinceEpoch())));
    out.factorUid = await(f.auth->enrolledFactors()).front().uid;
    return out;
}

// Six digits that are no code of the steps around `now`.
QString wrongCode(const TotpAccount& a, const QDateTime& now)
{
    for (int i = 0;; ++i) {
        const QString candidate = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        if (!platform::totp::matchStep(a.secret, now.toSecsSinceEpoch(), candidate))
            return candidate;
    }
}

// The resolver of a password step that the second factor must finish; null
// (and the test failed) when the step answered otherwise.
std::shared_ptr<MultiFactorResolver> passwordStep(AuthFixture& f, bool reauthentication, const QString& password = kPassword)
{
    try {
        if (reauthentication)
            await(f.auth->reauthenticateWithPassword(kEmail, password));
        else
            await(f.auth->signInWithEmailAndPassword(kEmail, password));
        ADD_FAILURE() << "the password step finished without the second factor";
    } catch (const MultiFactorRequiredError& e) {
        return e.resolver();
    } catch (const platform::AuthError& e) {
        ADD_FAILURE() << "the password step failed: " << e.code().toStdString();
    }
    return nullptr;
}

QString passwordStepCode(AuthFixture& f, bool reauthentication, const QString& password)
{
    return reauthentication ? errorCodeOf(f.auth->reauthenticateWithPassword(kEmail, password))
                            : errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, password));
}

} // namespace

// Wrong one-time codes after a right password are failures of the account
// like wrong passwords: the right password in between clears nothing, and
// the lock comes after the same number of failures of either kind.
TEST(LocalAuthLockout, FailedCodesCountTowardTheLockHoweverOftenThePasswordIsRight)
{
    struct Case {
        const char* name;
        int wrongPasswords;
        int wrongCodes;
        bool reauthentication;
    };
    const Case cases[] = {
        {"codes only", 0, 10, false},
        {"the last failure a code", 9, 1, false},
        {"mixed on re-authentication", 6, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthFixture f;
        const TotpAccount account = enrolTotp(f);
        if (!c.reauthentication)
            await(f.auth->signOut());
        // Far enough apart that no attempt waits for the spacing rule, and
        // all ten within the failure window.
        for (int i = 0; i < c.wrongPasswords; ++i) {
            f.advance(5 * 60);
            EXPECT_EQ(passwordStepCode(f, c.reauthentication, "wrong-password"), "invalid-credential") << i;
        }
        for (int i = 0; i < c.wrongCodes; ++i) {
            f.advance(5 * 60);
            const auto resolver = passwordStep(f, c.reauthentication);
            ASSERT_TRUE(resolver) << "round " << i;
            EXPECT_EQ(errorCodeOf(resolver->resolveSignIn(TotpAssertion::forSignIn(account.factorUid, wrongCode(account, f.now)))),
                "invalid-verification-code")
                << "round " << i;
        }
        f.advance(60);
        EXPECT_EQ(passwordStepCode(f, c.reauthentication, kPassword), "too-many-requests") << "locked as for passwords";

        // After the lock a full sign-in, password and code, starts afresh.
        f.advance(15 * 60);
        const auto resolver = passwordStep(f, c.reauthentication);
        ASSERT_TRUE(resolver);
        await(resolver->resolveSignIn(TotpAssertion::forSignIn(account.factorUid, platform::totp::code(account.secret, f.now.toSecsSinceEpoch()))));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(passwordStepCode(f, c.reauthentication, "wrong-password"), "invalid-credential") << "free failure " << i;
    }
}
