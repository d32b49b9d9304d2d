#pragma once

#include <QFile>
#include <QFileDevice>
#include <QString>

namespace platform {

// What the app keeps in its data folder (accounts, documents, mail with
// codes in it, stored files) is for the user alone, whatever the umask.
inline constexpr QFileDevice::Permissions kPrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `path` and whichever of its parents are missing, each 0700.
// Folders that already exist are left as they are. False when it cannot.
[[nodiscard]] bool makePrivateFolder(const QString& path);

// Takes the group and other bits off every folder (to at most 0700) and
// file (to at most 0600) under `root`, `root` included. Symbolic links are
// neither followed nor changed, so nothing outside the folder is touched.
// Returns how many entries were narrowed; what cannot be changed is logged.
int narrowDataFolderModes(const QString& root);

// At start-up: creates the data folder 0700 and narrows what an older
// version or a wider umask left readable by others. Empty when done, else
// why the folder cannot be used.
[[nodiscard]] QString prepareDataFolder(const QString& path);

// Refused: something other than a regular file of at most the size, such
// as a symbolic link, a FIFO or a device. Failed: an error opening it.
enum class OpenOutcome { Opened, Missing, Refused, Failed };

// Opens `path` for reading only when it is a regular file of at most
// `maxSize` bytes, not through a symbolic link in its last part: a link to
// a device, a FIFO (opened without blocking, so it cannot hang) or a file
// elsewhere is refused. The reason is in `why` unless opened or missing.
OpenOutcome openRegularFile(QFile& file, const QString& path, qint64 maxSize, QString* why);

} // namespace platform
