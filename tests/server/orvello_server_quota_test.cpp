/*
 * Checks that the server holds each account to a share of stored document bytes and a separate
 * share of stored object bytes, using limits small enough to fill in a few writes. Documents are
 * charged when a commit is applied, and the running count is read back from the engine. Objects go
 * through begin, chunks and finish, and are judged at begin from the announced size. In both
 * halves tests fill a share, expect a refusal, then free bytes and expect the next write to fit,
 * so the steps within a test depend on one another.
 */
#include "tests/server/server_fixture.h"

#include "server/document_quota.h"
#include "server/storage_service.h"

#include <QCryptographicHash>

using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

namespace ops = wire::ops;

constexpr qint64 kKiB = 1024;

orvello::server::ServerLimits smallQuotas()
{
    // Starts from the default limits and replaces just these two: 65,536 bytes for documents and
    // 1,048,576 for objects.
    orvello::server::ServerLimits limits;
    limits.documentBytesPerAccount = 64 * kKiB;
    limits.objectBytesPerAccount = 1024 * kKiB;
    return limits;
}

QCborMap deleteWrite(const QString& path)
{
    // A delete carries only a path. It is encoded like a set, so both kinds can stand in one
    // commit's list.
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Delete;
    w.path = path;
    return wire::toCbor(w);
}

// A document of about `bytes` bytes.
Map note(qsizetype bytes) { return Map {{"text", Value(QString(bytes, u'n'))}}; }

class DocumentQuotaTest : public ::testing::Test {
protected:
    // The order of these members matters: the clients' initializers use the server and write the
    // new user ids into the two strings, so all three have to be constructed before them.
    ServerFixture fx {smallQuotas()};
    QString a, b;
    std::unique_ptr<TestClient> alice = fx.signedUpClient(QStringLiteral("alice@example.com"), &a);
    std::unique_ptr<TestClient> bob = fx.signedUpClient(QStringLiteral("bob@example.com"), &b);
    int commits = 0;

    wire::Response commit(TestClient& who, const QCborArray& writes)
    {
        // The counter gives every commit of a test its own id, q-1, q-2 and so on, whichever
        // client sends it.
        return who.call(ops::kCommit, commitArgs(QStringLiteral("q-%1").arg(++commits), writes));
    }
    wire::Response put(TestClient& who, const QString& path, qsizetype bytes) { return commit(who, {setWrite(path, note(bytes))}); }
    qint64 counted(const QString& uid)
    {
        // Read from the engine and not through a client. An account without a record counts as 0.
        const auto record = fx.engine->getDocumentNow(orvello::server::DocumentQuota::recordPath(uid));
        return record ? record->data.at(QStringLiteral("documentBytes")).toInteger() : 0;
    }
};

TEST_F(DocumentQuotaTest, AnAccountsDocumentsStopAtItsShareAndDeletingOrShrinkingMakesRoomAgain)
{
    // Three times 20 KiB is 60 of the 64 KiB, leaving room for what is counted besides the text. A
    // fourth would make 80.
    for (int i = 1; i <= 3; ++i)
        ASSERT_FALSE(put(*alice, QStringLiteral("notes/a%1").arg(i), 20 * kKiB).isError()) << i;
    const auto full = put(*alice, QStringLiteral("notes/a4"), 20 * kKiB);
    EXPECT_EQ(errorCode(full), QStringLiteral("resource-exhausted"));
    EXPECT_TRUE(full.error->message.contains(QLatin1String("storage is full"))) << full.error->message.toStdString();
    // Refused whole: nothing of it is stored, nor the count moved.
    const qint64 before = counted(a);
    EXPECT_EQ(errorCode(commit(*alice, {setWrite(QStringLiteral("notes/small"), note(10)), setWrite(QStringLiteral("notes/a4"), note(20 * kKiB))})),
        QStringLiteral("resource-exhausted"));
    EXPECT_FALSE(fx.engine->getDocumentNow(QStringLiteral("notes/a4")));
    // The small note would have fitted alone. It is missing because one write too many refuses the
    // entire commit.
    EXPECT_FALSE(fx.engine->getDocumentNow(QStringLiteral("notes/small")));
    EXPECT_EQ(counted(a), before);

    // Another account has its own share.
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(put(*bob, QStringLiteral("notes/b%1").arg(i), 20 * kKiB).isError()) << i;

    // A delete gives its bytes back...
    ASSERT_FALSE(commit(*alice, {deleteWrite(QStringLiteral("notes/a1"))}).isError());
    // The delete brought the count down to about 40 KiB, so this one fits and fills it to about 60
    // again.
    EXPECT_FALSE(put(*alice, QStringLiteral("notes/a4"), 20 * kKiB).isError());
    // Refused at about 80 KiB. The commit after it shrinks a2 to 100 bytes and adds 19 KiB, ending
    // near 59 KiB; charging the growth without the shrinking would give 79 and refuse it.
    EXPECT_EQ(errorCode(put(*alice, QStringLiteral("notes/a5"), 20 * kKiB)), QStringLiteral("resource-exhausted"));
    // ...and so does a document made smaller, in the same commit as growth.
    EXPECT_FALSE(commit(*alice, {setWrite(QStringLiteral("notes/a2"), note(100)), setWrite(QStringLiteral("notes/a5"), note(19 * kKiB))})
                     .isError());
    // Bob's three notes have paths of equal length and equal contents, so the size of one times
    // three is his total. None of Alice's commits moved it.
    EXPECT_EQ(counted(b), 3 * orvello::server::DocumentQuota::documentBytes(QStringLiteral("notes/b1"), note(20 * kKiB)));
}

