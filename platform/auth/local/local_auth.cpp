#include "platform/auth/local/local_auth.h"

#include "platform/auth/account_checks.h"
#include "platform/auth/local/password_hash_pool.h"
#include "platform/auth/local/totp.h"
#include "platform/core/local/sqlite_file_check.h"
#include "platform/core/local/sqlite_statement.h"
#include "platform/core/log.h"
#include "platform/secure_storage/secure_storage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <sodium.h>
#include <sqlite3.h>

namespace platform {

namespace {

const QString kSessionKey = QStringLiteral("orvello_auth_session");
constexpr qint64 kSecondFactorWindowMs = 5 * 60 * 1000;
constexpr qint64 kEnrolmentWindowMs = 10 * 60 * 1000;
constexpr qint64 kVerifyCodeLifetimeMs = 3LL * 24 * 60 * 60 * 1000;
constexpr qint64 kResetCodeLifetimeMs = 60LL * 60 * 1000;
constexpr int kMinPasswordLength = 6;
constexpr int kMaxPasswordBytes = 4096;

AuthError err(const char* code, const QString& message) { return AuthError(QString::fromLatin1(code), message); }

QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomUid()
{
    // Letters and digits only, 28 long, like the ids other code expects.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < 28; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(62)]);
    return out;
}

QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString normaliseEmail(const QString& email) { return email.trimmed().toLower(); }

bool validEmail(const QString& email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
    return email.size() <= 320 && re.match(email).hasMatch();
}

void checkPasswordStrength(const QString& password)
{
    if (password.size() < kMinPasswordLength)
        throw err("weak-password", QStringLiteral("Password should be at least 6 characters."));
    if (password.toUtf8().size() > kMaxPasswordBytes)
        throw err("weak-password", QStringLiteral("The password is too long."));
}

using HashCost = platform::LocalAuth::Options::HashCost;

struct HashLimits {
    unsigned long long ops;
    size_t memory;
};

HashLimits limitsOf(HashCost cost)
{
    if (cost == HashCost::minimal)
        return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

// Argon2id; run on the hash pool's threads.
QByteArray hashPassword(const QByteArray& pw, HashLimits limits)
{
    QByteArray out(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(out.data(), pw.constData(), quint64(pw.size()), limits.ops, limits.memory) != 0)
        return QByteArray();
    out.truncate(qsizetype(qstrlen(out.constData())));
    return out;
}

// Without a stored hash, one is made and thrown away: it takes as long as
// checking a wrong password.
bool verifyPassword(const QByteArray& hash, const QByteArray& pw, HashLimits limits)
{
    if (hash.isEmpty()) {
        char scratch[crypto_pwhash_STRBYTES];
        const int spent = crypto_pwhash_str(scratch, pw.constData(), quint64(pw.size()), limits.ops, limits.memory);
        Q_UNUSED(spent);
        return false;
    }
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
}

// How many recent check times an unknown address's wait is drawn from.
constexpr std::size_t kCheckTimesKept = 32;

// Commits of this connection are not flushed to the disk while it lives
// (the write-ahead log's NORMAL level); the level before is set back after.
class UnflushedWrites {
public:
    explicit UnflushedWrites(sqlite3* db)
        : db_(db)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA synchronous", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            before_ = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        if (before_ > 1)
            sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    ~UnflushedWrites()
    {
        if (before_ > 1)
            sqlite3_exec(db_, QByteArray("PRAGMA synchronous=" + QByteArray::number(before_)).constData(), nullptr, nullptr, nullptr);
    }
    UnflushedWrites(const UnflushedWrites&) = delete;
    UnflushedWrites& operator=(const UnflushedWrites&) = delete;

private:
    sqlite3* db_;
    int before_ = 0;
};

[[noreturn]] void failStatement(sqlite3* db, int rc, platform::sqlite::Stage)
{
    throw err("internal", QStringLiteral("The account store failed: ") + platform::sqlite::errorText(db, rc));
}

// One use of a statement on the account store. Its strings are bound with
// bindOrNull: an unset optional field is stored as NULL, and a missing key
// (no session yet) matches no row.
platform::sqlite::Statement statement(sqlite3* db, const char* sql)
{
    return platform::sqlite::Statement::prepare(db, sql, &failStatement);
}

void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "unknown");
        sqlite3_free(message);
        throw err("internal", QStringLiteral("The account store failed: ") + text);
    }
}

// A write transaction on the account store, taken at once (BEGIN IMMEDIATE)
// so that whatever it reads stays true until it commits, in this process or
// another; rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db)
        : db_(db)
    {
        exec(db_, "BEGIN IMMEDIATE");
    }
    ~WriteTransaction()
    {
        if (open_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit()
    {
        exec(db_, "COMMIT");
        open_ = false;
    }

private:
    sqlite3* db_;
    bool open_ = true;
};

QString codeKey(const QString& email, AccountMail::Kind kind)
{
    return (kind == AccountMail::Kind::VerifyEmail ? QStringLiteral("verifyEmail:") : QStringLiteral("resetPassword:")) + email;
}

QString newActionCode() { return randomToken(24); }

QString kindName(AccountMail::Kind kind)
{
    return kind == AccountMail::Kind::VerifyEmail ? QStringLiteral("verifyEmail") : QStringLiteral("resetPassword");
}

} // namespace

struct LocalAuth::Account {
    QString uid;
    QString email;
    QByteArray passwordHash;
    bool emailVerified = false;
    QString displayName;
    QString photoUrl;
    QStringList providers;
    qint64 createdAt = 0;
    qint64 lastSignInAt = 0;
    bool disabled = false;
};

struct LocalAuth::Verdict {
    Attempt attempt;
    std::optional<Account> account;
    bool passwordRight = false;
};

class LocalMultiFactorResolver final : public MultiFactorResolver {
public:
    LocalMultiFactorResolver(QPointer<LocalAuth> auth, QString pendingId, QList<MultiFactorInfo> hints)
        : auth_(std::move(auth))
        , pendingId_(std::move(pendingId))
        , hints_(std::move(hints))
    {
    }
    QList<MultiFactorInfo> hints() const override { return hints_; }
    QCoro::Task<AuthUser> resolveSignIn(TotpAssertion assertion) override
    {
        if (!auth_)
            throw err("session-expired", QStringLiteral("The sign-in has expired. Sign in again."));
        co_return co_await auth_->resolvePending(pendingId_, std::move(assertion));
    }

private:
    QPointer<LocalAuth> auth_;
    QString pendingId_;
    QList<MultiFactorInfo> hints_;
};

