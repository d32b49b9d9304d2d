#pragma once

#include "platform/docstore/storage_engine.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <string>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sqlite {
class Statement;
}

namespace docstore {

struct PendingCommit {
    QString commitId;
    std::vector<WriteOperation> writes;
};

// One account's writes that the server has not acknowledged, in the order
// they were made, and the server's version ("base") of every document they
// touch, so that the cache can be worked out again from the base and the
// writes still queued: after a refusal, or after a crash between queueing a
// write and applying it to the cache. A base without queued writes is a
// document whose write was answered but not yet read back from the server.
//
// A file of its own beside the cache (the cache's engine refuses tables it
// does not know), readable by its owner only. Everything is also held in
// memory; the file is written before each call returns.
class PendingQueue {
public:
    // Opens or creates the file; throws StoreError when it cannot be used.
    explicit PendingQueue(const QString& filePath);
    ~PendingQueue();
    PendingQueue(const PendingQueue&) = delete;
    PendingQueue& operator=(const PendingQueue&) = delete;

    const std::deque<PendingCommit>& commits() const { return commits_; }
    bool empty() const { return commits_.empty(); }

    bool hasBase(const QString& path) const { return bases_.contains(path); }
    // The server's version (nothing: missing there); only for hasBase().
    std::optional<StoredDocument> base(const QString& path) const { return bases_.value(path); }
    QStringList basePaths() const { return bases_.keys(); }
    // Some queued commit writes the path.
    bool isPending(const QString& path) const { return touching_.value(path) > 0; }
    // Paths with a base and no queued write.
    QStringList unresolvedPaths() const;
    // Paths some queued commit writes.
    QStringList pendingPaths() const { return touching_.keys(); }

    // Queues `commit` and records (or replaces) the bases in `bases`, in one
    // transaction.
    void append(const PendingCommit& commit, const std::vector<std::pair<QString, std::optional<StoredDocument>>>& newBases);
    void remove(const QString& commitId);
    void setBase(const QString& path, const std::optional<StoredDocument>& doc);
    void dropBases(const QStringList& paths);

    QString filePath() const { return filePath_; }

private:
    void exec(const char* sql);
    // The statement for `sql`, prepared once: each write to the queue runs
    // a few of them.
    platform::sqlite::Statement statement(const char* sql);
    void count(const PendingCommit& commit, int delta);

    QString filePath_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::deque<PendingCommit> commits_;
    QHash<QString, std::optional<StoredDocument>> bases_;
    QHash<QString, int> touching_;
};

} // namespace docstore
