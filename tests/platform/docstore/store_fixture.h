#pragma once

#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "server/postgres/postgres_engine.h"
#include "tests/server/postgres/pg_test_cluster.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The set-ups the store's behaviour is checked over: the store on an engine
// of its own (SQLite as the app embeds it, or the server's PostgreSQL
// engine), or a client of an orvello-server in this process that keeps its
// data in SQLite or PostgreSQL.
enum class EngineKind { Sqlite, Postgres, RemoteSqlite, RemotePostgres };

// A fresh store over a set-up of `kind()`. The data engine (the store's own,
// or the server's) is the SQLite engine on a file of its own, or PostgreSQL
// in a schema of its own on the test cluster. A networked store is a device
// signed in to the test program's account, with its cache in this test's
// folder.
class StoreFixtureBase : public ::testing::Test {
protected:
    StoreFixtureBase();
    ~StoreFixtureBase() override;

    virtual EngineKind kind() const = 0;

    void SetUp() override;
    void TearDown() override;

    bool isRemote() const { return kind() == EngineKind::RemoteSqlite || kind() == EngineKind::RemotePostgres; }
    bool dataOnPostgres() const { return kind() == EngineKind::Postgres || kind() == EngineKind::RemotePostgres; }

    // The data engine's SQLite file (unused on PostgreSQL).
    QString filePath() const { return dir_.filePath(QStringLiteral("orvello.db")); }
    docstore::DocumentStore& store() { return *store_; }
    // The engine under store(): the data engine, or the client's.
    docstore::StorageEngine& storageEngine() { return *engine_; }

    // A second, independent connection to the same data, as another process
    // would have: its own engine on the data, or another device of the same
    // account with its own connection and cache.
    std::unique_ptr<docstore::DocumentStore> openSecond(std::shared_ptr<docstore::StorageEngine>* engineOut = nullptr);

    // Finishes what the data engine builds between other work (the indexes
    // both engines fill in steps), so that a query then takes its indexed
    // path.
    void settleIndexes();
    // Waits for the indexes the data engine builds between other work.
    void waitForIndexes();

    // How many stored documents the data engine's reads decoded since the
    // last reset: the measure of a query's cost.
    qint64 documentsRead() const;
    void resetDocumentsRead();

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
    std::unique_ptr<testing_pg::TestSchema> schema_;
    // The store's engine; for the direct set-ups also the data engine.
    std::shared_ptr<docstore::StorageEngine> engine_;
    std::unique_ptr<docstore::DocumentStore> store_;

private:
    struct Remote;

    std::shared_ptr<docstore::StorageEngine> makeDataEngine();
    // A store on a new engine: the data engine's own, or a new device's.
    std::shared_ptr<docstore::StorageEngine> makeEngine();
    docstore::StorageEngine& dataEngine() const;

    std::unique_ptr<Remote> remote_;
};

// The store's behaviour through the DocumentStore API alone: TEST_P, run
// over every set-up (store_fixture.cpp instantiates it).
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

// Whether two snapshots hold the same documents with identical data, their
// metadata aside.
bool sameData(const docstore::DocumentSnapshot& a, const docstore::DocumentSnapshot& b);
bool sameData(const docstore::QuerySnapshot& a, const docstore::QuerySnapshot& b);

// A store with a cache also tells its listeners when the server takes a
// write they were shown at once, and when they go from the cache to the
// server: snapshots whose metadata alone changed. These keep what a listener
// saw of the data itself.
template <typename Snapshot>
std::vector<Snapshot> dataChanges(const std::vector<Snapshot>& seen)
{
    std::vector<Snapshot> out;
    for (const Snapshot& s : seen) {
        if (out.empty() || !sameData(out.back(), s))
            out.push_back(s);
    }
    return out;
}

// A listener callback that passes on only the snapshots dataChanges() keeps.
template <typename Snapshot>
std::function<void(const Snapshot&)> onDataChange(std::function<void(const Snapshot&)> onChange)
{
    auto last = std::make_shared<std::optional<Snapshot>>();
    return [last, onChange = std::move(onChange)](const Snapshot& s) {
        if (*last && sameData(**last, s))
            return;
        *last = s;
        onChange(s);
    };
}

// Each snapshot differs from the one before it in its data or its metadata:
// a listener is told of each change once.
template <typename Snapshot>
bool noRepeats(const std::vector<Snapshot>& seen)
{
    for (size_t i = 1; i < seen.size(); ++i) {
        if (sameData(seen[i - 1], seen[i]) && seen[i - 1].metadata() == seen[i].metadata())
            return false;
    }
    return true;
}

// The last snapshot holds no write the server has yet to take.
template <typename Snapshot>
bool settled(const std::vector<Snapshot>& seen)
{
    return !seen.empty() && !seen.back().metadata().hasPendingWrites;
}

// Runs a StoreTest-derived suite over every set-up.
#define ORVELLO_STORE_ENGINES(Suite)                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                                      \
        ::testing::Values(EngineKind::Sqlite, EngineKind::Postgres, EngineKind::RemoteSqlite, EngineKind::RemotePostgres), engineName)