TEST_F(DocumentQuotaTest, GrowthCountsForTheWriterAndADeletedAccountLeavesNoCount)
{
    ASSERT_FALSE(put(*alice, QStringLiteral("shared/s"), 10 * kKiB).isError());
    const qint64 alices = counted(a);
    // Strictly more than the text, since the count covers more of a document than its text value.
    EXPECT_GT(alices, 10 * kKiB);
    // Bob makes Alice's document larger: the growth is his, not hers.
    ASSERT_FALSE(put(*bob, QStringLiteral("shared/s"), 30 * kKiB).isError());
    EXPECT_EQ(counted(a), alices);
    // Bob is charged the new size less the old one, roughly 20 KiB, and not the full 30.
    EXPECT_EQ(counted(b), orvello::server::DocumentQuota::documentBytes(QStringLiteral("shared/s"), note(30 * kKiB)) - alices);
    // Deleting it frees what he deletes, never below nothing.
    ASSERT_FALSE(commit(*bob, {deleteWrite(QStringLiteral("shared/s"))}).isError());
    // The deleted document is about 30 KiB while Bob's count is about 20, so the subtraction stops
    // at 0. Alice's count stays, as the delete is credited to whoever makes it.
    EXPECT_EQ(counted(b), 0);
    EXPECT_EQ(counted(a), alices);

    ASSERT_FALSE(alice->call(ops::kAuthDeleteUser).isError());
    // The record itself has to be gone, which a count of 0 would not prove, as a missing record
    // also reads as 0.
    EXPECT_FALSE(fx.engine->getDocumentNow(orvello::server::DocumentQuota::recordPath(a)));
}

// Objects ------------------------------------------------------------------------

QCborMap beginArgs(const QString& path, qint64 size)
{
    return QCborMap {{QLatin1String("path"), path}, {QLatin1String("contentType"), QStringLiteral("image/jpeg")},
        {QLatin1String("size"), size}};
}

// Only announces a size; no object bytes are sent yet.
wire::Response begin(TestClient& c, const QString& path, qint64 size) { return c.call(ops::kStorageBeginUpload, beginArgs(path, size)); }

wire::Response finish(TestClient& c, const wire::Response& begun, const QByteArray& bytes)
{
    // The id from the begin response ties the chunks together. Each chunk states its offset and
    // the last may be shorter, because mid() stops at the end of the data. A refused chunk is
    // returned at once and the upload is not finished; empty data skips the loop and goes straight
    // to finish.
    const QString id = begun.result.toMap().value(QLatin1String("uploadId")).toString();
    for (qint64 offset = 0; offset < bytes.size(); offset += ops::kObjectChunkBytes) {
        const auto sent = c.call(ops::kStorageUploadChunk,
            QCborMap {{QLatin1String("uploadId"), id}, {QLatin1String("offset"), offset},
                {QLatin1String("data"), bytes.mid(offset, ops::kObjectChunkBytes)}});
        if (sent.isError())
            return sent;
    }
    return c.call(ops::kStorageFinishUpload,
        QCborMap {{QLatin1String("uploadId"), id},
            {QLatin1String("md5Hash"), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64())}});
}

wire::Response upload(TestClient& c, const QString& path, qint64 size)
{
    // The announced and the sent size are the same here. A refusal at begin is returned as it is,
    // so callers see its code without any chunk being sent.
    const auto begun = begin(c, path, size);
    return begun.isError() ? begun : finish(c, begun, QByteArray(size, 'o'));
}

