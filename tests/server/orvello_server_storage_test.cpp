/*
 * Checks object storage through real client connections: uploads, ranged reads, listings, metadata
 * and deletes, each judged by the answer's error code and, in places, by what is left on disk.
 * Small builders make the request maps, and upload() chains begin, chunk and finish, carrying the
 * uploadId of the first answer into the other two. The fixture signs up three accounts and writes
 * a group with the first two as members, so the third plays the outsider. Documents that decide
 * access are written straight through the engine, and the requests that follow are judged by them.
 */
#include "tests/server/server_fixture.h"

#include "server/storage_service.h"

#include <QCryptographicHash>

using testing_support::await;

namespace {

// The limits in the refusal messages say MB but are counted in this unit: 10 * kMiB = 10485760
// bytes is accepted for a profile photo and one byte more is not.
constexpr qint64 kMiB = 1024 * 1024;

// The size is the client's announcement, made before any data is sent; later chunks are held to
// it. An empty contentType still goes out as a key with an empty string, it is not left out.
QCborMap beginArgs(const QString& path, const QString& contentType, qint64 size)
{
    return QCborMap {{QLatin1String("path"), path}, {QLatin1String("contentType"), contentType}, {QLatin1String("size"), size}};
}

// The offset is where data starts in the whole object, not a chunk number.
QCborMap chunkArgs(const QString& id, qint64 offset, const QByteArray& data)
{
    return QCborMap {{QLatin1String("uploadId"), id}, {QLatin1String("offset"), offset}, {QLatin1String("data"), data}};
}

// The digest is the base64 text of the raw 16 MD5 bytes, not of their hex form. It is taken from
// the bytes given here, so a test can pass other bytes than it sent to make the two disagree.
QCborMap finishArgs(const QString& id, const QByteArray& bytes)
{
    return QCborMap {{QLatin1String("uploadId"), id},
        {QLatin1String("md5Hash"), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64())}};
}

// The length is an upper bound: a read of 100 bytes from an 8-byte object answers with the 8.
QCborMap readArgs(const QString& path, qint64 offset, qint64 length)
{
    return QCborMap {{QLatin1String("path"), path}, {QLatin1String("offset"), offset}, {QLatin1String("length"), length}};
}

// The whole upload, as a client sends it; the failed step's answer when one
// fails.
wire::Response upload(TestClient& c, const QString& path, const QByteArray& bytes, const QString& contentType = QStringLiteral("image/jpeg"))
{
    const auto begun = c.call(wire::ops::kStorageBeginUpload, beginArgs(path, contentType, bytes.size()));
    // Without a begun upload there is no uploadId to go on with, so the refusal itself is the
    // result.
    if (begun.isError())
        return begun;
    const QString id = begun.result.toMap().value(QLatin1String("uploadId")).toString();
    // Chunks go out in order, each starting where the last one ended; mid() cuts the final one
    // short. Empty bytes send no chunk at all and go straight to finish.
    for (qint64 offset = 0; offset < bytes.size(); offset += wire::ops::kObjectChunkBytes) {
        const auto sent = c.call(wire::ops::kStorageUploadChunk, chunkArgs(id, offset, bytes.mid(offset, wire::ops::kObjectChunkBytes)));
        if (sent.isError())
            return sent;
    }
    // The digest covers the whole object, not the last chunk.
    return c.call(wire::ops::kStorageFinishUpload, finishArgs(id, bytes));
}

// The server fixture is declared before the clients, so it is destroyed after them: the
// connections close while their server still exists. Keep that order when adding members.
class StorageServerTest : public ::testing::Test {
protected:
    ServerFixture fx;
    // The account ids, filled in by SetUp; tests build owner paths and member lists from them.
    QString a, b, c;
    std::unique_ptr<TestClient> alice, bob, carol;

    void SetUp() override
    {
        alice = fx.signedUpClient(QStringLiteral("alice@example.com"), &a);
        bob = fx.signedUpClient(QStringLiteral("bob@example.com"), &b);
        carol = fx.signedUpClient(QStringLiteral("carol@example.com"), &c);
        // Written through the engine rather than by a client, so the group does not depend on what
        // the server lets a client write. Carol is left out on purpose: the denied cases need a
        // signed-in account that is no member.
        docstore::WriteOperation group;
        group.kind = docstore::WriteOperation::Kind::Set;
        group.path = QStringLiteral("groups/g1");
        group.data[QStringLiteral("members")] = docstore::Value(docstore::Array {docstore::Value(a), docstore::Value(b)});
        // Waiting for the commit makes sure the group exists before a test sends its first
        // request. The empty second argument means that no earlier read has to still hold.
        await(fx.engine->commit({group}, {}));
    }
};

} // namespace

