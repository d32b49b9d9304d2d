/*
 * Checks the file-backed object store by uploading into a fresh temporary directory and asking for
 * the objects again, through await for a result or through errorCodeOf for the code of a failure.
 * On disk an object is a blob under storage/blobs plus a metadata file under storage/objects that
 * names the blob, and several tests alter those files directly between two calls. A second store
 * opened on the same directory plays a restart, with the disk carrying the state over. Each
 * QTemporaryDir deletes its folder when it goes out of scope, so the tests share no files.
 */
#include "platform/storage/local/local_object_storage.h"

#include "tests/support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::LocalObjectStorage;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Walks the tree below root and returns full paths of files, hidden ones included. Folders are
// left out, so an empty result still allows for empty folders. The iterator promises no order;
// callers compare a count, emptiness or a single entry.
QStringList filesUnder(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

TEST(LocalObjectStorage, UploadReadMetadataAndReplace)
{
    QTemporaryDir dir;
    LocalObjectStorage storage(dir.path());
    const auto first = await(storage.putData("profile_photos/u1.jpg", "JPEG1", "image/jpeg"));
    EXPECT_EQ(first.fullPath, "profile_photos/u1.jpg");
    EXPECT_EQ(first.name, "u1.jpg");
    EXPECT_EQ(first.size, 5);
    EXPECT_EQ(await(storage.getData("profile_photos/u1.jpg")), QByteArray("JPEG1"));

    const auto second = await(storage.putData("profile_photos/u1.jpg", "JPEG-two", "image/jpeg"));
    const auto meta = await(storage.metadata("profile_photos/u1.jpg"));
    EXPECT_EQ(meta.contentType, "image/jpeg");
    EXPECT_EQ(meta.size, 8);
    EXPECT_EQ(meta.timeCreated, first.timeCreated) << "a replacement keeps the creation time";
    // Not strictly greater, because both uploads can fall within the same clock tick.
    EXPECT_GE(meta.updated, first.updated);
    EXPECT_EQ(meta.md5Hash, second.md5Hash);
    EXPECT_EQ(await(storage.getData("profile_photos/u1.jpg")), QByteArray("JPEG-two"));
    // The replaced bytes are gone: one blob and one metadata file remain.
    EXPECT_EQ(filesUnder(storage.rootDirectory()).size(), 2);

    // No content type is kept as the neutral one.
    EXPECT_EQ(await(storage.putData("voice/n1", "x")).contentType, "application/octet-stream");
}

TEST(LocalObjectStorage, DownloadAddressOpensTheBytesAndMapsBack)
{
    QTemporaryDir dir;
    LocalObjectStorage storage(dir.path());
    // The space and the plus sign are characters that URL encoding treats specially. A lossy round
    // trip would turn one into the other and the path compared below would differ.
    await(storage.putData("receipts/g 1/e+1/receipt", "PDF", "application/pdf"));
    const QString address = await(storage.downloadUrl("receipts/g 1/e+1/receipt"));
    // The address already carries a query, so another item is joined with an ampersand. Without
    // that query the extra text would become part of the file name and the open below would fail.
    const QUrl url(address + "&_cb=123"); // callers add cache-busting parameters
    ASSERT_TRUE(url.isLocalFile());
    QFile f(url.toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PDF"));
    EXPECT_EQ(storage.pathFromDownloadUrl(address), QString("receipts/g 1/e+1/receipt"));
    // A file URL is not enough by itself: this one names a file that is no blob of the store, so
    // it maps to no object, whatever its query says.
    EXPECT_EQ(storage.pathFromDownloadUrl("file:///etc/passwd?alt=media&path=ZXRj"), std::nullopt);
    EXPECT_EQ(storage.pathFromDownloadUrl("https://example.com/x"), std::nullopt);

    // The object path stays the same, yet the earlier address stops mapping. An address therefore
    // stands for the bytes of one upload, not for the path.
    await(storage.putData("receipts/g 1/e+1/receipt", "PDF2", "application/pdf"));
    EXPECT_EQ(storage.pathFromDownloadUrl(address), std::nullopt) << "an address of replaced bytes is stale";
}

TEST(LocalObjectStorage, ListDeleteAndMissingObjects)
{
    QTemporaryDir dir;
    LocalObjectStorage storage(dir.path());
    await(storage.putData("agenda/g1/i1/a.pdf", "a"));
    await(storage.putData("agenda/g1/i1/b.png", "b"));
    await(storage.putData("agenda/g1/i2/c.txt", "c"));
    await(storage.putData("agenda/g1/top", "t"));

    // Listing goes one level deep. Of the four uploads only top lies directly in agenda/g1; the
    // other three show up as their folders i1 and i2, each once and without a trailing slash.
    auto listed = await(storage.list("agenda/g1"));
    EXPECT_EQ(listed.items, QStringList({"agenda/g1/top"}));
    EXPECT_EQ(listed.prefixes, QStringList({"agenda/g1/i1", "agenda/g1/i2"}));
    // A trailing slash is accepted here, although putData refuses a path such as "a/". The lists
    // are compared in order, so a.pdf has to come before b.png.
    EXPECT_EQ(await(storage.list("agenda/g1/i1/")).items, QStringList({"agenda/g1/i1/a.pdf", "agenda/g1/i1/b.png"}));
    EXPECT_EQ(await(storage.list("")).prefixes, QStringList({"agenda"}));
    // A folder that was never written to gives an empty listing and not an error, unlike the calls
    // on a missing object further down.
    EXPECT_TRUE(await(storage.list("nothing/here")).items.isEmpty());

    await(storage.remove("agenda/g1/i2/c.txt"));
    EXPECT_EQ(await(storage.list("agenda/g1")).prefixes, QStringList({"agenda/g1/i1"})) << "an emptied folder is not listed";
    // Removing twice is an error the second time, not a silent success.
    EXPECT_EQ(errorCodeOf(storage.remove("agenda/g1/i2/c.txt")), "object-not-found");
    EXPECT_EQ(errorCodeOf(storage.getData("agenda/g1/i2/c.txt")), "object-not-found");
    EXPECT_EQ(errorCodeOf(storage.metadata("agenda/none")), "object-not-found");
    EXPECT_EQ(errorCodeOf(storage.downloadUrl("agenda/none")), "object-not-found");
    // The second argument is the largest size the caller accepts. The object exists and holds one
    // byte, so a limit of 0 is exceeded by one.
    EXPECT_EQ(errorCodeOf(storage.getData("agenda/g1/i1/a.pdf", 0)), "download-size-exceeded");
}

TEST(LocalObjectStorage, PathsThatCouldLeaveTheStoreAreRefused)
{
    QTemporaryDir dir;
    LocalObjectStorage storage(dir.path());
    // The path with a zero character is joined from pieces because a plain C string literal would
    // end at the zero and leave the valid path "a". The path of 1100 characters has nothing wrong
    // but its length.
    const QString bad[] = {
        "", "/etc/passwd", "../outside", "a/../../outside", "a/./b", "a//b", "a/", "a\\..\\b",
        QString("a") + QChar(0) + "b", "a\nb", QString(1100, 'x'),
        // Unpaired UTF-16 halves, which UTF-8 would turn into one "?" so
        // that two paths named one file.
        QString("a") + QChar(0xD800), QString("a/") + QChar(0xDC00) + "/b", QString(QChar(0xD800)) + "x",
        QString(QChar(0xDC00)) + QChar(0xD800),
    };
    // Writing, reading and removing have to refuse the same paths. The read and the remove must
    // answer invalid-path and not object-not-found, so the path is judged before the object is
    // looked for.
    for (const QString& path : bad) {
        EXPECT_EQ(errorCodeOf(storage.putData(path, "x")), "invalid-path") << path.toStdString();
        EXPECT_EQ(errorCodeOf(storage.getData(path)), "invalid-path") << path.toStdString();
        EXPECT_EQ(errorCodeOf(storage.remove(path)), "invalid-path") << path.toStdString();
    }
    // Listing is tried with paths of its own, since it takes a trailing slash that the other calls
    // refuse.
    EXPECT_EQ(errorCodeOf(storage.list("../")), "invalid-path");
    EXPECT_EQ(errorCodeOf(storage.list(QString("a") + QChar(0xD800) + "/")), "invalid-path");
    // Searches the whole temporary directory and not just the store's root, so a file written
    // beside the store would be found too.
    EXPECT_TRUE(filesUnder(dir.path()).isEmpty());

    // A character outside the first plane, as a proper pair, is fine.
    const QString emoji = QString::fromUtf8("notes/\xF0\x9F\x98\x80.txt");
    await(storage.putData(emoji, "smile"));
    EXPECT_EQ(await(storage.getData(emoji)), QByteArray("smile"));
}

// A blob replaced by a link to a file elsewhere is not ours: it is neither
// read, measured, copied out nor handed out as an address.
TEST(LocalObjectStorage, ABlobThatIsASymbolicLinkIsNotFollowed)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret");
    {
        // The inner scope destroys the QFile, which flushes and closes it before the store comes
        // into play.
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not for the store");
    }
    LocalObjectStorage storage(dir.path());
    await(storage.putData("docs/d1", "bytes"));
    // The download address is a file URL of the blob itself, which lets the test find the blob
    // without knowing how it is named.
    const QString blob = QUrl(await(storage.downloadUrl("docs/d1"))).toLocalFile();
    // QFile::link does not overwrite, so the blob has to go before the link can take its name.
    ASSERT_TRUE(QFile::remove(blob));
    ASSERT_TRUE(QFile::link(secret, blob));

    // The metadata file of docs/d1 is still intact here. The object counts as missing because of
    // what its blob has become.
    EXPECT_EQ(errorCodeOf(storage.getData("docs/d1")), "object-not-found");
    EXPECT_EQ(errorCodeOf(storage.metadata("docs/d1")), "object-not-found");
    EXPECT_EQ(errorCodeOf(storage.downloadUrl("docs/d1")), "object-not-found");
    const QString copy = dir.filePath("copy");
    EXPECT_EQ(errorCodeOf(storage.writeToFile("docs/d1", copy)), "object-not-found");
    // The refused copy must not leave an empty or partial target behind.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(await(storage.list("docs")).items.isEmpty());

    // Uploading again replaces it with bytes of the store's own; the file
    // the link named is left as it was.
    await(storage.putData("docs/d1", "again"));
    EXPECT_EQ(await(storage.getData("docs/d1")), QByteArray("again"));
    // Reads the outside file again after the upload. Had the new bytes been written through the
    // link, "again" would stand here.
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not for the store"));
}

// storage/blobs (or storage/objects) replaced by a link to a folder
// elsewhere would send uploads, reads and the clearing of leftovers there.
TEST(LocalObjectStorage, AStoreFolderThatLeadsOutOfTheDataFolderIsRefused)
{
    for (const char* folder : {"blobs", "objects"}) {
        SCOPED_TRACE(folder);
        QTemporaryDir dir;
        QTemporaryDir outside;
        LocalObjectStorage storage(dir.path());
        await(storage.putData("docs/d1", "bytes"));
        // Old and named like a blob: a sweep of the wrong folder would take it.
        const QString theirs = outside.filePath("0123456789abcdef0123456789abcdef");
        {
            QFile f(theirs);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("theirs");
            // One day back makes the file old enough to be cleared if the sweep reached it; a
            // fresh file would be spared for its age and prove nothing.
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
        }
        const QString inside = storage.rootDirectory() + "/" + folder;
        // The real folder must be gone before a link can be created under its name.
        ASSERT_TRUE(QDir(inside).removeRecursively());
        ASSERT_TRUE(QFile::link(outside.path(), inside));

        LocalObjectStorage reopened(dir.path());
        // Caught by hand instead of through errorCodeOf because the message is checked along with
        // the code.
        try {
            await(reopened.putData("docs/d2", "x"));
            ADD_FAILURE() << "the upload went through";
        } catch (const platform::StorageError& e) {
            EXPECT_EQ(e.code(), "io-error");
            EXPECT_TRUE(e.message().contains("outside the data folder")) << e.message().toStdString();
        }
        // Reading and listing fail as well, whichever of the two folders was swapped. The code is
        // io-error and not object-not-found, so a misplaced folder is not mistaken for an empty
        // store.
        EXPECT_EQ(errorCodeOf(reopened.getData("docs/d1")), "io-error");
        EXPECT_EQ(errorCodeOf(reopened.list("docs")), "io-error");
        // The outside folder holds exactly the file it began with: no upload arrived and the old
        // file was not swept away.
        EXPECT_EQ(filesUnder(outside.path()), QStringList{theirs});
    }
}

// Whatever the umask, what the store writes is the user's alone.
TEST(LocalObjectStorage, StoredFilesAndFoldersArePrivate)
{
    // With umask 022 default modes would come out as 0644 and 0755, so private modes must be the
    // store's own doing. The umask belongs to the whole process, hence it is put back once the
    // writing is done.
    const mode_t previous = ::umask(022);
    QTemporaryDir dir;
    LocalObjectStorage storage(dir.path());
    await(storage.putData("receipts/g1/e1/receipt", "PDF"));
    // The source lies beside the store's root, so the walk below does not meet it and its ordinary
    // mode does not matter.
    const QString source = dir.filePath("photo.png");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PNG");
    }
    await(storage.putFile("items/i1.png", source));
    await(storage.putData("items/i1.png", "PNG2")); // a replacement too
    ::umask(previous);

    int checked = 0;
    QDirIterator it(storage.rootDirectory(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat describes the entry itself; stat would follow a link and report the mode of its
        // target.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        // The mask keeps the permission bits and drops the file type. Folders need the execute bit
        // to be entered, hence 0700 against 0600 for files.
        EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path.toStdString();
        ++checked;
    }
    // Ten is the count for this layout: blobs, objects, receipts, g1, e1 and items make six
    // folders, and two objects with a blob and a metadata file each make four files. The check
    // also keeps an empty walk from passing.
    EXPECT_GE(checked, 10) << "the folders and both objects' files were looked at";
    // The iterator yields what lies below the root but not the root, so its mode is checked
    // separately.
    struct stat root {};
    ASSERT_EQ(::lstat(QFile::encodeName(storage.rootDirectory()).constData(), &root), 0);
    EXPECT_EQ(root.st_mode & 0777, 0700u);
}

TEST(LocalObjectStorage, ASymbolicLinkInsideTheStoreDoesNotLeadOut)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    LocalObjectStorage storage(dir.path());
    // This upload brings the objects folder into being; the link could not be created in a folder
    // that does not exist.
    await(storage.putData("seed", "s"));
    ASSERT_TRUE(QFile::link(outside.path(), storage.rootDirectory() + "/objects/escape"));
    // Nothing in the text of this path is wrong. It is refused for what "escape" is on disk.
    EXPECT_EQ(errorCodeOf(storage.putData("escape/evil", "x")), "invalid-path");
    EXPECT_TRUE(filesUnder(outside.path()).isEmpty());
}

