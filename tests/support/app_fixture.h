#pragma once

// A whole local platform for app tests: a fresh document store, accounts,
// preferences, object storage, the push bus and the server functions, each
// on a temporary folder of its own and installed as the app's services.
// Sign a user in with signUp(); the repositories then see that account as
// the signed-in one, exactly as in the running app.

#include "app/shared/services/platform_services.h"
#include "platform/auth/local/local_auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/functions/local/local_functions.h"
#include "platform/messaging/local/in_process_push_bus.h"
#include "platform/preferences/local/local_preferences.h"
#include "platform/storage/local/local_object_storage.h"
#include "tests/support/test_support.h"

#include <QStringList>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The fixture's storage: SQLite, with a switch that makes every read fail
// as an unreachable store would, while writes still go through, and one that
// holds reads back, as a store across a network answers only after a screen
// is up.
class SwitchableEngine final : public docstore::StorageEngine {
public:
    explicit SwitchableEngine(const QString& file)
        : inner_(std::make_shared<docstore::SqliteEngine>(file))
    {
    }
    bool failReads = false;
    // Fails only the queries it picks, as a store refuses one query and not
    // another; none picked when unset.
    std::function<bool(const docstore::QueryDefinition&)> failQueryIf;
    bool holdReads = false;
    testing_support::TestGate readsReleased;
    // Holds commits back the same way, so a screen can close while its
    // write is on the way.
    bool holdCommits = false;
    testing_support::TestGate commitsReleased;
    // Commits asked of the storage, to tell one write from the same write twice.
    int commits = 0;
    // The number of writes of each commit, in order, to see how work was
    // split into batches.
    std::vector<int> commitSizes;

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        co_await waitWhileHeld();
        check();
        co_return co_await inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        co_await waitWhileHeld();
        check();
        if (failQueryIf && failQueryIf(query))
            throw docstore::StoreError::unavailable(QStringLiteral("the store cannot answer this query"));
        co_return co_await inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override
    {
        co_await waitWhileHeld();
        check();
        co_return co_await inner_->count(std::move(query));
    }
    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        ++commits;
        commitSizes.push_back(int(writes.size()));
        while (holdCommits)
            co_await qCoro(&commitsReleased, &testing_support::TestGate::opened);
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    QCoro::Task<> waitWhileHeld()
    {
        while (holdReads)
            co_await qCoro(&readsReleased, &testing_support::TestGate::opened);
    }
    void check() const
    {
        if (failReads)
            throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
    }
    std::shared_ptr<docstore::SqliteEngine> inner_;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        const QString data = dir_.path();
        engine_ = std::make_shared<SwitchableEngine>(filePath());
        store_ = std::make_shared<docstore::DocumentStore>(engine_);

        platform::LocalAuth::Options options;
        options.dataDirectory = data;
        options.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        options.clock = [this] { return now_; };
        options.mailSender = [](platform::AccountMail) -> QCoro::Task<> { co_return; };
        auth_ = std::make_shared<platform::LocalAuth>(options);

        preferences_ = std::make_shared<platform::LocalPreferences>(data);
        storage_ = std::make_shared<platform::LocalObjectStorage>(data);
        push_ = std::make_shared<platform::InProcessPushBus>(data);
        functions_ = std::make_shared<platform::LocalFunctions>(
            nullptr, [weak = std::weak_ptr<platform::LocalAuth>(auth_)] {
                platform::CallContext context;
                if (const auto a = weak.lock()) {
                    if (const auto user = a->currentUser())
                        context = platform::CallContext{user->uid, user->email, user->emailVerified};
                }
                return context;
            });

        namespace plugins = platform::plugins;
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore), store_);
        registry_.add<platform::Auth>(QString::fromLatin1(plugins::kAuth), auth_);
        registry_.add<platform::Preferences>(QString::fromLatin1(plugins::kPreferences), preferences_);
        registry_.add<platform::ObjectStorage>(QString::fromLatin1(plugins::kObjectStorage), storage_);
        registry_.add<platform::PushMessaging>(QString::fromLatin1(plugins::kPushMessaging), push_);
        registry_.add<platform::Functions>(QString::fromLatin1(plugins::kFunctions), functions_);
        orvello::PlatformServices::install(&registry_);
    }

    void TearDown() override { orvello::PlatformServices::install(nullptr); }

    static QString password() { return QStringLiteral("long enough secret 42"); }

    // Creates the account and leaves it signed in.
    platform::AuthUser signUp(const QString& email)
    {
        return testing_support::await(auth_->createUserWithEmailAndPassword(email, password()));
    }
    platform::AuthUser signIn(const QString& email)
    {
        return testing_support::await(auth_->signInWithEmailAndPassword(email, password()));
    }
    void signOut() { testing_support::await(auth_->signOut()); }
    // Reads of the app's store fail (with "unavailable") while this is on.
    void setReadsFail(bool fail) { engine_->failReads = fail; }
    // Reads of the app's store wait from holdReads() until releaseReads().
    void holdReads() { engine_->holdReads = true; }
    void releaseReads()
    {
        engine_->holdReads = false;
        engine_->readsReleased.open();
    }
    void holdCommits() { engine_->holdCommits = true; }
    void releaseCommits()
    {
        engine_->holdCommits = false;
        engine_->commitsReleased.open();
    }

    QString filePath() const { return dir_.filePath(QStringLiteral("orvello.db")); }
    docstore::DocumentStore& store() { return *store_; }
    // A second writer on the same file, as another instance of the app.
    std::unique_ptr<docstore::DocumentStore> openSecond() const
    {
        return std::make_unique<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(filePath()));
    }
    docstore::Map read(const QString& path) { return testing_support::await(store().doc(path).get()).data(); }
    bool exists(const QString& path) { return testing_support::await(store().doc(path).get()).exists(); }
    void put(const QString& path, docstore::Map data) { testing_support::await(store().doc(path).set(std::move(data))); }

    QTemporaryDir dir_;
    QDateTime now_ = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::shared_ptr<SwitchableEngine> engine_;
    std::shared_ptr<docstore::DocumentStore> store_;
    std::shared_ptr<platform::LocalAuth> auth_;
    std::shared_ptr<platform::LocalPreferences> preferences_;
    std::shared_ptr<platform::LocalObjectStorage> storage_;
    std::shared_ptr<platform::InProcessPushBus> push_;
    std::shared_ptr<platform::LocalFunctions> functions_;
    platform::PluginRegistry registry_;
};

// The strings of a stored list, in order.
inline QStringList strings(const docstore::Value& v)
{
    QStringList out;
    for (const docstore::Value& e : v.toArray())
        out << e.toString();
    return out;
}
