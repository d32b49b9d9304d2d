#include "auth_fixture.h"

#include "platform/auth/local/totp.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace local_auth_hardening_test {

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

// A right password on the way to the second factor is no failure: it adds
// no wait before the code that follows it at once.
TEST(LocalAuthLockout, ARightPasswordAddsNoWaitBeforeItsCode)
{
    AuthFixture f;
    const TotpAccount account = enrolTotp(f);
    await(f.auth->signOut());
    for (int i = 0; i < 5; ++i) {
        f.advance(5 * 60);
        EXPECT_EQ(passwordStepCode(f, false, "wrong-password"), "invalid-credential") << i;
    }
    f.advance(5 * 60);
    const auto resolver = passwordStep(f, false);
    ASSERT_TRUE(resolver);
    await(resolver->resolveSignIn(TotpAssertion::forSignIn(account.factorUid, platform::totp::code(account.secret, f.now.toSecsSinceEpoch()))));
    EXPECT_TRUE(f.auth->currentUser());
}

namespace {

// Starts every sign-in before any has finished, as a burst of requests
// does, spread over `auths` in turn; gives the error code of each.
QStringList burstOfSignIns(const std::vector<platform::LocalAuth*>& auths, int count, const QString& password)
{
    // Sized first: each task holds a reference to its own answer.
    QStringList answers(count);
    int finished = 0;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back([](platform::LocalAuth* auth, QString pw, QString& answer, int& done) -> QCoro::Task<> {
            try {
                co_await auth->signInWithEmailAndPassword(kEmail, pw);
                answer = QStringLiteral("signed-in");
            } catch (const platform::ServiceError& e) {
                answer = e.code();
            }
            ++done;
        }(auths[size_t(i) % auths.size()], password, answers[i], finished));
    }
    EXPECT_TRUE(testing_support::waitUntil([&] { return finished == count; }, 60000));
    return answers;
}

} // namespace

// Attempts that arrive together are checked one after the other against
// what the ones before them recorded, through any number of connections to
// the account store: the spacing rule lets three through, not all of them.
TEST(LocalAuthLockout, ABurstOfSignInsIsCheckedAttemptByAttempt)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());
    std::vector<std::unique_ptr<platform::LocalAuth>> others;
    std::vector<platform::LocalAuth*> auths{f.auth.get()};
    for (int i = 0; i < 3; ++i) {
        others.push_back(f.make());
        auths.push_back(others.back().get());
    }
    const QStringList answers = burstOfSignIns(auths, 45, "wrong-password");
    EXPECT_EQ(answers.count("invalid-credential"), 3) << answers.join(',').toStdString();
    EXPECT_EQ(answers.count("too-many-requests"), 42);
}

// Failures that were already being checked when the lock came cannot undo
// it: a later failure is refused, never recorded as a fresh count.
TEST(LocalAuthLockout, TheLockOutlastsFailuresThatArriveAfterIt)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());
    auto second = f.make();
    for (int i = 0; i < 9; ++i) {
        f.advance(5 * 60);
        ASSERT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, "wrong-password")), "invalid-credential");
    }
    f.advance(5 * 60);
    const QStringList answers = burstOfSignIns({f.auth.get(), second.get()}, 6, "wrong-password");
    EXPECT_EQ(answers.count("invalid-credential"), 1) << answers.join(',').toStdString();
    f.advance(60);
    EXPECT_EQ(errorCodeOf(f.auth->signInWithEmailAndPassword(kEmail, kPassword)), "too-many-requests");
    EXPECT_EQ(errorCodeOf(second->signInWithEmailAndPassword(kEmail, kPassword)), "too-many-requests");
}

// The same through connections that really run at once: each thread has its
// own account service on the shared data folder.
TEST(LocalAuthLockout, SignInsFromSeveralThreadsShareOneCount)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());
    std::atomic<int> checked{0};
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            auto options = f.options();
            options.secureStorage = nullptr;
            options.mailSender = nullptr;
            platform::LocalAuth auth(options);
            for (int i = 0; i < 5; ++i) {
                const QString code = errorCodeOf(auth.signInWithEmailAndPassword(kEmail, "wrong-password"));
                (code == "invalid-credential" ? checked : code == "too-many-requests" ? refused : other)++;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(checked.load(), 3);
    EXPECT_EQ(refused.load(), 17);
    EXPECT_EQ(other.load(), 0);
}

