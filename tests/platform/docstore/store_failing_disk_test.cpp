/*
 * Runs the store on a disk that can be made to fail, by wrapping SQLite's default VFS in one that
 * passes calls on but refuses writes, truncations and syncs while a flag is set. A test registers
 * the VFS, names it in the engine's options, writes something that must survive, sets a flag
 * around one commit and clears it again. It then checks the error, the documents, what the
 * observer heard and, in two of the tests, the file opened anew. The flags are shared by the whole
 * process, so a test that leaves one set breaks those that run after it.
 */
#include "tests/platform/docstore/store_fixture.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using namespace docstore;

namespace {

// A VFS over the default one whose writes and syncs fail while `failing` is
// set, as a full or dying disk would; only its syncs while `failingSyncs`.
std::atomic<bool> failing {false};
// Atomic, like the flag above, because a group may be synced on another thread than the test's.
std::atomic<bool> failingSyncs {false};
// Set by registerFaultyVfs() before SQLite can call any of the functions below, which use it
// unchecked.
sqlite3_vfs* realVfs = nullptr;

// SQLite sees just the base, which must stay the first member: realOf() casts the pointer SQLite
// hands over back to the whole struct. The real file's own state lies in the same allocation,
// directly behind this struct.
struct FaultyFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

// Frees nothing, as SQLite owns the memory of both files.
int fClose(sqlite3_file* f)
{
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    return rc;
}
int fRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
// Fails before the real file is touched, so a refused write leaves no part of itself on disk.
int fWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    return failing ? SQLITE_IOERR_WRITE : realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int fTruncate(sqlite3_file* f, sqlite3_int64 s) { return failing ? SQLITE_IOERR_TRUNCATE : realOf(f)->pMethods->xTruncate(realOf(f), s); }
// The flags are combined before the choice is made, so either one is enough. With failingSyncs
// alone, writes still reach the file and just the sync is refused.
int fSync(sqlite3_file* f, int flags)
{
    return failing || failingSyncs ? SQLITE_IOERR_FSYNC : realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int fLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int fUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int fCheckReserved(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int fFileControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int fSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
// The shared-memory calls, which write-ahead logging needs between connections, are passed on
// whatever the flags say.
int fShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) { return realOf(f)->pMethods->xShmMap(realOf(f), i, s, e, p); }
int fShmLock(sqlite3_file* f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); }
void fShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int fShmUnmap(sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); }

// Version 2 tells SQLite that the shared-memory methods are present but not the two for
// memory-mapped pages, which is why the last two entries are null. The order must match that of
// sqlite3_io_methods.
const sqlite3_io_methods kMethods = {2, fClose, fRead, fWrite, fTruncate, fSync, fFileSize, fLock, fUnlock, fCheckReserved,
    fFileControl, fSectorSize, fDevice, fShmMap, fShmLock, fShmBarrier, fShmUnmap, nullptr, nullptr};

int fOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<FaultyFile*>(file);
    // Points just past this struct, into the room that szOsFile reserves for the real file.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
    // real file is open.
    f->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    if (rc == SQLITE_OK && f->real->pMethods)
        f->base.pMethods = &kMethods;
    return rc;
}
int fDelete(sqlite3_vfs*, const char* n, int s) { return realVfs->xDelete(realVfs, n, s); }
int fAccess(sqlite3_vfs*, const char* n, int fl, int* r) { return realVfs->xAccess(realVfs, n, fl, r); }
int fFullPath(sqlite3_vfs*, const char* n, int size, char* out) { return realVfs->xFullPathname(realVfs, n, size, out); }
int fRandom(sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); }
int fSleep(sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); }
int fTime(sqlite3_vfs*, double* t) { return realVfs->xCurrentTime(realVfs, t); }
int fLastError(sqlite3_vfs*, int n, char* out) { return realVfs->xGetLastError(realVfs, n, out); }
int fTime64(sqlite3_vfs*, sqlite3_int64* t) { return realVfs->xCurrentTimeInt64(realVfs, t); }