TEST(LocalObjectStorage, UploadAFileAndDownloadToAFile)
{
    QTemporaryDir dir;
    LocalObjectStorage storage(dir.path());
    const QString source = dir.filePath("photo.png");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(200000, 'p'));
    // QFile buffers its writes, so the file is closed before putFile reads it; otherwise the size
    // could come out short.
    f.close();
    const auto meta = await(storage.putFile("items/i1.png", source));
    EXPECT_EQ(meta.contentType, "image/png") << "taken from the file name when none is given";
    EXPECT_EQ(meta.size, 200000);
    const QString target = dir.filePath("copy.png");
    await(storage.writeToFile("items/i1.png", target));
    EXPECT_EQ(QFileInfo(target).size(), 200000);
    EXPECT_EQ(errorCodeOf(storage.putFile("items/i2.png", dir.filePath("missing.png"))), "file-not-found");
}

TEST(LocalObjectStorage, ADamagedMetadataFileReadsAsNoObject)
{
    QTemporaryDir dir;
    LocalObjectStorage storage(dir.path());
    await(storage.putData("docs/d1", "bytes"));
    // Opening with WriteOnly truncates, so the line written below becomes the entire record. It is
    // valid JSON, but its blob entry is a path and not the name of a blob.
    QFile meta(storage.rootDirectory() + "/objects/docs/d1.meta.json");
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write(R"({"blob":"../../../etc/passwd"})");
    meta.close();
    EXPECT_EQ(errorCodeOf(storage.getData("docs/d1")), "object-not-found");
    EXPECT_TRUE(await(storage.list("docs")).items.isEmpty());
    // Uploading again repairs it.
    await(storage.putData("docs/d1", "again"));
    EXPECT_EQ(await(storage.getData("docs/d1")), QByteArray("again"));
}

