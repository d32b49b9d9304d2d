#include "platform/core/local/sqlite_file_check.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace platform::sqlite {

namespace {

struct Probe {
    sqlite3* db = nullptr;
    ~Probe() { sqlite3_close_v2(db); }

    FileInspection failure(int rc) const
    {
        FileInspection out;
        out.rc = rc;
        out.error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        const int primary = rc & 0xff;
        out.verdict = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? FileVerdict::NotADatabase : FileVerdict::Unreadable;
        return out;
    }
};

bool hasJournal(const QString& filePath)
{
    return QFileInfo::exists(filePath + QStringLiteral("-wal")) || QFileInfo::exists(filePath + QStringLiteral("-journal"));
}

// A read-only connection still leaves -wal and -shm files beside a file in
// WAL mode, which it cannot remove again. With no journal beside the file
// everything is in the file itself, and it is read as immutable: no lock,
// no journal, nothing made. With one there, the journal may hold committed
// pages, so it is read the ordinary way (and the files are there already).
QByteArray probeName(const QString& filePath, bool journal, int& flags)
{
    if (journal)
        return QFile::encodeName(filePath);
    flags |= SQLITE_OPEN_URI;
    return QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toEncoded() + "?mode=ro&immutable=1";
}

FileInspection inspectOnce(const QString& filePath, const FileFormat& format, const char* vfs, bool journal)
{
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    const QByteArray name = probeName(filePath, journal, flags);
    Probe probe;
    if (const int rc = sqlite3_open_v2(name.constData(), &probe.db, flags, vfs); rc != SQLITE_OK)
        return probe.failure(rc);
    sqlite3_extended_result_codes(probe.db, 1);
    sqlite3_busy_timeout(probe.db, 10000);

    FileInspection out;
    {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(probe.db, "PRAGMA user_version", -1, &s, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            out.version = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW)
            return probe.failure(rc);
    }
    if (out.version > format.newestVersion) {
        out.verdict = FileVerdict::Newer;
        return out;
    }

    // SQLite's own objects (names starting "sqlite_": automatic indexes,
    // the sequence and statistics tables) say nothing about whose file it is.
    bool hasMark = false;
    bool hasOthers = false;
    bool hasAny = false;
    {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(probe.db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1, &s, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            const bool table = type == QLatin1String("table");
            hasAny = true;
            hasMark = hasMark || (table && name == format.markTable);
            hasOthers = hasOthers || !table || !format.tables.contains(name);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            return probe.failure(rc);
    }
    bool ours = false;
    if (out.version == 0)
        ours = !hasAny || (!format.tables.isEmpty() && !hasOthers);
    else
        ours = hasMark && (format.tables.isEmpty() || !hasOthers);
    out.verdict = ours ? FileVerdict::Ours : FileVerdict::Foreign;
    return out;
}

} // namespace

FileInspection inspectFile(const QString& filePath, const FileFormat& format, const char* vfs)
{
    for (int look = 1;; ++look) {
        const QFileInfo before(filePath);
        if (!before.exists() || (before.isFile() && before.size() == 0))
            return {};
        const bool journal = hasJournal(filePath);
        const FileInspection found = inspectOnce(filePath, format, vfs, journal);
        if (found.verdict == FileVerdict::Ours || journal || look == 3)
            return found;
        // Read without locks, a file another process began to write
        // meanwhile (two starts on one data folder) may look damaged or
        // half made: looked at again while it changes.
        const QFileInfo after(filePath);
        if (!hasJournal(filePath) && after.size() == before.size() && after.lastModified() == before.lastModified())
            return found;
    }
}

} // namespace platform::sqlite
