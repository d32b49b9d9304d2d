#include "platform/docstore/local/sqlite_engine.h"

#include "platform/core/local/sqlite_file_check.h"
#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/doc_path.h"
#include "platform/docstore/local/sqlite_change_feed.h"
#include "platform/docstore/local/sqlite_connection.h"
#include "platform/docstore/local/sqlite_index_entries.h"
#include "platform/docstore/local/value_codec.h"

#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace docstore {

namespace {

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

// The statement of an ordered index walk, one of a few shapes, each
// written once rather than on every query. Both indexes keep their entries
// in (key, order value, id) order.
const std::string& orderedWalkSql(bool pair, bool lo, bool hi, bool hiInclusive, bool descending)
{
    static const std::array<std::string, 32> shapes = [] {
        std::array<std::string, 32> out;
        for (int shape = 0; shape < 32; ++shape) {
            const bool pair = shape & 1, lo = shape & 2, hi = shape & 4, hiInclusive = shape & 8, descending = shape & 16;
            const char* dir = descending ? " DESC" : " ASC";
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
            out[size_t(shape)] = std::move(sql);
        }
        return out;
    }();
    return shapes[size_t(int(pair) | int(lo) << 1 | int(hi) << 2 | int(hi && hiInclusive) << 3 | int(descending) << 4)];
}

// A document taken encoded, decoded after all.
void decodeLeftEncoded(StoredDocument& doc)
{
    if (!doc.encoded)
        return;
    doc.data = doc.encoded->fields();
    doc.encoded.reset();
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
    // The tables stay as they are; rekeyNaNGeoPoints() does the work.
    {5, "order geo points with a NaN coordinate first in index keys", ""},
};

bool holdsNaNGeoPoint(const Value& v)
{
    if (const auto g = v.asGeoPoint())
        return std::isnan(g->latitude) || std::isnan(g->longitude);
    if (v.isArray()) {
        for (const Value& e : v.toArray())
            if (holdsNaNGeoPoint(e))
                return true;
    }
    if (v.isMap()) {
        for (const auto& [key, e] : v.toMap())
            if (holdsNaNGeoPoint(e))
                return true;
    }
    return false;
}

// Index keys of geo points with a NaN coordinate once sorted last; they sort
// first now, as the value order does. The entries of the few documents that
// hold such a point are written again, so a walk finds them where it looks
// and a later write removes the entries it expects; other indexes are kept.
void rekeyNaNGeoPoints(SqliteConnection& c)
{
    c.reloadIndexes();
    if (c.indexes.empty())
        return;
    struct Found {
        qint64 row, coll;
        QByteArray collectionId, id;
        Map data;
    };
    std::vector<Found> found;
    {
        // Only a document whose encoding holds the geo point tag can hold one.
        Statement s = c.prepare("SELECT d.doc, d.coll, c.collection_id, d.id, d.data FROM documents d "
                                "JOIN collections c ON c.key = d.coll WHERE instr(d.data, char(9)) > 0");
        while (s.step()) {
            std::optional<Map> data;
            try {
                data = codec::decodeDocument(s.blobView(4));
            } catch (const StoreError&) {
                continue; // a damaged document has no entries it could be found by
            }
            bool holds = false;
            for (const auto& [key, v] : *data)
                holds = holds || holdsNaNGeoPoint(v);
            if (holds)
                found.push_back({s.integer(0), s.integer(1), s.text(2).toUtf8(), s.text(3).toUtf8(), std::move(*data)});
        }
    }
    for (const Found& f : found) {
        dropIndexEntries(c, f.coll, f.row);
        updateIndexEntries(c, f.coll, f.collectionId, f.id, f.row, std::nullopt, f.data);
    }
}

static_assert(std::size(kSchemaSteps) == SqliteEngine::kSchemaVersion);

// Documents hold what only their owner may read (mail with sign-in codes
// among them). SQLite makes the -wal and -shm files with the mode of the
// data file, so a data file made private here keeps them private too,
// whatever the umask.
void createPrivately(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // there already, or no folder for it: opening tells which
    (void)::fchmod(fd, 0600);
    ::close(fd);
}

// A file the store refuses is left exactly as it was. Ours is a file at
// one of our versions holding our documents table, or one with nothing in
// it yet.
void checkFileIsOurs(const QString& filePath, const char* vfs)
{
    const platform::sqlite::FileFormat format {SqliteEngine::kSchemaVersion, QStringLiteral("documents"), {}};
    const platform::sqlite::FileInspection found = platform::sqlite::inspectFile(filePath, format, vfs);
    switch (found.verdict) {
    case platform::sqlite::FileVerdict::Ours: return;
    case platform::sqlite::FileVerdict::Newer:
        throw StoreError::failedPrecondition(QStringLiteral(
            "The data file %1 was written by a newer version of the program (format %2; this version reads up to %3). "
            "It was left unchanged.").arg(filePath).arg(found.version).arg(SqliteEngine::kSchemaVersion));
    case platform::sqlite::FileVerdict::Foreign:
        throw StoreError::failedPrecondition(QStringLiteral(
            "The file %1 is not a data file of this program: it holds another program's tables. It was left unchanged.")
                                                 .arg(filePath));
    case platform::sqlite::FileVerdict::NotADatabase:
    case platform::sqlite::FileVerdict::Unreadable: break;
    }
    raise(nullptr, found.rc, QStringLiteral("Could not open the data file %1").arg(filePath));
}
} // namespace

