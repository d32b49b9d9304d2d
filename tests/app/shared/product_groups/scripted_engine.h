#pragma once

#include "platform/docstore/errors.h"
#include "platform/docstore/storage_engine.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <memory>

// An engine in front of a real one that returns to the event loop before
// every read and commit, so that two clients started together interleave
// step by step, and that can fail reads or commits on request.
class ScriptedEngine final : public docstore::StorageEngine {
public:
    explicit ScriptedEngine(std::shared_ptr<docstore::StorageEngine> inner)
        : inner_(std::move(inner))
    {
    }

    // Called with the document or collection path before each read; throw
    // to fail it.
    std::function<void(const QString& path)> beforeRead;
    // Called before each commit; throw to fail it.
    std::function<void(const std::vector<docstore::WriteOperation>& writes)> beforeCommit;

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (beforeRead)
            beforeRead(path);
        auto inner = inner_;
        co_return co_await inner->getDocument(path);
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (beforeRead)
            beforeRead(query.collectionPath);
        auto inner = inner_;
        co_return co_await inner->runQuery(query);
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override
    {
        auto inner = inner_;
        co_return co_await inner->count(query);
    }
    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (beforeCommit)
            beforeCommit(writes);
        auto inner = inner_;
        co_return co_await inner->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::StorageEngine> inner_;
};