// Registers the VFS on the first call and returns its name on each. The struct is static because
// SQLite keeps the pointer to it rather than a copy.
const char* registerFaultyVfs()
{
    static sqlite3_vfs vfs;
    static bool done = false;
    if (!done) {
        realVfs = sqlite3_vfs_find(nullptr);
        std::memset(&vfs, 0, sizeof vfs);
        // Version 2 is the first that has xCurrentTimeInt64, set below.
        vfs.iVersion = 2;
        // SQLite allocates this many bytes per file, so it must cover both structs: with 16 for
        // FaultyFile and 120 for the real file, 136.
        vfs.szOsFile = int(sizeof(FaultyFile)) + realVfs->szOsFile;
        vfs.mxPathname = realVfs->mxPathname;
        vfs.zName = "orvello-faulty";
        vfs.xOpen = fOpen;
        vfs.xDelete = fDelete;
        vfs.xAccess = fAccess;
        vfs.xFullPathname = fFullPath;
        vfs.xRandomness = fRandom;
        vfs.xSleep = fSleep;
        vfs.xCurrentTime = fTime;
        vfs.xGetLastError = fLastError;
        vfs.xCurrentTimeInt64 = fTime64;
        // The 0 keeps it from becoming the default VFS, so connections that don't ask for it by
        // name are unaffected.
        sqlite3_vfs_register(&vfs, 0);
        done = true;
    }
    return vfs.zName;
}

} // namespace

TEST(StoreFailingDisk, AFailedCommitIsReportedAndLeavesNothingHalfWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("disk.db"));
    SqliteEngine::Options options;
    options.vfs = registerFaultyVfs();
    {
        DocumentStore store(std::make_shared<SqliteEngine>(file, options));
        testing_support::await(store.doc("d/kept").set(Map {{"v", 1}}));

        failing = true;
        auto batch = store.batch();
        // 200 documents of 500 characters each make some 100,000 characters, so the batch spans
        // many database pages and a partial write would have much to leave behind.
        for (int i = 0; i < 200; ++i)
            batch.set(store.doc(QStringLiteral("d/new%1").arg(i)), Map {{"payload", QString(500, QLatin1Char('x'))}});
        // An update of a document that already exists, so that the test also sees an old value
        // restored, not just new documents missing.
        batch.update(store.doc("d/kept"), Map {{"v", 2}});
        QString code;
        try {
            testing_support::await(batch.commit());
        } catch (const StoreError& e) {
            code = e.code();
        }
        // Reached after a StoreError too, since it is caught above, so the checks below run on a
        // working disk.
        failing = false;
        EXPECT_EQ(code, QStringLiteral("unavailable"));
        EXPECT_EQ(testing_support::await(store.doc("d/kept").get()).get("v").toInteger(), 1);
        // Counts d/kept alone; any of the 200 new documents left behind would raise it.
        EXPECT_EQ(testing_support::await(store.collection("d").count()), 1);

        // The same connection writes again once the disk recovers.
        testing_support::await(store.doc("d/after").set(Map {{"v", 3}}));
    }
    // Opened after the first store has gone out of scope, and through the default VFS, so this
    // reads what the file itself holds.
    DocumentStore reopened(std::make_shared<SqliteEngine>(file));
    EXPECT_EQ(testing_support::await(reopened.doc("d/kept").get()).get("v").toInteger(), 1);
    EXPECT_EQ(testing_support::await(reopened.doc("d/after").get()).get("v").toInteger(), 3);
    EXPECT_FALSE(testing_support::await(reopened.doc("d/new0").get()).exists());
}

// A group of commits reaches the disk with one sync: when it fails, every
// commit of the group fails, none is seen, and the next group goes on.
TEST(StoreFailingDisk, AFailedSyncFailsEveryCommitOfItsGroup)
{
    QTemporaryDir dir;
    SqliteEngine::Options options;
    options.vfs = registerFaultyVfs();
    SqliteEngine engine(dir.filePath(QStringLiteral("disk.db")), options);
    engine.commitNow({WriteOperation {WriteOperation::Kind::Set, QStringLiteral("d/kept"), Map {{"v", 1}}, {}, false}});
    QStringList heard;
    engine.setChangeObserver([&heard](const QStringList& paths) { heard << paths; });
    // Three commits that depend on order: the update needs d/kept to exist, and the last one
    // deletes it. The expected version 0 stands for a document that does not exist, so that
    // precondition holds.
    auto group = [](int value) {
        std::vector<GroupedCommit> commits(3);
        commits[0].writes = {WriteOperation {WriteOperation::Kind::Update, QStringLiteral("d/kept"), Map {{"v", value}}, {}, false}};
        commits[1].writes = {WriteOperation {WriteOperation::Kind::Set, QStringLiteral("d/new%1").arg(value), Map {{"v", value}}, {}, false}};
        commits[2].writes = {WriteOperation {WriteOperation::Kind::Delete, QStringLiteral("d/kept"), {}, {}, false}};
        commits[2].expected = {ReadVersion {QStringLiteral("d/nothing"), 0}};
        return commits;
    };

    failingSyncs = true;
    const auto failed = engine.commitGroupNow(group(2));
    failingSyncs = false;
    ASSERT_EQ(failed.size(), 3u);
    for (const CommitOutcome& o : failed) {
        ASSERT_TRUE(o.error);
        try {
            std::rethrow_exception(o.error);
        } catch (const StoreError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
        }
    }
    EXPECT_TRUE(heard.isEmpty());
    // Still there with its first value, so neither the update to 2 nor the delete of the failed
    // group took hold.
    EXPECT_EQ(engine.getDocumentNow(QStringLiteral("d/kept"))->data.at("v").toInteger(), 1);
    EXPECT_FALSE(engine.getDocumentNow(QStringLiteral("d/new2")));

    // The same engine, not reopened, takes the next group; its update of d/kept succeeds because
    // the earlier delete was undone.
    const auto kept = engine.commitGroupNow(group(3));
    for (const CommitOutcome& o : kept)
        EXPECT_FALSE(o.error);
    EXPECT_FALSE(engine.getDocumentNow(QStringLiteral("d/kept")));
    EXPECT_EQ(engine.getDocumentNow(QStringLiteral("d/new3"))->data.at("v").toInteger(), 3);
}

