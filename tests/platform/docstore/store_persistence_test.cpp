/*
 * Checks what the store leaves on disk: commits that survive reopening and killed writers, refused
 * files that keep their exact bytes, and file modes that only the owner can use. The tests look at
 * the files from outside the engine, through hashes, plain SQLite connections and stat. For the
 * refusal cases the order matters: whatever prepared the file is closed first, then the hash is
 * taken, and only then does the engine try to open it.
 */
#include "tests/platform/docstore/store_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>

#include <set>

using namespace docstore;

namespace {

// Gives an empty array if the file cannot be opened, which differs from any real digest, as
// SHA-256 yields 32 bytes.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Reads the first column of the first row over a connection of its own, and gives -1 when the
// statement yields no row.
qint64 pragmaOf(const QString& path, const char* pragma)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &s, nullptr);
    qint64 v = -1;
    if (sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    // The statement must go before the connection: sqlite3_close refuses to close while a prepared
    // statement remains.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

// Opens and at once closes an engine on the path. A null string means that it opened, otherwise
// the result is the code of the StoreError thrown.
QString codeOfOpening(const QString& path)
{
    try {
        SqliteEngine engine(path);
    } catch (const StoreError& e) {
        return e.code();
    }
    return {};
}

} // namespace

TEST_F(SqliteStoreTest, CommitsSurviveReopeningAndTheFileRecordsItsVersion)
{
    run(store().doc("p/1").set(Map {{"v", 1}}));
    // The fixture's own handles go first, so that the version and the document below are read from
    // the file and not from live objects.
    store_.reset();
    engine_.reset();
    EXPECT_EQ(pragmaOf(filePath(), "PRAGMA user_version"), SqliteEngine::kSchemaVersion);
    auto reopened = openSecond();
    EXPECT_EQ(run(reopened->doc("p/1").get()).get("v").toInteger(), 1);
}

