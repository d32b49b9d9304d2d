#pragma once

// One signed-in account on a store of its own in a temporary folder,
// installed as the app's platform for as long as it lives: what most
// benchmarks of a screen's or a repository's reads start from.

#include "bench/bench_await.h"
#include "app/shared/services/platform_services.h"
#include "platform/auth/local/local_auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/preferences/local/local_preferences.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace bench_support {

struct BenchSignedInStore {
    QTemporaryDir dir;
    platform::PluginRegistry registry;
    std::shared_ptr<docstore::DocumentStore> store;
    std::shared_ptr<platform::LocalAuth> auth;
    QString uid;

    BenchSignedInStore()
    {
        store = std::make_shared<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("bench.db"))));
        platform::LocalAuth::Options o;
        o.dataDirectory = dir.path();
        o.mailSender = [](platform::AccountMail) -> QCoro::Task<> { co_return; };
        auth = std::make_shared<platform::LocalAuth>(o);
        namespace plugins = platform::plugins;
        registry.add<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore), store);
        registry.add<platform::Auth>(QString::fromLatin1(plugins::kAuth), auth);
        registry.add<platform::Preferences>(
            QString::fromLatin1(plugins::kPreferences), std::make_shared<platform::LocalPreferences>(dir.path()));
        orvello::PlatformServices::install(&registry);
        uid = await(auth->createUserWithEmailAndPassword(
                        QStringLiteral("owner@example.com"), QStringLiteral("long enough secret 42")))
                  .uid;
    }
    ~BenchSignedInStore() { orvello::PlatformServices::install(nullptr); }
    BenchSignedInStore(const BenchSignedInStore&) = delete;
    BenchSignedInStore& operator=(const BenchSignedInStore&) = delete;
};

} // namespace bench_support
