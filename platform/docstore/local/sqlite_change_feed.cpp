/*
 * Logs each commit's changed paths in the `changes` table and hands path lists to an observer. A
 * writer calls begin() for a numbered row, record() to fill it and, once the transaction is
 * through, committed() to move the last seen number past it. collect() reads the rows after that
 * number, so it and committed() share lastSeenSeq_ under the caller's lock. The observer has its
 * own mutex.
 */
#include "platform/docstore/local/sqlite_change_feed.h"

#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_connection.h"
#include "platform/docstore/local/value_codec.h"

#include <QTimer>

#include <sqlite3.h>

namespace docstore {

namespace {

// Rows of the log older than this many commits go; a connection that fell
// further behind is told that anything may have changed.
constexpr qint64 kChangeLogKept = 10000;

// The codec encodes whole documents, so the list travels as the single field "p" of a map.
QByteArray encodePaths(const QStringList& paths)
{
    Array list;
    for (const QString& p : paths)
        list.push_back(p);
    return codec::encodeDocument(Map {{QStringLiteral("p"), Value(std::move(list))}});
}

QStringList decodePaths(const QByteArray& blob)
{
    QStringList out;
    const Map decoded = codec::decodeDocument(blob);
    const auto it = decoded.find(QStringLiteral("p"));
    if (it == decoded.end())
        return out;
    for (const Value& v : it->second.toArray())
        out << v.toString();
    return out;
}

} // namespace

SqliteChangeFeed::SqliteChangeFeed() = default;
SqliteChangeFeed::~SqliteChangeFeed() = default;

void SqliteChangeFeed::setObserver(StorageEngine::ChangeObserver observer)
{
    std::lock_guard lock(observerMutex_);
    observer_ = std::move(observer);
}

void SqliteChangeFeed::notify(const QStringList& paths)
{
    StorageEngine::ChangeObserver observer;
    {
        // Copied under the mutex but called after its release, so an observer that calls
        // setObserver() does not deadlock.
        std::lock_guard lock(observerMutex_);
        observer = observer_;
    }
    if (observer)
        observer(paths);
}

void SqliteChangeFeed::start(SqliteConnection& c, int intervalMs, std::function<void()> poll)
{
    lastSeenSeq_ = c.pragma("SELECT COALESCE(MAX(seq), 0) FROM changes");
    dataVersion_ = c.pragma("PRAGMA data_version");
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(intervalMs);
    // The timer is also the connection's context object, so resetting poll_ ends the callbacks
    // with it.
    QObject::connect(poll_.get(), &QTimer::timeout, poll_.get(), std::move(poll));
    poll_->start();
}

void SqliteChangeFeed::stopPolling() { poll_.reset(); }

qint64 SqliteChangeFeed::begin(SqliteConnection& c)
{
    Statement s = c.prepare("INSERT INTO changes (paths) VALUES (x'')");
    s.run();
    return sqlite3_last_insert_rowid(c.db);
}

void SqliteChangeFeed::record(SqliteConnection& c, qint64 seq, const QStringList& paths)
{
    {
        Statement s = c.prepare("UPDATE changes SET paths = ?1 WHERE seq = ?2");
        s.bind(1, encodePaths(paths)).bind(2, seq);
        s.run();
    }
    // Prunes on every thousandth number only: commit 12000 deletes rows up to 2000.
    if (seq % 1000 == 0) {
        Statement s = c.prepare("DELETE FROM changes WHERE seq <= ?1");
        s.bind(1, seq - kChangeLogKept);
        s.run();
    }
}

void SqliteChangeFeed::committed(qint64 seq)
{
    // A gap means another connection committed in between: the poll reads
    // its row and then this one's again, which only repeats paths.
    if (seq == lastSeenSeq_ + 1)
        lastSeenSeq_ = seq;
}

std::optional<QStringList> SqliteChangeFeed::collect(SqliteConnection& c)
{
    const qint64 version = c.pragma("PRAGMA data_version");
    // SQLite changes data_version for other connections' commits, not for this one's own, so an
    // idle poll stops here without reading the log.
    if (version == dataVersion_)
        return std::nullopt;
    dataVersion_ = version;
    QStringList changed;
    bool everything = false;
    Statement s = c.prepare("SELECT seq, paths FROM changes WHERE seq > ?1 ORDER BY seq");
    s.bind(1, lastSeenSeq_);
    bool first = true;
    while (s.step()) {
        const qint64 seq = s.integer(0);
        // Having seen 5, a first row of 9 means that 6 to 8 cannot be reported.
        if (first && seq != lastSeenSeq_ + 1)
            everything = true; // the log was pruned past what we saw
        first = false;
        // Moved on before decoding, so an unreadable row is reported once and not met again at the
        // next poll.
        lastSeenSeq_ = seq;
        try {
            changed << decodePaths(s.blob(1));
        } catch (const StoreError&) {
            everything = true;
        }
    }
    if (everything)
        return QStringList();
    // An empty list would mean "anything may have changed", so rows that name no paths give
    // nothing instead.
    if (changed.isEmpty())
        return std::nullopt;
    return changed;
}

} // namespace docstore
