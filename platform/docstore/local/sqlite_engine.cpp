#include "platform/docstore/local/sqlite_engine.h"

#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/value_codec.h"

#include <QSet>
#include <QTimer>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace docstore {

namespace {

[[noreturn]] void raise(sqlite3* db, int rc, const QString& what)
{
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const QString message = what + QStringLiteral(": ") + detail;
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

// A document path in UTF-8 with its parts as slices of it, bound into
// statements without copies.
struct DocPath {
    QByteArray utf8;
    QByteArrayView parent;
    QByteArrayView id;
    QByteArrayView collectionId;
};

DocPath splitDocumentPath(const QString& path)
{
    // One pass over the bytes: this runs for every read and write. '/' and
    // '.' are single bytes in UTF-8, so segments split as in the text.
    DocPath out;
    out.utf8 = path.toUtf8();
    const qsizetype n = out.utf8.size();
    const char* c = out.utf8.constData();
    int segments = 0;
    qsizetype lastSlash = -1, previousSlash = -1;
    for (qsizetype start = 0; start <= n;) {
        qsizetype end = start;
        while (end < n && c[end] != '/')
            ++end;
        const qsizetype len = end - start;
        if (len == 0 || (len == 1 && c[start] == '.') || (len == 2 && c[start] == '.' && c[start + 1] == '.'))
            throw StoreError::invalidArgument(QStringLiteral("Invalid document path \"%1\"").arg(path));
        ++segments;
        if (end < n) {
            previousSlash = lastSlash;
            lastSlash = end;
        }
        start = end + 1;
    }
    if (segments < 2 || segments % 2 != 0)
        throw StoreError::invalidArgument(QStringLiteral("\"%1\" is not a document path").arg(path));
    out.parent = QByteArrayView(c, lastSlash);
    out.id = QByteArrayView(c + lastSlash + 1, n - lastSlash - 1);
    out.collectionId = QByteArrayView(c + previousSlash + 1, lastSlash - previousSlash - 1);
    return out;
}

QString lastSegment(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

qint64 toNanos(Timestamp t) { return t.seconds * 1'000'000'000 + t.nanoseconds; }
Timestamp fromNanos(qint64 ns)
{
    qint64 s = ns / 1'000'000'000, n = ns % 1'000'000'000;
    if (n < 0) {
        n += 1'000'000'000;
        --s;
    }
    return {s, qint32(n)};
}

QByteArray encodePaths(const QStringList& paths)
{
    Array list;
    for (const QString& p : paths)
        list.push_back(p);
    return codec::encodeDocument(Map {{QStringLiteral("p"), Value(std::move(list))}});
}

QStringList decodePaths(const QByteArray& blob)
{
    QStringList out;
    const Map decoded = codec::decodeDocument(blob);
    const auto it = decoded.find(QStringLiteral("p"));
    if (it == decoded.end())
        return out;
    for (const Value& v : it->second.toArray())
        out << v.toString();
    return out;
}

// Whether equal index keys mean equal values for this filter value: not for
// numbers past 2^53 (integers there share a key with neighbouring doubles),
// nested values (which may hold such numbers) or keys cut short.
bool exactKey(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Integer:
    case Value::Type::Double: {
        constexpr double kExactNumbers = 9007199254740992.0;
        const double d = v.toDouble();
        return std::isnan(d) || std::abs(d) < kExactNumbers;
    }
    case Value::Type::Null:
    case Value::Type::Boolean:
    case Value::Type::Timestamp:
    case Value::Type::String:
    case Value::Type::Bytes:
    case Value::Type::Reference:
    case Value::Type::GeoPoint: return codec::indexKey(v).size() < codec::kMaxKeyBytes;
    default: return false;
    }
}

struct SchemaStep {
    int version;
    const char* name;
    const char* sql;
};

// Each step brings a file from version - 1 to version. Steps are never
// edited once released; a change of layout is a new step.
const SchemaStep kSchemaSteps[] = {
    {1, "create documents, field index and change log",
        "CREATE TABLE documents ("
        "  parent TEXT NOT NULL, id TEXT NOT NULL, collection_id TEXT NOT NULL,"
        "  data BLOB NOT NULL, create_ns INTEGER NOT NULL, update_ns INTEGER NOT NULL, version INTEGER NOT NULL,"
        "  UNIQUE (parent, id));"
        "CREATE INDEX documents_by_group ON documents (collection_id);"
        "CREATE TABLE field_index ("
        "  parent TEXT NOT NULL, field TEXT NOT NULL, value BLOB NOT NULL, doc_id TEXT NOT NULL,"
        "  PRIMARY KEY (parent, field, value, doc_id)) WITHOUT ROWID;"
        "CREATE TABLE changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, paths BLOB NOT NULL);"},
    {2, "add pair indexes for an equality field ordered by another field",
        "CREATE TABLE pair_indexes ("
        "  id INTEGER PRIMARY KEY, collection_id TEXT NOT NULL, eq_field TEXT NOT NULL, order_field TEXT NOT NULL,"
        "  UNIQUE (collection_id, eq_field, order_field));"
        "CREATE TABLE pair_index ("
        "  parent TEXT NOT NULL, pair INTEGER NOT NULL, eq_value BLOB NOT NULL, order_value BLOB NOT NULL, doc_id TEXT NOT NULL,"
        "  PRIMARY KEY (parent, pair, eq_value, order_value, doc_id)) WITHOUT ROWID;"},
    {3, "key documents by their path and build pair indexes in steps",
        "CREATE TABLE documents_by_path ("
        "  parent TEXT NOT NULL, id TEXT NOT NULL, collection_id TEXT NOT NULL,"
        "  data BLOB NOT NULL, create_ns INTEGER NOT NULL, update_ns INTEGER NOT NULL, version INTEGER NOT NULL,"
        "  PRIMARY KEY (parent, id)) WITHOUT ROWID;"
        "INSERT INTO documents_by_path (parent, id, collection_id, data, create_ns, update_ns, version)"
        "  SELECT parent, id, collection_id, data, create_ns, update_ns, version FROM documents;"
        "DROP TABLE documents;"
        "ALTER TABLE documents_by_path RENAME TO documents;"
        "CREATE INDEX documents_by_group ON documents (collection_id);"
        "ALTER TABLE pair_indexes ADD COLUMN building INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE pair_indexes ADD COLUMN built_parent TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE pair_indexes ADD COLUMN built_id TEXT NOT NULL DEFAULT '';"},
    {4, "keep documents in a rowid table and index only the fields queries use",
        // Collections get an integer key, so that documents and index
        // entries do not repeat their path, and index entries lead to their
        // document by its row id.
        "CREATE TABLE collections (key INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, collection_id TEXT NOT NULL);"
        "CREATE INDEX collections_by_id ON collections (collection_id);"
        "INSERT INTO collections (path, collection_id) SELECT DISTINCT parent, collection_id FROM documents ORDER BY parent;"
        "CREATE TABLE documents_by_row ("
        "  doc INTEGER PRIMARY KEY, coll INTEGER NOT NULL, id TEXT NOT NULL,"
        "  data BLOB NOT NULL, create_ns INTEGER NOT NULL, update_ns INTEGER NOT NULL, version INTEGER NOT NULL);"
        "INSERT INTO documents_by_row (coll, id, data, create_ns, update_ns, version)"
        "  SELECT c.key, d.id, d.data, d.create_ns, d.update_ns, d.version FROM documents d JOIN collections c ON c.path = d.parent"
        "  ORDER BY c.key, d.id;"
        "DROP TABLE documents;"
        "ALTER TABLE documents_by_row RENAME TO documents;"
        "CREATE UNIQUE INDEX documents_by_key ON documents (coll, id);"
        "CREATE TABLE indexes ("
        "  id INTEGER PRIMARY KEY, collection_id TEXT NOT NULL, kind INTEGER NOT NULL, field TEXT NOT NULL,"
        "  order_field TEXT NOT NULL, building INTEGER NOT NULL,"
        "  built_coll INTEGER NOT NULL DEFAULT 0, built_id TEXT NOT NULL DEFAULT '',"
        "  UNIQUE (collection_id, kind, field, order_field));"
        // Built pair indexes carry over; one still being built starts again.
        "INSERT INTO indexes (id, collection_id, kind, field, order_field, building)"
        "  SELECT id, collection_id, 2, eq_field, order_field, building FROM pair_indexes;"
        "CREATE TABLE pair_entries ("
        "  coll INTEGER NOT NULL, pair INTEGER NOT NULL, eq_value BLOB NOT NULL, order_value BLOB NOT NULL,"
        "  doc_id TEXT NOT NULL, doc INTEGER NOT NULL,"
        "  PRIMARY KEY (coll, pair, eq_value, order_value, doc_id)) WITHOUT ROWID;"
        "INSERT INTO pair_entries (coll, pair, eq_value, order_value, doc_id, doc)"
        "  SELECT c.key, p.pair, p.eq_value, p.order_value, p.doc_id, d.doc FROM pair_index p"
        "  JOIN collections c ON c.path = p.parent JOIN documents d ON d.coll = c.key AND d.id = p.doc_id"
        "  JOIN pair_indexes i ON i.id = p.pair AND i.building = 0;"
        "DROP TABLE pair_index;"
        "DROP TABLE pair_indexes;"
        // Every field of every document was indexed; now a field is indexed
        // once a query asks for it, built again from the documents.
        "DROP TABLE field_index;"
        "CREATE TABLE field_entries ("
        "  coll INTEGER NOT NULL, idx INTEGER NOT NULL, value BLOB NOT NULL, doc_id TEXT NOT NULL, doc INTEGER NOT NULL,"
        "  PRIMARY KEY (coll, idx, value, doc_id)) WITHOUT ROWID;"},
};
static_assert(std::size(kSchemaSteps) == SqliteEngine::kSchemaVersion);

constexpr qint64 kChangeLogKept = 10000;

// An index over the documents of every collection named collectionId,
// made when a query first needs it and kept with every write after:
// - Values: one entry per document with the field, keyed by its value;
// - Elements: one entry per distinct element of an array field
//   (array-contains);
// - Pair: one entry per document with both fields, keyed by the equality
//   field's value and then the order field's, so an equality query ordered
//   by another field reads only the documents it answers.
enum class IndexKind { Values = 0, Elements = 1, Pair = 2 };

struct IndexDef {
    qint64 id = 0;
    QString collectionId; // empty: made by a version whose fields this one cannot read
    QByteArray collectionIdUtf8;
    IndexKind kind = IndexKind::Values;
    FieldPath field;
    FieldPath orderField;
    // Still being filled from the stored documents: writes keep it up to
    // date, queries do not use it yet.
    bool building = false;
};

// (key, order key); the order key is empty outside pair indexes.
using IndexKey = std::pair<QByteArray, QByteArray>;

// The entries a document has in an index, sorted and distinct.
std::vector<IndexKey> keysOf(const IndexDef& def, const std::optional<Map>& data)
{
    std::vector<IndexKey> out;
    if (!data)
        return out;
    const auto value = ops::lookup(*data, def.field);
    if (!value)
        return out;
    switch (def.kind) {
    case IndexKind::Values: out.emplace_back(codec::indexKey(*value), QByteArray()); break;
    case IndexKind::Elements:
        if (value->isArray()) {
            for (const Value& e : value->toArray())
                out.emplace_back(codec::indexKey(e), QByteArray());
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
        break;
    case IndexKind::Pair:
        if (const auto order = ops::lookup(*data, def.orderField))
            out.emplace_back(codec::indexKey(*value), codec::indexKey(*order));
        break;
    }
    return out;
}

} // namespace

// A cached prepared statement, reset when the holder goes out of scope.
class SqliteEngine::Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt)
        : db_(db)
        , stmt_(stmt)
    {
    }
    // Bindings are left in place: every use binds all its parameters.
    ~Statement() { sqlite3_reset(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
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
        raise(db_, rc, QStringLiteral("Could not run a query on the data file"));
    }
    void run()
    {
        while (step()) { }
    }
    // Ready to be bound and run again.
    void reset() { sqlite3_reset(stmt_); }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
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
        QString out;
        out.reserve(prefix.size() + n);
        out.append(prefix);
        out.append(QLatin1String(utf8, n));
        return out;
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            raise(db_, rc, QStringLiteral("Could not prepare a query"));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

struct SqliteEngine::Impl {
    sqlite3* db = nullptr;
    struct SqlHash {
        using is_transparent = void;
        size_t operator()(std::string_view sql) const { return std::hash<std::string_view>()(sql); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, SqlHash, std::equal_to<>> cache;
    // The indexes the file holds (never dropped, so their count tells
    // whether another connection added one).
    std::vector<IndexDef> indexes;
    std::unique_ptr<QTimer> poll;
    // Continues indexes under construction between other work.
    std::unique_ptr<QTimer> build;
    qint64 lastSeenSeq = 0;
    qint64 dataVersion = -1;
    qint64 lastCommitNs = 0;

    ~Impl()
    {
        poll.reset();
        build.reset();
        for (auto& [sql, stmt] : cache)
            sqlite3_finalize(stmt);
        if (db)
            sqlite3_close_v2(db);
    }

    Statement prepare(std::string_view sql)
    {
        auto it = cache.find(sql);
        if (it == cache.end()) {
            sqlite3_stmt* stmt = nullptr;
            const int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            if (rc != SQLITE_OK)
                raise(db, rc, QStringLiteral("Could not read the data file"));
            it = cache.emplace(std::string(sql), stmt).first;
        }
        return Statement(db, it->second);
    }

    void exec(const char* sql, const QString& what)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        sqlite3_free(error);
        if (rc != SQLITE_OK)
            raise(db, rc, what);
    }

    qint64 pragma(const char* sql)
    {
        Statement s = prepare(sql);
        return s.step() ? s.integer(0) : 0;
    }

    // Collection paths (UTF-8) to their keys. A key never changes once
    // given, so keys given by other connections are kept too; keys given
    // in a write that was rolled back are forgotten with the whole map.
    QHash<QByteArray, qint64> collectionKeys;

    // The key of the collection at `path`, 0 when it never held a
    // document; given one when `collectionId` is set (inside a write).
    qint64 collectionKey(QByteArrayView path, QByteArrayView collectionId = {});

    // The index in columns 0-4 of `s` (id, collection_id, kind, field,
    // order_field); without a collection id when this version cannot read it.
    static IndexDef readIndexDef(Statement& s);
    void reloadIndexes();
    void refreshIndexes();
    void scheduleIndexBuild();
    // The index of this kind over collectionId's documents, once built;
    // nothing while it is being built, or when it does not exist (then made
    // and built in steps if `request`).
    std::optional<qint64> indexFor(IndexKind kind, const QString& collectionId, const FieldPath& field, const FieldPath& orderField,
        bool request);
};

SqliteEngine::SqliteEngine(const QString& filePath)
    : SqliteEngine(filePath, Options {})
{
}

SqliteEngine::SqliteEngine(const QString& filePath, Options options)
    : filePath_(filePath)
    , indexBuildStep_(std::max(1, options.indexBuildStep))
    , d_(std::make_unique<Impl>())
{
    open(options);
}

SqliteEngine::~SqliteEngine() = default;

void SqliteEngine::open(const Options& options)
{
    const QByteArray path = filePath_.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &d_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        options.vfs.isEmpty() ? nullptr : options.vfs.constData());
    if (rc != SQLITE_OK)
        raise(d_->db, rc, QStringLiteral("Could not open the data file %1").arg(filePath_));
    sqlite3_extended_result_codes(d_->db, 1);
    sqlite3_busy_timeout(d_->db, 10000);

    // Looked at before anything writes: a newer program's file stays as it is.
    const qint64 version = d_->pragma("PRAGMA user_version");
    if (version > kSchemaVersion)
        throw StoreError::failedPrecondition(QStringLiteral(
            "The data file %1 was written by a newer version of the program (format %2; this version reads up to %3). "
            "It was left unchanged.").arg(filePath_).arg(version).arg(kSchemaVersion));
    d_->exec("PRAGMA journal_mode=WAL", QStringLiteral("Could not open the data file %1").arg(filePath_));
    d_->exec("PRAGMA synchronous=FULL", QStringLiteral("Could not open the data file %1").arg(filePath_));
    // Reads of a large file go to memory, not to a read call a page.
    d_->exec("PRAGMA cache_size=-16384", QStringLiteral("Could not open the data file %1").arg(filePath_));
    d_->exec("PRAGMA mmap_size=268435456", QStringLiteral("Could not open the data file %1").arg(filePath_));
    upgradeSchema();

    d_->lastSeenSeq = d_->pragma("SELECT COALESCE(MAX(seq), 0) FROM changes");
    d_->dataVersion = d_->pragma("PRAGMA data_version");

    d_->poll = std::make_unique<QTimer>();
    d_->poll->setInterval(options.pollIntervalMs);
    QObject::connect(d_->poll.get(), &QTimer::timeout, d_->poll.get(), [this] {
        try {
            pollForChanges();
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"SqliteEngine.pollForChanges", e);
        }
    });
    d_->poll->start();

    d_->build = std::make_unique<QTimer>();
    d_->build->setSingleShot(true);
    d_->build->setInterval(0);
    QObject::connect(d_->build.get(), &QTimer::timeout, d_->build.get(), [this] {
        try {
            if (continueIndexBuild())
                d_->build->start();
        } catch (const StoreError& e) {
            // Tried again at the next query that wants the index.
            platform::log::logFailure(platform::log::store(), u"SqliteEngine.continueIndexBuild", e);
        }
    });
    d_->reloadIndexes();
    d_->scheduleIndexBuild();
}

void SqliteEngine::upgradeSchema()
{
    d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not open the data file %1").arg(filePath_));
    try {
        const qint64 current = d_->pragma("PRAGMA user_version");
        if (current > kSchemaVersion)
            throw StoreError::failedPrecondition(QStringLiteral("The data file %1 was written by a newer version of the program").arg(filePath_));
        for (const SchemaStep& step : kSchemaSteps) {
            if (step.version <= current)
                continue;
            d_->exec(step.sql, QStringLiteral("Could not upgrade the data file (step \"%1\")").arg(QLatin1String(step.name)));
            d_->exec(QStringLiteral("PRAGMA user_version=%1").arg(step.version).toUtf8().constData(),
                QStringLiteral("Could not upgrade the data file"));
        }
        d_->exec("COMMIT", QStringLiteral("Could not upgrade the data file"));
    } catch (...) {
        sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteEngine::setChangeObserver(ChangeObserver observer)
{
    std::lock_guard lock(observerMutex_);
    observer_ = std::move(observer);
}

void SqliteEngine::notify(const QStringList& paths)
{
    ChangeObserver observer;
    {
        std::lock_guard lock(observerMutex_);
        observer = observer_;
    }
    if (observer)
        observer(paths);
}

void SqliteEngine::pollForChanges()
{
    QStringList changed;
    bool everything = false;
    {
        std::lock_guard lock(mutex_);
        const qint64 version = d_->pragma("PRAGMA data_version");
        if (version == d_->dataVersion)
            return;
        d_->dataVersion = version;
        Statement s = d_->prepare("SELECT seq, paths FROM changes WHERE seq > ?1 ORDER BY seq");
        s.bind(1, d_->lastSeenSeq);
        bool first = true;
        while (s.step()) {
            const qint64 seq = s.integer(0);
            if (first && seq != d_->lastSeenSeq + 1)
                everything = true; // the log was pruned past what we saw
            first = false;
            d_->lastSeenSeq = seq;
            try {
                changed << decodePaths(s.blob(1));
            } catch (const StoreError&) {
                everything = true;
            }
        }
        if (changed.isEmpty() && !everything)
            return;
    }
    notify(everything ? QStringList() : changed);
}

StoredDocument SqliteEngine::readRow(Statement& s, int column, const QString& path)
{
    ++documentsRead_;
    StoredDocument doc;
    doc.path = path;
    try {
        doc.data = codec::decodeDocument(s.blobView(column));
    } catch (const StoreError& e) {
        throw StoreError::dataLoss(QStringLiteral("The stored document %1 is unreadable: %2").arg(path, e.message()));
    }
    doc.createTime = fromNanos(s.integer(column + 1));
    doc.updateTime = fromNanos(s.integer(column + 2));
    doc.version = s.integer(column + 3);
    return doc;
}

qint64 SqliteEngine::Impl::collectionKey(QByteArrayView path, QByteArrayView collectionId)
{
    const QByteArray key = path.toByteArray();
    if (const auto it = collectionKeys.constFind(key); it != collectionKeys.cend())
        return *it;
    {
        Statement s = prepare("SELECT key FROM collections WHERE path = ?1");
        s.bindText(1, path);
        if (s.step()) {
            const qint64 found = s.integer(0);
            collectionKeys.insert(key, found);
            return found;
        }
    }
    if (collectionId.isNull())
        return 0;
    Statement add = prepare("INSERT INTO collections (path, collection_id) VALUES (?1, ?2)");
    add.bindText(1, path).bindText(2, collectionId);
    add.run();
    const qint64 made = sqlite3_last_insert_rowid(db);
    collectionKeys.insert(key, made);
    return made;
}

std::optional<StoredDocument> SqliteEngine::loadDocument(qint64 coll, QByteArrayView id, const QString& path, qint64* row)
{
    if (coll == 0)
        return std::nullopt;
    Statement s = d_->prepare("SELECT doc, data, create_ns, update_ns, version FROM documents WHERE coll = ?1 AND id = ?2");
    s.bind(1, coll).bindText(2, id);
    if (!s.step())
        return std::nullopt;
    if (row)
        *row = s.integer(0);
    return readRow(s, 1, path);
}

IndexDef SqliteEngine::Impl::readIndexDef(Statement& s)
{
    IndexDef def;
    def.id = s.integer(0);
    const qint64 kind = s.integer(2);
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
    def.collectionId = s.text(1);
    def.collectionIdUtf8 = def.collectionId.toUtf8();
    return def;
}

void SqliteEngine::Impl::reloadIndexes()
{
    std::vector<IndexDef> found;
    Statement s = prepare("SELECT id, collection_id, kind, field, order_field, building FROM indexes ORDER BY id");
    while (s.step()) {
        IndexDef def = readIndexDef(s);
        def.building = s.integer(5) != 0;
        found.push_back(std::move(def));
    }
    indexes = std::move(found);
}

void SqliteEngine::Impl::refreshIndexes()
{
    if (pragma("SELECT COUNT(*) FROM indexes") != qint64(indexes.size()))
        reloadIndexes();
}

void SqliteEngine::Impl::scheduleIndexBuild()
{
    QTimer* timer = build.get();
    // Queries may run on any thread; the timer lives on the engine's.
    QMetaObject::invokeMethod(timer, [timer] {
        if (!timer->isActive())
            timer->start();
    });
}

std::optional<qint64> SqliteEngine::Impl::indexFor(
    IndexKind kind, const QString& collectionId, const FieldPath& field, const FieldPath& orderField, bool request)
{
    auto find = [&]() -> const IndexDef* {
        for (const IndexDef& def : indexes) {
            if (def.kind == kind && def.collectionId == collectionId && def.field == field
                && (kind != IndexKind::Pair || def.orderField == orderField))
                return &def;
        }
        return nullptr;
    };
    const IndexDef* def = find();
    if (!def) {
        refreshIndexes();
        def = find();
    }
    if (def && def->building) {
        // Another connection may have finished it.
        Statement s = prepare("SELECT building FROM indexes WHERE id = ?1");
        s.bind(1, def->id);
        const bool stillBuilding = s.step() && s.integer(0) != 0;
        s.reset();
        if (!stillBuilding) {
            reloadIndexes();
            def = find();
        }
    }
    if (def) {
        if (!def->building)
            return def->id;
        scheduleIndexBuild();
        return std::nullopt;
    }
    if (!request)
        return std::nullopt;
    // First query that wants this index: it is answered another way while
    // the index is filled in steps between other work (writes keep what is
    // already there up to date), so no query waits for a whole collection.
    try {
        exec("BEGIN IMMEDIATE", QStringLiteral("Could not start building an index"));
        try {
            Statement add = prepare("INSERT OR IGNORE INTO indexes (collection_id, kind, field, order_field, building) "
                                    "VALUES (?1, ?2, ?3, ?4, 1)");
            add.bind(1, collectionId).bind(2, qint64(kind)).bind(3, field.toString());
            add.bind(4, kind == IndexKind::Pair ? orderField.toString() : QString());
            add.run();
            add.reset();
            exec("COMMIT", QStringLiteral("Could not save an index"));
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const StoreError& e) {
        // The query still has its answer, only by a slower way.
        platform::log::logFailure(platform::log::store(), u"SqliteEngine.runQuery", e);
        return std::nullopt;
    }
    reloadIndexes();
    scheduleIndexBuild();
    return std::nullopt;
}

bool SqliteEngine::continueIndexBuild()
{
    std::lock_guard lock(mutex_);
    d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not continue building an index"));
    bool more = false, finished = false;
    try {
        IndexDef def;
        qint64 builtColl = 0;
        QString builtId;
        {
            Statement s = d_->prepare("SELECT id, collection_id, kind, field, order_field, built_coll, built_id FROM indexes "
                                      "WHERE building = 1 ORDER BY id LIMIT 1");
            if (s.step()) {
                def = Impl::readIndexDef(s);
                builtColl = s.integer(5);
                builtId = s.text(6);
            }
        }
        if (def.id != 0 && !def.collectionId.isEmpty()) {
            Statement put = def.kind == IndexKind::Pair
                ? d_->prepare("INSERT OR IGNORE INTO pair_entries (coll, pair, eq_value, order_value, doc_id, doc) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                : d_->prepare("INSERT OR IGNORE INTO field_entries (coll, idx, value, doc_id, doc) VALUES (?1, ?2, ?3, ?5, ?6)");
            // Collections in key order, each in id order, from where the
            // last step stopped.
            Statement colls = d_->prepare("SELECT key FROM collections WHERE collection_id = ?1 AND key >= ?2 ORDER BY key");
            colls.bind(1, def.collectionId).bind(2, builtColl);
            int seen = 0;
            while (seen < indexBuildStep_ && colls.step()) {
                const qint64 coll = colls.integer(0);
                Statement docs = d_->prepare("SELECT id, doc, data FROM documents WHERE coll = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
                docs.bind(1, coll).bind(2, coll == builtColl ? builtId : QString()).bind(3, qint64(indexBuildStep_ - seen));
                while (docs.step()) {
                    ++seen;
                    builtColl = coll;
                    builtId = docs.text(0);
                    std::optional<Map> data;
                    try {
                        data = codec::decodeDocument(docs.blobView(2));
                    } catch (const StoreError&) {
                        continue; // a damaged document: found by the reads that need it
                    }
                    for (const auto& [key, orderKey] : keysOf(def, data)) {
                        put.bind(1, coll).bind(2, def.id).bind(3, key).bind(5, builtId).bind(6, docs.integer(1));
                        if (def.kind == IndexKind::Pair)
                            put.bind(4, orderKey);
                        put.run();
                        put.reset();
                    }
                }
            }
            finished = seen < indexBuildStep_;
            Statement save = d_->prepare("UPDATE indexes SET building = ?2, built_coll = ?3, built_id = ?4 WHERE id = ?1");
            save.bind(1, def.id).bind(2, qint64(finished ? 0 : 1)).bind(3, builtColl).bind(4, builtId);
            save.run();
            more = true;
        } else if (def.id != 0) {
            // Kept by the version that made it; nothing this one can add.
            Statement done = d_->prepare("UPDATE indexes SET building = 0 WHERE id = ?1");
            done.bind(1, def.id);
            done.run();
            finished = more = true;
        }
        d_->exec("COMMIT", QStringLiteral("Could not save an index"));
    } catch (...) {
        sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (finished)
        d_->reloadIndexes();
    return more;
}

void SqliteEngine::finishIndexBuilds()
{
    while (continueIndexBuild()) { }
}

bool SqliteEngine::buildingIndexes()
{
    std::lock_guard lock(mutex_);
    return d_->pragma("SELECT COUNT(*) FROM indexes WHERE building = 1") > 0;
}

std::optional<StoredDocument> SqliteEngine::getDocumentNow(const QString& path)
{
    const DocPath p = splitDocumentPath(path);
    std::lock_guard lock(mutex_);
    return loadDocument(d_->collectionKey(p.parent), p.id, path);
}

std::vector<StoredDocument> SqliteEngine::runQueryNow(const QueryDefinition& q)
{
    ops::checkQuery(q);
    const auto order = ops::normalizedOrder(q);
    std::lock_guard lock(mutex_);

    if (q.isCollectionGroup()) {
        std::vector<StoredDocument> all;
        Statement s = d_->prepare("SELECT c.path, d.id, d.data, d.create_ns, d.update_ns, d.version FROM collections c "
                                  "CROSS JOIN documents d ON d.coll = c.key WHERE c.collection_id = ?1");
        s.bind(1, q.collectionGroup);
        while (s.step())
            all.push_back(readRow(s, 2, s.text(0) + u'/' + s.text(1)));
        return ops::evaluate(q, std::move(all));
    }

    const qint64 want = q.limit ? *q.limit : -1;
    if (want == 0)
        return {};
    const QString& parent = q.collectionPath;
    const QString collectionId = lastSegment(parent);
    const qint64 coll = d_->collectionKey(parent.toUtf8());
    if (coll == 0)
        return {}; // no document was ever written there
    const bool reverse = q.limitToLast;
    const OrderBy& first = order.front();
    const bool descending = (first.direction == Direction::Descending) != reverse;
    const char* dir = descending ? " DESC" : " ASC";
    std::vector<StoredDocument> out;
    // Every walk below selects the document's id, data, times and version
    // first, joined in the same statement, so a candidate costs one row.
    const QString prefix = parent + u'/';
    if (want > 0)
        out.reserve(size_t(std::min<qint64>(want, 1000)));
    // A filter the index walk already guarantees.
    const Filter* settled = nullptr;
    auto take = [&](Statement& s) {
        StoredDocument doc = readRow(s, 1, s.textAfter(prefix, 0));
        if (ops::qualifies(q, order, doc, settled)) {
            out.push_back(std::move(doc));
            return true;
        }
        return false;
    };
    // The query worked out over candidates that include every match.
    auto evaluateOver = [&](Statement& s) {
        std::vector<StoredDocument> candidates;
        while (s.step())
            candidates.push_back(readRow(s, 1, s.textAfter(prefix, 0)));
        return ops::evaluate(q, std::move(candidates));
    };
    auto evaluateOverCollection = [&] {
        Statement s = d_->prepare("SELECT id, data, create_ns, update_ns, version FROM documents WHERE coll = ?1");
        s.bind(1, coll);
        return evaluateOver(s);
    };

    if (!first.field.isDocumentId()) {
        // Walk the first ordered field's index (or, with an equality filter
        // on another field, the pair index of the two); documents with equal
        // keys may still need the later order fields, so a tie group is read
        // whole.
        std::optional<QByteArray> lo, hi;
        bool hiInclusive = true;
        auto raiseLo = [&](const QByteArray& k) {
            if (!lo || k > *lo)
                lo = k;
        };
        auto lowerHi = [&](const QByteArray& k, bool inclusive) {
            if (!hi || k < *hi || (k == *hi && !inclusive)) {
                hi = k;
                hiInclusive = inclusive;
            }
        };
        const Filter* equality = nullptr;
        for (const Filter& f : q.filters) {
            if (f.kind != Filter::Kind::Field)
                continue;
            if (!(f.fieldPath == first.field)) {
                if (!equality && f.op == Op::Equal && !f.fieldPath.isDocumentId())
                    equality = &f;
                continue;
            }
            const QByteArray key = codec::indexKey(f.value);
            switch (f.op) {
            case Op::Equal:
                raiseLo(key);
                lowerHi(key, true);
                break;
            case Op::Less:
            case Op::LessOrEqual:
                raiseLo(codec::classStart(f.value));
                lowerHi(key, true);
                break;
            case Op::Greater:
            case Op::GreaterOrEqual:
                raiseLo(key);
                lowerHi(codec::classEnd(f.value), false);
                break;
            default: break;
            }
        }
        const bool ascending = first.direction == Direction::Ascending;
        if (q.start && !q.start->values.empty()) {
            const QByteArray key = codec::indexKey(q.start->values.front());
            ascending ? raiseLo(key) : lowerHi(key, true);
        }
        if (q.end && !q.end->values.empty()) {
            const QByteArray key = codec::indexKey(q.end->values.front());
            ascending ? lowerHi(key, true) : raiseLo(key);
        }
        std::optional<qint64> pair, single;
        if (equality)
            pair = d_->indexFor(IndexKind::Pair, collectionId, equality->fieldPath, first.field, true);
        // With an equality, the ordered field's own index is used only when
        // some other query already made it.
        if (!pair)
            single = d_->indexFor(IndexKind::Values, collectionId, first.field, FieldPath(), !equality);
        if (!pair && !single) {
            // Until the index is built: the equality's matches if their
            // index is there, else the whole collection.
            if (equality) {
                if (const auto idx = d_->indexFor(IndexKind::Values, collectionId, equality->fieldPath, FieldPath(), false)) {
                    Statement s = d_->prepare("SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version FROM field_entries f "
                                              "CROSS JOIN documents d ON d.doc = f.doc WHERE f.coll = ?1 AND f.idx = ?2 AND f.value = ?3");
                    s.bind(1, coll).bind(2, *idx).bind(3, codec::indexKey(equality->value));
                    return evaluateOver(s);
                }
            }
            return evaluateOverCollection();
        }
        if (pair && exactKey(equality->value))
            settled = equality;
        // Both indexes keep their entries in (key, order value, id) order.
        const char* value = pair ? "f.order_value" : "f.value";
        std::string sql = std::string("SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version, ") + value
            + (pair ? " FROM pair_entries f" : " FROM field_entries f")
            + " CROSS JOIN documents d ON d.doc = f.doc WHERE f.coll = ?1 AND "
            + (pair ? "f.pair = ?5 AND f.eq_value = ?6" : "f.idx = ?2");
        if (lo)
            sql += std::string(" AND ") + value + " >= ?3";
        if (hi)
            sql += std::string(" AND ") + value + (hiInclusive ? " <= ?4" : " < ?4");
        sql += std::string(" ORDER BY ") + value + dir + ", f.doc_id" + dir;
        Statement s = d_->prepare(sql);
        s.bind(1, coll);
        if (pair)
            s.bind(5, *pair).bind(6, codec::indexKey(equality->value));
        else
            s.bind(2, *single);
        if (lo)
            s.bind(3, *lo);
        if (hi)
            s.bind(4, *hi);
        QByteArray lastTaken;
        // The walk's (key, id) order is the query's order when nothing but
        // the id follows the first field and no key was cut short.
        bool walkOrderIsFinal = order.size() == 2 && order[1].field.isDocumentId();
        // With the walk's order final, no later row can displace one
        // already taken, so the walk ends at the limit without reading on.
        while (!(walkOrderIsFinal && want >= 0 && qint64(out.size()) >= want) && s.step()) {
            const QByteArrayView key = s.blobView(5);
            if (want >= 0 && qint64(out.size()) >= want && key != lastTaken)
                break;
            if (take(s)) {
                // Refilled in place: the buffer is ours alone.
                lastTaken.resize(key.size());
                std::memcpy(lastTaken.data(), key.data(), size_t(key.size()));
                if (lastTaken.size() >= codec::kMaxKeyBytes)
                    walkOrderIsFinal = false;
            }
        }
        if (!walkOrderIsFinal) {
            std::stable_sort(out.begin(), out.end(), [&](const StoredDocument& a, const StoredDocument& b) {
                const int c = ops::compareInOrder(order, a, b);
                return reverse ? c > 0 : c < 0;
            });
        }
        if (want >= 0 && qint64(out.size()) > want)
            out.resize(size_t(want));
    } else {
        // Ordered by id only: an equality or array-contains filter picks the
        // index entries, already in id order; otherwise the collection itself.
        const Filter* pick = nullptr;
        for (const Filter& f : q.filters) {
            if (f.kind == Filter::Kind::Field && !f.fieldPath.isDocumentId() && f.op == Op::Equal) {
                pick = &f;
                break;
            }
        }
        if (!pick) {
            for (const Filter& f : q.filters) {
                if (f.kind == Filter::Kind::Field && f.op == Op::ArrayContains) {
                    pick = &f;
                    break;
                }
            }
        }
        std::optional<qint64> idx;
        if (pick) {
            const IndexKind kind = pick->op == Op::ArrayContains ? IndexKind::Elements : IndexKind::Values;
            idx = d_->indexFor(kind, collectionId, pick->fieldPath, FieldPath(), true);
        }
        if (idx) {
            Statement s = d_->prepare(std::string("SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version FROM field_entries f "
                                                  "CROSS JOIN documents d ON d.doc = f.doc "
                                                  "WHERE f.coll = ?1 AND f.idx = ?2 AND f.value = ?3 ORDER BY f.doc_id")
                + dir);
            s.bind(1, coll).bind(2, *idx).bind(3, codec::indexKey(pick->value));
            while ((want < 0 || qint64(out.size()) < want) && s.step())
                take(s);
        } else {
            // Also the way for a filter whose index is still being built.
            Statement s = d_->prepare(std::string("SELECT id, data, create_ns, update_ns, version FROM documents "
                                                  "WHERE coll = ?1 ORDER BY id")
                + dir);
            s.bind(1, coll);
            while ((want < 0 || qint64(out.size()) < want) && s.step())
                take(s);
        }
    }
    if (reverse)
        std::reverse(out.begin(), out.end());
    return out;
}

Timestamp SqliteEngine::commitNow(const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected)
{
    if (writes.empty())
        return Timestamp::now();
    QStringList changed;
    QSet<QString> changedSet;
    Timestamp now;
    {
        std::lock_guard lock(mutex_);
        d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not start a write"));
        try {
            // Another connection may have added an index this write must
            // keep up to date.
            d_->refreshIndexes();
            for (const ReadVersion& r : expected) {
                const DocPath p = splitDocumentPath(r.path);
                Statement s = d_->prepare("SELECT version FROM documents WHERE coll = ?1 AND id = ?2");
                s.bind(1, d_->collectionKey(p.parent)).bindText(2, p.id);
                const qint64 have = s.step() ? s.integer(0) : 0;
                if (have != r.version)
                    throw StoreError::aborted(QStringLiteral("%1 changed since the transaction read it").arg(r.path));
            }
            qint64 seq;
            {
                Statement s = d_->prepare("INSERT INTO changes (paths) VALUES (x'')");
                s.run();
                seq = sqlite3_last_insert_rowid(d_->db);
            }
            qint64 ns = std::max(toNanos(Timestamp::now()), d_->lastCommitNs + 1);
            d_->lastCommitNs = ns;
            now = fromNanos(ns);

            for (const WriteOperation& w : writes) {
                const DocPath p = splitDocumentPath(w.path);
                std::optional<Map> after, beforeData;
                QByteArray blob;
                auto encodeAfter = [&] {
                    ops::validate(*after);
                    blob = codec::encodeDocument(*after);
                    if (blob.size() > ops::kMaxDocumentBytes)
                        throw StoreError::invalidArgument(QStringLiteral("The document %1 is too large (%2 bytes; at most %3)")
                                .arg(w.path).arg(blob.size()).arg(ops::kMaxDocumentBytes));
                };
                const qint64 coll = d_->collectionKey(p.parent, p.collectionId);
                qint64 row = 0;
                bool written = false;
                if (w.kind == WriteOperation::Kind::Set) {
                    // A set does not depend on what it replaces, and most
                    // sets make new documents: try that first, and read the
                    // old document (for its index entries) only if there is
                    // one.
                    after = ops::applyWrite(std::nullopt, w, now);
                    encodeAfter();
                    Statement s = d_->prepare("INSERT INTO documents (coll, id, data, create_ns, update_ns, version) "
                                              "VALUES (?1, ?2, ?3, ?4, ?4, ?5) ON CONFLICT (coll, id) DO NOTHING");
                    s.bind(1, coll).bindText(2, p.id).bind(3, blob).bind(4, ns).bind(5, seq);
                    s.run();
                    written = sqlite3_changes(d_->db) > 0;
                    if (written)
                        row = sqlite3_last_insert_rowid(d_->db);
                }
                if (!written) {
                    bool existed = false;
                    try {
                        if (auto before = loadDocument(coll, p.id, w.path, &row)) {
                            existed = true;
                            beforeData = std::move(before->data);
                        }
                    } catch (const StoreError& e) {
                        // A damaged document can still be replaced or
                        // deleted; its index entries go with it.
                        const bool replaces = w.kind == WriteOperation::Kind::Set || w.kind == WriteOperation::Kind::Delete;
                        if (e.code() != QLatin1String("data-loss") || !replaces)
                            throw;
                        Statement purge = d_->prepare("DELETE FROM field_entries WHERE coll = ?1 AND doc = ?2");
                        purge.bind(1, coll).bind(2, row);
                        purge.run();
                        Statement purgePairs = d_->prepare("DELETE FROM pair_entries WHERE coll = ?1 AND doc = ?2");
                        purgePairs.bind(1, coll).bind(2, row);
                        purgePairs.run();
                        Statement drop = d_->prepare("DELETE FROM documents WHERE doc = ?1");
                        drop.bind(1, row);
                        drop.run();
                        row = 0;
                    }
                    if (w.kind != WriteOperation::Kind::Set) {
                        after = ops::applyWrite(beforeData, w, now);
                        if (after)
                            encodeAfter();
                    }
                    if (!after && !existed)
                        continue;
                    if (after && row != 0) {
                        Statement s = d_->prepare("UPDATE documents SET data = ?2, update_ns = ?3, version = ?4 WHERE doc = ?1");
                        s.bind(1, row).bind(2, blob).bind(3, ns).bind(4, seq);
                        s.run();
                    } else if (after) {
                        Statement s = d_->prepare("INSERT INTO documents (coll, id, data, create_ns, update_ns, version) "
                                                  "VALUES (?1, ?2, ?3, ?4, ?4, ?5)");
                        s.bind(1, coll).bindText(2, p.id).bind(3, blob).bind(4, ns).bind(5, seq);
                        s.run();
                        row = sqlite3_last_insert_rowid(d_->db);
                    } else {
                        Statement s = d_->prepare("DELETE FROM documents WHERE doc = ?1");
                        s.bind(1, row);
                        s.run();
                    }
                }
                for (const IndexDef& def : d_->indexes) {
                    if (def.collectionIdUtf8 != p.collectionId)
                        continue;
                    const auto oldKeys = keysOf(def, beforeData);
                    const auto newKeys = keysOf(def, after);
                    if (oldKeys == newKeys)
                        continue;
                    std::vector<IndexKey> gone, added;
                    std::set_difference(oldKeys.begin(), oldKeys.end(), newKeys.begin(), newKeys.end(), std::back_inserter(gone));
                    std::set_difference(newKeys.begin(), newKeys.end(), oldKeys.begin(), oldKeys.end(), std::back_inserter(added));
                    const bool isPair = def.kind == IndexKind::Pair;
                    for (const auto& [key, orderKey] : gone) {
                        Statement s = isPair
                            ? d_->prepare("DELETE FROM pair_entries WHERE coll = ?1 AND pair = ?2 AND eq_value = ?3 AND order_value = ?4 "
                                          "AND doc_id = ?5")
                            : d_->prepare("DELETE FROM field_entries WHERE coll = ?1 AND idx = ?2 AND value = ?3 AND doc_id = ?5");
                        s.bind(1, coll).bind(2, def.id).bind(3, key).bindText(5, p.id);
                        if (isPair)
                            s.bind(4, orderKey);
                        s.run();
                    }
                    for (const auto& [key, orderKey] : added) {
                        Statement s = isPair
                            ? d_->prepare("INSERT OR REPLACE INTO pair_entries (coll, pair, eq_value, order_value, doc_id, doc) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                            : d_->prepare("INSERT OR REPLACE INTO field_entries (coll, idx, value, doc_id, doc) VALUES (?1, ?2, ?3, ?5, ?6)");
                        s.bind(1, coll).bind(2, def.id).bind(3, key).bindText(5, p.id).bind(6, row);
                        if (isPair)
                            s.bind(4, orderKey);
                        s.run();
                    }
                }
                if (!changedSet.contains(w.path)) {
                    changedSet.insert(w.path);
                    changed << w.path;
                }
            }
            {
                Statement s = d_->prepare("UPDATE changes SET paths = ?1 WHERE seq = ?2");
                s.bind(1, encodePaths(changed)).bind(2, seq);
                s.run();
            }
            if (seq % 1000 == 0) {
                Statement s = d_->prepare("DELETE FROM changes WHERE seq <= ?1");
                s.bind(1, seq - kChangeLogKept);
                s.run();
            }
            d_->exec("COMMIT", QStringLiteral("Could not commit a write"));
            if (seq == d_->lastSeenSeq + 1)
                d_->lastSeenSeq = seq;
        } catch (...) {
            sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
            d_->collectionKeys.clear();
            throw;
        }
    }
    if (!changed.isEmpty())
        notify(changed);
    return now;
}

QCoro::Task<std::optional<StoredDocument>> SqliteEngine::getDocument(QString path) { co_return getDocumentNow(path); }

QCoro::Task<std::vector<StoredDocument>> SqliteEngine::runQuery(QueryDefinition query) { co_return runQueryNow(query); }

qint64 SqliteEngine::countNow(const QueryDefinition& q)
{
    ops::checkQuery(q);
    // Answered from the index entries alone when nothing but whole
    // documents or one exact equality decides what counts; otherwise by
    // running the query.
    const bool plain = q.orderBy.empty() && !q.start && !q.end && q.filters.size() <= 1;
    const Filter* f = q.filters.empty() ? nullptr : &q.filters.front();
    std::optional<QByteArray> key;
    if (f && f->kind == Filter::Kind::Field && f->op == Op::Equal && !f->fieldPath.isDocumentId() && exactKey(f->value))
        key = codec::indexKey(f->value);
    if (plain && (!f || key)) {
        std::lock_guard lock(mutex_);
        qint64 n = -1;
        if (q.isCollectionGroup() && !f) {
            Statement s = d_->prepare(
                "SELECT COUNT(*) FROM collections c CROSS JOIN documents d ON d.coll = c.key WHERE c.collection_id = ?1");
            s.bind(1, q.collectionGroup);
            n = s.step() ? s.integer(0) : 0;
        } else if (!q.isCollectionGroup()) {
            const qint64 coll = d_->collectionKey(q.collectionPath.toUtf8());
            if (coll == 0) {
                n = 0;
            } else if (!f) {
                Statement s = d_->prepare("SELECT COUNT(*) FROM documents WHERE coll = ?1");
                s.bind(1, coll);
                n = s.step() ? s.integer(0) : 0;
            } else if (const auto idx = d_->indexFor(IndexKind::Values, lastSegment(q.collectionPath), f->fieldPath, FieldPath(), true)) {
                Statement s = d_->prepare("SELECT COUNT(*) FROM field_entries WHERE coll = ?1 AND idx = ?2 AND value = ?3");
                s.bind(1, coll).bind(2, *idx).bind(3, *key);
                n = s.step() ? s.integer(0) : 0;
            }
        }
        if (n >= 0)
            return q.limit ? std::min(n, *q.limit) : n;
    }
    return qint64(runQueryNow(q).size());
}

QCoro::Task<qint64> SqliteEngine::count(QueryDefinition query) { co_return countNow(query); }

QCoro::Task<Timestamp> SqliteEngine::commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
{
    co_return commitNow(writes, expected);
}

} // namespace docstore
