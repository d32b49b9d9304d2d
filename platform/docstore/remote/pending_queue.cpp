/*
 * Keeps queued commits and base documents in an SQLite file, with copies in memory that answer the
 * lookups. The constructor opens the file and loads both tables; after that, a change goes to the
 * file first and to commits_, bases_ and touching_ only once that has succeeded, so a database
 * error leaves memory as it was. touching_ is not stored: count() derives it from the commits as
 * they come and go.
 */
#include "platform/docstore/remote/pending_queue.h"

#include "platform/core/local/sqlite_statement.h"
#include "platform/core/log.h"
#include "platform/docstore/errors.h"
#include "platform/wire/wire_codec.h"

#include <QCborArray>
#include <QCborValue>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace docstore {

namespace {

using platform::sqlite::Statement;

// The unused stage is part of the signature because the Statement helpers take this function as
// their error handler.
[[noreturn]] void fail(sqlite3* db, int rc, platform::sqlite::Stage)
{
    throw StoreError::internal(QStringLiteral("The queue of pending writes could not be used: %1")
                                   .arg(platform::sqlite::errorText(db, rc)));
}

QByteArray encodeDocument(const std::optional<StoredDocument>& doc)
{
    if (!doc)
        return {};
    return QCborValue(wire::toCbor(*doc)).toCbor();
}

QCborValue parse(QByteArrayView bytes)
{
    QCborParserError error;
    // Copied first, as a view of a column does not outlast the statement's next step.
    QCborValue value = QCborValue::fromCbor(bytes.toByteArray(), &error);
    if (error.error != QCborError::NoError)
        throw wire::WireError::invalid(error.errorString());
    return value;
}

} // namespace

PendingQueue::PendingQueue(const QString& filePath)
    : filePath_(filePath)
{
    // The open() below only creates: a file already there keeps its mode, and any other failure is
    // left for SQLite to report.
    const QByteArray path = filePath.toUtf8();
    // What waits to be sent is the user's data: private from the start, as
    // SQLite gives its -wal and -shm files the data file's mode.
    if (const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
        (void)::fchmod(fd, 0600);
        ::close(fd);
    }
    // NOMUTEX leaves out SQLite's own lock on the connection, and this class adds none, so calls
    // must not overlap between threads.
    const int rc = sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        // A failed open can still leave a handle to close, so the check sits inside the try.
        if (rc != SQLITE_OK)
            fail(db_, rc, platform::sqlite::Stage::Run);
        sqlite3_extended_result_codes(db_, 1);
        // Set ahead of the statements that need a lock, so that they wait up to ten seconds for
        // another connection instead of failing at once.
        sqlite3_busy_timeout(db_, 10000);
        exec("PRAGMA journal_mode=WAL");
        // A commit is in the log before it returns, so a killed process
        // loses none; only a crash of the whole machine may take the last.
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS pending (seq INTEGER PRIMARY KEY, commit_id TEXT NOT NULL UNIQUE, writes BLOB NOT NULL);"
             "CREATE TABLE IF NOT EXISTS base (path TEXT PRIMARY KEY, doc BLOB) WITHOUT ROWID;");

        // SQLite gives a new row one more than the largest seq present, so this order is the order
        // of queueing even after removals.
        Statement commits = Statement::prepare(db_, "SELECT commit_id, writes FROM pending ORDER BY seq", fail);
        while (commits.step()) {
            PendingCommit c;
            c.commitId = commits.text(0);
            try {
                c.writes = wire::writesFromCbor(parse(commits.blobView(1)));
            } catch (const StoreError& e) {
                // Left in the file for a later version to read; sending what
                // cannot be read would send something else.
                platform::log::logFailure(platform::log::store(), u"PendingQueue.open", e);
                continue;
            }
            // Has to come before the move, which takes the writes out of `c`.
            count(c, 1);
            commits_.push_back(std::move(c));
        }
        Statement bases = Statement::prepare(db_, "SELECT path, doc FROM base", fail);
        while (bases.step()) {
            std::optional<StoredDocument> doc;
            const QByteArrayView bytes = bases.blobView(1);
            if (!bytes.isEmpty()) {
                try {
                    doc = wire::storedDocumentFromCbor(parse(bytes));
                } catch (const StoreError& e) {
                    // The server's version is read again once nothing is
                    // queued for it.
                    platform::log::logFailure(platform::log::store(), u"PendingQueue.open", e);
                    doc.reset();
                }
            }
            bases_.insert(bases.text(0), doc);
        }
    } catch (...) {
        // The destructor does not run when the constructor throws. Both statements above are local
        // to the try block, so they are gone by now.
        sqlite3_close(db_);
        throw;
    }
}