class ObjectQuotaTest : public ::testing::Test {
protected:
    ServerFixture fx {smallQuotas()};
    QString a, b;
    std::unique_ptr<TestClient> alice = fx.signedUpClient(QStringLiteral("alice@example.com"), &a);
    std::unique_ptr<TestClient> bob = fx.signedUpClient(QStringLiteral("bob@example.com"), &b);

    void SetUp() override
    {
        // Runs after the clients are constructed, so both ids are already filled in. The group is
        // written through the engine and lists both accounts, who later upload under receipts/g1
        // in turn.
        docstore::WriteOperation group;
        group.kind = docstore::WriteOperation::Kind::Set;
        group.path = QStringLiteral("groups/g1");
        group.data[QStringLiteral("members")] = Value(docstore::Array {Value(a), Value(b)});
        await(fx.engine->commit({group}, {}));
    }
    QString own(const QString& uid, const char* name) { return QStringLiteral("expense_receipts/%1/%2").arg(uid, QLatin1String(name)); }
};

TEST_F(ObjectQuotaTest, AnUploadPastTheAccountsShareIsRefusedBeforeItsBytesAndDeletingMakesRoom)
{
    // 600 of 1024 KiB are used, so another 600 would make 1200 and is turned away.
    ASSERT_FALSE(upload(*alice, own(a, "r1"), 600 * kKiB).isError());
    const auto full = begin(*alice, own(a, "r2"), 600 * kKiB);
    EXPECT_EQ(errorCode(full), QStringLiteral("resource-exhausted"));
    EXPECT_TRUE(full.error->message.contains(QLatin1String("storage is full"))) << full.error->message.toStdString();
    // The refused begin must not leave an open upload behind.
    EXPECT_EQ(fx.server->storage().openUploads(), 0);
    // Another account is not held to Alice's share.
    EXPECT_FALSE(upload(*bob, own(b, "r1"), 900 * kKiB).isError());

    // A replaced object stops counting: 900 KB in place of 600 KB fits.
    ASSERT_FALSE(upload(*alice, own(a, "r1"), 900 * kKiB).isError());
    // Uploads under way count from their start, on any connection.
    auto second = std::make_unique<TestClient>(fx.url());
    ASSERT_FALSE(second->call(ops::kAuthSignIn,
                           QCborMap {{QLatin1String("email"), QStringLiteral("alice@example.com")},
                               {QLatin1String("password"), QStringLiteral("Correct-horse-1")}})
                     .isError());
    // 900 stored and 100 announced make 1000 KiB. The other connection's 100 would make 1100, so
    // it is refused although none of the first 100 has been sent.
    const auto underWay = begin(*alice, own(a, "r2"), 100 * kKiB);
    ASSERT_FALSE(underWay.isError());
    EXPECT_EQ(errorCode(begin(*second, own(a, "r3"), 100 * kKiB)), QStringLiteral("resource-exhausted"));
    // An upload accepted at begin can still be completed after another one was refused.
    EXPECT_FALSE(finish(*alice, underWay, QByteArray(100 * kKiB, 'o')).isError());

    // Deleting gives the bytes back.
    ASSERT_FALSE(alice->call(ops::kStorageDelete, pathArgs(own(a, "r1"))).isError());
    // With r1 gone only the 100 KiB of r2 count, so 900 more fit, whichever connection sends them.
    EXPECT_FALSE(upload(*second, own(a, "r3"), 900 * kKiB).isError());
}

TEST_F(ObjectQuotaTest, AGroupsObjectCountsForWhoeverUploadedItLast)
{
    const QString receipt = QStringLiteral("receipts/g1/e1/receipt");
    ASSERT_FALSE(upload(*alice, receipt, 900 * kKiB).isError());
    // 900 for the group's receipt and 200 here come to 1100 KiB: objects under a group path count
    // for their uploader too.
    EXPECT_EQ(errorCode(begin(*alice, own(a, "r1"), 200 * kKiB)), QStringLiteral("resource-exhausted"));
    // Bob puts a smaller one in its place: the bytes are his now.
    ASSERT_FALSE(upload(*bob, receipt, 100 * kKiB).isError());
    // Fits only if the replaced receipt no longer counts for Alice; with it she would be at 1900
    // KiB.
    EXPECT_FALSE(upload(*alice, own(a, "r1"), 1000 * kKiB).isError());
    // Bob now carries the 100 KiB receipt, so 950 more make 1050 and are refused, while the 900
    // below make 1000 and fit.
    EXPECT_EQ(errorCode(begin(*bob, own(b, "r1"), 950 * kKiB)), QStringLiteral("resource-exhausted"));
    EXPECT_FALSE(upload(*bob, own(b, "r1"), 900 * kKiB).isError());
}

} // namespace