TEST(LocalObjectStorage, LeftoversOfACrashAreClearedButFreshUploadsAndObjectsStay)
{
    QTemporaryDir dir;
    // Declared outside the scope below because the file it names is aged after the first store is
    // gone.
    QString keptBlob;
    {
        LocalObjectStorage storage(dir.path());
        await(storage.putData("docs/kept", "kept bytes"));
        keptBlob = QUrl(await(storage.downloadUrl("docs/kept"))).toLocalFile();
    }
    const QString root = dir.path() + "/storage";
    // An ASSERT inside the lambda returns from the lambda alone; the test records the failure and
    // carries on.
    auto leave = [](const QString& path, bool old) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left behind");
        // Written out before the time is set, since a write at closing would move the modification
        // time back to now.
        f.flush();
        if (old) {
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
        }
    };
    // Three shapes of leftover: a finished blob that no object names, a blob still under a
    // temporary suffix, and a metadata file under such a suffix.
    const QString orphan = root + "/blobs/0123456789abcdef0123456789abcdef.png";
    const QString halfSaved = root + "/blobs/fedcba9876543210fedcba9876543210.AbCdEf";
    const QString halfMeta = root + "/objects/docs/other.meta.json.XyZ123";
    // Like the orphan, no object names this one. Its age is what tells them apart, so it must
    // survive.
    const QString inFlight = root + "/blobs/00000000000000000000000000000001";
    leave(orphan, true);
    leave(halfSaved, true);
    leave(halfMeta, true);
    leave(inFlight, false);
    // Old but named by an object: an old file is not a leftover on its own.
    {
        // ReadWrite keeps the content, whereas WriteOnly would empty the blob whose bytes are
        // compared at the end.
        QFile kept(keptBlob);
        ASSERT_TRUE(kept.open(QIODevice::ReadWrite));
        ASSERT_TRUE(kept.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    }

    LocalObjectStorage reopened(dir.path());
    // The leftovers have to be gone by the time this upload through the new store has finished.
    await(reopened.putData("docs/new", "new bytes"));

    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(halfSaved));
    EXPECT_FALSE(QFile::exists(halfMeta));
    EXPECT_TRUE(QFile::exists(inFlight)) << "another writer's fresh blob is left alone";
    EXPECT_EQ(await(reopened.getData("docs/kept")), QByteArray("kept bytes"));
    EXPECT_EQ(await(reopened.getData("docs/new")), QByteArray("new bytes"));
    EXPECT_EQ(await(reopened.list("docs")).items, (QStringList{"docs/kept", "docs/new"}));
}