TEST_F(StorageServerTest, AnObjectLargerThanAFrameGoesUpAndComesBackInChunks)
{
    // One full frame and 12345 bytes more, so no single frame can carry the object. The bytes may
    // start uninitialized because the loop below sets each of them.
    QByteArray bytes(qsizetype(wire::kDefaultMaxFrameBytes + 12345), Qt::Uninitialized);
    // The pattern repeats only every 251 bytes (0, 7, 14 and so on, with 1 at index 36), so chunks
    // swapped or shifted by another distance than a multiple of 251 show up in the final
    // comparison.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    const QString path = QStringLiteral("receipts/g1/e1/receipt");
    const auto done = upload(*alice, path, bytes);
    ASSERT_FALSE(done.isError()) << errorCode(done).toStdString();
    // Kept whole, because each read below has to answer with the same metadata.
    const QCborMap meta = done.result.toMap().value(QLatin1String("meta")).toMap();
    EXPECT_EQ(meta.value(QLatin1String("size")).toInteger(), bytes.size());
    EXPECT_EQ(meta.value(QLatin1String("contentType")).toString(), QStringLiteral("image/jpeg"));

    // Read back by another member, a chunk at a time.
    QByteArray back;
    // The count of bytes received so far is the next offset, so the loop follows whatever length
    // the server really sends.
    while (back.size() < bytes.size()) {
        const auto r = bob->call(wire::ops::kStorageRead, readArgs(path, back.size(), wire::ops::kObjectChunkBytes));
        ASSERT_FALSE(r.isError()) << errorCode(r).toStdString();
        const QByteArray data = r.result.toMap().value(QLatin1String("data")).toByteArray();
        // An empty answer would leave the offset where it was and the loop would never end, so
        // this has to be an ASSERT.
        ASSERT_FALSE(data.isEmpty());
        EXPECT_EQ(r.result.toMap().value(QLatin1String("meta")).toMap(), meta);
        back += data;
    }
    EXPECT_EQ(back, bytes);
    // A chunk longer than the protocol's is refused rather than built.
    EXPECT_EQ(errorCode(bob->call(wire::ops::kStorageRead, readArgs(path, 0, wire::ops::kObjectChunkBytes + 1))),
        QStringLiteral("invalid-argument"));

    // Sub-folders come back as full paths from the top of the store, "receipts/g1/e1" and not just
    // "e1".
    const auto listed = bob->call(wire::ops::kStorageList, QCborMap {{QLatin1String("folder"), QStringLiteral("receipts/g1")}});
    ASSERT_FALSE(listed.isError());
    EXPECT_EQ(wire::textListFromCbor(listed.result.toMap().value(QLatin1String("prefixes")), 10), QStringList {QStringLiteral("receipts/g1/e1")});

    // Bob deletes what Alice uploaded: for receipts, membership of the group decides and not who
    // sent the object.
    EXPECT_FALSE(bob->call(wire::ops::kStorageDelete, pathArgs(path)).isError());
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageMetadata, pathArgs(path))), QStringLiteral("object-not-found"));
    // Deleting a second time is an error of its own, not a silent success.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageDelete, pathArgs(path))), QStringLiteral("object-not-found"));
}

