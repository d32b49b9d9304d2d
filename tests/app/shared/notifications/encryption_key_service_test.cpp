#include "app/shared/services/encryption_key_service.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <QMap>

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace encryption_key_service_test {

using orvello::EncryptionKeyService;
using testing_support::await;

namespace {

QString k(const char* name) { return QString::fromLatin1(name); }

// What the call throws, as text; empty when it throws nothing.
template <typename F>
QString thrownBy(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

class EncryptionKeyServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), storage_);
        await(service().clear());
    }
    void TearDown() override
    {
        storage_->broken = false;
        await(service().clear());
        AppFixture::TearDown();
    }
    static EncryptionKeyService& service() { return EncryptionKeyService::instance(); }
    void putKey(docstore::Value key)
    {
        docstore::Map m;
        m[k("key")] = std::move(key);
        put(QStringLiteral("_config/encryption"), m);
    }
    QString entry() const { return storage_->entries.value(EncryptionKeyService::storageKey()); }

    std::shared_ptr<MemorySecureStorage> storage_ = std::make_shared<MemorySecureStorage>();
};

const QString kNotLoaded = QStringLiteral("Encryption key not loaded \u2014 ensure fetchAndCache() completes after login.");
const QString kMissing = QStringLiteral("App encryption key not found in Firestore (_config/encryption). Run the "
                                        "one-time create_key admin script to create it.");

} // namespace

TEST_F(EncryptionKeyServiceTest, TheKeyIsReadOnceCachedOnTheDeviceAndForgottenByClear)
{
    EXPECT_EQ(thrownBy([] { (void)service().getKey(); }), kNotLoaded);
    putKey(QStringLiteral("c2VjcmV0LWtleQ=="));
    await(service().fetchAndCache());
    EXPECT_EQ(service().getKey(), QStringLiteral("c2VjcmV0LWtleQ=="));
    EXPECT_EQ(entry(), QStringLiteral("c2VjcmV0LWtleQ=="));

    await(service().clear());
    EXPECT_EQ(thrownBy([] { (void)service().getKey(); }), kNotLoaded);
    EXPECT_FALSE(storage_->entries.contains(EncryptionKeyService::storageKey()));
}

TEST_F(EncryptionKeyServiceTest, ACachedKeyNeedsNoDocument)
{
    storage_->entries.insert(EncryptionKeyService::storageKey(), QStringLiteral("cached"));
    putKey(QStringLiteral("in the store"));
    setReadsFail(true); // a read would fail the fetch
    await(service().fetchAndCache());
    EXPECT_EQ(service().getKey(), QStringLiteral("cached"));
}

TEST_F(EncryptionKeyServiceTest, NoUsableKeyAnywhereFailsAndCachesNothing)
{
    const std::vector<std::optional<docstore::Value>> stored = {
        std::nullopt, // no document
        docstore::Value(QString()),
        docstore::Value(qint64(42)),
    };
    for (const std::optional<docstore::Value>& value : stored) {
        if (value)
            putKey(*value);
        EXPECT_EQ(thrownBy([] { await(service().fetchAndCache()); }), kMissing);
        EXPECT_FALSE(service().isLoaded());
        EXPECT_TRUE(storage_->entries.isEmpty());
    }
}

TEST_F(EncryptionKeyServiceTest, AStorageOrReadFailureLeavesTheKeyNotLoaded)
{
    putKey(QStringLiteral("k"));
    storage_->broken = true;
    EXPECT_FALSE(thrownBy([] { await(service().fetchAndCache()); }).isEmpty());
    EXPECT_FALSE(service().isLoaded());

    storage_->broken = false;
    setReadsFail(true);
    EXPECT_FALSE(thrownBy([] { await(service().fetchAndCache()); }).isEmpty());
    EXPECT_FALSE(service().isLoaded());
    EXPECT_TRUE(storage_->entries.isEmpty());
}

TEST_F(EncryptionKeyServiceTest, ASignOutDuringAFetchLeavesNoKeyBehind)
{
    putKey(QStringLiteral("k"));
    storage_->delay = std::chrono::milliseconds(20);
    // The fetch is still reading the device's entry when the sign-out clears.
    QCoro::Task<> fetch = service().fetchAndCache();
    await(service().clear());
    await(std::move(fetch));
    EXPECT_FALSE(service().isLoaded());
    EXPECT_TRUE(storage_->entries.isEmpty());

    // Cleared while the key is being written to the device: the entry goes too.
    storage_->delay = std::chrono::milliseconds(0);
    QCoro::Task<> second = service().fetchAndCache();
    storage_->delay = std::chrono::milliseconds(20);
    QCoro::Task<> clearing = service().clear();
    await(std::move(second));
    await(std::move(clearing));
    EXPECT_FALSE(service().isLoaded());
    EXPECT_TRUE(storage_->entries.isEmpty());
}

} // namespace encryption_key_service_test
