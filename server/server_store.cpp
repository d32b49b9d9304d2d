/*
 * Puts a thin engine, Tap, between the document store and the engine that holds the data. Reads,
 * writes and watches pass straight through, but a change observer set on the Tap stays there and
 * never reaches the inner engine. Observers therefore hear only of the paths handed to
 * ServerStore::changed(), which passes them on to the Tap.
 */
#include "server/server_store.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/storage_engine.h"

#include <mutex>

namespace orvello::server {

// Everything goes to the served engine except the change observer, which
// is kept here and called by changed().
class ServerStore::Tap final : public docstore::StorageEngine {
public:
    // `inner` must not be null: the forwarding methods use it unchecked.
    explicit Tap(std::shared_ptr<docstore::StorageEngine> inner)
        : inner_(std::move(inner))
    {
    }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        // Not a coroutine itself: the inner engine's task is returned as it is, so its result or
        // exception reaches the caller unchanged. The other forwarding methods work the same way.
        return inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        return inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes,
        std::vector<docstore::ReadVersion> expected) override
    {
        return inner_->commit(std::move(writes), std::move(expected));
    }
    QCoro::Task<docstore::DocumentRead> readDocument(QString path, docstore::ReadOptions options) override
    {
        return inner_->readDocument(std::move(path), options);
    }
    QCoro::Task<docstore::QueryRead> readQuery(docstore::QueryDefinition query, docstore::ReadOptions options) override
    {
        return inner_->readQuery(std::move(query), options);
    }
    QCoro::Task<docstore::Timestamp> commitTransaction(std::vector<docstore::WriteOperation> writes,
        std::vector<docstore::ReadVersion> expected) override
    {
        // Forwarded separately from commit(), so that the inner engine's own transaction handling
        // runs.
        return inner_->commitTransaction(std::move(writes), std::move(expected));
    }
    std::shared_ptr<docstore::Watch> watch(const docstore::ListenTarget& target) override { return inner_->watch(target); }

    void setChangeObserver(ChangeObserver observer) override
    {
        std::lock_guard lock(mutex_);
        // Replaces the earlier observer; an empty function turns notification off.
        observer_ = std::move(observer);
    }

    void changed(const QStringList& paths)
    {
        ChangeObserver observer;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called outside it: the mutex isn't recursive, so an
            // observer that called setChangeObserver() would otherwise deadlock. One replaced at
            // this moment may still get this call.
            observer = observer_;
        }
        // With no observer set the paths are dropped, not kept for a later one.
        if (observer)
            observer(paths);
    }

private:
    std::shared_ptr<docstore::StorageEngine> inner_;
    std::mutex mutex_;
    ChangeObserver observer_;
};

// The store is given the Tap, not the engine. Members are built in the order the class declares
// them, so tap_ must be declared before store_.
ServerStore::ServerStore(std::shared_ptr<docstore::StorageEngine> engine)
    : tap_(std::make_shared<Tap>(std::move(engine)))
    , store_(std::make_shared<docstore::DocumentStore>(tap_))
{
}

ServerStore::~ServerStore() = default;

void ServerStore::changed(const QStringList& paths) { tap_->changed(paths); }

} // namespace orvello::server
