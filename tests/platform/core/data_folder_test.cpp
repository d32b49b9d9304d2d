/*
 * Checks that the data folder is made for its owner alone and that modes that are too wide are
 * narrowed when the app starts. prepareDataFolder creates the folder or takes an existing one and
 * returns an error text, empty on success; narrowDataFolderModes walks the tree and returns how
 * many entries it changed. The helpers set exact modes with chmod and the fixture fixes the umask,
 * so the expected modes do not depend on the environment.
 */
#include "platform/core/local/data_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The mode bits of `path` itself, a link not followed; -1 when missing.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void setMode(const QString& path, int mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0) << qPrintable(path); }

// The mode is set after the file exists, since a mode given at creation is cut by the umask. A
// failed assertion ends this helper, not the calling test.
void makeFile(const QString& path, int mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.close();
    setMode(path, mode);
}

// What the app makes is private whatever umask it was started with.
class DataFolder : public ::testing::Test {
protected:
    void SetUp() override { previous_ = ::umask(022); }
    void TearDown() override
    {
        platform::setPrivateFolder({});
        ::umask(previous_);
    }

private:
    mode_t previous_ = 0;
};

} // namespace

TEST_F(DataFolder, IsCreatedPrivateWithTheFoldersItNeeds)
{
    QTemporaryDir base;
    // Neither share nor the folder in it exists yet, and both levels must come out 0700.
    const QString data = base.filePath("share/orvello");
    EXPECT_TRUE(platform::prepareDataFolder(data).isEmpty());
    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(base.filePath("share")), 0700);
    // A folder that is there already is used as it is found, bar narrowing.
    EXPECT_TRUE(platform::makePrivateFolder(data + "/storage/blobs"));
    EXPECT_EQ(modeOf(data + "/storage"), 0700);
    EXPECT_EQ(modeOf(data + "/storage/blobs"), 0700);

    makeFile(base.filePath("a-file"), 0600);
    EXPECT_FALSE(platform::prepareDataFolder(base.filePath("a-file")).isEmpty()) << "a file where the folder goes";
}

TEST_F(DataFolder, WiderModesAreNarrowedAtStartUpWithoutFollowingLinks)
{
    QTemporaryDir base;
    QTemporaryDir outside;
    const QString data = base.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data + "/storage/blobs"));
    ASSERT_TRUE(QDir().mkpath(data + "/storage/objects/docs"));
    setMode(data, 0755);
    setMode(data + "/storage", 0777);
    setMode(data + "/storage/objects/docs", 0750);

    struct Entry {
        const char* path;
        int before;
        int after;
    };
    // Each result is the old mode masked with 0600: 0604 gives 0600, 04644 loses its set-user-id
    // bit too, and 0400 stays because narrowing never adds a bit.
    const Entry files[] = {
        {"orvello.db", 0644, 0600},
        {"orvello.db-wal", 0666, 0600},
        {"accounts.db", 0600, 0600},
        {"preferences.json", 0604, 0600},
        {"read-only", 0400, 0400},   // narrower than the rule: kept
        {"runnable", 0755, 0600},    // nothing in the folder is run
        {"set-id", 04644, 0600},
        {"storage/blobs/0123456789abcdef0123456789abcdef", 0644, 0600},
        {"storage/objects/docs/d1.meta.json", 0644, 0600},
    };
    for (const Entry& e : files)
        makeFile(data + "/" + e.path, e.before);
    ASSERT_EQ(::mkfifo(QFile::encodeName(data + "/a-fifo").constData(), 0666), 0);
    // mkfifo went through the umask and made 0644, so the wider mode is set again.
    setMode(data + "/a-fifo", 0666);

    // Links out of the folder: their targets keep their modes.
    const QString outsideFile = outside.filePath("secret");
    makeFile(outsideFile, 0644);
    const QString outsideFolder = outside.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(outsideFolder));
    setMode(outsideFolder, 0755);
    makeFile(outsideFolder + "/inner", 0644);
    ASSERT_TRUE(QFile::link(outsideFile, data + "/storage/blobs/fedcba9876543210fedcba9876543210"));
    // Following this link would reach inner and change a file outside the folder.
    ASSERT_TRUE(QFile::link(outsideFolder, data + "/storage/objects/escape"));

    // Seven of the nine files change, as accounts.db and read-only already fit; the FIFO makes
    // eight, and the five folders from the data folder down to docs make thirteen. The links are
    // not counted.
    EXPECT_EQ(platform::narrowDataFolderModes(data), 13);

    for (const Entry& e : files)
        EXPECT_EQ(modeOf(data + "/" + e.path), e.after) << e.path;
    EXPECT_EQ(modeOf(data + "/a-fifo"), 0600);
    for (const char* folder : {"", "/storage", "/storage/blobs", "/storage/objects", "/storage/objects/docs"})
        EXPECT_EQ(modeOf(data + folder), 0700) << folder;
    EXPECT_EQ(modeOf(outsideFile), 0644);
    EXPECT_EQ(modeOf(outsideFolder), 0755);
    EXPECT_EQ(modeOf(outsideFolder + "/inner"), 0644);

    EXPECT_EQ(platform::narrowDataFolderModes(data), 0) << "a second start has nothing to do";
}

TEST_F(DataFolder, AFolderReachedThroughALinkIsStillNarrowed)
{
    // The user may keep the data on another disk behind a link: the folder
    // it names is the data folder.
    QTemporaryDir base;
    const QString real = base.filePath("real");
    ASSERT_TRUE(QDir().mkdir(real));
    setMode(real, 0755);
    makeFile(real + "/orvello.db", 0644);
    // The data folder's own path may be a link and is followed, unlike links found inside the
    // folder.
    ASSERT_TRUE(QFile::link(real, base.filePath("linked")));
    EXPECT_TRUE(platform::prepareDataFolder(base.filePath("linked")).isEmpty());
    EXPECT_EQ(modeOf(real), 0700);
    EXPECT_EQ(modeOf(real + "/orvello.db"), 0600);
}
