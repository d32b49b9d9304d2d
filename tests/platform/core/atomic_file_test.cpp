/*
 * Shows that a failed file write leaves the disk as it was, and that files written under the
 * private folder are closed to other users. FileFaults arms a fault that makes a coming write
 * fail, drives the services or writeFileAtomically into it, and compares the folder before and
 * after. PrivateFolder fixes the umask, names a private folder and reads the resulting mode bits.
 * Faults and private folder are set through free functions and outlive a test's objects, so each
 * fixture clears its own in TearDown.
 */
#include "platform/core/atomic_file.h"
#include "platform/messaging/local/in_process_push_bus.h"
#include "platform/preferences/local/local_preferences.h"
#include "platform/secure_storage/local/local_secure_storage.h"
#include "platform/storage/local/local_object_storage.h"

#include "tests/support/test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Every file under `root` with its bytes, so a failed write can be shown to
// have changed nothing at all: no half file, no leftover temporary.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> out;
    // Hidden is needed for dot files, which the iterator otherwise skips. Empty folders do not
    // show up in the result.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
        out.insert(QDir(root).relativeFilePath(f.fileName()), f.readAll());
    }
    return out;
}

class FileFaults : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a fault that was not spent cannot hit a later test.
    void TearDown() override { platform::clearFileWriteFaults(); }
    QTemporaryDir dir_;
};

// A service that keeps a value in a file: `write` stores a value through it
// (the code it fails with, empty on success) and `read` reads it back.
struct KeptValue {
    const char* name;
    const char* expectedCode;
    // Which write of the service's save fails ("" for its first).
    const char* faultPathPart;
    // Each call builds its own service object on `dir`, so what `read` returns comes from the
    // files and not from the memory of the object that wrote.
    std::function<QString(const QString& dir, const QString& value)> write;
    std::function<QString(const QString& dir)> read;
};

const KeptValue kKeptValues[] = {
    {"preferences", "write-failed", "",
        [](const QString& dir, const QString& v) { return errorCodeOf(platform::LocalPreferences(dir).setString("theme", v)); },
        [](const QString& dir) { return platform::LocalPreferences(dir).getString("theme").value_or("(none)"); }},
    {"secure storage", "write-failed", "",
        [](const QString& dir, const QString& v) {
            platform::LocalSecureStorage::Options o;
            // Keeps the value in files under `dir`, where the fault and the snapshot reach it;
            // reading needs the same setting.
            o.useKeychain = false;
            platform::LocalSecureStorage s(dir, o);
            return errorCodeOf(s.write("key", v));
        },
        [](const QString& dir) {
            platform::LocalSecureStorage::Options o;
            o.useKeychain = false;
            platform::LocalSecureStorage s(dir, o);
            return await(s.read("key")).value_or("(none)");
        }},
    {"object contents", "io-error", "/blobs/",
        [](const QString& dir, const QString& v) { return errorCodeOf(platform::LocalObjectStorage(dir).putData("a/b.txt", v.toUtf8())); },
        [](const QString& dir) { return QString::fromUtf8(await(platform::LocalObjectStorage(dir).getData("a/b.txt"))); }},
    // The contents went in; losing the record must take them out again.
    {"object record", "io-error", ".meta.json",
        [](const QString& dir, const QString& v) { return errorCodeOf(platform::LocalObjectStorage(dir).putData("a/b.txt", v.toUtf8())); },
        [](const QString& dir) { return QString::fromUtf8(await(platform::LocalObjectStorage(dir).getData("a/b.txt"))); }},
};

TEST_F(FileFaults, AFailedSaveReportsItAndLeavesTheOldFileAsItWas)
{
    for (const KeptValue& c : kKeptValues) {
        QTemporaryDir dir;
        ASSERT_EQ(c.write(dir.path(), "old"), QString()) << c.name;
        const auto before = snapshot(dir.path());

        // Armed after the first save, so the failing write is a replacement. With "/blobs/" the
        // contents fail; with ".meta.json" the contents are written first and the record fails
        // after them, yet the snapshot must still match.
        platform::failNextFileWrites(1, QString::fromLatin1(c.faultPathPart));
        EXPECT_EQ(c.write(dir.path(), "new"), QString::fromLatin1(c.expectedCode)) << c.name;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name;
        EXPECT_EQ(c.read(dir.path()), "old") << c.name;

        // The fault was spent on that one write.
        EXPECT_EQ(c.write(dir.path(), "newer"), QString()) << c.name;
        EXPECT_EQ(c.read(dir.path()), "newer") << c.name;
    }
}

TEST_F(FileFaults, AFirstTokenThatCannotBeKeptIsNotHandedOut)
{
    platform::failNextFileWrites(1);
    {
        // This bus goes out of scope before the next is made, so nothing it holds in memory can
        // help the later calls.
        platform::InProcessPushBus bus(dir_.path());
        EXPECT_EQ(errorCodeOf(bus.getToken()), "unavailable");
    }
    EXPECT_TRUE(snapshot(dir_.path()).isEmpty());
    platform::InProcessPushBus bus(dir_.path());
    const QString token = await(bus.getToken());
    EXPECT_FALSE(token.isEmpty());
    // A third bus on the same folder has to read the token from disk, as after a restart.
    EXPECT_EQ(await(platform::InProcessPushBus(dir_.path()).getToken()), token);
}