TEST_F(StorageServerTest, TheRulesGoByPathAndGroupMembership)
{
    // The objects are stored first, so that the reads and deletes in the table concern things that
    // exist and a refusal comes from the rules.
    ASSERT_FALSE(upload(*alice, QStringLiteral("receipts/g1/e1/receipt"), "receipt").isError());
    ASSERT_FALSE(upload(*alice, QStringLiteral("profile_photos/") + a + QStringLiteral(".jpg"), "photo").isError());
    ASSERT_FALSE(upload(*alice, QStringLiteral("traveller_documents/") + a + QStringLiteral("/passport.pdf"), "scan",
        QStringLiteral("application/pdf")).isError());

    // The client pointer is borrowed from the fixture, so no client may be reset while the table
    // is in use.
    struct Case {
        const char* what;
        TestClient* who;
        QString op;
        QCborMap args;
        QString code; // empty: allowed
    };
    const QString denied = QStringLiteral("permission-denied");
    const QString receipt = QStringLiteral("receipts/g1/e1/receipt");
    // Deletes in the table are all refused ones, so the stored objects outlast every case and the
    // order does not matter. Uploads announce only 3 bytes, which keeps the size limits out of the
    // verdict. The group's folder is listed both with and without a trailing slash.
    const std::vector<Case> cases = {
        {"a member reads the group's receipt", bob.get(), wire::ops::kStorageMetadata, pathArgs(receipt), {}},
        {"a member lists the group's receipts", bob.get(), wire::ops::kStorageList,
            QCborMap {{QLatin1String("folder"), QStringLiteral("receipts/g1/")}}, {}},
        {"an outsider cannot read the receipt", carol.get(), wire::ops::kStorageRead, readArgs(receipt, 0, 10), denied},
        {"an outsider cannot see its metadata", carol.get(), wire::ops::kStorageMetadata, pathArgs(receipt), denied},
        {"an outsider cannot list the group's folder", carol.get(), wire::ops::kStorageList,
            QCborMap {{QLatin1String("folder"), QStringLiteral("receipts/g1")}}, denied},
        {"an outsider cannot delete the receipt", carol.get(), wire::ops::kStorageDelete, pathArgs(receipt), denied},
        {"an outsider cannot upload into the group", carol.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("receipts/g1/e2/receipt"), QStringLiteral("image/jpeg"), 3), denied},
        {"no group, no members", alice.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("receipts/nogroup/e1/receipt"), QStringLiteral("image/jpeg"), 3), denied},
        {"anyone sees a profile photo", carol.get(), wire::ops::kStorageMetadata,
            pathArgs(QStringLiteral("profile_photos/") + a + QStringLiteral(".jpg")), {}},
        {"nobody writes another's profile photo", bob.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("profile_photos/") + a + QStringLiteral(".jpg"), QStringLiteral("image/jpeg"), 3), denied},
        {"nobody deletes another's profile photo", bob.get(), wire::ops::kStorageDelete,
            pathArgs(QStringLiteral("profile_photos/") + a + QStringLiteral(".jpg")), denied},
        {"another user's own folder stays theirs", bob.get(), wire::ops::kStorageMetadata,
            pathArgs(QStringLiteral("traveller_documents/") + a + QStringLiteral("/passport.pdf")), denied},
        {"the owner reads their own folder", alice.get(), wire::ops::kStorageList,
            QCborMap {{QLatin1String("folder"), QStringLiteral("traveller_documents/") + a}}, {}},
        {"the top of the store is nobody's to list", alice.get(), wire::ops::kStorageList,
            QCborMap {{QLatin1String("folder"), QString()}}, denied},
        {"a folder above the group is not listed", alice.get(), wire::ops::kStorageList,
            QCborMap {{QLatin1String("folder"), QStringLiteral("receipts")}}, denied},
        {"a path no rule names is refused", alice.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("elsewhere/x"), QStringLiteral("image/jpeg"), 3), denied},
        {"the release feed is read-only", alice.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("releases/orvello/version.json"), QStringLiteral("application/json"), 3), denied},
    };
    for (const Case& k : cases) {
        const auto r = k.who->call(k.op, k.args);
        // A call that succeeds gives an empty code, and Qt treats a null QString as equal to an
        // empty one, so {} in the table matches it.
        EXPECT_EQ(errorCode(r), k.code) << k.what;
    }

    // A member who leaves the group loses its receipts.
    docstore::WriteOperation group;
    // Set writes the document with the new member list, which now holds Alice alone.
    group.kind = docstore::WriteOperation::Kind::Set;
    group.path = QStringLiteral("groups/g1");
    group.data[QStringLiteral("members")] = docstore::Value(docstore::Array {docstore::Value(a)});
    await(fx.engine->commit({group}, {}));
    // Bob asks on the same connection that was allowed this very call in the table, so the earlier
    // verdict must not be remembered for the connection.
    EXPECT_EQ(errorCode(bob->call(wire::ops::kStorageMetadata, pathArgs(receipt))), denied);
}

