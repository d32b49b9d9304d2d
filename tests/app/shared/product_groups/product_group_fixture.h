#pragma once

#include "app/shared/services/product_group_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/app/shared/product_groups/scripted_engine.h"

#include <QStringList>

using orvello::ProductGroup;
using orvello::ProductGroupRepository;

// The ledger fixture's store, plus stores on the same file that interleave
// with each other, and a signed-in user "u1".
class ProductGroupTest : public AppFixture {
protected:
    ProductGroupRepository repo() { return ProductGroupRepository([this] { return uid_; }); }

    // Another client on the same file whose every step yields to the event
    // loop; installed as the app's store by use().
    std::shared_ptr<docstore::DocumentStore> openScripted(std::shared_ptr<ScriptedEngine>* engine = nullptr) const
    {
        auto scripted = std::make_shared<ScriptedEngine>(std::make_shared<docstore::SqliteEngine>(filePath()));
        if (engine)
            *engine = scripted;
        return std::make_shared<docstore::DocumentStore>(scripted);
    }
    void use(std::shared_ptr<docstore::DocumentStore> store)
    {
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), std::move(store));
    }

    std::vector<docstore::DocumentSnapshot> docs(const QString& collection)
    {
        return testing_support::await(store().collection(collection).get()).docs();
    }
    QStringList idsOf(const QString& collection)
    {
        QStringList ids;
        for (const auto& d : docs(collection))
            ids << d.id();
        ids.sort();
        return ids;
    }
    QString userGroups(const QString& uid = QStringLiteral("u1")) const { return QStringLiteral("users/%1/productGroups").arg(uid); }

    QString uid_ = QStringLiteral("u1");
};
