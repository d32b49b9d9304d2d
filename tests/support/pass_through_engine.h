#pragma once

#include "platform/docstore/local/sqlite_engine.h"
#include "platform/docstore/storage_engine.h"

#include <memory>

// A store file behind an engine that passes every call through: a test's
// engine derives from it and overrides only the call it makes fail.
class PassThroughEngine : public docstore::StorageEngine {
public:
    explicit PassThroughEngine(const QString& file)
        : inner_(std::make_shared<docstore::SqliteEngine>(file))
    {
    }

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
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
};