TEST_F(StorageServerTest, AVoiceNoteIsRecordedAndHeardOnlyByTheListsMembers)
{
    // Voice notes are judged by the members of a list document, not of a group, so the fixture's
    // group is of no use here.
    docstore::WriteOperation list;
    list.kind = docstore::WriteOperation::Kind::Set;
    list.path = QStringLiteral("todoLists/l1");
    list.data[QStringLiteral("members")] = docstore::Value(docstore::Array {docstore::Value(a), docstore::Value(b)});
    await(fx.engine->commit({list}, {}));
    // The second segment is the id of the account that recorded the note and the third is the
    // list. Recording needs both to fit: the caller's own id and a list the caller belongs to.
    const QString note = QStringLiteral("todo_voice_notes/") + a + QStringLiteral("/l1/t1/1741183620000.m4a");
    // Uploaded without a content type, as the comments screen does.
    ASSERT_FALSE(upload(*alice, note, "m4a", QString()).isError());

    const QString denied = QStringLiteral("permission-denied");
    struct Case {
        const char* what;
        TestClient* who;
        QString op;
        QCborMap args;
        QString code;
    };
    // The refused uploads each break one condition: Bob is a member but uses Alice's folder, Carol
    // uses her own folder but is no member, and Alice names a list that does not exist. The last
    // case only begins an upload, which stays unfinished.
    const std::vector<Case> cases = {
        {"another member hears it", bob.get(), wire::ops::kStorageRead, readArgs(note, 0, 10), {}},
        {"an outsider cannot", carol.get(), wire::ops::kStorageRead, readArgs(note, 0, 10), denied},
        {"an outsider cannot see its metadata", carol.get(), wire::ops::kStorageMetadata, pathArgs(note), denied},
        {"a member cannot delete another's note", bob.get(), wire::ops::kStorageDelete, pathArgs(note), denied},
        {"nobody records into another's folder", bob.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("todo_voice_notes/") + a + QStringLiteral("/l1/t1/2.m4a"), QString(), 3), denied},
        {"an outsider cannot record into their own folder of the list", carol.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("todo_voice_notes/") + c + QStringLiteral("/l1/t1/3.m4a"), QString(), 3), denied},
        {"no list, no members", alice.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("todo_voice_notes/") + a + QStringLiteral("/nolist/t1/4.m4a"), QString(), 3), denied},
        {"a member records into their own folder", bob.get(), wire::ops::kStorageBeginUpload,
            beginArgs(QStringLiteral("todo_voice_notes/") + b + QStringLiteral("/l1/t1/5.m4a"), QString(), 3), {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(errorCode(k.who->call(k.op, k.args)), k.code) << k.what;

    // Its author deletes it with the comment.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageDelete, pathArgs(note))), QString());
}

// Only begin is called here, so each verdict rests on the announced size and type alone.
TEST_F(StorageServerTest, SizeLimitsAndContentTypesAreRefusedBeforeAnyByteMoves)
{
    const QString photo = QStringLiteral("profile_photos/") + a + QStringLiteral(".jpg");
    // Alice is a member of g1 and the folder carries her own id, so access is not what refuses
    // these cases.
    const QString trip = QStringLiteral("trip_documents/g1/") + a + QStringLiteral("/ticket.pdf");
    struct Case {
        QString path;
        QString contentType;
        qint64 size;
        QString message; // empty: accepted
    };
    // Each limit is tried on both sides: 10485760 bytes pass and 10485761 do not for the photo,
    // 15728640 and 15728641 for the trip document. Types are judged by path, too: the trip folder
    // takes a PDF.
    const std::vector<Case> cases = {
        {photo, QStringLiteral("image/png"), 10, QStringLiteral("Unsupported file type: image/png")},
        {photo, QStringLiteral("image/jpeg"), 10 * kMiB + 1, QStringLiteral("File exceeds the 10 MB size limit.")},
        {photo, QStringLiteral("image/jpeg"), 10 * kMiB, {}},
        {trip, QStringLiteral("image/heic"), 10, QStringLiteral("Unsupported file type: image/heic")},
        {trip, QStringLiteral("application/pdf"), 15 * kMiB + 1, QStringLiteral("File exceeds the 15 MB size limit.")},
        {trip, QStringLiteral("application/pdf"), 15 * kMiB, {}},
        {QStringLiteral("receipts/g1/e1/receipt"), QStringLiteral("text/html"), 10, QStringLiteral("Unsupported file type: text/html")},
    };
    for (const Case& k : cases) {
        const auto r = alice->call(wire::ops::kStorageBeginUpload, beginArgs(k.path, k.contentType, k.size));
        if (k.message.isEmpty()) {
            EXPECT_FALSE(r.isError()) << k.path.toStdString() << " " << k.size;
        } else {
            EXPECT_EQ(errorCode(r), QStringLiteral("invalid-argument")) << k.message.toStdString();
            // The guard keeps a wrongly accepted upload from dereferencing a missing error; it
            // then compares as an empty message and the test fails with a readable difference.
            EXPECT_EQ(r.error ? r.error->message : QString(), k.message);
        }
    }
}

TEST_F(StorageServerTest, HostilePathsAreRefusedBeforeTheyTouchTheDisk)
{
    // One kind of malformed path each: climbing from the start, climbing from inside an allowed
    // folder, absolute, an empty segment, a dot segment, backslashes, and no path at all.
    const QStringList paths = {
        QStringLiteral("../outside"),
        QStringLiteral("receipts/g1/../../../etc/passwd"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("receipts//g1/x"),
        QStringLiteral("receipts/g1/./x"),
        QStringLiteral("receipts\\g1\\x"),
        QString(),
    };
    for (const QString& path : paths) {
        // The code has to be invalid-path and not permission-denied, which is what a well-formed
        // path without a rule gets. That tells the check of the path's form apart from the access
        // rules.
        EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageMetadata, pathArgs(path))), QStringLiteral("invalid-path")) << path.toStdString();
        EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageBeginUpload, beginArgs(path, QStringLiteral("image/jpeg"), 1))),
            QStringLiteral("invalid-path"))
            << path.toStdString();
    }
    // Listing takes its path under another key, "folder", so it needs a check of its own.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageList, QCborMap {{QLatin1String("folder"), QStringLiteral("receipts/..")}})),
        QStringLiteral("invalid-path"));
    // Seen from a directory directly inside the data directory, "../outside" would land exactly
    // here.
    EXPECT_FALSE(QFileInfo::exists(QDir(fx.dir.path()).filePath(QStringLiteral("outside"))));
    // The connection goes on after each refusal.
    EXPECT_FALSE(upload(*alice, QStringLiteral("receipts/g1/e1/receipt"), "ok").isError());
}