TEST(StoreFile, UnusableFilesAreRefusedAndLeftAsTheyAre)
{
    QTemporaryDir dir;
    const QString newer = dir.filePath(QStringLiteral("newer.db"));
    {
        // The scope closes the engine before the raw connection edits the file. As the engine
        // itself has just created it, the changed version is the only reason left to refuse it.
        SqliteEngine engine(newer);
    }
    sqlite3* db = nullptr;
    sqlite3_open(newer.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray before = fileHash(newer);
    EXPECT_EQ(codeOfOpening(newer), QStringLiteral("failed-precondition"));
    EXPECT_EQ(fileHash(newer), before);
    EXPECT_EQ(pragmaOf(newer, "PRAGMA user_version"), 99);

    const QString junk = dir.filePath(QStringLiteral("junk.db"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Closing the block flushes these bytes before the hash is taken. They lack the SQLite
        // file header, so the content is at fault, not the version.
        f.write(QByteArray(4096, 'j'));
    }
    const QByteArray junkBefore = fileHash(junk);
    EXPECT_EQ(codeOfOpening(junk), QStringLiteral("data-loss"));
    EXPECT_EQ(fileHash(junk), junkBefore);

    // Here the parent folders do not exist, which is reported with a different code than a file
    // with bad content.
    EXPECT_EQ(codeOfOpening(dir.filePath(QStringLiteral("no/such/folder/x.db"))), QStringLiteral("unavailable"));
}

// Another program's SQLite file is only looked at: not switched to WAL, no
// table added, not a byte changed.
TEST(StoreFile, AForeignDatabaseIsRefusedWithoutAnyChange)
{
    QTemporaryDir dir;
    // The third case ends with only a view, because dropping t drops its index too. A check that
    // looked for tables alone would take that file for an empty one.
    const struct {
        const char* name;
        const char* sql;
        const char* journalMode;
        char formatByte; // file format bytes 18 and 19: 2 in WAL mode, 1 otherwise
    } cases[] = {
        {"other tables", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('keep');",
         "DELETE", 1},
        {"other tables and a version", "CREATE TABLE notes (body TEXT); PRAGMA user_version = 3;", "DELETE", 1},
        {"an index only", "CREATE TABLE t (a); CREATE INDEX t_a ON t (a); DROP TABLE t; CREATE VIEW v AS SELECT 1;", "DELETE", 1},
        // Even a read-only look at a file in WAL mode leaves -wal and -shm
        // beside it, unless it is read as immutable.
        {"other tables in WAL mode", "CREATE TABLE notes (body TEXT); INSERT INTO notes (body) VALUES ('keep');", "WAL", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".db"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        // The mode is set before the tables are made, and WAL mode is recorded in the file, so it
        // is still in force when the engine looks at it.
        ASSERT_EQ(sqlite3_exec(db, (QByteArray("PRAGMA journal_mode = ") + c.journalMode).constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // Closing the last connection normally folds the log into the main file and deletes it.
        // With no -wal left, the hash covers all the data, and a -wal found later must come from
        // the engine.
        ASSERT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
        const QByteArray before = fileHash(file);

        EXPECT_EQ(codeOfOpening(file), QStringLiteral("failed-precondition"));
        EXPECT_EQ(fileHash(file), before);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-shm")));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray header = f.read(20);
        EXPECT_EQ(header.at(18), c.formatByte);
        EXPECT_EQ(header.at(19), c.formatByte);
    }
}

TEST(StoreFile, ANewDataFileAndItsJournalsAreTheOwnersAloneWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("orvello.db"));
    // Under 022 a file created with mode 0666 would end up as 0644, so finding 0600 shows that the
    // umask did not decide it. The umask belongs to the whole process and is therefore put back
    // after the block.
    const mode_t previous = ::umask(022);
    {
        auto engine = std::make_shared<SqliteEngine>(file);
        DocumentStore store(engine);
        // The commit brings the -wal and -shm files into being. They are checked while the engine
        // is open, since closing the last connection normally deletes them.
        testing_support::await(store.doc("p/1").set(Map {{"v", 1}}));
        for (const QString& path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")}) {
            SCOPED_TRACE(path.toStdString());
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    ::umask(previous);
    // An existing file of ours still opens as before.
    SqliteEngine reopened(file);
    EXPECT_EQ(reopened.getDocumentNow(QStringLiteral("p/1"))->data.at(QStringLiteral("v")).toInteger(), 1);
}

// A writer killed at a random moment loses nothing it acknowledged and
// leaves no commit half-applied.
TEST(StoreCrash, KilledWritersLeaveEveryAcknowledgedCommitWhole)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/docstore_crash_writer");
    ASSERT_TRUE(QFile::exists(helper)) << helper.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("crash.db"));
    // The fixed seed repeats the same sequence of delays on every run, though where each kill
    // lands still depends on the machine.
    QRandomGenerator rng(7);
    std::set<qint64> acknowledged;
    qint64 next = 0;
    for (int trial = 0; trial < 100; ++trial) {
        QProcess writer;
        writer.start(helper, {file, QString::number(next)});
        ASSERT_TRUE(writer.waitForStarted());
        // Waits up to two seconds for the first output, so that the kill tends to land among
        // commits and not during startup.
        writer.waitForReadyRead(2000);
        // The upper bound is exclusive, so the delay is 1 to 24 milliseconds.
        QThread::msleep(rng.bounded(1, 25));
        writer.kill(); // SIGKILL
        writer.waitForFinished();
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            if (line.startsWith("ack ")) {
                acknowledged.insert(line.mid(4).toLongLong());
                // Keeps next one past the highest acknowledged number. If that is 41, next becomes
                // 42, and the step after the loop starts the following writer at 1042, clear of
                // commits that were made but never acknowledged.
                next = std::max(next, line.mid(4).toLongLong() + 1);
            }
        }
        next += 1000; // a fresh range, whatever the killed writer had started
    }
    // Without enough acknowledged commits the checks below would pass while proving little.
    ASSERT_GT(acknowledged.size(), 100u);

    DocumentStore store(std::make_shared<SqliteEngine>(file));
    const auto all = testing_support::await(store.collection("crash").get());
    std::set<qint64> present;
    for (const auto& d : all.docs()) {
        const qint64 i = d.get("i").toInteger();
        present.insert(i);
        // Each commit wrote a document and its mirror: both or neither.
        EXPECT_TRUE(testing_support::await(store.doc(QStringLiteral("mirror/%1").arg(i)).get()).exists()) << i;
        EXPECT_EQ(d.get("payload").toString().size(), 2000);
    }
    // Only this direction is required: a writer may be killed after a commit but before
    // acknowledging it, so present can hold more than acknowledged.
    for (qint64 i : acknowledged)
        EXPECT_TRUE(present.count(i)) << "acknowledged commit " << i << " is missing";
    // Every document was found to have its mirror, so equal counts also rule out a mirror without
    // its document.
    EXPECT_EQ(testing_support::await(store.collection("mirror").count()), qint64(present.size()));
}
