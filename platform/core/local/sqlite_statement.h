#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace platform::sqlite {

// What a failed call was doing, for the caller to word its error.
enum class Stage { Prepare, Bind, Run };

// Throws the caller's own error for a failed call on `db` (result code
// `rc`); errorText() gives SQLite's explanation. It must not return: each
// library keeps its own error kinds, and this wrapper has none.
using FailureHandler = void (*)(sqlite3* db, int rc, Stage stage);

// SQLite's text for the last failure on `db`, or for `rc` without one.
QString errorText(sqlite3* db, int rc);

// A statement to be kept prepared across uses (a cache of them), prepared
// as persistent; the caller finalizes it.
sqlite3_stmt* preparePersistent(sqlite3* db, std::string_view sql, FailureHandler fail);

// One use of a prepared statement: bind, step through the rows, read the
// columns. Made by prepare() it is finalized with this object; made by
// reuse() it belongs to a cache and is only reset, ready for the next use.
// Bindings stay in place between uses: every use binds all its parameters.
class Statement {
public:
    static Statement prepare(sqlite3* db, std::string_view sql, FailureHandler fail);
    static Statement reuse(sqlite3* db, sqlite3_stmt* stmt, FailureHandler fail) { return Statement(db, stmt, fail, false); }

    Statement(Statement&& other) noexcept
        : db_(other.db_)
        , stmt_(std::exchange(other.stmt_, nullptr))
        , fail_(other.fail_)
        , owned_(other.owned_)
    {
    }
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement()
    {
        if (owned_)
            sqlite3_finalize(stmt_);
        else
            sqlite3_reset(stmt_);
    }

    // Text; a null string binds empty text, as SQL values have no null text.
    Statement& bind(int i, const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Text, or NULL for a null string (an unset optional column).
    Statement& bindOrNull(int i, const QString& s)
    {
        if (s.isNull()) {
            check(sqlite3_bind_null(stmt_, i));
            return *this;
        }
        return bind(i, s);
    }
    Statement& bind(int i, const QByteArray& b)
    {
        check(sqlite3_bind_blob(stmt_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // UTF-8 text that outlives the statement's run (bound without a copy).
    Statement& bindText(int i, QByteArrayView utf8)
    {
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC));
        return *this;
    }
    Statement& bind(int i, qint64 v)
    {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }

    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        failWith(rc, Stage::Run);
    }
    // Runs to the end, for statements that answer no rows.
    void run()
    {
        while (step()) { }
    }
    // Ready to be bound and run again.
    void reset() { sqlite3_reset(stmt_); }

    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    // Null for a NULL column.
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col)), sqlite3_column_bytes(stmt_, col));
    }
    QByteArray blob(int col) const { return blobView(col).toByteArray(); }
    // Valid until the next step or reset.
    QByteArrayView blobView(int col) const
    {
        const void* data = sqlite3_column_blob(stmt_, col);
        return QByteArrayView(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, col));
    }
    // `prefix` followed by the column's text, in one allocation.
    QString textAfter(const QString& prefix, int col) const
    {
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        const int n = sqlite3_column_bytes(stmt_, col);
        if (std::any_of(utf8, utf8 + n, [](char c) { return quint8(c) >= 0x80; }))
            return prefix + QString::fromUtf8(utf8, n);
        QString out(prefix.size() + n, Qt::Uninitialized);
        char16_t* to = reinterpret_cast<char16_t*>(out.data());
        std::copy_n(prefix.utf16(), prefix.size(), to);
        std::copy_n(reinterpret_cast<const quint8*>(utf8), n, to + prefix.size());
        return out;
    }

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt, FailureHandler fail, bool owned)
        : db_(db)
        , stmt_(stmt)
        , fail_(fail)
        , owned_(owned)
    {
    }
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            failWith(rc, Stage::Bind);
    }
    [[noreturn]] void failWith(int rc, Stage stage) const
    {
        fail_(db_, rc, stage);
        std::abort(); // a handler that returns would leave the statement half run
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    FailureHandler fail_;
    bool owned_;
};

} // namespace platform::sqlite
