#pragma once

// A store connection whose next commit waits until the test lets it go on,
// or fails it: what a slow or lost network gives a save that is under way.

#include "app/shared/utils/pending_result.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/docstore/storage_engine.h"

#include <memory>

namespace expenses_test_support {

class HeldCommitEngine final : public docstore::StorageEngine {
public:
    explicit HeldCommitEngine(const QString& file)
        : inner_(std::make_shared<docstore::SqliteEngine>(file))
    {
    }

    // The next commit waits for release().
    void holdNextCommit()
    {
        gate_ = orvello::PendingResult<bool>();
        holding_ = true;
    }
    bool isCommitWaiting() const { return waiting_; }
    // Lets the waiting commit through, or fails it as an unreachable store.
    void release(bool succeed) { gate_.resolve(succeed); }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        co_return co_await inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        co_return co_await inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override
    {
        co_return co_await inner_->count(std::move(query));
    }
    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        if (holding_) {
            holding_ = false;
            waiting_ = true;
            const orvello::PendingResult<bool> gate = gate_;
            const std::optional<bool> go = co_await gate.wait();
            waiting_ = false;
            if (!go.value_or(false))
                throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        }
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
    orvello::PendingResult<bool> gate_;
    bool holding_ = false;
    bool waiting_ = false;
};

} // namespace expenses_test_support
