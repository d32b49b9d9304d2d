#pragma once

#include "platform/docstore/storage_engine.h"

#include <memory>
#include <vector>

namespace testing_server {

// The served engine with another writer's change slipped in just before
// the server's next commits, between the verdict and the write: what a
// second server process on the same database can do at any time.
class InterleavingEngine final : public docstore::StorageEngine {
public:
    explicit InterleavingEngine(std::shared_ptr<docstore::StorageEngine> inner)
        : inner_(std::move(inner))
    {
    }

    // The next `times` commits find `change` made just before them.
    void interleave(docstore::WriteOperation change, int times)
    {
        change_ = std::move(change);
        times_ = times;
    }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        return inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        return inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        const auto inner = inner_;
        if (times_ > 0) {
            --times_;
            // A counter, so that each change is a new version.
            docstore::WriteOperation change = change_;
            change.data.insert_or_assign(QStringLiteral("changes"), docstore::Value(qint64(++changes_)));
            std::vector<docstore::WriteOperation> other {std::move(change)};
            co_await inner->commit(std::move(other), std::vector<docstore::ReadVersion> {});
        }
        co_return co_await inner->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::StorageEngine> inner_;
    docstore::WriteOperation change_;
    int times_ = 0;
    int changes_ = 0;
};

} // namespace testing_server
