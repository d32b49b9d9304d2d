#pragma once

#include "platform/auth/auth.h"

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace platform {

class PasswordHashPool;
class SecureStorage;

// Accounts in their own SQLite file (accounts.db in the data folder, owner
// only, WAL). Passwords are Argon2id hashes (libsodium, interactive limits
// or more); the session token lives in secure storage and only its SHA-256
// is stored beside the accounts; TOTP secrets are never logged or returned
// after enrolment. Repeated failures against one address are slowed down and
// then refused for a while.
class LocalAuth final : public Auth {
    Q_OBJECT
public:
    struct Options {
        QString dataDirectory;
        // Keeps the session token across restarts; without it a sign-in
        // lasts for this run only.
        std::shared_ptr<SecureStorage> secureStorage;
        // "Now" for codes, lock-out and recent sign-in; tests fix it.
        std::function<QDateTime()> clock;
        AccountMailSender mailSender;
        QString issuer = QStringLiteral("Orvello");
        // A sign-in older than this is not recent enough for sensitive
        // changes ("requires-recent-login").
        std::chrono::seconds recentLogin{5 * 60};
        // Failures before attempts are spaced out; each further failure
        // doubles the wait, starting at one second.
        int freeFailures = 3;
        // Failures (within failureWindow) after which the address is locked.
        int lockAfterFailures = 10;
        std::chrono::seconds lockDuration{15 * 60};
        std::chrono::seconds failureWindow{60 * 60};
        // A session kept across restarts ends when it has not been used
        // (restored at a start, or reloaded) for this long.
        std::chrono::seconds sessionIdleLimit{30 * 24 * 60 * 60};
        // Argon2id's work for each password hashed, and for a sign-in to an
        // unknown address: libsodium's interactive limits, a tenth of a
        // second and 64 MiB. Tests, which make thousands of accounts, take
        // its smallest; a stored hash is checked at the cost it was made with.
        enum class HashCost { interactive, minimal };
        HashCost passwordHashCost = HashCost::interactive;
        // Password hashes computed at once, on threads of the service's own
        // (0: one per core); each address, and each requester a server
        // names, has one at a time, and waiting ones take turns by address.
        int passwordHashThreads = 0;
    };

    // A sign-in whose password was right, not yet completed: only this
    // service makes one, so that completing it proves the password.
    class CheckedSignIn {
    public:
        CheckedSignIn() = default;

    private:
        friend class LocalAuth;
        explicit CheckedSignIn(QString uid)
            : uid_(std::move(uid))
        {
        }
        QString uid_;
    };

    explicit LocalAuth(Options options);
    ~LocalAuth() override;

    std::optional<AuthUser> currentUser() const override { return current_; }
    bool isReady() const override { return ready_; }
    // Looks up the session kept from the last run; call once at start.
    QCoro::Task<> restoreSession();

    QCoro::Task<AuthUser> signInWithEmailAndPassword(const QString& email, const QString& password) override;
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(const QString& email, const QString& password) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<AuthUser> reload() override;
    QCoro::Task<> reauthenticateWithPassword(const QString& email, const QString& password) override;
    QCoro::Task<> updateDisplayName(const QString& displayName) override;
    QCoro::Task<> updatePhotoUrl(const QString& photoUrl) override;
    QCoro::Task<> updatePassword(const QString& newPassword) override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<> sendEmailVerification() override;
    QCoro::Task<> sendPasswordResetEmail(const QString& email) override;
    QCoro::Task<> applyActionCode(const QString& code) override;
    QCoro::Task<QString> verifyPasswordResetCode(const QString& code) override;
    QCoro::Task<> confirmPasswordReset(const QString& code, const QString& newPassword) override;
    QCoro::Task<TotpSecret> generateTotpSecret() override;
    QCoro::Task<> enrollTotp(const TotpSecret& secret, const QString& code, const QString& displayName = {}) override;
    QCoro::Task<QList<MultiFactorInfo>> enrolledFactors() override;
    QCoro::Task<> unenroll(const QString& factorUid) override;
    QCoro::Task<> initializeGoogleSignIn() override;
    QCoro::Task<AuthUser> signInWithGoogle() override;

    void setMailSender(AccountMailSender sender) { options_.mailSender = std::move(sender); }

    // For the administration functions, which act on any account.
    QList<AuthUser> listUsers() const;
    // Whether `uid` is an account of this service (disabled ones included):
    // the server's rules keep a real account's id from being taken.
    bool hasAccount(const QString& uid) const;
    void setUserDisabled(const QString& uid, bool disabled);

    // Test seam: the last code sent to `email` of that kind (kept in memory
    // only, never stored in the clear).
    QString lastActionCodeForTesting(const QString& email, AccountMail::Kind kind) const;

    // Test seam: how many new passwords this service has hashed.
    int passwordHashesForTesting() const { return passwordHashes_; }

    QString databasePath() const { return dbPath_; }

    // For a server that signs many users in through one service, each on
    // their own connection with the token a sign-in handed out (to the
    // secure storage of the options).
    // The user whose session `token` is, its use recorded; nothing when the
    // token is unknown, left unused past the idle limit, or its account is
    // disabled or gone.
    std::optional<AuthUser> userForSessionToken(const QString& token);
    // Ends the session of `token`, whoever holds it.
    void endSessionToken(const QString& token);
    // Forgets the signed-in user in this process but keeps the session, so
    // that the next sign-in through this service does not end it.
    void releaseCurrentSession();
    // A sign-in in two steps, for a server that lends the service's current
    // user to one request at a time: the password check (the long part)
    // touches no current user, so that many run at once, each hash taking
    // its share of the pool under its address and `requester` (the server's
    // connection); it fails as signInWithEmailAndPassword does. Completing
    // it makes the user current, as a sign-in does.
    QCoro::Task<CheckedSignIn> checkPasswordForSignIn(const QString& email, const QString& password, const QString& requester = {});
    QCoro::Task<AuthUser> completeCheckedSignIn(CheckedSignIn checked);
    // Test seam: the threads hashes run on, and who waits for them.
    const PasswordHashPool& passwordHashPoolForTesting() const { return *hashPool_; }

    // Makes the session of `token` the current one, as a restored session
    // is, so that the operations of the signed-in user act for its holder;
    // false (and nobody current) when userForSessionToken finds nobody. The
    // caller releases it again before acting for anyone else.
    bool useSessionToken(const QString& token);

signals:
    // Sessions of `uid` ended here: a password change or reset, the account
    // deleted or disabled, one session's token ended. Emitted once the
    // change is stored, before the request that made it goes on, so that a
    // server holding other connections signed in with them signs those out
    // before anything else of theirs runs.
    void sessionsEnded(const QString& uid);

private:
    friend class LocalMultiFactorResolver;
    struct Account;
    struct PendingSignIn {
        QString uid;
        QString email;
        qint64 expiresAtMs = 0;
        bool reauthentication = false;
    };
    struct PendingEnrolment {
        QString uid;
        // The session that started it: only that session completes it.
        QString sessionHash;
        QByteArray secret;
        qint64 expiresAtMs = 0;
    };

    qint64 nowMs() const;
    void openDatabase();
    std::optional<Account> accountByEmail(const QString& normalisedEmail) const;
    std::optional<Account> accountByUid(const QString& uid) const;
    AuthUser toUser(const Account& a) const;
    QList<MultiFactorInfo> factorsOf(const QString& uid) const;

    // The sign-in failures of one address (a row of sign_in_failures).
    struct FailureRecord {
        bool exists = false;
        qint64 failures = 0;
        qint64 lastFailureAt = 0;
        qint64 lockedUntil = 0;
        bool operator==(const FailureRecord&) const = default;
    };
    // A password attempt, counted as a failure until it is known to be right.
    struct Attempt {
        QString email;
        FailureRecord before;
        FailureRecord counted;
    };
    FailureRecord readFailures(const QString& email) const;
    void writeFailures(const QString& email, const FailureRecord& record);
    // Throws "too-many-requests" while the address is locked or must wait.
    void refuseWhileLocked(const FailureRecord& record, qint64 now) const;
    FailureRecord withOneMoreFailure(const FailureRecord& record, qint64 now) const;
    Attempt beginAttempt(const QString& email);
    // A password attempt on `address` from its count to its verdict, with
    // the address's (and requester's) share of the hash pool held.
    struct Verdict;
    QCoro::Task<Verdict> checkPassword(QString address, QString password, QString requester);
    // How long real password checks took of late, and one of them at
    // random: what an address without an account waits instead.
    void recordCheckTime(std::chrono::microseconds spent);
    std::chrono::microseconds sampledCheckTime() const;
    void giveBackAttempt(const Attempt& attempt);
    void clearFailures(const QString& email);

    const Account& requireSignedIn(std::optional<Account>& holder) const;
    void requireRecentLogin() const;

    QCoro::Task<AuthUser> completeSignIn(QString uid);
    QCoro::Task<AuthUser> resolvePending(QString pendingId, TotpAssertion assertion);
    std::shared_ptr<MultiFactorResolver> challenge(const Account& account, bool reauthentication);
    bool acceptTotp(const QString& factorUid, const QString& accountUid, const QString& code);
    // Action codes: issued with the e-mail that carries them; checked (and,
    // when `spend`, used up with the account's other codes of that kind).
    struct CodeOwner {
        QString uid;
        QString email;
    };
    AccountMail issueCode(const Account& account, AccountMail::Kind kind, const QString& code);
    QCoro::Task<> sendCode(const AccountMail& mail);
    // Started and left to finish on its own; a failure is logged.
    static QCoro::Task<> sendWithoutWaiting(AccountMailSender sender, AccountMail mail);
    CodeOwner checkCode(const QString& code, AccountMail::Kind kind, bool spend);
    // Argon2id of an acceptable new password, made off the UI thread.
    // Its share of the pool is `address`'s when given.
    QCoro::Task<QByteArray> newPasswordHash(const QString& password, const QString& address = {});
    // Sets one text column of the signed-in account; empty stores null.
    void updateOwnAccount(const char* sql, const QString& value);
    void dropLocalSession();
    // After a password change or reset: ends the account's other sessions
    // and voids its open codes and pending second-factor sign-ins.
    void endOtherAccess(const QString& uid);
    qint64 idleLimitMs() const;
    void refreshCurrent();

    Options options_;
    QString dbPath_;
    sqlite3* db_ = nullptr;
    bool ready_ = false;
    std::optional<AuthUser> current_;
    QString sessionHash_;
    QHash<QString, PendingSignIn> pendingSignIns_;
    QHash<QString, PendingEnrolment> pendingEnrolments_;
    QHash<QString, QString> lastCodes_;
    int passwordHashes_ = 0;
    std::shared_ptr<PasswordHashPool> hashPool_;
    std::vector<qint64> recentCheckMicros_;
    std::size_t nextCheckSlot_ = 0;
};

} // namespace platform