TEST_F(StorageServerTest, AFaultyUploadLeavesTheStoredObjectAsItWas)
{
    const QString path = QStringLiteral("receipts/g1/e1/receipt");
    ASSERT_FALSE(upload(*alice, path, "original").isError());
    // Starts a fresh upload to the same path for each fault, so that one failure cannot colour the
    // next, and gives back only its id.
    const auto begin = [&](qint64 size) {
        return alice->call(wire::ops::kStorageBeginUpload, beginArgs(path, QStringLiteral("image/jpeg"), size)).result.toMap().value(
            QLatin1String("uploadId")).toString();
    };

    // More bytes than announced.
    QString id = begin(3);
    // Three bytes were announced and four are sent.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageUploadChunk, chunkArgs(id, 0, "four"))), QStringLiteral("invalid-argument"));
    // The oversized chunk ended the whole upload: finish no longer finds the id, where an upload
    // still open would have been judged by its bytes.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageFinishUpload, finishArgs(id, "four"))), QStringLiteral("not-found"));
    // A chunk that skips ahead.
    id = begin(8);
    // The four bytes would fit the announced 8, from 4 to 8, but bytes 0 to 3 have not come, so
    // the gap alone is the fault.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageUploadChunk, chunkArgs(id, 4, "tail"))), QStringLiteral("invalid-argument"));
    // Bytes that are not the ones the digest names.
    id = begin(8);
    EXPECT_FALSE(alice->call(wire::ops::kStorageUploadChunk, chunkArgs(id, 0, "replaced")).isError());
    // Both texts are 8 bytes long and differ only in case, so size and offsets are right and just
    // the digest can refuse it.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageFinishUpload, finishArgs(id, "REPLACED"))), QStringLiteral("invalid-argument"));
    // Finished before all bytes came.
    id = begin(8);
    EXPECT_FALSE(alice->call(wire::ops::kStorageUploadChunk, chunkArgs(id, 0, "repl")).isError());
    // The digest is right for the four bytes sent, so the refusal comes from the four still
    // missing out of 8.
    EXPECT_EQ(errorCode(alice->call(wire::ops::kStorageFinishUpload, finishArgs(id, "repl"))), QStringLiteral("invalid-argument"));
    // Another connection, even of a member, cannot add to it.
    id = begin(8);
    // Bob may write to this path as a member, yet the answer is not-found: an upload id means
    // nothing outside the connection that began it.
    EXPECT_EQ(errorCode(bob->call(wire::ops::kStorageUploadChunk, chunkArgs(id, 0, "replaced"))), QStringLiteral("not-found"));

    // None of the five attempts above may have replaced or shortened the stored bytes.
    const auto r = alice->call(wire::ops::kStorageRead, readArgs(path, 0, 100));
    EXPECT_EQ(r.result.toMap().value(QLatin1String("data")).toByteArray(), QByteArray("original"));

    // An upload of a connection that went away is dropped with its bytes.
    alice.reset();
    // The server notices a closed connection in its own time, so wait until only Bob and Carol are
    // left of the three before looking at the disk. The upload begun last was never finished and
    // is what has to be cleared away.
    ASSERT_TRUE(testing_support::waitUntil([&] { return fx.server->connectionCount() == 2; }));
    // The finished object stays when its uploader disconnects: 8 is the length of "original".
    EXPECT_EQ(bob->call(wire::ops::kStorageMetadata, pathArgs(path)).result.toMap().value(QLatin1String("meta")).toMap().value(
                  QLatin1String("size")).toInteger(),
        8);
    EXPECT_TRUE(QDir(QDir(fx.dir.path()).filePath(QStringLiteral("storage-uploads"))).isEmpty());
}