LocalAuth::LocalAuth(Options options)
    : options_(std::move(options))
    , dbPath_(QDir(options_.dataDirectory).filePath(QStringLiteral("accounts.db")))
{
    if (sodium_init() < 0)
        throw err("internal", QStringLiteral("The cryptography library could not start."));
    if (!options_.clock)
        options_.clock = [] { return QDateTime::currentDateTimeUtc(); };
    openDatabase();
    hashPool_ = std::make_shared<PasswordHashPool>(options_.passwordHashThreads);
}

LocalAuth::~LocalAuth()
{
    // Attempts waiting for a hash fail now, while all of this is still here.
    hashPool_->stop();
    if (db_)
        sqlite3_close(db_);
}

qint64 LocalAuth::nowMs() const { return options_.clock().toMSecsSinceEpoch(); }

namespace {

constexpr qint64 kAccountStoreVersion = 2;

// Refuses, before anything is written to it, a file that is not an account
// store of this or an earlier version: the accounts file of a newer version
// would lose what it records, and another program's file would be switched
// to WAL and given our tables.
void checkAccountStoreIsOurs(const QString& path)
{
    // Every table openDatabase() makes: a file holding one more is refused.
    const platform::sqlite::FileFormat format {kAccountStoreVersion, QStringLiteral("accounts"),
        {QStringLiteral("accounts"), QStringLiteral("sessions"), QStringLiteral("factors"), QStringLiteral("action_codes"),
            QStringLiteral("decoy_codes"), QStringLiteral("sign_in_failures")}};
    const platform::sqlite::FileInspection found = platform::sqlite::inspectFile(path, format);
    switch (found.verdict) {
    case platform::sqlite::FileVerdict::Ours: return;
    case platform::sqlite::FileVerdict::Newer:
        throw err("failed-precondition", QStringLiteral(
            "The account store %1 was written by a newer version of the program (format %2; this version reads up to %3). "
            "It was left unchanged.").arg(path).arg(found.version).arg(kAccountStoreVersion));
    case platform::sqlite::FileVerdict::Foreign:
        throw err("failed-precondition", QStringLiteral(
            "The file %1 is not this program's account store: it holds another program's tables. It was left unchanged.")
                                             .arg(path));
    case platform::sqlite::FileVerdict::NotADatabase:
        throw err("failed-precondition", QStringLiteral(
            "The file %1 is not an account store: it is not a database, or is damaged past reading (%2). It was left unchanged.")
                                             .arg(path, found.error));
    case platform::sqlite::FileVerdict::Unreadable: break;
    }
    throw err("internal", QStringLiteral("Cannot open the account store %1: %2").arg(path, found.error));
}

} // namespace

