/*
 * Gives each test a document store kept in a SQLite file inside a temporary directory and
 * reachable through the app's platform services. SetUp builds the store, adds it to the registry
 * and then installs the registry; TearDown installs null, because the registry is a member and
 * dies with the fixture. The reading and writing helpers wait for the store's tasks, so a test can
 * treat them as plain calls.
 */
#pragma once

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh store on a file of its own, installed as the app's document store.
class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store's file lives in this directory, so without it the set-up stops before a store
        // is built.
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(filePath()));
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
        orvello::PlatformServices::install(&registry_);
    }
    void TearDown() override { orvello::PlatformServices::install(nullptr); }

    QString filePath() const { return dir_.filePath(QStringLiteral("orvello.db")); }
    docstore::DocumentStore& store() { return *store_; }

    // A second writer on the same file, as another instance of the app.
    std::unique_ptr<docstore::DocumentStore> openSecond() const
    {
        return std::make_unique<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(filePath()));
    }

    docstore::Map read(const QString& path)
    {
        const docstore::DocumentSnapshot s = testing_support::await(store().doc(path).get());
        return s.data();
    }
    bool exists(const QString& path) { return testing_support::await(store().doc(path).get()).exists(); }
    void put(const QString& path, docstore::Map data) { testing_support::await(store().doc(path).set(std::move(data))); }

    // The error code a task fails with, or "" when it succeeds.
    template <typename Task>
    static QString errorOf(Task&& t)
    {
        try {
            testing_support::await(std::forward<Task>(t));
        } catch (const docstore::StoreError& e) {
            // A StoreError becomes its code; another kind of exception passes through to the test.
            return e.code();
        }
        return {};
    }

    // Members are destroyed in reverse order, so the directory goes after the store and the
    // registry that hold its file.
    QTemporaryDir dir_;
    std::shared_ptr<docstore::DocumentStore> store_;
    platform::PluginRegistry registry_;
};

inline QStringList strings(const docstore::Value& v)
{
    QStringList out;
    for (const docstore::Value& e : v.toArray())
        out << e.toString();
    return out;
}