PendingQueue::~PendingQueue()
{
    // sqlite3_close() refuses to close a connection that still has prepared statements, so they go
    // first.
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

Statement PendingQueue::statement(const char* sql)
{
    auto it = statements_.find(sql);
    // If preparing throws, nothing has been added to the map and the next call tries again.
    if (it == statements_.end())
        it = statements_.emplace(sql, platform::sqlite::preparePersistent(db_, sql, fail)).first;
    return Statement::reuse(db_, it->second, fail);
}

void PendingQueue::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db_, rc, platform::sqlite::Stage::Run);
}

void PendingQueue::count(const PendingCommit& commit, int delta)
{
    // A commit counts once for a path however often it writes it. Two commits on one path give 2;
    // removing one leaves 1, and removing the other drops the entry, which pendingPaths() needs
    // since it lists the keys.
    QSet<QString> seen;
    for (const WriteOperation& w : commit.writes) {
        if (seen.contains(w.path))
            continue;
        seen.insert(w.path);
        const int n = touching_.value(w.path) + delta;
        if (n > 0)
            touching_.insert(w.path, n);
        else
            touching_.remove(w.path);
    }
}

QStringList PendingQueue::unresolvedPaths() const
{
    QStringList out;
    for (auto it = bases_.begin(); it != bases_.end(); ++it)
        if (!isPending(it.key()))
            out << it.key();
    return out;
}

void PendingQueue::append(const PendingCommit& commit, const std::vector<std::pair<QString, std::optional<StoredDocument>>>& newBases)
{
    // Takes the write lock at once, so a wait for another writer ends or fails here, where there
    // is nothing to roll back.
    exec("BEGIN IMMEDIATE");
    try {
        Statement add = statement("INSERT INTO pending (commit_id, writes) VALUES (?1, ?2)");
        add.bind(1, commit.commitId).bind(2, QCborValue(wire::toCbor(commit.writes)).toCbor());
        add.run();
        for (const auto& [path, doc] : newBases) {
            Statement b = statement("INSERT OR REPLACE INTO base (path, doc) VALUES (?1, ?2)");
            b.bind(1, path);
            // NULL records that the server has no such document; the constructor reads the empty
            // column back as an empty optional.
            if (doc)
                b.bind(2, encodeDocument(doc));
            else
                b.bindOrNull(2, QString());
            b.run();
        }
        exec("COMMIT");
    } catch (...) {
        // Called directly because exec() would throw if the rollback failed, and hide the error
        // being passed on.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    for (const auto& [path, doc] : newBases)
        bases_.insert(path, doc);
    count(commit, 1);
    commits_.push_back(commit);
}

void PendingQueue::remove(const QString& commitId)
{
    // An id that is not queued deletes nothing and is no error. The bases stay, so a path with no
    // other queued commit now shows up in unresolvedPaths().
    Statement s = statement("DELETE FROM pending WHERE commit_id = ?1");
    s.bind(1, commitId);
    s.run();
    for (auto it = commits_.begin(); it != commits_.end(); ++it) {
        if (it->commitId == commitId) {
            count(*it, -1);
            // Invalidates the iterator, so the loop has to stop here. `commitId` may refer to the
            // erased element and must not be read afterwards.
            commits_.erase(it);
            break;
        }
    }
}

void PendingQueue::setBase(const QString& path, const std::optional<StoredDocument>& doc)
{
    // A single statement is a transaction of its own, so no BEGIN is needed.
    Statement s = statement("INSERT OR REPLACE INTO base (path, doc) VALUES (?1, ?2)");
    s.bind(1, path);
    if (doc)
        s.bind(2, encodeDocument(doc));
    else
        s.bindOrNull(2, QString());
    s.run();
    bases_.insert(path, doc);
}

void PendingQueue::dropBases(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // One transaction, so a failure part way leaves the whole list in place. Paths are not checked
    // against queued commits; that is up to the caller.
    exec("BEGIN IMMEDIATE");
    try {
        for (const QString& path : paths) {
            Statement s = statement("DELETE FROM base WHERE path = ?1");
            s.bind(1, path);
            s.run();
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    for (const QString& path : paths)
        bases_.remove(path);
}

} // namespace docstore
