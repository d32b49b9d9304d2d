#include "app/shared/services/encryption_key_service.h"
#include "app/shared/services/store_access.h"
#include "platform/functions/local/field_key_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace encryption_key_service_test {

using orvello::EncryptionKeyService;
using orvello::FieldKeyRef;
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

docstore::Array ids(const QStringList& list)
{
    docstore::Array a;
    for (const QString& id : list)
        a.push_back(docstore::Value(id));
    return a;
}

// This computer's own functions, as the app runs them without a server.
class EncryptionKeyServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), storage_);
        platform::registerFieldKeyFunctions(
            *functions_, [store = store_] { return store; }, platform::unruledReader([store = store_] { return store; }));
        ada_ = signUp(k("ada@example.com")).uid;
        cat_ = signUp(k("cat@example.com")).uid;
        // Cat signed up last and would otherwise be the current user; the tests start out as Ada.
        signIn(k("ada@example.com"));
        await(service().clear());
    }
    void TearDown() override
    {
        // Storage must work again, and without delay, before clear can remove the entries. The
        // clear in turn comes before the fixture is taken down, because the service outlives it.
        storage_->broken = false;
        storage_->delay = std::chrono::milliseconds(0);
        await(service().clear());
        AppFixture::TearDown();
    }
    static EncryptionKeyService& service() { return EncryptionKeyService::instance(); }
    // The key the store keeps for `path`, as the server function made it.
    QByteArray madeKey(const QString& path)
    {
        return QByteArray::fromBase64(read(path).at(k("key")).toString().toLatin1());
    }

    std::shared_ptr<MemorySecureStorage> storage_ = std::make_shared<MemorySecureStorage>();
    QString ada_;
    QString cat_;
};

// Compared with the whole exception text, so a change of wording in the service has to be made
// here too.
const QString kNotLoaded = QStringLiteral("Encryption key not loaded \u2014 ensure the field key is loaded after login.");

} // namespace

TEST_F(EncryptionKeyServiceTest, TheOwnKeyComesFromTheFunctionIsCachedOnTheDeviceAndForgottenByClear)
{
    const FieldKeyRef own = FieldKeyRef::own();
    EXPECT_EQ(thrownBy([&] { (void)service().key(own); }), kNotLoaded);
    await(service().load(own));
    const QByteArray key = service().key(own);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key, madeKey(platform::fieldKeyPath(ada_, k("user"))));
    const QString entry = EncryptionKeyService::storageKey(ada_, own);
    EXPECT_EQ(QByteArray::fromBase64(storage_->entries.value(entry).toLatin1()), key);

    // Another account signed in on this computer does not see it.
    signIn(k("cat@example.com"));
    // Nothing was cleared in between: a loaded key counts only for the account that loaded it.
    EXPECT_FALSE(service().isLoaded(own));
    await(service().load(own));
    EXPECT_NE(service().key(own), key);

    await(service().clear());
    EXPECT_EQ(thrownBy([&] { (void)service().key(own); }), kNotLoaded);
    EXPECT_TRUE(storage_->entries.isEmpty()) << storage_->entries.keys().join(u' ').toStdString();
}

TEST_F(EncryptionKeyServiceTest, ACachedKeyNeedsNoServerAndADamagedOneIsFetchedAgain)
{
    const FieldKeyRef own = FieldKeyRef::own();
    const QByteArray cached(32, '\x07');
    storage_->entries.insert(EncryptionKeyService::storageKey(ada_, own), QString::fromLatin1(cached.toBase64()));
    await(service().load(own));
    EXPECT_EQ(service().key(own), cached);
    EXPECT_FALSE(exists(platform::fieldKeyPath(ada_, k("user")))) << "the function was not asked";

    // Memory is emptied first, or load could be content with the key it still holds. The bad entry
    // goes in afterwards because clear would remove it.
    await(service().clear());
    storage_->entries.insert(EncryptionKeyService::storageKey(ada_, own), k("bm90IGEga2V5"));
    await(service().load(own));
    EXPECT_EQ(service().key(own), madeKey(platform::fieldKeyPath(ada_, k("user"))));
}

