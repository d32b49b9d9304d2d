#pragma once

#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "server/postgres/postgres_engine.h"
#include "tests/server/postgres/pg_test_cluster.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The engines the store's behaviour is checked over.
enum class EngineKind { Sqlite, Postgres };

// A fresh store over an engine of `kind()`: the SQLite engine on a file of
// its own, or PostgreSQL in a schema of its own on the test cluster.
class StoreFixtureBase : public ::testing::Test {
protected:
    virtual EngineKind kind() const = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (kind() == EngineKind::Postgres)
            schema_ = std::make_unique<testing_pg::TestSchema>();
        engine_ = makeEngine();
        store_ = std::make_unique<docstore::DocumentStore>(engine_);
    }

    void TearDown() override
    {
        store_.reset();
        engine_.reset();
        schema_.reset();
    }

    QString filePath() const { return dir_.filePath(QStringLiteral("orvello.db")); }
    docstore::DocumentStore& store() { return *store_; }
    docstore::StorageEngine& storageEngine() { return *engine_; }

    // A second, independent connection to the same data, as another process
    // would have.
    std::unique_ptr<docstore::DocumentStore> openSecond(std::shared_ptr<docstore::StorageEngine>* engineOut = nullptr)
    {
        auto e = makeEngine();
        if (engineOut)
            *engineOut = e;
        return std::make_unique<docstore::DocumentStore>(e);
    }

    // Finishes what the engine builds between other work (the SQLite
    // engine's indexes), so that a query then takes its indexed path.
    void settleIndexes()
    {
        if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(engine_.get()))
            sqlite->finishIndexBuilds();
    }

    // Waits for the indexes the engine builds between other work.
    void waitForIndexes()
    {
        if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(engine_.get())) {
            EXPECT_TRUE(testing_support::waitUntil([&] { return !sqlite->buildingIndexes(); }));
        }
    }

    // How many stored documents the engine's reads decoded since the last
    // reset: the measure of a query's cost.
    qint64 documentsRead() const
    {
        if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(engine_.get()))
            return sqlite->documentsRead();
        return static_cast<docstore::PostgresEngine&>(*engine_).documentsRead();
    }
    void resetDocumentsRead()
    {
        if (auto* sqlite = dynamic_cast<docstore::SqliteEngine*>(engine_.get()))
            sqlite->resetDocumentsRead();
        else
            static_cast<docstore::PostgresEngine&>(*engine_).resetDocumentsRead();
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

    std::shared_ptr<docstore::StorageEngine> makeEngine()
    {
        if (kind() == EngineKind::Postgres)
            return std::make_shared<docstore::PostgresEngine>(docstore::PostgresEngine::Options {schema_->conninfo()});
        return std::make_shared<docstore::SqliteEngine>(filePath());
    }

    QTemporaryDir dir_;
    std::unique_ptr<testing_pg::TestSchema> schema_;
    std::shared_ptr<docstore::StorageEngine> engine_;
    std::unique_ptr<docstore::DocumentStore> store_;
};

// The store's behaviour through the DocumentStore API alone: TEST_P, run
// over every engine (store_fixture.cpp instantiates it).
class StoreTest : public StoreFixtureBase, public ::testing::WithParamInterface<EngineKind> {
protected:
    EngineKind kind() const override { return GetParam(); }
};

// What only the SQLite engine has: its file, its indexes' read counts.
class SqliteStoreTest : public StoreFixtureBase {
protected:
    EngineKind kind() const override { return EngineKind::Sqlite; }
    docstore::SqliteEngine& engine() { return static_cast<docstore::SqliteEngine&>(*engine_); }
};

std::string engineName(const ::testing::TestParamInfo<EngineKind>& info);

// Runs a StoreTest-derived suite over every engine.
#define ORVELLO_STORE_ENGINES(Suite)                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(EngineKind::Sqlite, EngineKind::Postgres), engineName)