TEST_F(FileFaults, OnlyWritesToMatchingPathsFail)
{
    // The write to "first" does not match and must not use up the single fault, which then meets
    // "second".
    platform::failNextFileWrites(1, "second");
    EXPECT_EQ(platform::writeFileAtomically(dir_.filePath("first"), "1"), QString());
    const QString error = platform::writeFileAtomically(dir_.filePath("second"), "2");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("second")));
    EXPECT_EQ(snapshot(dir_.path()).keys(), QStringList({"first"}));
}

TEST_F(FileFaults, TheFileGetsTheModeAskedForAndItsFolderOnlyWhenAsked)
{
    const QString secret = dir_.filePath("deep/folder/secret");
    ASSERT_EQ(platform::writeFileAtomically(secret, "s", {.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner}), QString());
    const auto mode = QFileInfo(secret).permissions();
    // Tested by flags, since QFileInfo also sets the ReadUser and WriteUser bits for the current
    // user.
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));

    const QString elsewhere = dir_.filePath("missing/file");
    // Without makeFolder a missing folder is an error, and it must not appear as a side effect.
    EXPECT_FALSE(platform::writeFileAtomically(elsewhere, "x", {.makeFolder = false}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("missing")));
}

// Files the services keep in the data folder are the user's alone without
// each service asking, and nothing outside the folder changes.
class PrivateFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A known umask makes the modes outside the folder predictable: 0666 becomes 0644 and 0777
        // becomes 0755.
        previousUmask_ = ::umask(022);
        data_ = dir_.filePath("data");
        ASSERT_TRUE(QDir().mkdir(data_));
        platform::setPrivateFolder(data_);
    }
    void TearDown() override
    {
        platform::setPrivateFolder({});
        ::umask(previousUmask_);
    }
    static int modeOf(const QString& path)
    {
        struct stat st {};
        // Keeps the set-id and sticky bits with the permission bits and drops the file type. lstat
        // looks at a link itself, and -1 can never equal an expected mode.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    QTemporaryDir dir_;
    QString data_;

private:
    mode_t previousUmask_ = 0;
};

TEST_F(PrivateFolder, FilesWrittenUnderItAreTheOwnersAlone)
{
    struct Case {
        const char* name;
        QString file;
        // nullopt leaves the choice to writeFileAtomically; an explicit value wins even under the
        // private folder.
        std::optional<QFileDevice::Permissions> permissions;
        int mode;
        QString folder;
        int folderMode;
    };
    const QFileDevice::Permissions groupReads = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    // Files with no mode asked for are 0600 inside the folder and 0644 outside it, by the umask.
    // data-other begins with the same characters as data, so comparing bare path prefixes would
    // wrongly close it to 0600.
    const Case cases[] = {
        {"in a new folder of the data folder", data_ + "/notifications/schedule.json", std::nullopt, 0600,
            data_ + "/notifications", 0700},
        {"asked for other permissions", data_ + "/outbox/shared.txt", groupReads, 0640, data_ + "/outbox", 0700},
        {"outside it", dir_.filePath("exports/receipt.pdf"), std::nullopt, 0644, dir_.filePath("exports"), 0755},
        {"beside it with the same start", dir_.filePath("data-other/f"), std::nullopt, 0644, dir_.filePath("data-other"), 0755},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(data_).constData(), 0700), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AtomicFileOptions options;
        options.permissions = c.permissions;
        ASSERT_EQ(platform::writeFileAtomically(c.file, "x", options), QString());
        EXPECT_EQ(modeOf(c.file), c.mode);
        EXPECT_EQ(modeOf(c.folder), c.folderMode);
    }

    // A file an older version left open is narrowed by its next save.
    const QString old = data_ + "/links.json";
    // Asked for explicitly, 0644 stands even here; the next save asks for nothing and must not
    // carry that mode over.
    ASSERT_EQ(platform::writeFileAtomically(old, "old", {.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther}), QString());
    ASSERT_EQ(modeOf(old), 0644);
    ASSERT_EQ(platform::writeFileAtomically(old, "new"), QString());
    EXPECT_EQ(modeOf(old), 0600);
}

TEST_F(PrivateFolder, ServicesThatKeepFilesThereWriteThemPrivate)
{
    ASSERT_EQ(errorCodeOf(platform::LocalPreferences(data_).setString("theme", "dark")), QString());
    EXPECT_EQ(modeOf(data_ + "/preferences.json"), 0600);
    platform::InProcessPushBus bus(data_);
    EXPECT_FALSE(await(bus.getToken()).isEmpty());
    int files = 0;
    // Walks the whole folder instead of naming files, so whatever the bus writes is checked under
    // any name.
    QDirIterator it(data_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_EQ(modeOf(path), 0600) << qPrintable(path);
        ++files;
    }
    // At least the preferences and one file of the bus, so the loop cannot pass on an almost empty
    // folder.
    EXPECT_GE(files, 2);
}

} // namespace