TEST_F(EncryptionKeyServiceTest, AGroupsKeyIsLoadedForItsMembersOnlyAndEveryEntryGoesAtSignOut)
{
    put(k("groups/g1"), docstore::Map {{k("createdBy"), docstore::Value(ada_)}, {k("members"), docstore::Value(ids({ada_}))}});
    const FieldKeyRef group = FieldKeyRef::group(k("g1"));
    await(service().load(group));
    EXPECT_EQ(service().key(group), madeKey(platform::fieldKeyPath(ada_, k("group:g1"))));
    await(service().load(FieldKeyRef::own()));
    EXPECT_NE(service().key(group), service().key(FieldKeyRef::own()));

    signIn(k("cat@example.com"));
    try {
        await(service().load(group));
        ADD_FAILURE() << "an outsider got the group's key";
    } catch (const platform::FunctionsError& e) {
        EXPECT_EQ(e.code(), k("permission-denied"));
    }
    EXPECT_FALSE(service().isLoaded(group));
    EXPECT_FALSE(storage_->entries.contains(EncryptionKeyService::storageKey(cat_, group)));

    // As after a restart: nothing in memory, the entries still on the device,
    // and the one app-wide key an earlier version cached.
    const QMap<QString, QString> onDevice = storage_->entries;
    // Empties the device along with memory, so the copied entries are put back afterwards. The
    // last clear then has no loaded keys to go by and must find the entries from what is on the
    // device, although they are Ada's and Cat is signed in.
    await(service().clear());
    storage_->entries = onDevice;
    ASSERT_EQ(storage_->entries.size(), 3) << "two keys and their list";
    storage_->entries.insert(k("orva_app_enc_key"), k("b2xkIGtleQ=="));
    await(service().clear());
    EXPECT_TRUE(storage_->entries.isEmpty()) << storage_->entries.keys().join(u' ').toStdString();
}

// Three failures: storage that does not work, nobody signed in, and a group id with a slash. Each
// must reach the caller as an exception, and no entry may be left on the device.
TEST_F(EncryptionKeyServiceTest, FailuresLeaveTheKeyNotLoaded)
{
    const FieldKeyRef own = FieldKeyRef::own();
    storage_->broken = true;
    EXPECT_FALSE(thrownBy([&] { await(service().load(own)); }).isEmpty());
    EXPECT_FALSE(service().isLoaded(own));

    storage_->broken = false;
    signOut();
    EXPECT_THROW(await(service().load(own)), orvello::NoUserLoggedInError);
    signIn(k("ada@example.com"));
    EXPECT_FALSE(thrownBy([&] { await(service().load(FieldKeyRef::group(k("no/such")))); }).isEmpty());
    EXPECT_TRUE(storage_->entries.isEmpty());
}

TEST_F(EncryptionKeyServiceTest, ASignOutDuringALoadLeavesNoKeyBehind)
{
    const FieldKeyRef own = FieldKeyRef::own();
    // The delay holds up the load at the storage. A task starts running as soon as it is created,
    // so the load is already under way when clear is called.
    storage_->delay = std::chrono::milliseconds(20);
    // The load is still reading the device's entry when the sign-out clears.
    QCoro::Task<> load = service().load(own);
    await(service().clear());
    await(std::move(load));
    EXPECT_FALSE(service().isLoaded(own));
    EXPECT_TRUE(storage_->entries.isEmpty());

    // Cleared while the key is being written to the device: the entry goes too.
    for (int wait : {0, 1, 2, 3}) {
        // The load starts without delay, which is raised only then. Each round of processEvents
        // can take it a little further, so the values of wait let the clear fall at different
        // points of the load.
        storage_->delay = std::chrono::milliseconds(0);
        QCoro::Task<> second = service().load(own);
        storage_->delay = std::chrono::milliseconds(20);
        for (int i = 0; i < wait; ++i)
            QCoreApplication::processEvents();
        QCoro::Task<> clearing = service().clear();
        // Both tasks must have finished before the checks, as either may still change the entries.
        await(std::move(second));
        await(std::move(clearing));
        EXPECT_FALSE(service().isLoaded(own)) << wait;
        EXPECT_TRUE(storage_->entries.isEmpty()) << wait << storage_->entries.keys().join(u' ').toStdString();
    }
}

} // namespace encryption_key_service_test
