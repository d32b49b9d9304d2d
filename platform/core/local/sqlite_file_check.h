#pragma once

#include <QString>
#include <QStringList>

namespace platform::sqlite {

// How a SQLite file of one of our formats is told from another program's.
struct FileFormat {
    // The user_version this build writes; a higher one is a newer build's.
    qint64 newestVersion = 0;
    // A table every file of ours holds from version 1 on.
    QString markTable;
    // When not empty, the only tables a file of ours ever holds. A file
    // still at version 0 that holds only some of them is ours too: a first
    // start stopped between making the tables and writing the version.
    // When empty, a file at version 0 is ours only if it holds nothing.
    QStringList tables;
};

enum class FileVerdict {
    Ours, // or missing or empty: made new when opened
    Newer, // ours, written by a newer build
    Foreign, // a SQLite file holding another program's tables
    NotADatabase, // not a SQLite file at all, or one damaged past reading
    Unreadable, // could not be looked at (permissions, I/O)
};

struct FileInspection {
    FileVerdict verdict = FileVerdict::Ours;
    qint64 version = 0;
    // SQLite's result and text, for NotADatabase and Unreadable.
    int rc = 0;
    QString error;
};

// Looks at the file without changing it, so that a file the caller refuses
// is left exactly as it was: no journal mode switched, no table added, no
// -wal or -shm file left beside it. To be called before the connection
// that writes is opened.
FileInspection inspectFile(const QString& filePath, const FileFormat& format, const char* vfs = nullptr);

} // namespace platform::sqlite
