#pragma once

#include "platform/docstore/storage_engine.h"

#include <QStringList>

#include <functional>

#include <memory>
#include <mutex>
#include <optional>

class QTimer;

namespace docstore {

struct SqliteConnection;

// Tells the engine's observer what changed: the paths this connection's
// commits wrote at once, and other connections' commits when a poll finds
// them in the file's change log. Each commit adds one row to that log.
class SqliteChangeFeed {
public:
    SqliteChangeFeed();
    ~SqliteChangeFeed();
    SqliteChangeFeed(const SqliteChangeFeed&) = delete;
    SqliteChangeFeed& operator=(const SqliteChangeFeed&) = delete;

    void setObserver(StorageEngine::ChangeObserver observer);
    // Calls the observer (outside the engine's lock: it may read).
    void notify(const QStringList& paths);

    // Under the engine's lock, with the file open: starts from what the
    // log holds now, and calls `poll` every `intervalMs` on this thread.
    void start(SqliteConnection& c, int intervalMs, std::function<void()> poll);
    void stopPolling();

    // Inside a write transaction: the commit's sequence number, with its
    // log row made (and filled by record()).
    qint64 begin(SqliteConnection& c);
    void record(SqliteConnection& c, qint64 seq, const QStringList& paths);
    // After the transaction committed.
    void committed(qint64 seq);

    // Under the engine's lock: the paths other connections changed since
    // the last look (empty for "anything may have changed"), or nothing
    // when no commit came in.
    std::optional<QStringList> collect(SqliteConnection& c);

private:
    std::mutex observerMutex_;
    StorageEngine::ChangeObserver observer_;
    std::unique_ptr<QTimer> poll_;
    qint64 lastSeenSeq_ = 0;
    qint64 dataVersion_ = -1;
};

} // namespace docstore