void LocalAuth::openDatabase()
{
    QDir().mkpath(options_.dataDirectory);
    checkAccountStoreIsOurs(dbPath_);
    if (sqlite3_open_v2(dbPath_.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        db_ = nullptr;
        throw err("internal", QStringLiteral("Cannot open the account store: ") + message);
    }
    // Password hashes and second-factor secrets are in here: owner only.
    // SQLite gives its -wal and -shm files the same permissions.
    QFile::setPermissions(dbPath_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3_busy_timeout(db_, 5000);
    exec(db_, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
    exec(db_, R"(
        CREATE TABLE IF NOT EXISTS accounts(
            uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT,
            email_verified INTEGER NOT NULL DEFAULT 0, display_name TEXT, photo_url TEXT,
            providers TEXT NOT NULL DEFAULT 'password', created_at INTEGER NOT NULL,
            last_sign_in_at INTEGER, disabled INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS sessions(
            token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
            created_at INTEGER NOT NULL, authenticated_at INTEGER NOT NULL, last_used_at INTEGER);
        CREATE TABLE IF NOT EXISTS factors(
            uid TEXT PRIMARY KEY, account_uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
            factor_id TEXT NOT NULL, display_name TEXT, enrolled_at INTEGER NOT NULL,
            secret BLOB NOT NULL, last_used_step INTEGER NOT NULL DEFAULT -1);
        CREATE TABLE IF NOT EXISTS action_codes(
            code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
            kind TEXT NOT NULL, email TEXT NOT NULL, expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS decoy_codes(
            code_hash TEXT PRIMARY KEY, expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS sign_in_failures(
            email TEXT PRIMARY KEY, failures INTEGER NOT NULL, last_failure_at INTEGER NOT NULL,
            locked_until INTEGER NOT NULL DEFAULT 0);
    )");
    // Written only when it differs: writing it anyway made every start
    // commit, and sync to disk, a transaction to the account store.
    bool current = false;
    {
        auto version = statement(db_, "PRAGMA user_version");
        current = version.step() && version.integer(0) == kAccountStoreVersion;
    }
    if (!current) {
        // Version 2 knows when each kept session was last used. Looked at
        // under the write lock: another process may be adding it right now.
        WriteTransaction tx(db_);
        bool hasLastUse = false;
        {
            auto columns = statement(db_, "SELECT 1 FROM pragma_table_info('sessions') WHERE name = 'last_used_at'");
            hasLastUse = columns.step();
        }
        if (!hasLastUse)
            exec(db_, "ALTER TABLE sessions ADD COLUMN last_used_at INTEGER");
        exec(db_, QStringLiteral("PRAGMA user_version=%1").arg(kAccountStoreVersion).toUtf8().constData());
        tx.commit();
    }
}

std::optional<LocalAuth::Account> LocalAuth::accountByEmail(const QString& normalisedEmail) const
{
    auto s = statement(db_, "SELECT uid FROM accounts WHERE email = ?");
    s.bindOrNull(1, normalisedEmail);
    if (!s.step())
        return std::nullopt;
    return accountByUid(s.text(0));
}

std::optional<LocalAuth::Account> LocalAuth::accountByUid(const QString& uid) const
{
    auto s = statement(db_, "SELECT uid, email, password_hash, email_verified, display_name, photo_url, providers, created_at, "
                     "last_sign_in_at, disabled FROM accounts WHERE uid = ?");
    s.bindOrNull(1, uid);
    if (!s.step())
        return std::nullopt;
    Account a;
    a.uid = s.text(0);
    a.email = s.text(1);
    a.passwordHash = s.text(2).toLatin1();
    a.emailVerified = s.integer(3) != 0;
    a.displayName = s.text(4);
    a.photoUrl = s.text(5);
    a.providers = s.text(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
    a.createdAt = s.integer(7);
    a.lastSignInAt = s.integer(8);
    a.disabled = s.integer(9) != 0;
    return a;
}

AuthUser LocalAuth::toUser(const Account& a) const
{
    AuthUser u;
    u.uid = a.uid;
    u.email = a.email;
    u.emailVerified = a.emailVerified;
    u.displayName = a.displayName;
    u.photoUrl = a.photoUrl;
    u.providers = a.providers;
    u.creationTime = QDateTime::fromMSecsSinceEpoch(a.createdAt, Qt::UTC);
    if (a.lastSignInAt)
        u.lastSignInTime = QDateTime::fromMSecsSinceEpoch(a.lastSignInAt, Qt::UTC);
    return u;
}

QList<MultiFactorInfo> LocalAuth::factorsOf(const QString& uid) const
{
    auto s = statement(db_, "SELECT uid, factor_id, display_name, enrolled_at FROM factors WHERE account_uid = ? ORDER BY enrolled_at, uid");
    s.bindOrNull(1, uid);
    QList<MultiFactorInfo> out;
    while (s.step())
        out << MultiFactorInfo{s.text(0), s.text(1), s.text(2), QDateTime::fromMSecsSinceEpoch(s.integer(3), Qt::UTC)};
    return out;
}

LocalAuth::FailureRecord LocalAuth::readFailures(const QString& email) const
{
    auto s = statement(db_, "SELECT failures, last_failure_at, locked_until FROM sign_in_failures WHERE email = ?");
    s.bindOrNull(1, email);
    FailureRecord r;
    if (s.step()) {
        r.exists = true;
        r.failures = s.integer(0);
        r.lastFailureAt = s.integer(1);
        r.lockedUntil = s.integer(2);
    }
    return r;
}

void LocalAuth::writeFailures(const QString& email, const FailureRecord& record)
{
    if (!record.exists) {
        clearFailures(email);
        return;
    }
    statement(db_, "INSERT OR REPLACE INTO sign_in_failures(email, failures, last_failure_at, locked_until) VALUES(?, ?, ?, ?)")
        .bindOrNull(1, email).bind(2, record.failures).bind(3, record.lastFailureAt).bind(4, record.lockedUntil).run();
}

void LocalAuth::refuseWhileLocked(const FailureRecord& record, qint64 now) const
{
    if (!record.exists)
        return;
    if (record.lockedUntil > now)
        throw err("too-many-requests",
            QStringLiteral("Access to this account has been temporarily disabled due to many failed sign-in attempts. "
                           "Reset your password or try again later."));
    if (now - record.lastFailureAt > std::chrono::milliseconds(options_.failureWindow).count())
        return;
    if (record.failures >= options_.freeFailures) {
        const qint64 waitMs = 1000LL << std::min<qint64>(record.failures - options_.freeFailures, 20);
        if (now < record.lastFailureAt + waitMs)
            throw err("too-many-requests", QStringLiteral("Too many attempts. Wait a few seconds and try again."));
    }
}

LocalAuth::FailureRecord LocalAuth::withOneMoreFailure(const FailureRecord& record, qint64 now) const
{
    FailureRecord next;
    next.exists = true;
    next.failures = record.exists && now - record.lastFailureAt <= std::chrono::milliseconds(options_.failureWindow).count()
        ? record.failures + 1
        : 1;
    next.lastFailureAt = now;
    // Never earlier than a lock already set, whatever the order of writers.
    next.lockedUntil = record.exists ? record.lockedUntil : 0;
    if (next.failures >= options_.lockAfterFailures) {
        next.lockedUntil = std::max(next.lockedUntil, now + std::chrono::milliseconds(options_.lockDuration).count());
        next.failures = 0;
    }
    return next;
}

LocalAuth::Attempt LocalAuth::beginAttempt(const QString& email)
{
    // Counted as a failure before the password is checked, in the same
    // transaction as the check of the rule: an attempt made meanwhile sees
    // this one, however many are made at once and from wherever.
    const qint64 now = nowMs();
    // Written without waiting for the disk: a crowd of attempts would
    // otherwise hold this thread (and every sign-in behind it) on one flush
    // each. The log stays whole; a power cut may lose the last counts, a
    // few guesses given back, and the next flushed write takes them along.
    const UnflushedWrites unflushed(db_);
    WriteTransaction tx(db_);
    Attempt attempt;
    attempt.email = email;
    attempt.before = readFailures(email);
    refuseWhileLocked(attempt.before, now);
    attempt.counted = withOneMoreFailure(attempt.before, now);
    writeFailures(email, attempt.counted);
    tx.commit();
    return attempt;
}

void LocalAuth::giveBackAttempt(const Attempt& attempt)
{
    // The password was right but the sign-in is not complete: the attempt is
    // no failure, and the count stands as it was (it is cleared only by a
    // whole sign-in). Someone else's failure may have come in meanwhile;
    // then only this one is taken off and any lock stays.
    WriteTransaction tx(db_);
    const FailureRecord now = readFailures(attempt.email);
    if (now == attempt.counted) {
        writeFailures(attempt.email, attempt.before);
    } else if (now.exists && now.failures > 0) {
        FailureRecord less = now;
        --less.failures;
        writeFailures(attempt.email, less);
    }
    tx.commit();
}

void LocalAuth::clearFailures(const QString& email)
{
    auto s = statement(db_, "DELETE FROM sign_in_failures WHERE email = ?");
    s.bindOrNull(1, email).run();
}

const LocalAuth::Account& LocalAuth::requireSignedIn(std::optional<Account>& holder) const
{
    if (!current_)
        throw err("no-current-user", QStringLiteral("No user is signed in."));
    holder = accountByUid(current_->uid);
    if (!holder)
        throw err("user-not-found", QStringLiteral("There is no user record for this account. It may have been deleted."));
    return *holder;
}

void LocalAuth::requireRecentLogin() const
{
    auto s = statement(db_, "SELECT authenticated_at FROM sessions WHERE token_hash = ?");
    s.bindOrNull(1, sessionHash_);
    const qint64 limit = std::chrono::milliseconds(options_.recentLogin).count();
    if (!s.step() || nowMs() - s.integer(0) > limit)
        throw err("requires-recent-login",
            QStringLiteral("This operation is sensitive and requires a recent sign-in. Sign in again and retry."));
}

void LocalAuth::dropLocalSession()
{
    if (!sessionHash_.isEmpty()) {
        auto s = statement(db_, "DELETE FROM sessions WHERE token_hash = ?");
        s.bindOrNull(1, sessionHash_).run();
    }
    for (auto it = pendingEnrolments_.begin(); it != pendingEnrolments_.end();)
        it = it->sessionHash == sessionHash_ ? pendingEnrolments_.erase(it) : std::next(it);
    sessionHash_.clear();
    const bool wasSignedIn = current_.has_value();
    current_.reset();
    if (wasSignedIn) {
        emit authStateChanged();
        emit userChanged();
    }
}

void LocalAuth::refreshCurrent()
{
    if (!current_)
        return;
    if (const auto a = accountByUid(current_->uid)) {
        current_ = toUser(*a);
        emit userChanged();
    }
}

QCoro::Task<> LocalAuth::restoreSession()
{
    QPointer<LocalAuth> self(this);
    std::optional<QString> token;
    if (options_.secureStorage) {
        try {
            token = co_await options_.secureStorage->read(kSessionKey);
        } catch (const std::exception& e) {
            platform::log::logFailure(platform::log::auth(), u"LocalAuth.restoreSession", e);
        }
    }
    if (!self)
        co_return;
    if (token && !token->isEmpty() && !current_) {
        const QString hash = sha256(*token);
        const qint64 now = nowMs();
        // Kept sessions of any account left unused too long end here; a
        // session from before uses were recorded counts from its sign-in.
        statement(db_, "DELETE FROM sessions WHERE coalesce(last_used_at, authenticated_at) < ?").bind(1, now - idleLimitMs()).run();
        auto s = statement(db_, "SELECT uid FROM sessions WHERE token_hash = ?");
        s.bindOrNull(1, hash);
        if (s.step()) {
            const auto account = accountByUid(s.text(0));
            if (account && !account->disabled) {
                sessionHash_ = hash;
                current_ = toUser(*account);
                statement(db_, "UPDATE sessions SET last_used_at = ? WHERE token_hash = ?").bind(1, now).bindOrNull(2, hash).run();
            }
        }
        if (!current_ && options_.secureStorage) {
            // A token that opens nothing any more is not kept.
            try {
                co_await options_.secureStorage->remove(kSessionKey);
            } catch (const std::exception& e) {
                platform::log::logFailure(platform::log::auth(), u"LocalAuth.restoreSession", e);
            }
            if (!self)
                co_return;
        }
    }
    ready_ = true;
    emit readyChanged();
    if (current_)
        emit userChanged();
}

QCoro::Task<AuthUser> LocalAuth::completeSignIn(QString uid)
{
    QPointer<LocalAuth> self(this);
    const QString token = randomToken(32);
    const QString hash = sha256(token);
    const qint64 now = nowMs();
    if (!sessionHash_.isEmpty()) {
        auto d = statement(db_, "DELETE FROM sessions WHERE token_hash = ?");
        d.bindOrNull(1, sessionHash_).run();
    }
    statement(db_, "INSERT INTO sessions(token_hash, uid, created_at, authenticated_at, last_used_at) VALUES(?, ?, ?, ?, ?)")
        .bindOrNull(1, hash).bindOrNull(2, uid).bind(3, now).bind(4, now).bind(5, now).run();
    statement(db_, "UPDATE accounts SET last_sign_in_at = ? WHERE uid = ?").bind(1, now).bindOrNull(2, uid).run();
    sessionHash_ = hash;
    const auto account = accountByUid(uid);
    if (!account)
        throw err("user-not-found", QStringLiteral("There is no user record for this account."));
    current_ = toUser(*account);
    ready_ = true;
    emit authStateChanged();
    emit userChanged();
    const AuthUser user = *current_;
    if (options_.secureStorage) {
        try {
            co_await options_.secureStorage->write(kSessionKey, token);
        } catch (const std::exception& e) {
            // Signed in for this run; the next start asks again.
            platform::log::logFailure(platform::log::auth(), u"LocalAuth.completeSignIn", e);
        }
    }
    Q_UNUSED(self);
    co_return user;
}

std::shared_ptr<MultiFactorResolver> LocalAuth::challenge(const Account& account, bool reauthentication)
{
    const QString id = randomToken(16);
    const qint64 now = nowMs();
    // Those never finished go once their window has passed: a server keeps
    // the challenges of every connection here.
    for (auto it = pendingSignIns_.begin(); it != pendingSignIns_.end();)
        it = it->expiresAtMs < now ? pendingSignIns_.erase(it) : std::next(it);
    pendingSignIns_.insert(id, PendingSignIn{account.uid, account.email, now + kSecondFactorWindowMs, reauthentication});
    return std::make_shared<LocalMultiFactorResolver>(QPointer<LocalAuth>(this), id, factorsOf(account.uid));
}

bool LocalAuth::acceptTotp(const QString& factorUid, const QString& accountUid, const QString& code)
{
    auto s = statement(db_, "SELECT secret, last_used_step FROM factors WHERE uid = ? AND account_uid = ? AND factor_id = 'totp'");
    s.bindOrNull(1, factorUid).bindOrNull(2, accountUid);
    if (!s.step())
        throw err("multi-factor-info-not-found", QStringLiteral("This second factor is not enrolled on the account."));
    const QByteArray secret = s.blob(0);
    const qint64 lastUsed = s.integer(1);
    const auto step = totp::matchStep(secret, nowMs() / 1000, code);
    // Each code works once: a step at or before the last one used is spent.
    if (!step || qint64(*step) <= lastUsed)
        return false;
    statement(db_, "UPDATE factors SET last_used_step = ? WHERE uid = ?").bind(1, qint64(*step)).bindOrNull(2, factorUid).run();
    return true;
}

QCoro::Task<AuthUser> LocalAuth::resolvePending(QString pendingId, TotpAssertion assertion)
{
    const auto it = pendingSignIns_.constFind(pendingId);
    if (it == pendingSignIns_.constEnd() || it->expiresAtMs < nowMs()) {
        pendingSignIns_.remove(pendingId);
        throw err("session-expired", QStringLiteral("The sign-in has expired. Sign in again."));
    }
    const PendingSignIn pending = *it;
    {
        // The rule, the code and its outcome in one transaction, as for a
        // password: two guesses at once are counted one after the other, and
        // one code is accepted once.
        const qint64 now = nowMs();
        WriteTransaction tx(db_);
        const FailureRecord before = readFailures(pending.email);
        refuseWhileLocked(before, now);
        const bool accepted = acceptTotp(assertion.factorUid, pending.uid, assertion.oneTimePassword);
        writeFailures(pending.email, accepted ? FailureRecord{} : withOneMoreFailure(before, now));
        tx.commit();
        if (!accepted)
            throw err("invalid-verification-code", QStringLiteral("The verification code is invalid or has expired."));
    }
    pendingSignIns_.remove(pendingId);
    if (pending.reauthentication) {
        if (!current_ || current_->uid != pending.uid)
            throw err("user-mismatch", QStringLiteral("The credential does not belong to the signed-in user."));
        statement(db_, "UPDATE sessions SET authenticated_at = ? WHERE token_hash = ?").bind(1, nowMs()).bindOrNull(2, sessionHash_).run();
        // A copy: this compiler moves from the operand of co_return.
        const AuthUser user = *current_;
        co_return user;
    }
    co_return co_await completeSignIn(pending.uid);
}

QCoro::Task<AuthUser> LocalAuth::signInWithEmailAndPassword(const QString& email, const QString& password)
{
    const CheckedSignIn checked = co_await checkPasswordForSignIn(email, password);
    co_return co_await completeCheckedSignIn(checked);
}

QCoro::Task<LocalAuth::CheckedSignIn> LocalAuth::checkPasswordForSignIn(const QString& email, const QString& password, const QString& requester)
{
    QPointer<LocalAuth> self(this);
    const QString address = normaliseEmail(email);
    const QString pw = password;
    const QString by = requester;
    if (!validEmail(address))
        throw err("invalid-email", QStringLiteral("The email address is badly formatted."));
    const Verdict verdict = co_await checkPassword(address, pw, by);
    if (!self)
        throw err("internal", QStringLiteral("The account service has stopped."));
    const auto& account = verdict.account;
    if (!account || !verdict.passwordRight)
        throw err("invalid-credential", QStringLiteral("The email address or password is incorrect."));
    if (account->disabled) {
        giveBackAttempt(verdict.attempt);
        throw err("user-disabled", QStringLiteral("This account has been disabled."));
    }
    // The failures are cleared only by a whole sign-in: cleared here, each
    // right password would give a fresh set of one-time codes to guess.
    if (!factorsOf(account->uid).isEmpty()) {
        giveBackAttempt(verdict.attempt);
        throw MultiFactorRequiredError(challenge(*account, false));
    }
    clearFailures(address);
    co_return CheckedSignIn(account->uid);
}

QCoro::Task<AuthUser> LocalAuth::completeCheckedSignIn(CheckedSignIn checked)
{
    // The account may have gone, or been disabled, while it waited.
    const auto account = accountByUid(checked.uid_);
    if (checked.uid_.isEmpty() || !account)
        throw err("user-not-found", QStringLiteral("There is no user record for this account."));
    if (account->disabled)
        throw err("user-disabled", QStringLiteral("This account has been disabled."));
    co_return co_await completeSignIn(checked.uid_);
}

QCoro::Task<LocalAuth::Verdict> LocalAuth::checkPassword(QString address, QString password, QString requester)
{
    QPointer<LocalAuth> self(this);
    const auto stopped = [] { return err("internal", QStringLiteral("The account service has stopped.")); };
    QStringList shares {QStringLiteral("address:") + address};
    if (!requester.isEmpty())
        shares << QStringLiteral("requester:") + requester;
    // An address without an account waits as long as a real check takes
    // instead of hashing, and so holds no thread that others wait for; the
    // first one, with no time known yet, hashes for real and sets it.
    const bool standIn = !accountByEmail(address) && !recentCheckMicros_.empty();
    const std::shared_ptr<PasswordHashPool> pool = hashPool_;
    PasswordHashPool::Place place = co_await pool->take(shares, !standIn);
    if (!self)
        throw stopped();
    // Counted once its share is held: the attempts on one address are
    // counted and judged one after the other, as the rule expects.
    Verdict verdict;
    verdict.attempt = beginAttempt(address);
    // Read again: the password may have changed, or the account come or
    // gone, while it waited.
    verdict.account = accountByEmail(address);
    // An account made while a stand-in waited is checked all the same: its
    // hash queues in the pool's threads, which never run more at once.
    if (verdict.account || !standIn) {
        const auto started = std::chrono::steady_clock::now();
        // Named: GCC mishandles a temporary future inside co_await.
        auto work = place.run([hash = verdict.account ? verdict.account->passwordHash : QByteArray(), pw = password.toUtf8(),
                                  limits = limitsOf(options_.passwordHashCost)] { return verifyPassword(hash, pw, limits); });
        verdict.passwordRight = co_await work;
        if (!self)
            throw stopped();
        recordCheckTime(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started));
    } else {
        auto wait = QCoro::sleepFor(sampledCheckTime());
        co_await std::move(wait);
        if (!self)
            throw stopped();
    }
    co_return verdict;
}

void LocalAuth::recordCheckTime(std::chrono::microseconds spent)
{
    if (recentCheckMicros_.size() < kCheckTimesKept) {
        recentCheckMicros_.push_back(spent.count());
        return;
    }
    recentCheckMicros_[nextCheckSlot_] = spent.count();
    nextCheckSlot_ = (nextCheckSlot_ + 1) % kCheckTimesKept;
}

std::chrono::microseconds LocalAuth::sampledCheckTime() const
{
    // One of them at random rather than their mean: the waits spread as the
    // checks' own times do.
    if (recentCheckMicros_.empty())
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(recentCheckMicros_[randombytes_uniform(uint32_t(recentCheckMicros_.size()))]);
}

QCoro::Task<AuthUser> LocalAuth::createUserWithEmailAndPassword(const QString& email, const QString& password)
{
    const QString address = normaliseEmail(email);
    const QString pw = password;
    // A new account's address passes the app's own check, which the mail
    // worker can deliver to; signing in keeps the looser one, so that an
    // account made before stays open.
    if (!validEmail(address) || !isValidEmailAddress(address))
        throw err("invalid-email", QStringLiteral("The email address is badly formatted."));
    // Hashed before the address is looked up, so that "in use" takes as long
    // as a new account; looked up with the insert, under the write lock, so
    // that two sign-ups at once cannot both take it.
    const QByteArray hash = co_await newPasswordHash(pw, address);
    const QString uid = randomUid();
    {
        WriteTransaction tx(db_);
        if (accountByEmail(address))
            throw err("email-already-in-use", QStringLiteral("The email address is already in use by another account."));
        statement(db_, "INSERT INTO accounts(uid, email, password_hash, providers, created_at) VALUES(?, ?, ?, 'password', ?)")
            .bindOrNull(1, uid).bindOrNull(2, address).bindOrNull(3, QString::fromLatin1(hash)).bind(4, nowMs()).run();
        tx.commit();
    }
    co_return co_await completeSignIn(uid);
}

QCoro::Task<> LocalAuth::signOut()
{
    dropLocalSession();
    pendingSignIns_.clear();
    if (options_.secureStorage)
        co_await options_.secureStorage->remove(kSessionKey);
}

QCoro::Task<AuthUser> LocalAuth::reload()
{
    if (!current_)
        throw err("no-current-user", QStringLiteral("No user is signed in."));
    const auto account = accountByUid(current_->uid);
    const qint64 now = nowMs();
    bool sessionValid = false;
    {
        auto s = statement(db_, "SELECT 1 FROM sessions WHERE token_hash = ? AND coalesce(last_used_at, authenticated_at) >= ?");
        s.bindOrNull(1, sessionHash_).bind(2, now - idleLimitMs());
        sessionValid = s.step();
    }
    if (sessionValid)
        statement(db_, "UPDATE sessions SET last_used_at = ? WHERE token_hash = ?").bind(1, now).bindOrNull(2, sessionHash_).run();
    if (!account || account->disabled || !sessionValid) {
        dropLocalSession();
        if (options_.secureStorage)
            co_await options_.secureStorage->remove(kSessionKey);
        if (!account)
            throw err("user-not-found", QStringLiteral("There is no user record for this account. It may have been deleted."));
        if (account->disabled)
            throw err("user-disabled", QStringLiteral("This account has been disabled."));
        throw err("user-token-expired", QStringLiteral("The sign-in has expired. Sign in again."));
    }
    current_ = toUser(*account);
    emit userChanged();
    // A copy: this compiler moves from the operand of co_return.
    const AuthUser user = *current_;
    co_return user;
}

QCoro::Task<> LocalAuth::reauthenticateWithPassword(const QString& email, const QString& password)
{
    QPointer<LocalAuth> self(this);
    std::optional<Account> holder;
    const Account account = requireSignedIn(holder);
    const QString address = normaliseEmail(email);
    const QString pw = password;
    if (address != account.email)
        throw err("user-mismatch", QStringLiteral("The credential does not belong to the signed-in user."));
    const Verdict verdict = co_await checkPassword(address, pw, QString());
    if (!self)
        throw err("internal", QStringLiteral("The account service has stopped."));
    if (!verdict.account || verdict.account->uid != account.uid || !verdict.passwordRight)
        throw err("invalid-credential", QStringLiteral("The email address or password is incorrect."));
    if (!factorsOf(account.uid).isEmpty()) {
        giveBackAttempt(verdict.attempt);
        throw MultiFactorRequiredError(challenge(account, true));
    }
    clearFailures(address);
    statement(db_, "UPDATE sessions SET authenticated_at = ? WHERE token_hash = ?").bind(1, nowMs()).bindOrNull(2, sessionHash_).run();
}

QCoro::Task<> LocalAuth::updateDisplayName(const QString& displayName)
{
    checkDisplayName(displayName);
    updateOwnAccount("UPDATE accounts SET display_name = ? WHERE uid = ?", displayName);
    co_return;
}

QCoro::Task<> LocalAuth::updatePhotoUrl(const QString& photoUrl)
{
    updateOwnAccount("UPDATE accounts SET photo_url = ? WHERE uid = ?", photoUrl);
    co_return;
}

QCoro::Task<> LocalAuth::updatePassword(const QString& newPassword)
{
    std::optional<Account> holder;
    const Account account = requireSignedIn(holder);
    const QString pw = newPassword;
    requireRecentLogin();
    const QByteArray hash = co_await newPasswordHash(pw, account.email);
    WriteTransaction tx(db_);
    statement(db_, "UPDATE accounts SET password_hash = ? WHERE uid = ?").bindOrNull(1, QString::fromLatin1(hash)).bindOrNull(2, account.uid).run();
    endOtherAccess(account.uid);
    tx.commit();
    emit sessionsEnded(account.uid);
}

QCoro::Task<> LocalAuth::deleteUser()
{
    std::optional<Account> holder;
    const Account account = requireSignedIn(holder);
    requireRecentLogin();
    statement(db_, "DELETE FROM accounts WHERE uid = ?").bindOrNull(1, account.uid).run();
    sessionHash_.clear();
    dropLocalSession();
    emit sessionsEnded(account.uid);
    if (options_.secureStorage)
        co_await options_.secureStorage->remove(kSessionKey);
}

QCoro::Task<QByteArray> LocalAuth::newPasswordHash(const QString& password, const QString& address)
{
    QPointer<LocalAuth> self(this);
    checkPasswordStrength(password);
    const QByteArray pw = password.toUtf8();
    QStringList shares;
    if (!address.isEmpty())
        shares << QStringLiteral("address:") + address;
    const std::shared_ptr<PasswordHashPool> pool = hashPool_;
    PasswordHashPool::Place place = co_await pool->take(shares);
    if (!self)
        throw err("internal", QStringLiteral("The account service has stopped."));
    ++passwordHashes_;
    // Named: GCC mishandles a temporary future inside co_await.
    auto work = place.run([pw, limits = limitsOf(options_.passwordHashCost)] { return hashPassword(pw, limits); });
    const QByteArray hash = co_await work;
    if (!self)
        throw err("internal", QStringLiteral("The account service has stopped."));
    if (hash.isEmpty())
        throw err("internal", QStringLiteral("The password could not be stored."));
    co_return hash;
}

void LocalAuth::endOtherAccess(const QString& uid)
{
    // Devices signed in with the old password are signed out, and the codes
    // sent before the change (to whoever could ask for them then) are void.
    // IS NOT: without a session of its own here (a reset while signed out)
    // every session of the account ends, where <> NULL would end none.
    statement(db_, "DELETE FROM sessions WHERE uid = ? AND token_hash IS NOT ?").bindOrNull(1, uid).bindOrNull(2, sessionHash_).run();
    statement(db_, "DELETE FROM action_codes WHERE uid = ?").bindOrNull(1, uid).run();
    for (auto it = pendingSignIns_.begin(); it != pendingSignIns_.end();)
        it = it->uid == uid ? pendingSignIns_.erase(it) : std::next(it);
}

std::optional<AuthUser> LocalAuth::userForSessionToken(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString hash = sha256(token);
    const qint64 now = nowMs();
    auto s = statement(db_, "SELECT uid FROM sessions WHERE token_hash = ? AND coalesce(last_used_at, authenticated_at) >= ?");
    s.bindOrNull(1, hash).bind(2, now - idleLimitMs());
    if (!s.step())
        return std::nullopt;
    const auto account = accountByUid(s.text(0));
    if (!account || account->disabled)
        return std::nullopt;
    statement(db_, "UPDATE sessions SET last_used_at = ? WHERE token_hash = ?").bind(1, now).bindOrNull(2, hash).run();
    return toUser(*account);
}

void LocalAuth::endSessionToken(const QString& token)
{
    if (token.isEmpty())
        return;
    const QString hash = sha256(token);
    QString uid;
    {
        auto owner = statement(db_, "SELECT uid FROM sessions WHERE token_hash = ?");
        owner.bindOrNull(1, hash);
        if (owner.step())
            uid = owner.text(0);
    }
    statement(db_, "DELETE FROM sessions WHERE token_hash = ?").bindOrNull(1, hash).run();
    if (hash == sessionHash_)
        releaseCurrentSession();
    if (!uid.isEmpty())
        emit sessionsEnded(uid);
}

void LocalAuth::releaseCurrentSession()
{
    // Pending set-ups stay: each belongs to its session, which goes on.
    sessionHash_.clear();
    current_.reset();
}

bool LocalAuth::useSessionToken(const QString& token)
{
    auto user = userForSessionToken(token);
    if (!user) {
        releaseCurrentSession();
        return false;
    }
    sessionHash_ = sha256(token);
    current_ = std::move(user);
    return true;
}

qint64 LocalAuth::idleLimitMs() const { return std::chrono::milliseconds(options_.sessionIdleLimit).count(); }

void LocalAuth::updateOwnAccount(const char* sql, const QString& value)
{
    std::optional<Account> holder;
    const Account& account = requireSignedIn(holder);
    statement(db_, sql).bindOrNull(1, value.isEmpty() ? QString() : value).bindOrNull(2, account.uid).run();
    refreshCurrent();
}

AccountMail LocalAuth::issueCode(const Account& account, AccountMail::Kind kind, const QString& code)
{
    const qint64 lifetime = kind == AccountMail::Kind::VerifyEmail ? kVerifyCodeLifetimeMs : kResetCodeLifetimeMs;
    // Only the hash is stored: a copy of the database opens no account.
    statement(db_, "INSERT INTO action_codes(code_hash, uid, kind, email, expires_at) VALUES(?, ?, ?, ?, ?)")
        .bindOrNull(1, sha256(code)).bindOrNull(2, account.uid).bindOrNull(3, kindName(kind)).bindOrNull(4, account.email).bind(5, nowMs() + lifetime).run();
    lastCodes_.insert(codeKey(account.email, kind), code);

    AccountMail mail;
    mail.kind = kind;
    mail.recipient = account.email;
    mail.code = code;
    mail.link = AccountActionLink{kind, code}.toUrl().toString(QUrl::FullyEncoded);
    if (kind == AccountMail::Kind::VerifyEmail) {
        mail.subject = QStringLiteral("Verify your email for %1").arg(options_.issuer);
        mail.text = QStringLiteral("Hello,\n\nOpen this link to verify your email address for %1:\n\n%2\n\n"
                                   "Or enter this code in the app: %3\n\n"
                                   "If you didn't ask to verify this address, you can ignore this email.\n")
                        .arg(options_.issuer, mail.link, code);
    } else {
        mail.subject = QStringLiteral("Reset your password for %1").arg(options_.issuer);
        mail.text = QStringLiteral("Hello,\n\nOpen this link to reset your %1 password for your %2 account:\n\n%3\n\n"
                                   "Or enter this code in the app: %4\n\n"
                                   "If you didn't ask to reset your password, you can ignore this email.\n")
                        .arg(options_.issuer, account.email, mail.link, code);
    }
    return mail;
}

QCoro::Task<> LocalAuth::sendCode(const AccountMail& mail)
{
    // A copy, and the sender too: the caller's may not outlive the wait.
    const AccountMail copy = mail;
    const AccountMailSender sender = options_.mailSender;
    if (sender)
        co_await sender(copy);
}

LocalAuth::CodeOwner LocalAuth::checkCode(const QString& code, AccountMail::Kind kind, bool spend)
{
    const auto invalid = [] {
        return err("invalid-action-code", QStringLiteral("The code is invalid. It may be malformed, expired or already used."));
    };
    auto s = statement(db_, "SELECT uid, email, expires_at FROM action_codes WHERE code_hash = ? AND kind = ?");
    s.bindOrNull(1, sha256(code.trimmed())).bindOrNull(2, kindName(kind));
    if (!s.step())
        throw invalid();
    if (s.integer(2) < nowMs())
        throw err("expired-action-code", QStringLiteral("The code has expired. Ask for a new email."));
    const CodeOwner owner{s.text(0), s.text(1)};
    // A code for an address the account no longer has proves nothing.
    const auto account = accountByUid(owner.uid);
    if (!account || account->email != owner.email)
        throw invalid();
    if (spend)
        statement(db_, "DELETE FROM action_codes WHERE uid = ? AND kind = ?").bindOrNull(1, owner.uid).bindOrNull(2, kindName(kind)).run();
    return owner;
}

QCoro::Task<> LocalAuth::sendEmailVerification()
{
    std::optional<Account> holder;
    const Account& account = requireSignedIn(holder);
    const AccountMail mail = issueCode(account, AccountMail::Kind::VerifyEmail, newActionCode());
    co_await sendCode(mail);
}

QCoro::Task<> LocalAuth::sendPasswordResetEmail(const QString& email)
{
    const QString address = normaliseEmail(email);
    if (!validEmail(address))
        throw err("invalid-email", QStringLiteral("The email address is badly formatted."));
    // The same steps whether or not the address has an account: a code is
    // made, hashed and stored in one write transaction. For an address
    // without one it goes to decoy_codes, where it opens nothing and is
    // never sent. The mail is handed over after the answer, and its failure
    // is only logged: the time the mail service takes, or its failure, must
    // not tell either.
    const QString code = newActionCode();
    const qint64 now = nowMs();
    std::optional<AccountMail> mail;
    {
        WriteTransaction tx(db_);
        statement(db_, "DELETE FROM decoy_codes WHERE expires_at < ?").bind(1, now).run();
        const auto account = accountByEmail(address);
        if (account && !account->disabled)
            mail = issueCode(*account, AccountMail::Kind::ResetPassword, code);
        else
            statement(db_, "INSERT INTO decoy_codes(code_hash, expires_at) VALUES(?, ?)").bindOrNull(1, sha256(code)).bind(2, now + kResetCodeLifetimeMs).run();
        tx.commit();
    }
    if (mail)
        QTimer::singleShot(0, [sender = options_.mailSender, m = *mail] { sendWithoutWaiting(sender, m); });
    co_return;
}

QCoro::Task<> LocalAuth::sendWithoutWaiting(AccountMailSender sender, AccountMail mail)
{
    // Its own copies: the service may be gone before the mail is handed over.
    if (!sender)
        co_return;
    try {
        co_await sender(std::move(mail));
    } catch (const std::exception& e) {
        platform::log::logFailure(platform::log::auth(), u"LocalAuth.sendPasswordResetEmail", e);
    }
}

QCoro::Task<> LocalAuth::applyActionCode(const QString& code)
{
    const CodeOwner owner = checkCode(code, AccountMail::Kind::VerifyEmail, true);
    statement(db_, "UPDATE accounts SET email_verified = 1 WHERE uid = ?").bindOrNull(1, owner.uid).run();
    if (current_ && current_->uid == owner.uid)
        refreshCurrent();
    co_return;
}

QCoro::Task<QString> LocalAuth::verifyPasswordResetCode(const QString& code)
{
    const CodeOwner owner = checkCode(code, AccountMail::Kind::ResetPassword, false);
    co_return owner.email;
}

QCoro::Task<> LocalAuth::confirmPasswordReset(const QString& code, const QString& newPassword)
{
    const QString c = code;
    const QString pw = newPassword;
    checkCode(c, AccountMail::Kind::ResetPassword, false);
    const QByteArray hash = co_await newPasswordHash(pw);
    WriteTransaction tx(db_);
    // Checked again, and spent: the code may have been used while the hash was made.
    const CodeOwner owner = checkCode(c, AccountMail::Kind::ResetPassword, true);
    // The mailbox proved itself, so the address counts as verified.
    statement(db_, "UPDATE accounts SET password_hash = ?, email_verified = 1 WHERE uid = ?")
        .bindOrNull(1, QString::fromLatin1(hash)).bindOrNull(2, owner.uid).run();
    endOtherAccess(owner.uid);
    clearFailures(owner.email);
    tx.commit();
    emit sessionsEnded(owner.uid);
    if (current_ && current_->uid == owner.uid)
        refreshCurrent();
}

QCoro::Task<TotpSecret> LocalAuth::generateTotpSecret()
{
    std::optional<Account> holder;
    const Account& account = requireSignedIn(holder);
    requireRecentLogin();
    QByteArray secret(20, Qt::Uninitialized);
    randombytes_buf(secret.data(), size_t(secret.size()));
    TotpSecret out;
    out.enrollmentSessionId = randomToken(16);
    out.secretKey = totp::base32Encode(secret);
    // One set-up at a time per session, and none past its window: a server
    // keeps those of all its connections here.
    const qint64 now = nowMs();
    for (auto it = pendingEnrolments_.begin(); it != pendingEnrolments_.end();)
        it = it->sessionHash == sessionHash_ || it->expiresAtMs < now ? pendingEnrolments_.erase(it) : std::next(it);
    pendingEnrolments_.insert(out.enrollmentSessionId, PendingEnrolment{account.uid, sessionHash_, secret, now + kEnrolmentWindowMs});
    co_return out;
}

QCoro::Task<> LocalAuth::enrollTotp(const TotpSecret& secret, const QString& code, const QString& displayName)
{
    std::optional<Account> holder;
    const Account& account = requireSignedIn(holder);
    const auto it = pendingEnrolments_.constFind(secret.enrollmentSessionId);
    if (it == pendingEnrolments_.constEnd() || it->uid != account.uid || it->sessionHash != sessionHash_ || it->expiresAtMs < nowMs())
        throw err("session-expired", QStringLiteral("The set-up has expired. Start it again."));
    const auto step = totp::matchStep(it->secret, nowMs() / 1000, code);
    if (!step)
        throw err("invalid-verification-code", QStringLiteral("The verification code is invalid or has expired."));
    const QString factorUid = randomUid();
    statement(db_, "INSERT INTO factors(uid, account_uid, factor_id, display_name, enrolled_at, secret, last_used_step) "
                   "VALUES(?, ?, 'totp', ?, ?, ?, ?)")
        .bindOrNull(1, factorUid).bindOrNull(2, account.uid).bindOrNull(3, displayName.isEmpty() ? QString() : displayName)
        .bind(4, nowMs()).bind(5, it->secret).bind(6, qint64(*step)).run();
    pendingEnrolments_.remove(secret.enrollmentSessionId);
    emit userChanged();
    co_return;
}

QCoro::Task<QList<MultiFactorInfo>> LocalAuth::enrolledFactors()
{
    std::optional<Account> holder;
    const Account& account = requireSignedIn(holder);
    co_return factorsOf(account.uid);
}

QCoro::Task<> LocalAuth::unenroll(const QString& factorUid)
{
    std::optional<Account> holder;
    const Account& account = requireSignedIn(holder);
    requireRecentLogin();
    auto s = statement(db_, "DELETE FROM factors WHERE uid = ? AND account_uid = ?");
    s.bindOrNull(1, factorUid).bindOrNull(2, account.uid).run();
    if (sqlite3_changes(db_) == 0)
        throw err("multi-factor-info-not-found", QStringLiteral("This second factor is not enrolled on the account."));
    emit userChanged();
    co_return;
}

QCoro::Task<> LocalAuth::initializeGoogleSignIn()
{
    throw err("operation-not-allowed",
        QStringLiteral("Google sign-in is not available in the desktop app. Sign in with your email and password."));
    co_return;
}

QCoro::Task<AuthUser> LocalAuth::signInWithGoogle()
{
    throw err("operation-not-allowed",
        QStringLiteral("Google sign-in is not available in the desktop app. Sign in with your email and password."));
    co_return AuthUser();
}

QList<AuthUser> LocalAuth::listUsers() const
{
    auto s = statement(db_, "SELECT uid FROM accounts ORDER BY created_at, uid");
    QList<AuthUser> out;
    while (s.step())
        if (const auto a = accountByUid(s.text(0)))
            out << toUser(*a);
    return out;
}

bool LocalAuth::hasAccount(const QString& uid) const { return !uid.isEmpty() && accountByUid(uid).has_value(); }

void LocalAuth::setUserDisabled(const QString& uid, bool disabled)
{
    statement(db_, "UPDATE accounts SET disabled = ? WHERE uid = ?").bind(1, qint64(disabled ? 1 : 0)).bindOrNull(2, uid).run();
    if (disabled) {
        statement(db_, "DELETE FROM sessions WHERE uid = ?").bindOrNull(1, uid).run();
        emit sessionsEnded(uid);
    }
}

QString LocalAuth::lastActionCodeForTesting(const QString& email, AccountMail::Kind kind) const
{
    return lastCodes_.value(codeKey(normaliseEmail(email), kind));
}

} // namespace platform
