/*
 * Runs the remote object store against a test server, with two signed-in users who belong to one
 * group. Typically one user uploads and the other reads, so the result has to pass through the
 * server and not through one client's own state. The count of downloaded bytes tells a fetch from
 * a cache hit. Failures are compared by their code, whether they arise on the server or on the
 * device.
 */
#include "tests/platform/remote/remote_fixture.h"

#include "platform/storage/remote/remote_object_storage.h"
#include "platform/wire/frame.h"

#include <QFile>

using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Byte i is (i * 31 + seed) % 251, so seed 1 starts 1, 32, 63. The sequence repeats every 251
// bytes, which fits no power-of-two block size, so blocks put together in the wrong order show up
// as a difference. Another seed shifts the values and gives different content.
QByteArray pattern(qsizetype size, int seed)
{
    // The buffer starts out uninitialised; the loop writes each byte before it is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) % 251);
    return bytes;
}

// Two accounts in one group, each on a device of its own with its own cache.
class RemoteObjectStorageTest : public ::testing::Test {
protected:
    // The order of the members matters. The devices take the server's address when they are
    // constructed, and destruction runs in reverse, so the storages go first, then the devices,
    // then the cache folders and the server.
    RemoteServer server;
    QTemporaryDir aliceData, bobData;
    RemoteDevice alice {server.url()}, bob {server.url()};
    std::unique_ptr<platform::RemoteObjectStorage> aliceStorage, bobStorage;
    QString a, b;

    // Runs before each test on a new fixture. The accounts come first because the group document
    // lists their uids; it is committed straight into the server's engine, without going through
    // either client.
    void SetUp() override
    {
        a = await(alice.auth->createUserWithEmailAndPassword(QStringLiteral("alice@example.com"), kPassword)).uid;
        b = await(bob.auth->createUserWithEmailAndPassword(QStringLiteral("bob@example.com"), kPassword)).uid;
        docstore::WriteOperation group;
        group.kind = docstore::WriteOperation::Kind::Set;
        group.path = QStringLiteral("groups/g1");
        group.data[QStringLiteral("members")] = docstore::Value(docstore::Array {docstore::Value(a), docstore::Value(b)});
        await(server.engine->commit({group}, {}));
        // Separate data folders keep the caches apart, so nothing alice stored locally can spare
        // bob a download.
        aliceStorage = std::make_unique<platform::RemoteObjectStorage>(alice.connection, aliceData.path());
        bobStorage = std::make_unique<platform::RemoteObjectStorage>(bob.connection, bobData.path());
    }
};

} // namespace

TEST_F(RemoteObjectStorageTest, AnObjectLargerThanAFrameMakesTheRoundTrip)
{
    const QString path = QStringLiteral("receipts/g1/e1/receipt");
    // One whole frame limit plus 4321 bytes cannot travel in a single frame, whatever the limit's
    // value is.
    const QByteArray bytes = pattern(wire::kDefaultMaxFrameBytes + 4321, 1);
    const platform::ObjectMetadata stored = await(aliceStorage->putData(path, bytes, QStringLiteral("image/jpeg")));
    EXPECT_EQ(stored.fullPath, path);
    EXPECT_EQ(stored.name, QStringLiteral("receipt"));
    EXPECT_EQ(stored.size, bytes.size());

    const platform::ObjectMetadata seen = await(bobStorage->metadata(path));
    EXPECT_EQ(seen.contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(seen.md5Hash, stored.md5Hash);
    EXPECT_EQ(await(bobStorage->getData(path, 64 * 1024 * 1024)), bytes);
    // The counter holds the object's own bytes and no protocol overhead, so it can be compared
    // with the size directly.
    EXPECT_EQ(bobStorage->bytesDownloaded(), bytes.size());
    // The caller's limit still applies to an object that was downloaded in full a moment ago.
    EXPECT_EQ(errorCodeOf(bobStorage->getData(path, 1024)), QStringLiteral("download-size-exceeded"));

    const QString copy = bobData.filePath(QStringLiteral("copy.jpg"));
    await(bobStorage->writeToFile(path, copy));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);

    const platform::ListResult listed = await(bobStorage->list(QStringLiteral("receipts/g1/e1")));
    EXPECT_EQ(listed.items, QStringList {path});

    await(bobStorage->remove(path));
    EXPECT_EQ(errorCodeOf(aliceStorage->metadata(path)), QStringLiteral("object-not-found"));
    // Bob downloaded these bytes earlier, but while the server can be reached his copy does not
    // stand in for a deleted object.
    EXPECT_EQ(errorCodeOf(bobStorage->getData(path)), QStringLiteral("object-not-found"));
    EXPECT_EQ(errorCodeOf(bobStorage->remove(path)), QStringLiteral("object-not-found"));
}