SqliteEngine::SqliteEngine(const QString& filePath)
    : SqliteEngine(filePath, Options {})
{
}

SqliteEngine::SqliteEngine(const QString& filePath, Options options)
    : filePath_(filePath)
    , indexBuildStep_(std::max(1, options.indexBuildStep))
    , d_(std::make_unique<SqliteConnection>())
    , feed_(std::make_unique<SqliteChangeFeed>())
{
    open(options);
}

SqliteEngine::~SqliteEngine()
{
    // A sync under way uses the connection's log file.
    std::unique_lock lock(syncMutex_);
    syncDone_.wait(lock, [this] { return syncsUnderWay_ == 0; });
}

void SqliteEngine::open(const Options& options)
{
    const QByteArray path = filePath_.toUtf8();
    const char* vfs = options.vfs.isEmpty() ? nullptr : options.vfs.constData();
    createPrivately(path);
    checkFileIsOurs(filePath_, vfs);
    const int rc = sqlite3_open_v2(path.constData(), &d_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs);
    if (rc != SQLITE_OK)
        raise(d_->db, rc, QStringLiteral("Could not open the data file %1").arg(filePath_));
    sqlite3_extended_result_codes(d_->db, 1);
    sqlite3_busy_timeout(d_->db, 10000);
    d_->exec("PRAGMA journal_mode=WAL", QStringLiteral("Could not open the data file %1").arg(filePath_));
    syncEachCommit_ = options.syncEachCommit;
    d_->exec(options.syncEachCommit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
        QStringLiteral("Could not open the data file %1").arg(filePath_));
    // Reads of a large file go to memory, not to a read call a page.
    d_->exec("PRAGMA cache_size=-16384", QStringLiteral("Could not open the data file %1").arg(filePath_));
    d_->exec("PRAGMA mmap_size=268435456", QStringLiteral("Could not open the data file %1").arg(filePath_));
    upgradeSchema();

    feed_->start(*d_, options.pollIntervalMs, [this] {
        try {
            pollForChanges();
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"SqliteEngine.pollForChanges", e);
        }
    });

    build_ = std::make_unique<QTimer>();
    build_->setSingleShot(true);
    build_->setInterval(0);
    QObject::connect(build_.get(), &QTimer::timeout, build_.get(), [this] {
        try {
            if (continueIndexBuild())
                build_->start();
        } catch (const StoreError& e) {
            // Tried again at the next query that wants the index.
            platform::log::logFailure(platform::log::store(), u"SqliteEngine.continueIndexBuild", e);
        }
    });
    d_->reloadIndexes();
    scheduleIndexBuild();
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
            if (*step.sql)
                d_->exec(step.sql, QStringLiteral("Could not upgrade the data file (step \"%1\")").arg(QLatin1String(step.name)));
            if (step.version == 5)
                rekeyNaNGeoPoints(*d_);
            d_->exec(QStringLiteral("PRAGMA user_version=%1").arg(step.version).toUtf8().constData(),
                QStringLiteral("Could not upgrade the data file"));
        }
        d_->exec("COMMIT", QStringLiteral("Could not upgrade the data file"));
    } catch (...) {
        sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteEngine::setChangeObserver(ChangeObserver observer) { feed_->setObserver(std::move(observer)); }

void SqliteEngine::pollForChanges()
{
    std::optional<QStringList> changed;
    {
        std::lock_guard lock(mutex_);
        changed = feed_->collect(*d_);
    }
    if (changed)
        feed_->notify(*changed);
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

StoredDocument SqliteEngine::readEncodedRow(Statement& s, int column, const QString& path)
{
    ++documentsRead_;
    StoredDocument doc;
    doc.path = path;
    const QByteArrayView bytes = s.blobView(column);
    try {
        codec::checkDocument(bytes);
    } catch (const StoreError& e) {
        throw StoreError::dataLoss(QStringLiteral("The stored document %1 is unreadable: %2").arg(path, e.message()));
    }
    doc.encoded = std::make_shared<const EncodedDocument>(bytes, &codec::decodeDocument);
    doc.createTime = fromNanos(s.integer(column + 1));
    doc.updateTime = fromNanos(s.integer(column + 2));
    doc.version = s.integer(column + 3);
    return doc;
}

std::optional<StoredDocument> SqliteEngine::loadDocument(
    qint64 coll, QByteArrayView id, const QString& path, qint64* row, bool encodedFields)
{
    if (coll == 0)
        return std::nullopt;
    Statement s = d_->prepare("SELECT doc, data, create_ns, update_ns, version FROM documents WHERE coll = ?1 AND id = ?2");
    s.bind(1, coll).bindText(2, id);
    if (!s.step())
        return std::nullopt;
    if (row)
        *row = s.integer(0);
    return encodedFields ? readEncodedRow(s, 1, path) : readRow(s, 1, path);
}

void SqliteEngine::scheduleIndexBuild()
{
    QTimer* timer = build_.get();
    // Queries may run on any thread; the timer lives on the engine's.
    QMetaObject::invokeMethod(timer, [timer] {
        if (!timer->isActive())
            timer->start();
    });
}

std::optional<qint64> SqliteEngine::indexFor(
    IndexKind kind, const QString& collectionId, const FieldPath& field, const FieldPath& orderField, bool request)
{
    auto find = [&]() -> const IndexDef* {
        for (const IndexDef& def : d_->indexes) {
            if (def.kind == kind && def.collectionId == collectionId && def.field == field
                && (kind != IndexKind::Pair || def.orderField == orderField))
                return &def;
        }
        return nullptr;
    };
    const IndexDef* def = find();
    if (!def) {
        d_->refreshIndexes();
        def = find();
    }
    if (def && def->building) {
        // Another connection may have finished it.
        Statement s = d_->prepare("SELECT building FROM indexes WHERE id = ?1");
        s.bind(1, def->id);
        const bool stillBuilding = s.step() && s.integer(0) != 0;
        s.reset();
        if (!stillBuilding) {
            d_->reloadIndexes();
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
        d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not start building an index"));
        try {
            Statement add = d_->prepare("INSERT OR IGNORE INTO indexes (collection_id, kind, field, order_field, building) "
                                        "VALUES (?1, ?2, ?3, ?4, 1)");
            add.bind(1, collectionId).bind(2, qint64(kind)).bind(3, field.toString());
            add.bind(4, kind == IndexKind::Pair ? orderField.toString() : QString());
            add.run();
            add.reset();
            d_->exec("COMMIT", QStringLiteral("Could not save an index"));
        } catch (...) {
            sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const StoreError& e) {
        // The query still has its answer, only by a slower way.
        platform::log::logFailure(platform::log::store(), u"SqliteEngine.runQuery", e);
        return std::nullopt;
    }
    d_->reloadIndexes();
    scheduleIndexBuild();
    return std::nullopt;
}

bool SqliteEngine::continueIndexBuild()
{
    std::lock_guard lock(mutex_);
    d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not continue building an index"));
    bool more = false, finished = false;
    try {
        more = buildIndexStep(*d_, indexBuildStep_, finished);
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

std::optional<StoredDocument> SqliteEngine::getDocumentNow(const QString& path, bool encodedFields)
{
    const DocPath p = splitDocumentPath(path);
    std::lock_guard lock(mutex_);
    return loadDocument(d_->collectionKey(p.parent), p.id, path, nullptr, encodedFields);
}

void SqliteEngine::resolveIndexes(const QueryPlan& plan)
{
    // In the order the plan looked them up, as it would have: the first
    // look-up that misses brings the catalog up to date, and one that asks
    // for a missing index makes it.
    for (const QueryPlan::Lookup& l : plan.lookups)
        indexFor(l.kind, plan.collectionId, l.field, l.orderField, l.request);
}

std::vector<StoredDocument> SqliteEngine::runQueryNow(const QueryDefinition& q, bool encodedFields)
{
    ops::checkQuery(q);
    std::lock_guard lock(mutex_);
    QueryPlan plan = planQuery(q, d_->indexes);
    if (plan.walk == QueryPlan::Walk::None)
        return {};
    qint64 coll = 0;
    if (plan.walk != QueryPlan::Walk::Group) {
        coll = d_->collectionKey(q.collectionPath.toUtf8());
        if (coll == 0)
            return {}; // no document was ever written there
        if (plan.waitsForIndexes()) {
            resolveIndexes(plan);
            plan = planQuery(q, d_->indexes);
        }
    }
    return execute(q, plan, coll, encodedFields);
}

std::vector<StoredDocument> SqliteEngine::execute(const QueryDefinition& q, const QueryPlan& plan, qint64 coll, bool encodedFields)
{
    using Walk = QueryPlan::Walk;
    if (plan.walk == Walk::Group) {
        std::vector<StoredDocument> all;
        Statement s = d_->prepare("SELECT c.path, d.id, d.data, d.create_ns, d.update_ns, d.version FROM collections c "
                                  "CROSS JOIN documents d ON d.coll = c.key WHERE c.collection_id = ?1");
        s.bind(1, q.collectionGroup);
        while (s.step())
            all.push_back(readRow(s, 2, s.text(0) + u'/' + s.text(1)));
        return ops::evaluate(q, std::move(all));
    }

    const qint64 want = plan.limit;
    const std::vector<OrderBy>& order = plan.order;
    std::vector<StoredDocument> out;
    // Every walk below selects the document's id, data, times and version
    // first, joined in the same statement, so a candidate costs one row.
    const QString prefix = q.collectionPath + u'/';
    if (want > 0)
        out.reserve(size_t(std::min<qint64>(want, 1000)));
    const Filter* settled = plan.settledFilter ? &q.filters[*plan.settledFilter] : nullptr;
    // A walk that settles each document it reads takes them as they are
    // and leaves their fields to the caller.
    const bool leaveEncoded = encodedFields && plan.settlesEveryDocument(q);
    auto take = [&](Statement& s) {
        if (leaveEncoded) {
            out.push_back(readEncodedRow(s, 1, s.textAfter(prefix, 0)));
            return true;
        }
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

    switch (plan.walk) {
    case Walk::None:
    case Walk::Group: break;
    case Walk::Collection: {
        Statement s = d_->prepare("SELECT id, data, create_ns, update_ns, version FROM documents WHERE coll = ?1");
        s.bind(1, coll);
        return evaluateOver(s);
    }
    case Walk::EqualityMatches: {
        Statement s = d_->prepare("SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version FROM field_entries f "
                                  "CROSS JOIN documents d ON d.doc = f.doc WHERE f.coll = ?1 AND f.idx = ?2 AND f.value = ?3");
        s.bind(1, coll).bind(2, plan.index).bind(3, *plan.key);
        return evaluateOver(s);
    }
    case Walk::OrderedIndex: {
        const bool pair = plan.indexKind == IndexKind::Pair;
        Statement s = d_->prepare(orderedWalkSql(pair, plan.lo.has_value(), plan.hi.has_value(), plan.hiInclusive, plan.descending));
        s.bind(1, coll);
        if (pair)
            s.bind(5, plan.index).bind(6, *plan.key);
        else
            s.bind(2, plan.index);
        if (plan.lo)
            s.bind(3, *plan.lo);
        if (plan.hi)
            s.bind(4, *plan.hi);
        QByteArray lastTaken;
        bool walkOrderIsFinal = plan.walkOrderIsFinal;
        // With the walk's order final, no later row can displace one
        // already taken, so the walk ends at the limit without reading on.
        // Otherwise documents with equal keys may still need the later
        // order fields, so a tie group is read whole.
        while (!(walkOrderIsFinal && want >= 0 && qint64(out.size()) >= want) && s.step()) {
            const QByteArrayView key = s.blobView(5);
            if (want >= 0 && qint64(out.size()) >= want && key != lastTaken)
                break;
            if (take(s)) {
                // Refilled in place: the buffer is ours alone.
                lastTaken.resize(key.size());
                std::memcpy(lastTaken.data(), key.data(), size_t(key.size()));
                walkOrderIsFinal = walkOrderIsFinal && walkOrderStaysFinal(lastTaken);
            }
        }
        // The sort below compares fields.
        if (!walkOrderIsFinal) {
            for (StoredDocument& doc : out)
                decodeLeftEncoded(doc);
        }
        finishOrderedWalk(out, order, plan.reverse, walkOrderIsFinal, want);
        break;
    }
    case Walk::IdOrderedIndex: {
        Statement s = d_->prepare(plan.descending ? "SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version FROM field_entries f "
                                                    "CROSS JOIN documents d ON d.doc = f.doc "
                                                    "WHERE f.coll = ?1 AND f.idx = ?2 AND f.value = ?3 ORDER BY f.doc_id DESC"
                                                  : "SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version FROM field_entries f "
                                                    "CROSS JOIN documents d ON d.doc = f.doc "
                                                    "WHERE f.coll = ?1 AND f.idx = ?2 AND f.value = ?3 ORDER BY f.doc_id ASC");
        s.bind(1, coll).bind(2, plan.index).bind(3, *plan.key);
        while ((want < 0 || qint64(out.size()) < want) && s.step())
            take(s);
        break;
    }
    case Walk::IdOrderedCollection: {
        Statement s = d_->prepare(plan.descending ? "SELECT id, data, create_ns, update_ns, version FROM documents WHERE coll = ?1 ORDER BY id DESC"
                                                  : "SELECT id, data, create_ns, update_ns, version FROM documents WHERE coll = ?1 ORDER BY id ASC");
        s.bind(1, coll);
        while ((want < 0 || qint64(out.size()) < want) && s.step())
            take(s);
        break;
    }
    }
    if (plan.reverse)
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
        if (syncFailed_)
            throw syncFailure();
        d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not start a write"));
        try {
            // Another connection may have added an index this write must
            // keep up to date.
            d_->refreshIndexes();
            qint64 seq = 0;
            now = applyCommit(writes, expected, changed, changedSet, &seq);
            d_->exec("COMMIT", QStringLiteral("Could not commit a write"));
            feed_->committed(seq);
        } catch (...) {
            sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
            d_->collectionKeys.clear();
            throw;
        }
    }
    if (!changed.isEmpty())
        feed_->notify(changed);
    return now;
}

Timestamp SqliteEngine::applyCommit(const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected,
    QStringList& changed, QSet<QString>& changedSet, qint64* seqOut)
{
    for (const ReadVersion& r : expected) {
        const DocPath p = splitDocumentPath(r.path);
        Statement s = d_->prepare("SELECT version FROM documents WHERE coll = ?1 AND id = ?2");
        s.bind(1, d_->collectionKey(p.parent)).bindText(2, p.id);
        const qint64 have = s.step() ? s.integer(0) : 0;
        if (have != r.version)
            throw StoreError::aborted(QStringLiteral("%1 changed since the transaction read it").arg(r.path));
    }
    const qint64 seq = feed_->begin(*d_);
    const qint64 ns = std::max(toNanos(Timestamp::now()), lastCommitNs_ + 1);
    lastCommitNs_ = ns;
    const Timestamp now = fromNanos(ns);
    QStringList mine;
    QSet<QString> mineSet;
    for (const WriteOperation& w : writes) {
        if (applyWrite(w, now, ns, seq) && !mineSet.contains(w.path)) {
            mineSet.insert(w.path);
            mine << w.path;
        }
    }
    feed_->record(*d_, seq, mine);
    for (const QString& path : std::as_const(mine)) {
        if (!changedSet.contains(path)) {
            changedSet.insert(path);
            changed << path;
        }
    }
    *seqOut = seq;
    return now;
}

std::vector<CommitOutcome> SqliteEngine::commitGroupNow(const std::vector<GroupedCommit>& commits)
{
    AppliedGroup group = applyGroup(commits, false);
    if (!group.changed.isEmpty())
        feed_->notify(group.changed);
    return std::move(group.outcomes);
}

SqliteEngine::AppliedGroup SqliteEngine::applyGroup(const std::vector<GroupedCommit>& commits, bool leaveSync)
{
    AppliedGroup group;
    group.outcomes.resize(commits.size());
    std::vector<CommitOutcome>& outcomes = group.outcomes;
    QStringList& changed = group.changed;
    QSet<QString> changedSet;
    std::vector<qint64> seqs;
    std::lock_guard lock(mutex_);
    // The file's log, synced by the caller once the group is in it; none
    // when each commit is not synced anyway, or the log is not open yet.
    sqlite3_file* log = nullptr;
    if (leaveSync && syncEachCommit_ && !syncFailed_) {
        if (sqlite3_file_control(d_->db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
            log = nullptr;
    }
    try {
        if (syncFailed_)
            throw syncFailure();
        if (log)
            d_->exec("PRAGMA synchronous=NORMAL", QStringLiteral("Could not start a write"));
        d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not start a write"));
        d_->refreshIndexes();
        for (std::size_t i = 0; i < commits.size(); ++i) {
            if (commits[i].writes.empty()) {
                outcomes[i].time = Timestamp::now();
                continue;
            }
            // Each commit may fail on its own: what it wrote goes, and
            // the paths it changed are only taken once it held.
            d_->exec("SAVEPOINT grouped_commit", QStringLiteral("Could not start a write"));
            QStringList mine;
            QSet<QString> mineSet;
            try {
                qint64 seq = 0;
                outcomes[i].time = applyCommit(commits[i].writes, commits[i].expected, mine, mineSet, &seq);
                d_->exec("RELEASE grouped_commit", QStringLiteral("Could not commit a write"));
                seqs.push_back(seq);
            } catch (...) {
                outcomes[i].error = std::current_exception();
                mine.clear();
                d_->collectionKeys.clear();
                // A failure SQLite answered by ending the whole
                // transaction (a full disk, an I/O error) ends the
                // group: what follows would otherwise commit alone.
                if (sqlite3_get_autocommit(d_->db)
                    || sqlite3_exec(d_->db, "ROLLBACK TO grouped_commit; RELEASE grouped_commit", nullptr, nullptr, nullptr)
                        != SQLITE_OK)
                    throw;
            }
            for (const QString& path : std::as_const(mine)) {
                if (!changedSet.contains(path)) {
                    changedSet.insert(path);
                    changed << path;
                }
            }
        }
        d_->exec("COMMIT", QStringLiteral("Could not commit a write"));
        for (const qint64 seq : seqs)
            feed_->committed(seq);
        group.log = log;
    } catch (...) {
        if (!sqlite3_get_autocommit(d_->db))
            sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        d_->collectionKeys.clear();
        // Nothing of the group was kept.
        const std::exception_ptr failure = std::current_exception();
        for (CommitOutcome& o : outcomes) {
            o.time = Timestamp();
            o.error = failure;
        }
        changed.clear();
    }
    if (log)
        sqlite3_exec(d_->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return group;
}

StoreError SqliteEngine::syncFailure() const
{
    return StoreError::unavailable(
        QStringLiteral("A sync of the data file %1 failed: what it holds is known again once it is opened again.").arg(filePath_));
}

bool SqliteEngine::applyWrite(const WriteOperation& w, Timestamp now, qint64 ns, qint64 seq)
{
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
        // A set does not depend on what it replaces, and most sets make new
        // documents: try that first, and read the old document (for its
        // index entries) only if there is one.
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
            // A damaged document can still be replaced or deleted; its index
            // entries go with it.
            const bool replaces = w.kind == WriteOperation::Kind::Set || w.kind == WriteOperation::Kind::Delete;
            if (e.code() != QLatin1String("data-loss") || !replaces)
                throw;
            dropIndexEntries(*d_, coll, row);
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
            return false;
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
    updateIndexEntries(*d_, coll, p.collectionId, p.id, row, beforeData, after);
    return true;
}

void SqliteEngine::putDocumentsNow(const std::vector<StoredDocument>& upserts, const QStringList& removals)
{
    if (upserts.empty() && removals.isEmpty())
        return;
    QStringList changed;
    QSet<QString> changedSet;
    {
        std::lock_guard lock(mutex_);
        d_->exec("BEGIN IMMEDIATE", QStringLiteral("Could not start a write"));
        try {
            d_->refreshIndexes();
            const qint64 seq = feed_->begin(*d_);
            auto note = [&](const QString& path, bool wrote) {
                if (wrote && !changedSet.contains(path)) {
                    changedSet.insert(path);
                    changed << path;
                }
            };
            for (const StoredDocument& doc : upserts)
                note(doc.path, putDocument(doc.path, &doc));
            for (const QString& path : removals)
                note(path, putDocument(path, nullptr));
            feed_->record(*d_, seq, changed);
            d_->exec("COMMIT", QStringLiteral("Could not commit a write"));
            feed_->committed(seq);
        } catch (...) {
            sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
            d_->collectionKeys.clear();
            throw;
        }
    }
    if (!changed.isEmpty())
        feed_->notify(changed);
}

bool SqliteEngine::putDocument(const QString& path, const StoredDocument* doc)
{
    const DocPath p = splitDocumentPath(path);
    QByteArray blob;
    if (doc) {
        ops::validate(doc->data);
        blob = codec::encodeDocument(doc->data);
        if (blob.size() > ops::kMaxDocumentBytes)
            throw StoreError::invalidArgument(QStringLiteral("The document %1 is too large (%2 bytes; at most %3)")
                    .arg(path).arg(blob.size()).arg(ops::kMaxDocumentBytes));
    }
    const qint64 coll = doc ? d_->collectionKey(p.parent, p.collectionId) : d_->collectionKey(p.parent);
    if (coll == 0)
        return false; // a removal from a collection that never held a document
    qint64 row = 0;
    std::optional<Map> before;
    try {
        if (auto old = loadDocument(coll, p.id, path, &row))
            before = std::move(old->data);
    } catch (const StoreError& e) {
        if (e.code() != QLatin1String("data-loss"))
            throw;
        // Unreadable: replaced or removed all the same, its entries with it.
        dropIndexEntries(*d_, coll, row);
        Statement drop = d_->prepare("DELETE FROM documents WHERE doc = ?1");
        drop.bind(1, row);
        drop.run();
        row = 0;
    }
    if (!doc) {
        if (row == 0)
            return false;
        Statement s = d_->prepare("DELETE FROM documents WHERE doc = ?1");
        s.bind(1, row);
        s.run();
        updateIndexEntries(*d_, coll, p.collectionId, p.id, row, before, std::nullopt);
        return true;
    }
    const std::optional<Map> after = doc->data;
    if (row != 0) {
        Statement s = d_->prepare("UPDATE documents SET data = ?2, create_ns = ?3, update_ns = ?4, version = ?5 WHERE doc = ?1");
        s.bind(1, row).bind(2, blob).bind(3, toNanos(doc->createTime)).bind(4, toNanos(doc->updateTime)).bind(5, doc->version);
        s.run();
    } else {
        Statement s = d_->prepare("INSERT INTO documents (coll, id, data, create_ns, update_ns, version) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        s.bind(1, coll).bindText(2, p.id).bind(3, blob).bind(4, toNanos(doc->createTime));
        s.bind(5, toNanos(doc->updateTime)).bind(6, doc->version);
        s.run();
        row = sqlite3_last_insert_rowid(d_->db);
    }
    updateIndexEntries(*d_, coll, p.collectionId, p.id, row, before, after);
    return true;
}

QCoro::Task<std::optional<StoredDocument>> SqliteEngine::getDocument(QString path) { co_return getDocumentNow(path); }

QCoro::Task<std::vector<StoredDocument>> SqliteEngine::runQuery(QueryDefinition query) { co_return runQueryNow(query); }

QCoro::Task<DocumentRead> SqliteEngine::readDocument(QString path, ReadOptions options)
{
    DocumentRead read;
    read.document = getDocumentNow(path, options.encodedFields);
    co_return read;
}

QCoro::Task<QueryRead> SqliteEngine::readQuery(QueryDefinition query, ReadOptions options)
{
    QueryRead read;
    read.documents = runQueryNow(query, options.encodedFields);
    co_return read;
}

qint64 SqliteEngine::countNow(const QueryDefinition& q)
{
    ops::checkQuery(q);
    if (const std::optional<IndexCount> plan = planIndexCount(q)) {
        std::lock_guard lock(mutex_);
        qint64 n = -1;
        if (plan->kind == IndexCount::Kind::Group) {
            Statement s = d_->prepare(
                "SELECT COUNT(*) FROM collections c CROSS JOIN documents d ON d.coll = c.key WHERE c.collection_id = ?1");
            s.bind(1, q.collectionGroup);
            n = s.step() ? s.integer(0) : 0;
        } else {
            const qint64 coll = d_->collectionKey(q.collectionPath.toUtf8());
            if (coll == 0) {
                n = 0;
            } else if (plan->kind == IndexCount::Kind::Collection) {
                Statement s = d_->prepare("SELECT COUNT(*) FROM documents WHERE coll = ?1");
                s.bind(1, coll);
                n = s.step() ? s.integer(0) : 0;
            } else if (const auto idx = indexFor(IndexKind::Values, lastSegment(q.collectionPath), plan->field, FieldPath(), true)) {
                Statement s = d_->prepare("SELECT COUNT(*) FROM field_entries WHERE coll = ?1 AND idx = ?2 AND value = ?3");
                s.bind(1, coll).bind(2, *idx).bind(3, plan->key);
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

QCoro::Task<std::vector<CommitOutcome>> SqliteEngine::commitGroup(std::vector<GroupedCommit> commits)
{
    // A lone commit is synced at once, in the transaction: handing its sync
    // to another thread and back costs more than it saves when nothing
    // comes meanwhile, and a commit that does come waits for one sync only.
    AppliedGroup group = applyGroup(commits, commits.size() > 1);
    if (group.log) {
        // The sync on a thread of its own, outside the engine's lock: reads
        // and the next group's commits go on meanwhile (they may write to
        // the log it is syncing, which is no harm), so that the commits
        // arriving during this sync make the next group.
        {
            std::lock_guard lock(syncMutex_);
            ++syncsUnderWay_;
        }
        QFuture<int> synced = QtConcurrent::run([this, log = group.log] {
            const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
            std::lock_guard lock(syncMutex_);
            --syncsUnderWay_;
            syncDone_.notify_all();
            return rc;
        });
        const std::weak_ptr<int> alive = lifetime_;
        const int syncResult = co_await synced;
        if (alive.expired()) {
            const auto closed = std::make_exception_ptr(
                StoreError::unavailable(QStringLiteral("The data file was closed while a group of commits was synced.")));
            for (CommitOutcome& o : group.outcomes) {
                o.time = Timestamp();
                o.error = closed;
            }
            co_return std::move(group.outcomes);
        }
        if (syncResult != SQLITE_OK) {
            // Committed in the file but perhaps not on disk, and a failed
            // sync may not fail again for the same pages: no commit is
            // answered as durable any more until the file is opened again.
            syncFailed_ = true;
            const auto failure = std::make_exception_ptr(syncFailure());
            for (CommitOutcome& o : group.outcomes) {
                o.time = Timestamp();
                o.error = failure;
            }
            group.changed.clear();
        }
    }
    // Told only once durable: a listener must not hear of a write a crash
    // could still take back.
    if (!group.changed.isEmpty())
        feed_->notify(group.changed);
    co_return std::move(group.outcomes);
}

} // namespace docstore
