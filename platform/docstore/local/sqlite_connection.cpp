/*
 * Runs SQL on one open SQLite handle and turns failures into StoreErrors. Statements come from a
 * cache keyed by their text, and their errors reach raise() through failStatement(). Collection
 * keys and index definitions are held in memory as well, filled from the file's tables on demand.
 * The destructor finalizes the cached statements and closes the handle.
 */
#include "platform/docstore/local/sqlite_connection.h"

#include "platform/docstore/errors.h"

#include <sqlite3.h>

namespace docstore {

namespace {

// Handed to the statement layer as its error handler. raise() does not return, so the cases need
// no break.
void failStatement(sqlite3* db, int rc, platform::sqlite::Stage stage)
{
    switch (stage) {
    case platform::sqlite::Stage::Prepare: raise(db, rc, QStringLiteral("Could not read the data file"));
    case platform::sqlite::Stage::Bind: raise(db, rc, QStringLiteral("Could not prepare a query"));
    case platform::sqlite::Stage::Run: break;
    }
    raise(db, rc, QStringLiteral("Could not run a query on the data file"));
}

} // namespace

void raise(sqlite3* db, int rc, const QString& what)
{
    const QString message = what + QStringLiteral(": ") + platform::sqlite::errorText(db, rc);
    // The low byte is the primary code, so extended codes fall in with their family:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: throw StoreError::unavailable(message + QStringLiteral(" (another program holds the data file)"));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: throw StoreError::dataLoss(message);
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM: throw StoreError::unavailable(message);
    default: throw StoreError::internal(message);
    }
}

SqliteConnection::~SqliteConnection()
{
    // Finalized first, as sqlite3_close_v2 keeps the connection alive while any statement on it
    // remains.
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    if (db)
        sqlite3_close_v2(db);
}

Statement SqliteConnection::prepare(std::string_view sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(std::string(sql), platform::sqlite::preparePersistent(db, sql, &failStatement)).first;
    // Equal text gives the same sqlite3_stmt, so finish with one Statement before preparing the
    // same SQL again.
    return Statement::reuse(db, it->second, &failStatement);
}

void SqliteConnection::exec(const char* sql, const QString& what)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // Freed before raise() can throw. The text is not needed, as raise() gets its own from the
    // handle, and freeing null does nothing.
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        raise(db, rc, what);
}

qint64 SqliteConnection::pragma(const char* sql)
{
    Statement s = prepare(sql);
    // A statement without rows reads as 0, the same as a stored 0.
    return s.step() ? s.integer(0) : 0;
}

qint64 SqliteConnection::collectionKey(QByteArrayView path, QByteArrayView collectionId)
{
    // Looked up without a copy of the path (every read asks); a key that
    // is kept gets its own copy.
    const QByteArray borrowed = QByteArray::fromRawData(path.data(), path.size());
    if (const auto it = collectionKeys.constFind(borrowed); it != collectionKeys.cend())
        return *it;
    const QByteArray key = path.toByteArray();
    {
        Statement s = prepare("SELECT key FROM collections WHERE path = ?1");
        s.bindText(1, path);
        if (s.step()) {
            const qint64 found = s.integer(0);
            collectionKeys.insert(key, found);
            return found;
        }
    }
    // A null collectionId marks a plain look-up. The 0 is not put in the map, so a collection
    // created later is found by the next call.
    if (collectionId.isNull())
        return 0;
    Statement add = prepare("INSERT INTO collections (path, collection_id) VALUES (?1, ?2)");
    add.bindText(1, path).bindText(2, collectionId);
    add.run();
    const qint64 made = sqlite3_last_insert_rowid(db);
    collectionKeys.insert(key, made);
    return made;
}

IndexDef SqliteConnection::readIndexDef(Statement& s)
{
    IndexDef def;
    def.id = s.integer(0);
    const qint64 kind = s.integer(2);
    // Checked before the cast to the enum. A kind of 3, say, gives a definition with only its id
    // set.
    if (kind < 0 || kind > qint64(IndexKind::Pair))
        return def;
    try {
        def.kind = IndexKind(kind);
        def.field = FieldPath(s.text(3));
        if (def.kind == IndexKind::Pair)
            def.orderField = FieldPath(s.text(4));
    } catch (const StoreError&) {
        // Made by a version whose fields this one cannot read: kept up to
        // date by that version, and not used here.
        return def;
    }
    // Set last, so a field that fails to parse above leaves collectionId empty, which marks the
    // definition as unusable.
    def.collectionId = s.text(1);
    def.collectionIdUtf8 = def.collectionId.toUtf8();
    return def;
}

void SqliteConnection::reloadIndexes()
{
    std::vector<IndexDef> found;
    Statement s = prepare("SELECT id, collection_id, kind, field, order_field, building FROM indexes ORDER BY id");
    while (s.step()) {
        IndexDef def = readIndexDef(s);
        def.building = s.integer(5) != 0;
        // Unreadable definitions are kept too: refreshIndexes() compares this list's size with the
        // table's row count, and leaving one out would cause a reload at every call.
        found.push_back(std::move(def));
    }
    // Swapped in only once every row is read, so an error midway leaves the previous list whole.
    indexes = std::move(found);
}

void SqliteConnection::refreshIndexes()
{
    if (pragma("SELECT COUNT(*) FROM indexes") != qint64(indexes.size()))
        reloadIndexes();
}

} // namespace docstore