// Codes sent before the password changed were sent to whoever could ask for
// them then: after a change or a reset none of them works.
TEST(LocalAuthCodes, APasswordChangeOrResetVoidsTheAccountsOtherCodes)
{
    struct Case {
        const char* name;
        bool byReset; // else by a change while signed in
        AccountMail::Kind earlierKind;
    };
    const Case cases[] = {
        {"change, earlier reset code", false, AccountMail::Kind::ResetPassword},
        {"change, earlier verification code", false, AccountMail::Kind::VerifyEmail},
        {"reset, another reset code", true, AccountMail::Kind::ResetPassword},
        {"reset, earlier verification code", true, AccountMail::Kind::VerifyEmail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthFixture f;
        await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
        if (c.earlierKind == AccountMail::Kind::VerifyEmail)
            await(f.auth->sendEmailVerification());
        else
            await(f.auth->sendPasswordResetEmail(kEmail));
        f.settle();
        const QString earlier = f.mails.back().code;
        if (c.byReset) {
            await(f.auth->sendPasswordResetEmail(kEmail));
            f.settle();
            await(f.auth->confirmPasswordReset(f.mails.back().code, "A-new-password-2"));
        } else {
            await(f.auth->updatePassword("A-new-password-2"));
        }
        if (c.earlierKind == AccountMail::Kind::VerifyEmail) {
            EXPECT_EQ(errorCodeOf(f.auth->applyActionCode(earlier)), "invalid-action-code");
        } else {
            EXPECT_EQ(errorCodeOf(f.auth->verifyPasswordResetCode(earlier)), "invalid-action-code");
            EXPECT_EQ(errorCodeOf(f.auth->confirmPasswordReset(earlier, "An-attackers-pass-3")), "invalid-action-code");
        }
        await(f.auth->signOut());
        await(f.auth->signInWithEmailAndPassword(kEmail, "A-new-password-2"));
    }
}

namespace {

// A second device: its own secure storage, the same account store.
struct OtherDevice {
    QTemporaryDir dir;
    std::shared_ptr<platform::LocalSecureStorage> secure;
    std::unique_ptr<platform::LocalAuth> auth;

    explicit OtherDevice(AuthFixture& f)
    {
        platform::LocalSecureStorage::Options o;
        o.useKeychain = false;
        secure = std::make_shared<platform::LocalSecureStorage>(dir.path(), o);
        restart(f);
    }
    void restart(AuthFixture& f)
    {
        auth.reset();
        auto options = f.options();
        options.secureStorage = secure;
        auth = std::make_unique<platform::LocalAuth>(options);
        await(auth->restoreSession());
    }
};

} // namespace

TEST(LocalAuthSessions, APasswordChangeOrResetEndsTheOtherSessions)
{
    for (const bool byReset : {false, true}) {
        SCOPED_TRACE(byReset ? "reset" : "change");
        AuthFixture f;
        await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
        OtherDevice other(f);
        await(other.auth->signInWithEmailAndPassword(kEmail, kPassword));
        if (byReset) {
            await(f.auth->sendPasswordResetEmail(kEmail));
            f.settle();
            await(f.auth->confirmPasswordReset(f.mails.back().code, "A-new-password-2"));
        } else {
            await(f.auth->updatePassword("A-new-password-2"));
        }
        EXPECT_EQ(errorCodeOf(other.auth->reload()), "user-token-expired");
        await(other.auth->signInWithEmailAndPassword(kEmail, "A-new-password-2"));
        if (byReset) {
            await(f.auth->sendPasswordResetEmail(kEmail));
            f.settle();
            await(f.auth->confirmPasswordReset(f.mails.back().code, "A-new-password-3"));
        } else {
            await(f.auth->reauthenticateWithPassword(kEmail, "A-new-password-2"));
            await(f.auth->updatePassword("A-new-password-3"));
        }
        other.restart(f);
        EXPECT_FALSE(other.auth->currentUser()) << "not kept across a restart either";
        EXPECT_TRUE(f.auth->currentUser()) << "the session that made the change stays";
    }
}

// A kept session ends after a spell without use, each restart counting as a
// use; the limit is a setting.
TEST(LocalAuthSessions, AKeptSessionExpiresAfterTheIdleLimit)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> limit; // none: the default
        qint64 idleSeconds;
        bool restored;
    };
    constexpr qint64 day = 24 * 60 * 60;
    const Case cases[] = {
        {"default, 29 days", std::nullopt, 29 * day, true},
        {"default, 31 days", std::nullopt, 31 * day, false},
        {"one hour, 50 minutes", std::chrono::hours(1), 50 * 60, true},
        {"one hour, 70 minutes", std::chrono::hours(1), 70 * 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthFixture f;
        auto options = f.options();
        if (c.limit)
            options.sessionIdleLimit = *c.limit;
        const auto start = [&] {
            f.auth = std::make_unique<platform::LocalAuth>(options);
            await(f.auth->restoreSession());
        };
        start();
        await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
        // Each restart within the limit is a use: three spells make more
        // than the limit in all.
        for (int i = 0; i < 3; ++i) {
            f.advance(c.idleSeconds);
            start();
            EXPECT_EQ(f.auth->currentUser().has_value(), c.restored) << "restart " << i;
            if (!c.restored)
                break;
        }
        if (!c.restored) {
            EXPECT_FALSE(await(f.secure->read("orvello_auth_session"))) << "the expired token is forgotten";
            f.advance(-c.idleSeconds);
            start();
            EXPECT_FALSE(f.auth->currentUser()) << "an expired session stays ended";
        }
    }
}

