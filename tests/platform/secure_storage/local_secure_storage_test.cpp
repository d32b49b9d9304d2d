#include "platform/secure_storage/local/local_secure_storage.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using platform::LocalSecureStorage;
using testing_support::await;

namespace {

LocalSecureStorage::Options fileOnly()
{
    LocalSecureStorage::Options o;
    o.useKeychain = false;
    return o;
}

} // namespace

TEST(LocalSecureStorage, WriteReadRemoveInTheOwnerOnlyFile)
{
    QTemporaryDir dir;
    LocalSecureStorage storage(dir.path(), fileOnly());
    EXPECT_FALSE(await(storage.read("orva_app_enc_key")).has_value());
    await(storage.write("orva_app_enc_key", "a2V5"));
    EXPECT_EQ(await(storage.read("orva_app_enc_key")), QString("a2V5"));

    const QFileInfo info(storage.fallbackFilePath());
    ASSERT_TRUE(info.exists());
    EXPECT_TRUE(info.permissions() & QFile::ReadOwner);
    EXPECT_TRUE(info.permissions() & QFile::WriteOwner);
    EXPECT_FALSE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
        << "only the owner may read or write the key store";

    // Another instance (a restart) sees the same entry.
    LocalSecureStorage again(dir.path(), fileOnly());
    EXPECT_EQ(await(again.read("orva_app_enc_key")), QString("a2V5"));
    await(again.remove("orva_app_enc_key"));
    await(again.remove("orva_app_enc_key"));
    EXPECT_FALSE(await(storage.read("orva_app_enc_key")).has_value());
}

TEST(LocalSecureStorage, ADamagedFileIsAnErrorNotAnEmptyStore)
{
    QTemporaryDir dir;
    LocalSecureStorage storage(dir.path(), fileOnly());
    QFile f(storage.fallbackFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    EXPECT_THROW(await(storage.read("k")), platform::SecureStorageError);
    // A write must not replace the damaged file and lose what it held.
    EXPECT_THROW(await(storage.write("k", "v")), platform::SecureStorageError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("garbage"));
}

TEST(LocalSecureStorage, WithoutAnAnsweringKeyringTheFileIsUsed)
{
    // No secret service runs where the tests run: the keyring attempt fails
    // or times out and the value lands in the file.
    QTemporaryDir dir;
    LocalSecureStorage::Options o;
    o.serviceName = QStringLiteral("orvello-tests");
    o.keychainTimeout = std::chrono::milliseconds(300);
    LocalSecureStorage storage(dir.path(), o);
    await(storage.write("session", "s3cret"));
    if (storage.keychainAvailable())
        GTEST_SKIP() << "a keyring answered on this machine";
    EXPECT_EQ(await(storage.read("session")), QString("s3cret"));
    EXPECT_TRUE(QFileInfo::exists(storage.fallbackFilePath()));
}
