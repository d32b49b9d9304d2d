/*
 * Writes files through QSaveFile, so that the target is replaced only by a successful commit. The
 * calls go open, write, commit, and the first failure latches failed_, which turns later calls
 * into no-ops. Two process-wide states, each behind its own mutex, affect every write: the private
 * folder, which decides the default modes, and the injected faults, which commit() consults.
 */
#include "platform/core/atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>

namespace platform {

namespace {

struct Faults {
    std::mutex mutex;
    int remaining = 0;
    QString pathPart;
};

struct PrivateFolder {
    std::mutex mutex;
    QString path;
};

PrivateFolder& privateFolder()
{
    static PrivateFolder f;
    return f;
}

bool isUnderPrivateFolder(const QString& file)
{
    PrivateFolder& f = privateFolder();
    std::lock_guard lock(f.mutex);
    if (f.path.isEmpty())
        return false;
    // Both paths are absolute and clean, so they compare as text. The added slash keeps siblings
    // out: with "/a/b" private, "/a/b/x" matches and "/a/bc/x" does not.
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath()).startsWith(f.path + QLatin1Char('/'));
}

Faults& faults()
{
    static Faults f;
    return f;
}

bool takeFault(const QString& path)
{
    Faults& f = faults();
    std::lock_guard lock(f.mutex);
    // Only a matching path uses up a fault: with one left for "a.json", writing "b.json" succeeds
    // and the next "a.json" fails.
    if (f.remaining <= 0 || !path.contains(f.pathPart))
        return false;
    --f.remaining;
    return true;
}

} // namespace

AtomicFile::AtomicFile(const QString& path, AtomicFileOptions options)
    : file_(path)
    , options_(std::move(options))
{
}

bool AtomicFile::fail(const QString& error)
{
    failed_ = true;
    error_ = error;
    // QSaveFile then discards the temporary file instead of renaming it.
    file_.cancelWriting();
    return false;
}

bool AtomicFile::open()
{
    if (failed_)
        return false;
    const bool isPrivate = isUnderPrivateFolder(file_.fileName());
    if (options_.makeFolder) {
        const QString folder = QFileInfo(file_.fileName()).absolutePath();
        if (!(isPrivate ? makePrivateFolder(folder) : QDir().mkpath(folder)))
            return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    if (!file_.open(QIODevice::WriteOnly))
        return fail(file_.errorString());
    // Permissions named in the options win even under the private folder; outside it, with none
    // named, the mode is left to QSaveFile.
    std::optional<QFileDevice::Permissions> permissions = options_.permissions;
    if (!permissions && isPrivate)
        permissions = kPrivateFilePermissions;
    if (permissions && !file_.setPermissions(*permissions))
        return fail(QStringLiteral("cannot set the permissions of %1").arg(file_.fileName()));
    return true;
}

bool AtomicFile::write(QByteArrayView bytes)
{
    if (failed_)
        return false;
    if (!file_.isOpen())
        return fail(QStringLiteral("the file is not open"));
    if (file_.write(bytes.constData(), bytes.size()) != bytes.size())
        return fail(file_.errorString());
    return true;
}

bool AtomicFile::commit()
{
    if (failed_)
        return false;
    if (!file_.isOpen())
        return fail(QStringLiteral("the file is not open"));
    if (takeFault(file_.fileName()))
        return fail(QStringLiteral("No space left on device (injected fault)"));
    // No cancelling is needed here, since QSaveFile has already closed the file when its commit
    // fails.
    if (!file_.commit()) {
        failed_ = true;
        error_ = file_.errorString();
        return false;
    }
    return true;
}

QString writeFileAtomically(const QString& path, QByteArrayView bytes, const AtomicFileOptions& options)
{
    AtomicFile file(path, options);
    if (file.open() && file.write(bytes) && file.commit())
        return {};
    return file.errorString();
}

void setPrivateFolder(const QString& folder)
{
    PrivateFolder& f = privateFolder();
    std::lock_guard lock(f.mutex);
    f.path = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

bool makePrivateFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    // Parents come first because mkdir makes one level only: for "/a/b/c" with just "/a" present,
    // the recursion makes "/a/b", then "/a/b/c". The root is its own parent, which ends the climb.
    if (parent != clean && !makePrivateFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0)
        return true;
    // Another process may have made it in the meantime.
    return errno == EEXIST && QFileInfo(clean).isDir();
}

void failNextFileWrites(int count, const QString& pathPart)
{
    Faults& f = faults();
    std::lock_guard lock(f.mutex);
    // Replaces what was armed before rather than adding to it, so a count of 0 disarms.
    f.remaining = count;
    f.pathPart = pathPart;
}

void clearFileWriteFaults() { failNextFileWrites(0); }

} // namespace platform