// An account store written before session use was recorded: its sessions
// are kept, counted from their last sign-in.
TEST(LocalAuthSessions, AStoreFromBeforeLastUseKeepsItsSessions)
{
    constexpr qint64 day = 24 * 60 * 60;
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    const QString path = f.auth->databasePath();
    f.auth.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE sessions DROP COLUMN last_used_at; PRAGMA user_version=1;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    f.advance(20 * day);
    f.auth = f.make();
    await(f.auth->restoreSession());
    EXPECT_TRUE(f.auth->currentUser());
    f.advance(20 * day);
    f.auth = f.make();
    await(f.auth->restoreSession());
    EXPECT_TRUE(f.auth->currentUser()) << "the restart before was a use";
}

namespace {

qint64 rowsIn(const QString& databasePath, const char* table)
{
    sqlite3* db = nullptr;
    qint64 rows = -1;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = "SELECT count(*) FROM " + QByteArray(table);
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            rows = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

// Whether an address has an account shows neither in the answer nor in the
// work done for it: a reset request makes and stores a code either way (the
// one for an address without an account opens nothing and is never sent).
TEST(LocalAuthTiming, AResetForAnUnknownAddressDoesTheWorkOfAKnownOne)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());
    const QString db = f.auth->databasePath();
    const auto codesStored = [&] { return rowsIn(db, "action_codes") + rowsIn(db, "decoy_codes"); };

    const qint64 before = codesStored();
    await(f.auth->sendPasswordResetEmail(kEmail));
    f.settle();
    EXPECT_EQ(f.mails.size(), 1u);
    EXPECT_EQ(codesStored(), before + 1);
    await(f.auth->sendPasswordResetEmail("nobody@example.com"));
    f.settle();
    EXPECT_EQ(f.mails.size(), 1u) << "nothing is sent for an unknown address";
    EXPECT_EQ(codesStored(), before + 2) << "but a code is made and stored alike";
    EXPECT_TRUE(f.auth->lastActionCodeForTesting("nobody@example.com", AccountMail::Kind::ResetPassword).isEmpty());
    // An expired decoy is cleared like an expired code is ignored.
    f.advance(2 * 60 * 60);
    await(f.auth->sendPasswordResetEmail("nobody@example.com"));
    f.settle();
    EXPECT_EQ(rowsIn(db, "decoy_codes"), 1);
}

// A failing mail service is no answer to the request either: it would tell
// that the address has an account.
TEST(LocalAuthTiming, AResetAnswersAlikeWhenTheMailCannotBeSent)
{
    AuthFixture f;
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth->signOut());
    f.auth->setMailSender([](AccountMail) -> QCoro::Task<> {
        throw platform::AuthError(QStringLiteral("network-request-failed"), QStringLiteral("No mail server."));
        co_return;
    });
    EXPECT_EQ(errorCodeOf(f.auth->sendPasswordResetEmail(kEmail)), "");
    EXPECT_EQ(errorCodeOf(f.auth->sendPasswordResetEmail("nobody@example.com")), "");
    f.settle();
}

// "email-already-in-use" is still the answer, after the same hashing of the
// password as for a new address.
TEST(LocalAuthTiming, RegistrationHashesThePasswordWhetherOrNotTheAddressIsTaken)
{
    AuthFixture f;
    int before = f.auth->passwordHashesForTesting();
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    EXPECT_EQ(f.auth->passwordHashesForTesting() - before, 1);
    await(f.auth->signOut());
    before = f.auth->passwordHashesForTesting();
    EXPECT_EQ(errorCodeOf(f.auth->createUserWithEmailAndPassword(kEmail, "Another-pass-2")), "email-already-in-use");
    EXPECT_EQ(f.auth->passwordHashesForTesting() - before, 1);
    EXPECT_EQ(errorCodeOf(f.auth->createUserWithEmailAndPassword(" ADA@example.com", "Another-pass-2")), "email-already-in-use");
}

} // namespace local_auth_hardening_test