TEST_F(StorageServerTest, OneAccountCannotHoldUnfinishedUploadsWithoutEnd)
{
    // All begins name the same path, so unfinished uploads to one object can exist side by side
    // and only their number is limited.
    const auto begin = [&](TestClient& who) {
        return who.call(wire::ops::kStorageBeginUpload, beginArgs(QStringLiteral("receipts/g1/e1/receipt"), QStringLiteral("image/jpeg"), 10));
    };
    // Taken from the service's defaults instead of being written out, so the test follows a change
    // of the default. It relies on the fixture's server running with that same value.
    const int limit = orvello::server::StorageService::Limits {}.uploadsPerAccount;
    for (int i = 0; i < limit; ++i)
        ASSERT_FALSE(begin(*alice).isError()) << i;
    // The first begin past the limit; the ones already open are not pushed out to make room.
    EXPECT_EQ(errorCode(begin(*alice)), QStringLiteral("resource-exhausted"));
    // Another account is not held up by it.
    EXPECT_FALSE(begin(*bob).isError());
    // Gone with the connection that left them unfinished.
    alice.reset();
    // The uploads are released when the server sees the connection go, so the count below would be
    // too early without this wait.
    ASSERT_TRUE(testing_support::waitUntil([&] { return fx.server->connectionCount() == 2; }));
    EXPECT_FALSE(begin(*bob).isError());
    // Both are Bob's, one begun before Alice left and one after; had hers stayed, the number would
    // be the limit plus 2.
    EXPECT_EQ(fx.server->storage().openUploads(), 2);
}

TEST_F(StorageServerTest, NothingIsReachableWithoutSigningIn)
{
    TestClient anonymous(fx.url());
    // Connecting needs no account, so the refusals below are answers to the calls and not a failed
    // connection.
    ASSERT_TRUE(anonymous.opened());
    // The same upload arguments go with every operation, though listing, for one, expects a
    // "folder". The answer is still unauthenticated, so the missing sign-in has to be reported
    // ahead of any fault in the arguments.
    for (const QString& op : {QString(wire::ops::kStorageMetadata), QString(wire::ops::kStorageBeginUpload), QString(wire::ops::kStorageList),
             QString(wire::ops::kFunctionsCall)})
        EXPECT_EQ(errorCode(anonymous.call(op, beginArgs(QStringLiteral("receipts/g1/e1/receipt"), QStringLiteral("image/jpeg"), 1))),
            QStringLiteral("unauthenticated"))
            << op.toStdString();
}