TEST(LocalObjectStorage, EachOwnersBytesFollowReplacesAndDeletesAndAreReadBackFromTheRecords)
{
    QTemporaryDir dir;
    // Makes a file of exactly the given size and returns its path. The QFile is destroyed on
    // return, so the bytes are on disk when putFileAs opens the path.
    const auto file = [&](const QString& name, qsizetype size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    };
    LocalObjectStorage storage(dir.path());
    // Stored before anyone asked: found in the records when first asked.
    await(storage.putFileAs("u1", "receipts/g/a", file("a", 300)));
    EXPECT_EQ(await(storage.ownedBytes("u1")), 300);
    await(storage.putFileAs("u1", "receipts/g/b", file("b", 200)));
    // What an upload to a would replace is left out.
    EXPECT_EQ(await(storage.ownedBytes("u1", "receipts/g/a")), 200);
    // The excluded object belongs to u1, so nothing is taken off for u2 and the answer is 0, not a
    // negative number.
    EXPECT_EQ(await(storage.ownedBytes("u2", "receipts/g/a")), 0);

    // Replaced by another account: the bytes are the new uploader's.
    await(storage.putFileAs("u2", "receipts/g/a", file("a2", 50)));
    // u1 had 300 + 200 = 500 bytes; losing object a to u2 takes off the 300 it used to count, not
    // the 50 of the new upload.
    EXPECT_EQ(await(storage.ownedBytes("u1")), 200);
    EXPECT_EQ(await(storage.ownedBytes("u2")), 50);
    await(storage.remove("receipts/g/b"));
    EXPECT_EQ(await(storage.ownedBytes("u1")), 0);
    // Stored without an owner: nobody's.
    await(storage.putData("receipts/g/c", QByteArray(70, 'y')));
    await(storage.putFileAs("u1", "receipts/g/d", file("d", 10)));

    // The new store starts from the records on disk: 10 bytes for u1 from d and 50 for u2 from a.
    // The 70 bytes stored without an owner are in neither sum.
    LocalObjectStorage reopened(dir.path());
    EXPECT_EQ(await(reopened.ownedBytes("u1")), 10);
    EXPECT_EQ(await(reopened.ownedBytes("u2")), 50);
    EXPECT_EQ(await(reopened.ownedBytes("")), 0);
}