// Syncing a group on another thread, the engine has already committed it to
// the file when the sync fails: every commit of the group fails, nothing is
// told, and no later commit is answered as durable on that file, which is
// whole again once opened anew. A sync that holds answers only once done.
TEST(StoreFailingDisk, AFailedSyncOnItsThreadFailsTheGroupAndEveryCommitAfter)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("disk.db"));
    SqliteEngine::Options options;
    options.vfs = registerFaultyVfs();
    auto setV = [](const QString& path, int v) {
        return WriteOperation {WriteOperation::Kind::Set, path, Map {{"v", v}}, {}, false};
    };
    {
        SqliteEngine engine(file, options);
        engine.commitNow({setV(QStringLiteral("d/kept"), 1)});
        QStringList heard;
        engine.setChangeObserver([&heard](const QStringList& paths) { heard << paths; });
        std::vector<GroupedCommit> held(2);
        held[0].writes = {setV(QStringLiteral("d/kept"), 2)};
        held[1].writes = {setV(QStringLiteral("d/other"), 2)};
        // The same path with a working sync first: the group succeeds and is told, which shows
        // that the silence checked further down comes from the failure.
        for (const CommitOutcome& o : testing_support::await(engine.commitGroup(held)))
            EXPECT_FALSE(o.error);
        heard.sort();
        EXPECT_EQ(heard, (QStringList {QStringLiteral("d/kept"), QStringLiteral("d/other")}));
        heard.clear();

        std::vector<GroupedCommit> lost(2);
        lost[0].writes = {setV(QStringLiteral("d/kept"), 3)};
        lost[1].writes = {setV(QStringLiteral("d/new"), 3)};
        failingSyncs = true;
        // The flag has to stay set until the await returns, as the sync runs on another thread and
        // would otherwise perhaps find it cleared.
        const auto failed = testing_support::await(engine.commitGroup(lost));
        failingSyncs = false;
        ASSERT_EQ(failed.size(), 2u);
        for (const CommitOutcome& o : failed) {
            ASSERT_TRUE(o.error);
            try {
                std::rethrow_exception(o.error);
            } catch (const StoreError& e) {
                EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
            }
        }
        EXPECT_TRUE(heard.isEmpty());
        // The disk works again by now, yet the engine goes on refusing, for single commits and for
        // the group that succeeded earlier.
        EXPECT_THROW(engine.commitNow({setV(QStringLiteral("d/after"), 4)}), StoreError);
        for (const CommitOutcome& o : testing_support::await(engine.commitGroup(held)))
            EXPECT_TRUE(o.error);
        EXPECT_TRUE(heard.isEmpty());
    }
    SqliteEngine reopened(file, options);
    // Value 2 was answered as kept, so nothing lower may be found. The lost group's 3 is allowed
    // as well, since it was already committed to the file when its sync failed.
    EXPECT_GE(reopened.getDocumentNow(QStringLiteral("d/kept"))->data.at("v").toInteger(), 2);
    EXPECT_FALSE(reopened.getDocumentNow(QStringLiteral("d/after")));
    // Refusing commits is a state of the closed engine, not of the file: a new engine on it writes
    // again, even through the same VFS.
    reopened.commitNow({setV(QStringLiteral("d/after"), 5)});
    EXPECT_EQ(reopened.getDocumentNow(QStringLiteral("d/after"))->data.at("v").toInteger(), 5);
}
