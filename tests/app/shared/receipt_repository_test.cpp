/*
 * Checks where receipts land in object storage, which folder names are refused, and how empty or
 * missing objects behave. The repository is built without arguments, so the fixture installs a
 * registry with a folder-backed store as the global services before each test.
 */
#include "app/shared/services/receipt_repository.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/errors.h"
#include "platform/storage/local/local_object_storage.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::await;

namespace {

class ReceiptRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        storage_ = std::make_shared<platform::LocalObjectStorage>(dir_.path());
        registry_.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage), storage_);
        PlatformServices::install(&registry_);
    }
    // Clears the global pointer while registry_ still exists, because the fixture is destroyed
    // only after TearDown().
    void TearDown() override { PlatformServices::install(nullptr); }

    QTemporaryDir dir_;
    std::shared_ptr<platform::LocalObjectStorage> storage_;
    platform::PluginRegistry registry_;
    ReceiptRepository repo;
};

TEST_F(ReceiptRepositoryTest, UploadStoresUnderTheGroupAndDownloadsTheBytes)
{
    const QString path = await(repo.upload("jpeg bytes", QStringLiteral("image/jpeg"), QStringLiteral("payments/p1"), QStringLiteral("g1")));
    // Group id, given folder and a fixed last segment make up the path. Nothing about the content
    // goes in, so a new upload for the same folder replaces the old one.
    EXPECT_EQ(path, QStringLiteral("receipts/g1/payments/p1/receipt"));
    EXPECT_EQ(await(repo.downloadBytes(path)), QByteArray("jpeg bytes"));
    // Replacing keeps one object at the same path.
    await(repo.upload("pdf", QStringLiteral("application/pdf"), QStringLiteral("p1"), QStringLiteral("g1")));
    await(repo.upload("pdf2", QStringLiteral("application/pdf"), QStringLiteral("p1"), QStringLiteral("g1")));
    EXPECT_EQ(await(repo.downloadBytes(QStringLiteral("receipts/g1/p1/receipt"))), QByteArray("pdf2"));
}

TEST_F(ReceiptRepositoryTest, PathsThatLeaveTheGroupFolderAreRefused)
{
    // A parent step, an empty middle segment and an empty folder; the group id below must likewise
    // be a single segment.
    for (const char* sub : {"../other", "a//b", ""}) {
        EXPECT_THROW(await(repo.upload("x", QStringLiteral("image/jpeg"), QString::fromLatin1(sub), QStringLiteral("g1"))),
            docstore::StoreError)
            << sub;
    }
    EXPECT_THROW(await(repo.upload("x", QStringLiteral("image/jpeg"), QStringLiteral("e1"), QStringLiteral("g/1"))),
        docstore::StoreError);
}

TEST_F(ReceiptRepositoryTest, EmptyDownloadFailsAndDeleteNeverFails)
{
    // Storing zero bytes succeeds; only the download reports the empty object.
    await(repo.upload(QByteArray(), QStringLiteral("image/jpeg"), QStringLiteral("e1"), QStringLiteral("g1")));
    try {
        await(repo.downloadBytes(QStringLiteral("receipts/g1/e1/receipt")));
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Receipt download returned no data");
    }
    await(repo.remove(QStringLiteral("receipts/g1/e1/receipt")));
    // The object is already gone here, and removing it again must not raise an error.
    await(repo.remove(QStringLiteral("receipts/g1/e1/receipt")));
    EXPECT_ANY_THROW(await(repo.downloadBytes(QStringLiteral("receipts/g1/e1/receipt"))));
}

} // namespace
