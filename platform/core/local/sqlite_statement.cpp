/*
 * Turns SQL text into prepared statements and reports a refusal through the caller's handler.
 */
#include "platform/core/local/sqlite_statement.h"

#include <cstdlib>

namespace platform::sqlite {

QString errorText(sqlite3* db, int rc)
{
    // With a connection, rc is ignored and the text describes the latest call on it, so ask before
    // making another.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

sqlite3_stmt* preparePersistent(sqlite3* db, std::string_view sql, FailureHandler fail)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(db, rc, Stage::Prepare);
        std::abort();
    }
    return stmt;
}

Statement Statement::prepare(sqlite3* db, std::string_view sql, FailureHandler fail)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite leaves stmt null after a failed prepare, so this finalize does nothing.
        sqlite3_finalize(stmt);
        fail(db, rc, Stage::Prepare);
        std::abort();
    }
    return Statement(db, stmt, fail, true);
}

} // namespace platform::sqlite
