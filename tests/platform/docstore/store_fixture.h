#pragma once

#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace store_testing {

// QCoro::waitFor never returns when the task fails, so failures are caught
// inside the awaited coroutine and rethrown outside it.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error)
{
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> out;
    std::exception_ptr error;
    QCoro::waitFor(capture(std::move(task), &out, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

inline void await(QCoro::Task<>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor(captureVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace store_testing

// A fresh store on a file of its own.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        engine_ = std::make_shared<docstore::SqliteEngine>(filePath());
        store_ = std::make_unique<docstore::DocumentStore>(engine_);
    }

    QString filePath() const { return dir_.filePath(QStringLiteral("orvello.db")); }
    docstore::DocumentStore& store() { return *store_; }
    docstore::SqliteEngine& engine() { return *engine_; }

    // A second, independent connection to the same file.
    std::unique_ptr<docstore::DocumentStore> openSecond(std::shared_ptr<docstore::SqliteEngine>* engineOut = nullptr)
    {
        auto e = std::make_shared<docstore::SqliteEngine>(filePath());
        if (engineOut)
            *engineOut = e;
        return std::make_unique<docstore::DocumentStore>(e);
    }

    template <typename T>
    static T run(QCoro::Task<T>&& t)
    {
        return store_testing::await(std::move(t));
    }
    static void run(QCoro::Task<>&& t) { store_testing::await(std::move(t)); }

    // The error code a task fails with, or "" when it succeeds.
    template <typename Task>
    static QString errorOf(Task&& t)
    {
        try {
            store_testing::await(std::forward<Task>(t));
        } catch (const docstore::StoreError& e) {
            return e.code();
        }
        return {};
    }

    QStringList ids(const docstore::Query& q)
    {
        QStringList out;
        const docstore::QuerySnapshot snapshot = run(q.get());
        for (const auto& d : snapshot.docs())
            out << d.id();
        return out;
    }

    QTemporaryDir dir_;
    std::shared_ptr<docstore::SqliteEngine> engine_;
    std::unique_ptr<docstore::DocumentStore> store_;
};
