#pragma once

#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        return testing_support::await(std::move(t));
    }
    static void run(QCoro::Task<>&& t) { testing_support::await(std::move(t)); }

    // The error code a task fails with, or "" when it succeeds.
    template <typename Task>
    static QString errorOf(Task&& t)
    {
        return testing_support::errorCodeOf(std::forward<Task>(t));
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
