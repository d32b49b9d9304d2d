#pragma once

#include "platform/core/atomic_file.h" // makePrivateFolder, kPrivateFilePermissions

#include <QFile>
#include <QString>

namespace platform {

// Takes the group and other bits off every folder (to at most 0700) and
// file (to at most 0600) under `root`, `root` included. Symbolic links are
// neither followed nor changed, so nothing outside the folder is touched.
// Returns how many entries were narrowed; what cannot be changed is logged.
int narrowDataFolderModes(const QString& root);

// At start-up: creates the data folder 0700, narrows what an older version
// or a wider umask left readable by others and makes it the private folder
// of atomic writes, so files written later are 0600 too. Empty when done,
// else why the folder cannot be used.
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
