#pragma once

#include "app/shared/services/theme_service.h"
#include "tests/app/features/auth/shown_to_user.h"
#include "tests/support/app_fixture.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace user_profile_test {

// A store that reads the fixture's data file but refuses every write, as a
// store that cannot reach its server for a commit would.
class RefusingWritesEngine final : public docstore::StorageEngine {
public:
    explicit RefusingWritesEngine(const QString& file)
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
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation>, std::vector<docstore::ReadVersion>) override
    {
        throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        co_return docstore::Timestamp();
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
};

// A store whose writes wait while `held` is set, so a test sees what a
// person sees while a save is under way.
class HoldingEngine final : public docstore::StorageEngine {
public:
    explicit HoldingEngine(const QString& file)
        : inner_(std::make_shared<docstore::SqliteEngine>(file))
    {
    }
    std::shared_ptr<bool> held = std::make_shared<bool>(true);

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
        const std::shared_ptr<bool> wait = held;
        while (*wait)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
};

// A signed-in account with a password; what a person saw is in `shown`.
class UserProfileFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(QStringLiteral("ada@example.com")).uid;
        shown_ = std::make_unique<ShownToUser>();
        orvello::profilePhotoNotifier().setValue(std::nullopt);
    }
    void TearDown() override
    {
        shown_.reset();
        orvello::profilePhotoNotifier().setValue(std::nullopt);
        AppFixture::TearDown();
    }

    QString profilePath() const { return QStringLiteral("users/") + me_; }
    docstore::Map profile() { return read(profilePath()); }

    // The same account over a store that refuses writes.
    void refuseWrites()
    {
        refusing_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore),
            std::make_shared<docstore::DocumentStore>(std::make_shared<RefusingWritesEngine>(filePath())));
        refusing_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);
        refusing_.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage), storage_);
        orvello::PlatformServices::install(&refusing_);
    }

    // The same account over a store whose writes wait until the returned
    // flag is cleared.
    std::shared_ptr<bool> holdWrites()
    {
        auto engine = std::make_shared<HoldingEngine>(filePath());
        holding_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore),
            std::make_shared<docstore::DocumentStore>(engine));
        holding_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);
        orvello::PlatformServices::install(&holding_);
        return engine->held;
    }

    QStringList banners() const { return shown_->banners; }
    // Banners queue one after another; a test that reads several clears
    // between them.
    void clearBanners()
    {
        orvello::BannerQueue::instance().clear();
        shown_->banners.clear();
    }
    bool bannerStarting(const QString& prefix)
    {
        return testing_support::waitUntil([&] {
            for (const QString& b : shown_->banners)
                if (b.startsWith(prefix))
                    return true;
            return false;
        });
    }

    QString me_;
    std::unique_ptr<ShownToUser> shown_;
    platform::PluginRegistry refusing_;
    platform::PluginRegistry holding_;
};

} // namespace user_profile_test
