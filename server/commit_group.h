#pragma once

#include "platform/docstore/storage_engine.h"

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <vector>

namespace orvello::server {

// The server's commits on their way to the engine. Commits that arrive
// while the engine is busy making earlier ones durable wait and then go to
// it together (StorageEngine::commitGroup), so that one sync makes all of
// them durable: under many writers the sync, not the work, is what limits
// commits. Each is answered only once its group is durable, and a group
// keeps the order its commits arrived in, so one connection's commits,
// which the server sends one after the other, keep theirs.
//
// Off, every commit goes to the engine alone and at once.
class CommitGroup : public std::enable_shared_from_this<CommitGroup> {
public:
    CommitGroup(std::shared_ptr<docstore::StorageEngine> engine, QObject* context, bool together);
    ~CommitGroup();
    CommitGroup(const CommitGroup&) = delete;
    CommitGroup& operator=(const CommitGroup&) = delete;

    // As StorageEngine::commit. Throws "unavailable" when stop() comes
    // before the commit's group went to the engine (nothing of it applied).
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes,
        std::vector<docstore::ReadVersion> expected);

    // Fails the commits still waiting for their group.
    void stop();

    // The groups sent to the engine and the commits in them, for tests and
    // benchmarks.
    qint64 groupsSent() const { return groups_; }
    qint64 commitsSent() const { return commits_; }
    // The commits waiting for the next group.
    qsizetype waiting() const { return qsizetype(queue_.size()); }

private:
    struct Pending;
    struct Awaiter;
    void scheduleFlush();
    QCoro::Task<> flush();

    std::shared_ptr<docstore::StorageEngine> engine_;
    QPointer<QObject> context_;
    bool together_ = true;
    // A group is with the engine, or one will start from the event loop.
    bool flushing_ = false;
    std::vector<std::shared_ptr<Pending>> queue_;
    qint64 groups_ = 0;
    qint64 commits_ = 0;
};

} // namespace orvello::server
