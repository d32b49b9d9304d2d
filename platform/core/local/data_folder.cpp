#include "platform/core/local/data_folder.h"

#include "platform/core/log.h"


#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr auto kGroupAndOthers = fs::perms::group_all | fs::perms::others_all;

QString fromPath(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.native())); }

// At most 0700 for a folder, 0600 for anything else: the owner keeps what
// it had, the execute bit of a file (the folder holds no programs) and the
// set-id and sticky bits go with the rest.
fs::perms narrowed(fs::perms current, bool folder)
{
    const fs::perms keep = folder ? fs::perms::owner_all : (fs::perms::owner_read | fs::perms::owner_write);
    return current & keep;
}

// False when `p` had to be narrowed and could not be.
bool narrow(const fs::path& p, fs::file_status status, bool followLink, int& count)
{
    const fs::perms want = narrowed(status.permissions(), fs::is_directory(status));
    if (want == status.permissions())
        return true;
    std::error_code ec;
    fs::permissions(p, want, fs::perm_options::replace | (followLink ? fs::perm_options{} : fs::perm_options::nofollow), ec);
    if (ec) {
        log::logFailure(log::service(), u"DataFolder.narrowModes",
            QStringLiteral("cannot narrow the mode of %1: %2").arg(fromPath(p), QString::fromStdString(ec.message())));
        return false;
    }
    ++count;
    return true;
}

} // namespace

int narrowDataFolderModes(const QString& root)
{
    int count = 0;
    const fs::path top(QFile::encodeName(root).toStdString());
    std::error_code ec;
    // The data folder itself may be a link the user made to put it on
    // another disk; what is inside it is never followed.
    const fs::file_status topStatus = fs::status(top, ec);
    if (ec || !fs::is_directory(topStatus))
        return 0;
    narrow(top, topStatus, true, count);

    // Folders are narrowed as they are reached, before the walk goes into
    // them; the default options do not follow links to folders.
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec) {
            // Gone since it was listed: nothing to narrow.
            ec.clear();
            continue;
        }
        if (fs::is_symlink(status))
            continue;
        narrow(it->path(), status, false, count);
    }
    if (ec)
        log::logFailure(log::service(), u"DataFolder.narrowModes",
            QStringLiteral("cannot look through %1: %2").arg(root, QString::fromStdString(ec.message())));
    return count;
}

QString prepareDataFolder(const QString& path)
{
    if (!makePrivateFolder(path))
        return QStringLiteral("cannot create the data folder %1").arg(path);
    setPrivateFolder(path);
    if (const int count = narrowDataFolderModes(path); count > 0)
        qCInfo(log::service(), "DataFolder.prepare: %d entries in %s were open to other users; they are now the owner's alone",
            count, qPrintable(path));
    return {};
}

OpenOutcome openRegularFile(QFile& file, const QString& path, qint64 maxSize, QString* why)
{
    const auto refuse = [&](const QString& reason, OpenOutcome outcome = OpenOutcome::Refused) {
        if (why)
            *why = reason;
        return outcome;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return OpenOutcome::Missing;
        if (error == ELOOP)
            return refuse(QStringLiteral("%1 is a symbolic link, which is not followed").arg(path));
        return refuse(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), OpenOutcome::Failed);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("%1 is not a regular file").arg(path));
    }
    if (st.st_size > maxSize) {
        ::close(fd);
        return refuse(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxSize));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()), OpenOutcome::Failed);
    }
    return OpenOutcome::Opened;
}

} // namespace platform