TEST_F(RemoteObjectStorageTest, AFileUploadAndTheDownloadAddressOpenOnAnotherDevice)
{
    const QString path = QStringLiteral("profile_photos/") + a + QStringLiteral(".jpg");
    const QString local = aliceData.filePath(QStringLiteral("me.jpg"));
    // An odd size, so the upload cannot end on an even block boundary and the last piece is a
    // short one.
    const QByteArray bytes = pattern(3 * 1024 * 1024 + 5, 2);
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The type comes from the file's name, as for the local store.
    EXPECT_EQ(await(aliceStorage->putFile(path, local)).contentType, QStringLiteral("image/jpeg"));

    const QString address = await(aliceStorage->downloadUrl(path));
    // Kept in a shared document, the address names the object for everyone.
    EXPECT_EQ(bobStorage->pathFromDownloadUrl(address), path);
    EXPECT_EQ(await(bobStorage->getData(*bobStorage->pathFromDownloadUrl(address))), bytes);
    // Callers add their own query items to it.
    EXPECT_EQ(bobStorage->pathFromDownloadUrl(address + QStringLiteral("&_cb=1")), path);
    await(aliceStorage->putData(path, "new", QStringLiteral("image/jpeg")));
    // Replacing the bytes changes the address, so a client that stored the old one can notice the
    // difference.
    EXPECT_NE(await(aliceStorage->downloadUrl(path)), address);

    // A path item does not make an address one of the store's: the https address has one and still
    // gives no path.
    for (const QString& other : {QStringLiteral("file:///etc/passwd"), QStringLiteral("https://example.com/o?path=eA"),
             QStringLiteral("orvello-object://storage/o?alt=media&path=Li4vZXRj"), QStringLiteral("orvello-object://storage/o?path=***"),
             QString()})
        EXPECT_FALSE(bobStorage->pathFromDownloadUrl(other)) << other.toStdString();
}

TEST_F(RemoteObjectStorageTest, ASecondDownloadComesFromTheCacheUntilTheObjectChanges)
{
    const QString path = QStringLiteral("receipts/g1/e1/receipt");
    const QByteArray first = pattern(1500 * 1024, 3);
    await(aliceStorage->putData(path, first, QStringLiteral("image/jpeg")));

    EXPECT_EQ(await(bobStorage->getData(path)), first);
    // Taken as the baseline; the checks below compare against it to see whether object bytes were
    // fetched again.
    const qint64 once = bobStorage->bytesDownloaded();
    EXPECT_EQ(once, first.size());
    EXPECT_EQ(await(bobStorage->getData(path)), first);
    EXPECT_EQ(bobStorage->bytesDownloaded(), once);
    // The cache is named by hashes, not by the object's path.
    for (const QString& name : QDir(bobStorage->cacheDirectory()).entryList(QDir::Files))
        EXPECT_FALSE(name.contains(QStringLiteral("receipt"))) << name.toStdString();

    // Replaced on another device: the next download fetches the new bytes.
    const QByteArray second = pattern(700 * 1024, 4);
    await(aliceStorage->putData(path, second, QStringLiteral("image/jpeg")));
    EXPECT_EQ(await(bobStorage->getData(path)), second);
    // Exactly one more download: 1,536,000 bytes for the first object and 716,800 for the second
    // make 2,252,800.
    EXPECT_EQ(bobStorage->bytesDownloaded(), once + second.size());

    // Without the server what was downloaded still opens; what was not
    // fails as unreachable.
    server.stop();
    // Waits until bob's client has noticed the loss. Asking earlier could send the request over a
    // connection still believed to be open.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !bob.connection->isConnected(); }));
    EXPECT_EQ(await(bobStorage->getData(path)), second);
    EXPECT_EQ(errorCodeOf(bobStorage->getData(QStringLiteral("receipts/g1/e2/receipt"))), QStringLiteral("unavailable"));
}

TEST_F(RemoteObjectStorageTest, TheServersRefusalsArriveAsStorageErrors)
{
    const QString aliceFolder = QStringLiteral("traveller_documents/") + a + QStringLiteral("/passport.pdf");
    // The object must really exist, so that bob's refusal is about permission and not about a
    // missing object.
    await(aliceStorage->putData(aliceFolder, "scan", QStringLiteral("application/pdf")));
    struct Case {
        const char* what;
        // A function and not a finished task, so an action starts when the loop calls it and not
        // while the table is built.
        std::function<QCoro::Task<>()> action;
        QString code;
    };
    // The lambdas are coroutines that reach their captures through the closure, so the closure
    // must outlive the running task. The table holds the closures until after the loop and thereby
    // keeps them alive.
    const std::vector<Case> cases = {
        {"another user's folder", [&]() -> QCoro::Task<> { co_await bobStorage->getData(aliceFolder); }, QStringLiteral("permission-denied")},
        {"a content type the path does not take",
            [&]() -> QCoro::Task<> { co_await aliceStorage->putData(QStringLiteral("receipts/g1/e1/receipt"), "x", QStringLiteral("text/html")); },
            QStringLiteral("invalid-argument")},
        {"a path that climbs out", [&]() -> QCoro::Task<> { co_await aliceStorage->metadata(QStringLiteral("receipts/../x")); },
            QStringLiteral("invalid-path")},
        {"a missing local file", [&]() -> QCoro::Task<> {
             co_await aliceStorage->putFile(QStringLiteral("receipts/g1/e1/receipt"), aliceData.filePath(QStringLiteral("none.jpg")));
         },
            QStringLiteral("file-not-found")},
    };
    for (const Case& k : cases) {
        try {
            await(k.action());
            // Reached when nothing was thrown. The failure is recorded with the case's name and
            // the loop goes on to the next case.
            ADD_FAILURE() << k.what << ": no error";
        } catch (const platform::StorageError& e) {
            EXPECT_EQ(e.code(), k.code) << k.what;
        }
    }
}
