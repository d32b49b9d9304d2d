#include "server/commit_group.h"

#include "platform/docstore/errors.h"

#include <QMetaObject>

namespace orvello::server {

struct CommitGroup::Pending {
    docstore::GroupedCommit commit;
    docstore::CommitOutcome outcome;
    bool done = false;
    std::coroutine_handle<> waiter;

    void finish(docstore::CommitOutcome result)
    {
        outcome = std::move(result);
        done = true;
        if (const auto w = std::exchange(waiter, {}))
            w.resume();
    }
};

// Holds no owner and throws nothing: the waiting coroutine keeps the
// pending commit, and reads its outcome once resumed.
struct CommitGroup::Awaiter {
    Pending* pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { pending->waiter = waiter; }
    void await_resume() const noexcept {}
};

CommitGroup::CommitGroup(std::shared_ptr<docstore::StorageEngine> engine, QObject* context, bool together)
    : engine_(std::move(engine))
    , context_(context)
    , together_(together)
{
}

CommitGroup::~CommitGroup() = default;

QCoro::Task<docstore::Timestamp> CommitGroup::commit(std::vector<docstore::WriteOperation> writes,
    std::vector<docstore::ReadVersion> expected)
{
    if (!together_) {
        // Named, not a temporary of the awaiting expression, which a
        // failure thrown out of it would end twice.
        QCoro::Task<docstore::Timestamp> alone = engine_->commit(std::move(writes), std::move(expected));
        const docstore::Timestamp time = co_await std::move(alone);
        co_return time;
    }
    auto pending = std::make_shared<Pending>();
    pending->commit.writes = std::move(writes);
    pending->commit.expected = std::move(expected);
    queue_.push_back(pending);
    scheduleFlush();
    co_await Awaiter {pending.get()};
    if (pending->outcome.error)
        std::rethrow_exception(pending->outcome.error);
    co_return pending->outcome.time;
}

void CommitGroup::scheduleFlush()
{
    if (flushing_ || queue_.empty())
        return;
    flushing_ = true;
    // From the event loop, once it has read what the connections sent in
    // the meantime: those commits join this group instead of each waiting
    // for a sync of its own.
    QMetaObject::invokeMethod(
        context_.data(),
        [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->flush();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> CommitGroup::flush()
{
    const auto self = shared_from_this();
    std::vector<std::shared_ptr<Pending>> group = std::exchange(queue_, {});
    if (group.empty()) {
        flushing_ = false;
        co_return;
    }
    std::vector<docstore::GroupedCommit> commits;
    commits.reserve(group.size());
    for (const auto& p : group)
        commits.push_back(std::move(p->commit));
    ++groups_;
    commits_ += qint64(group.size());
    std::vector<docstore::CommitOutcome> outcomes;
    QCoro::Task<std::vector<docstore::CommitOutcome>> sent = engine_->commitGroup(std::move(commits));
    try {
        outcomes = co_await std::move(sent);
    } catch (...) {
        outcomes.assign(group.size(), docstore::CommitOutcome {{}, std::current_exception()});
    }
    if (outcomes.size() != group.size()) {
        const auto lost = std::make_exception_ptr(
            docstore::StoreError::internal(QStringLiteral("The engine answered a group of commits in part.")));
        outcomes.assign(group.size(), docstore::CommitOutcome {{}, lost});
    }
    flushing_ = false;
    // The commits that came while this group was with the engine go next,
    // as one group; they are started before this group's answers, which
    // may start more of them.
    scheduleFlush();
    for (std::size_t i = 0; i < group.size(); ++i)
        group[i]->finish(std::move(outcomes[i]));
}

void CommitGroup::stop()
{
    const auto failure = std::make_exception_ptr(
        docstore::StoreError(QStringLiteral("unavailable"), QStringLiteral("The server is stopping.")));
    for (const auto& p : std::exchange(queue_, {}))
        p->finish(docstore::CommitOutcome {{}, failure});
}

} // namespace orvello::server
