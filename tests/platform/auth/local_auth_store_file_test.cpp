#include "auth_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace local_auth_store_file_test {

using testing_support::await;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An account store of the current version, made by the service itself.
void makeOwnStore(const QString& folder)
{
    platform::LocalAuth::Options o;
    o.dataDirectory = folder;
    o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
    platform::LocalAuth auth(o);
    await(auth.createUserWithEmailAndPassword(kEmail, kPassword));
}

QString openingFailure(const QString& folder, QString* code = nullptr)
{
    platform::LocalAuth::Options o;
    o.dataDirectory = folder;
    o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
    try {
        platform::LocalAuth auth(o);
    } catch (const platform::AuthError& e) {
        if (code)
            *code = e.code();
        return e.message();
    }
    return {};
}

} // namespace

// What the data folder held before: another program's file, one that is
// not a database, or our own from a newer version. Each is refused before
// anything is written: not a byte of it changed, no journal left beside it,
// no tables added.
TEST(LocalAuthStoreFile, AFileThatIsNotOursIsRefusedAndLeftAsItWas)
{
    const struct {
        const char* name;
        std::function<void(const QString& file)> make;
        const char* said;
    } cases[] = {
        {"another program's tables",
         [](const QString& f) {
             runSql(f, "PRAGMA journal_mode=DELETE; CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); "
                       "INSERT INTO notes(body) VALUES ('keep');");
         },
         "another program's tables"},
        // A read-only look at a WAL file would leave -wal and -shm behind.
        {"another program's file in WAL mode",
         [](const QString& f) { runSql(f, "PRAGMA journal_mode=WAL; CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('keep');"); },
         "another program's tables"},
        {"a table named like ours among others, at a version we know",
         [](const QString& f) {
             runSql(f, "CREATE TABLE accounts(uid TEXT); CREATE TABLE invoices(n INTEGER); PRAGMA user_version=1;");
         },
         "another program's tables"},
        {"a view of another program's, at version 0",
         [](const QString& f) { runSql(f, "CREATE VIEW answer AS SELECT 42;"); }, "another program's tables"},
        {"not a database", [](const QString& f) { writeBytes(f, QByteArray(4096, 'j')); }, "not a database"},
        {"a text file", [](const QString& f) { writeBytes(f, "uid,email\n1,ada@example.com\n"); }, "not a database"},
        {"our own, from a newer version",
         [](const QString& f) {
             makeOwnStore(QFileInfo(f).path());
             runSql(f, "PRAGMA journal_mode=DELETE; PRAGMA user_version=3;");
         },
         "newer version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("accounts.db"));
        c.make(file);
        ASSERT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
        const QByteArray before = fileHash(file);
        const QFile::Permissions mode = QFile::permissions(file);

        QString code;
        const QString message = openingFailure(dir.path(), &code);
        EXPECT_EQ(code.toStdString(), "failed-precondition");
        EXPECT_TRUE(message.contains(QLatin1String(c.said))) << message.toStdString();
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("left unchanged"))) << message.toStdString();

        EXPECT_EQ(fileHash(file), before);
        EXPECT_EQ(QFile::permissions(file), mode);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("accounts.db")});
        // Asked again, the same answer: the first refusal changed nothing to
        // make the second one differ.
        EXPECT_EQ(openingFailure(dir.path()), message);
    }
}

// An empty or missing file, and our own file of every earlier version,
// still open and keep what they hold.
TEST(LocalAuthStoreFile, OurOwnFilesOfEveryVersionOpen)
{
    const struct {
        const char* name;
        std::function<void(const QString& file)> make;
        bool hasAccount;
    } cases[] = {
        {"no file", [](const QString&) {}, false},
        {"an empty file", [](const QString& f) { writeBytes(f, {}); }, false},
        {"the current version", [](const QString& f) { makeOwnStore(QFileInfo(f).path()); }, true},
        {"version 1, before sessions recorded their last use",
         [](const QString& f) {
             makeOwnStore(QFileInfo(f).path());
             runSql(f, "ALTER TABLE sessions DROP COLUMN last_used_at; DROP TABLE decoy_codes; PRAGMA user_version=1;");
         },
         true},
        // The tables are made before the version is written: a first start
        // stopped between the two left a file at version 0 with our tables.
        {"a first start stopped before it wrote the version",
         [](const QString& f) {
             makeOwnStore(QFileInfo(f).path());
             runSql(f, "PRAGMA user_version=0;");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("accounts.db"));
        c.make(file);

        platform::LocalAuth::Options o;
        o.dataDirectory = dir.path();
        o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        std::unique_ptr<platform::LocalAuth> auth;
        ASSERT_NO_THROW(auth = std::make_unique<platform::LocalAuth>(o));
        if (c.hasAccount)
            EXPECT_EQ(await(auth->signInWithEmailAndPassword(kEmail, kPassword)).email, kEmail);
        else
            EXPECT_EQ(await(auth->createUserWithEmailAndPassword(kEmail, kPassword)).email, kEmail);
        auth.reset();
        EXPECT_EQ(openingFailure(dir.path()), QString()) << "and opens again after";
    }
}

} // namespace local_auth_store_file_test
