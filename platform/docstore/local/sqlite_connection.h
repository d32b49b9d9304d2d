#pragma once

#include "platform/core/local/sqlite_statement.h"
#include "platform/docstore/local/query_plan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

// The pieces of the embedded engine's files share one open data file; this
// is its connection, used under the engine's lock.
namespace docstore {

using Statement = platform::sqlite::Statement;

// Throws the StoreError for a failed SQLite call, worded after `what`.
[[noreturn]] void raise(sqlite3* db, int rc, const QString& what);

struct SqliteConnection {
    sqlite3* db = nullptr;

    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // The statement for `sql`, prepared once and kept for the connection's
    // life: the queries run often and preparing costs more than running.
    Statement prepare(std::string_view sql);
    void exec(const char* sql, const QString& what);
    qint64 pragma(const char* sql);

    // Collection paths (UTF-8) to their keys. A key never changes once
    // given, so keys given by other connections are kept too; keys given
    // in a write that was rolled back are forgotten with the whole map.
    QHash<QByteArray, qint64> collectionKeys;
    // The key of the collection at `path`, 0 when it never held a
    // document; given one when `collectionId` is set (inside a write).
    qint64 collectionKey(QByteArrayView path, QByteArrayView collectionId = {});

    // The indexes the file holds (never dropped, so their count tells
    // whether another connection added one).
    std::vector<IndexDef> indexes;
    // The index in columns 0-4 of `s` (id, collection_id, kind, field,
    // order_field); without a collection id when this version cannot read it.
    static IndexDef readIndexDef(Statement& s);
    void reloadIndexes();
    void refreshIndexes();

private:
    struct SqlHash {
        using is_transparent = void;
        size_t operator()(std::string_view sql) const { return std::hash<std::string_view>()(sql); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, SqlHash, std::equal_to<>> cache_;
};

} // namespace docstore
