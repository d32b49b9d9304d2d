#include "server/postgres/postgres_engine.h"

#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/query_plan.h"
#include "platform/docstore/local/value_codec.h"
#include "server/postgres/pg_connection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libpq-fe.h>

namespace docstore {

using orvello::server::pg::Connection;
using orvello::server::pg::Param;
using orvello::server::pg::Result;

namespace {

constexpr const char* kProduct = "orvello-docstore";
constexpr const char* kChannel = "orvello_changes";
// Serialization failures and deadlocks undo the whole commit, which is then
// tried again from the start at most this often.
constexpr int kCommitAttempts = 3;
// Two processes opening an empty schema at once make its tables once.
// How often a lost listening connection is tried again while no call
// reconnects it.
constexpr int kRelistenMs = 1000;
constexpr qint64 kSchemaLockKey = 0x6f7276656c6c6f; // "orvello"

// Ids compare as UTF-8 bytes, as in the embedded engine, whatever the
// database's locale.
constexpr const char* kCreateSchema =
    "CREATE TABLE orvello_schema (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),"
    "  product text NOT NULL, version integer NOT NULL);"
    "CREATE TABLE commit_clock (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),"
    "  seq bigint NOT NULL, last_ns bigint NOT NULL, pruned_through bigint NOT NULL);"
    "INSERT INTO commit_clock (seq, last_ns, pruned_through) VALUES (0, 0, 0);"
    "CREATE TABLE collections (key bigserial PRIMARY KEY, path text COLLATE \"C\" NOT NULL UNIQUE,"
    "  collection_id text COLLATE \"C\" NOT NULL);"
    "CREATE INDEX collections_by_id ON collections (collection_id);"
    "CREATE TABLE documents (doc bigserial PRIMARY KEY, coll bigint NOT NULL REFERENCES collections (key),"
    "  id text COLLATE \"C\" NOT NULL, data bytea NOT NULL, create_ns bigint NOT NULL, update_ns bigint NOT NULL,"
    "  version bigint NOT NULL, UNIQUE (coll, id));"
    "CREATE TABLE changes (seq bigint NOT NULL, path text COLLATE \"C\" NOT NULL, PRIMARY KEY (seq, path));";

struct DocPath {
    QByteArray parent;
    QByteArray id;
    QByteArray collectionId;
};

// The same rules as the embedded engine's paths: an even number of
// non-empty segments, none "." or "..", ids of at most kMaxIdBytes.
DocPath splitDocumentPath(const QString& path)
{
    if (!ops::validUnicode(path))
        throw StoreError::invalidArgument(QStringLiteral("Invalid document path \"%1\": it is not valid Unicode").arg(path.left(64)));
    const QByteArray utf8 = path.toUtf8();
    const QList<QByteArray> parts = utf8.split('/');
    if (parts.size() < 2 || parts.size() % 2 != 0)
        throw StoreError::invalidArgument(QStringLiteral("\"%1\" is not a document path").arg(path.left(200)));
    for (const QByteArray& p : parts) {
        if (p.isEmpty() || p == "." || p == "..")
            throw StoreError::invalidArgument(QStringLiteral("Invalid document path \"%1\"").arg(path.left(200)));
        if (p.size() > ops::kMaxIdBytes)
            throw StoreError::invalidArgument(QStringLiteral("Invalid document path \"%1...\": an id takes %2 bytes, at most %3 are allowed")
                    .arg(path.left(64)).arg(p.size()).arg(ops::kMaxIdBytes));
    }
    DocPath out;
    const qsizetype slash = utf8.lastIndexOf('/');
    out.parent = utf8.left(slash);
    out.id = utf8.mid(slash + 1);
    out.collectionId = parts[parts.size() - 2];
    return out;
}

Timestamp fromNanos(qint64 ns)
{
    qint64 s = ns / 1'000'000'000, n = ns % 1'000'000'000;
    if (n < 0) {
        n += 1'000'000'000;
        --s;
    }
    return {s, qint32(n)};
}

// The document in columns column .. column + 3 (data, times, version).
StoredDocument readRow(const Result& r, int row, int column, const QString& path)
{
    StoredDocument doc;
    doc.path = path;
    try {
        doc.data = codec::decodeDocument(r.bytes(row, column));
    } catch (const StoreError& e) {
        throw StoreError::dataLoss(QStringLiteral("The stored document %1 is unreadable: %2").arg(path, e.message()));
    }
    doc.createTime = fromNanos(r.int8(row, column + 1));
    doc.updateTime = fromNanos(r.int8(row, column + 2));
    doc.version = r.int8(row, column + 3);
    return doc;
}

// Rolls back on the way out unless committed, so that a failure leaves the
// connection ready for the next call.
class Transaction {
public:
    explicit Transaction(Connection& c)
        : c_(c)
    {
        c_.exec("BEGIN", QStringLiteral("Could not start a transaction"));
    }
    ~Transaction()
    {
        if (!done_ && !c_.isBad())
            PQclear(PQexec(c_.raw(), "ROLLBACK"));
    }
    void commit()
    {
        c_.exec("COMMIT", QStringLiteral("Could not commit"));
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

} // namespace

PostgresEngine::PostgresEngine(Options options)
    : options_(std::move(options))
    , context_(std::make_unique<QObject>())
{
    options_.keptChanges = std::max<qint64>(options_.keptChanges, 1);
    db_ = std::make_unique<Connection>(options_.conninfo);
    openSchema();
    const Result r = db_->exec("SELECT seq FROM commit_clock", {}, QStringLiteral("Could not read the commit clock"));
    lastSeenSeq_ = r.rows() ? r.int8(0, 0) : 0;
    listen();
}

PostgresEngine::~PostgresEngine() = default;

Connection& PostgresEngine::db()
{
    if (!db_ || db_->isBad()) {
        db_.reset();
        collectionKeys_.clear();
        db_ = std::make_unique<Connection>(options_.conninfo);
    }
    if (!listener_ || listener_->isBad()) {
        // Notifications may have been missed while the listener was down;
        // the change log still holds what they announced.
        try {
            listen();
            QMetaObject::invokeMethod(context_.get(), [this] { pollForChanges(); }, Qt::QueuedConnection);
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"PostgresEngine.listen", e);
        }
    }
    return *db_;
}

void PostgresEngine::openSchema()
{
    Transaction t(*db_);
    db_->exec("SELECT pg_advisory_xact_lock($1)", {Param::int8(kSchemaLockKey)}, QStringLiteral("Could not open the database"));
    const Result where = db_->exec("SELECT current_schema()", {}, QStringLiteral("Could not open the database"));
    if (!where.rows() || where.isNull(0, 0))
        throw StoreError::failedPrecondition(QStringLiteral("The database has no schema to keep the store in (check its search_path)"));
    const QString schema = where.text(0, 0);
    const Result ours = db_->exec("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = 'orvello_schema'", {},
        QStringLiteral("Could not open the database"));
    if (ours.rows() == 0) {
        const Result any = db_->exec(
            "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema()", {},
            QStringLiteral("Could not open the database"));
        if (any.int8(0, 0) > 0)
            throw StoreError::failedPrecondition(
                QStringLiteral("The schema %1 holds tables that are not a document store; it was left as it was").arg(schema));
        db_->script(kCreateSchema, QStringLiteral("Could not make the store's tables"));
        db_->exec("INSERT INTO orvello_schema (product, version) VALUES ($1, $2::bigint::integer)",
            {Param::text(QByteArrayView(kProduct)), Param::int8(kSchemaVersion)}, QStringLiteral("Could not make the store's tables"));
    } else {
        const Result v = db_->exec("SELECT product, version::bigint FROM orvello_schema", {}, QStringLiteral("Could not open the database"));
        if (v.rows() != 1 || v.bytes(0, 0) != QByteArrayView(kProduct))
            throw StoreError::failedPrecondition(
                QStringLiteral("The schema %1 holds tables that are not a document store; it was left as it was").arg(schema));
        if (v.int8(0, 1) > kSchemaVersion)
            throw StoreError::failedPrecondition(
                QStringLiteral("The store in schema %1 was written by a newer version of the program").arg(schema));
    }
    t.commit();
}

void PostgresEngine::listen()
{
    notifier_.reset();
    listener_.reset();
    listener_ = std::make_unique<Connection>(options_.conninfo);
    listener_->exec("LISTEN orvello_changes", QStringLiteral("Could not listen for changes"));
    notifier_ = std::make_unique<QSocketNotifier>(PQsocket(listener_->raw()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { onNotified(); });
}

void PostgresEngine::onNotified()
{
    bool notified = false;
    if (PQconsumeInput(listener_->raw()) == 0) {
        // The listening connection is gone (a restart, a fail-over): listen
        // on a new one, and let the change log tell what was missed.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
        relisten();
        return;
    }
    while (PGnotify* n = PQnotifies(listener_->raw())) {
        notified = true;
        PQfreemem(n);
    }
    if (notified)
        pollForChanges();
}

void PostgresEngine::relisten()
{
    {
        std::lock_guard lock(mutex_);
        try {
            listen();
            relistenFailing_ = false;
        } catch (const StoreError& e) {
            // Once per outage, not at every attempt.
            if (!relistenFailing_)
                platform::log::logFailure(platform::log::store(), u"PostgresEngine.listen", e);
            relistenFailing_ = true;
            notifier_.reset();
            listener_.reset();
            QTimer::singleShot(kRelistenMs, context_.get(), [this] { relisten(); });
            return;
        }
    }
    pollForChanges();
}

void PostgresEngine::pollForChanges()
{
    std::optional<QStringList> changed;
    try {
        std::lock_guard lock(mutex_);
        Connection& c = db();
        const Result clock = c.exec("SELECT seq, pruned_through FROM commit_clock", {}, QStringLiteral("Could not read the commit clock"));
        const qint64 seq = clock.int8(0, 0), pruned = clock.int8(0, 1);
        if (seq <= lastSeenSeq_)
            return;
        if (pruned > lastSeenSeq_) {
            changed = QStringList();
        } else {
            const Result rows = c.exec("SELECT seq, path FROM changes WHERE seq > $1 AND seq <= $2 ORDER BY seq",
                {Param::int8(lastSeenSeq_), Param::int8(seq)}, QStringLiteral("Could not read the change log"));
            QStringList paths;
            for (int i = 0; i < rows.rows(); ++i) {
                if (!ownSeqs_.contains(rows.int8(i, 0)))
                    paths << rows.text(i, 1);
            }
            if (!paths.isEmpty())
                changed = paths;
        }
        lastSeenSeq_ = seq;
        ownSeqs_.removeIf([seq](qint64 s) { return s <= seq; });
    } catch (const StoreError& e) {
        platform::log::logFailure(platform::log::store(), u"PostgresEngine.pollForChanges", e);
        return;
    }
    if (changed)
        notify(*changed);
}

void PostgresEngine::setChangeObserver(ChangeObserver observer)
{
    std::lock_guard lock(observerMutex_);
    observer_ = std::move(observer);
}

void PostgresEngine::notify(const QStringList& paths)
{
    ChangeObserver observer;
    {
        std::lock_guard lock(observerMutex_);
        observer = observer_;
    }
    if (observer)
        observer(paths);
}

qint64 PostgresEngine::collectionKey(const QByteArray& path, const QByteArray& collectionId)
{
    if (const auto it = collectionKeys_.constFind(path); it != collectionKeys_.constEnd())
        return *it;
    Connection& c = *db_;
    if (!collectionId.isEmpty())
        c.exec("INSERT INTO collections (path, collection_id) VALUES ($1, $2) ON CONFLICT (path) DO NOTHING",
            {Param::text(path), Param::text(collectionId)}, QStringLiteral("Could not add a collection"));
    const Result r = c.exec("SELECT key FROM collections WHERE path = $1", {Param::text(path)}, QStringLiteral("Could not find a collection"));
    if (!r.rows())
        return 0;
    const qint64 key = r.int8(0, 0);
    collectionKeys_.insert(path, key);
    return key;
}

std::optional<StoredDocument> PostgresEngine::getDocumentNow(const QString& path)
{
    const DocPath p = splitDocumentPath(path);
    std::lock_guard lock(mutex_);
    const Result r = db().exec("SELECT d.data, d.create_ns, d.update_ns, d.version FROM documents d "
                               "JOIN collections c ON c.key = d.coll WHERE c.path = $1 AND d.id = $2",
        {Param::text(p.parent), Param::text(p.id)}, QStringLiteral("Could not read %1").arg(path));
    if (!r.rows())
        return std::nullopt;
    return readRow(r, 0, 0, path);
}

std::vector<StoredDocument> PostgresEngine::runQueryNow(const QueryDefinition& q)
{
    ops::checkQuery(q);
    // No secondary indexes here yet: the plan over an empty catalog reads
    // the collection (in id order when that is the query's order).
    const QueryPlan plan = planQuery(q, {});
    if (plan.walk == QueryPlan::Walk::None)
        return {};
    std::lock_guard lock(mutex_);
    Connection& c = db();
    std::vector<StoredDocument> all;
    if (q.isCollectionGroup()) {
        const Result r = c.exec("SELECT c.path, d.id, d.data, d.create_ns, d.update_ns, d.version FROM collections c "
                                "JOIN documents d ON d.coll = c.key WHERE c.collection_id = $1",
            {Param::text(q.collectionGroup)}, QStringLiteral("Could not run a query"));
        all.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            all.push_back(readRow(r, i, 2, r.text(i, 0) + u'/' + r.text(i, 1)));
        return ops::evaluate(q, std::move(all));
    }
    const QString prefix = q.collectionPath + u'/';
    if (plan.walk == QueryPlan::Walk::IdOrderedCollection && plan.limit >= 0) {
        // Walks ids in the query's direction and stops at the limit.
        const char* sql = plan.descending
            ? "SELECT d.id, d.data, d.create_ns, d.update_ns, d.version FROM documents d JOIN collections c ON c.key = d.coll "
              "WHERE c.path = $1 ORDER BY d.id DESC"
            : "SELECT d.id, d.data, d.create_ns, d.update_ns, d.version FROM documents d JOIN collections c ON c.key = d.coll "
              "WHERE c.path = $1 ORDER BY d.id ASC";
        const Result r = c.exec(sql, {Param::text(q.collectionPath)}, QStringLiteral("Could not run a query"));
        std::vector<StoredDocument> out;
        const std::vector<OrderBy>& order = plan.order;
        for (int i = 0; i < r.rows() && qint64(out.size()) < plan.limit; ++i) {
            StoredDocument doc = readRow(r, i, 1, prefix + r.text(i, 0));
            if (ops::qualifies(q, order, doc))
                out.push_back(std::move(doc));
        }
        if (plan.reverse)
            std::reverse(out.begin(), out.end());
        return out;
    }
    const Result r = c.exec("SELECT d.id, d.data, d.create_ns, d.update_ns, d.version FROM documents d "
                            "JOIN collections c ON c.key = d.coll WHERE c.path = $1",
        {Param::text(q.collectionPath)}, QStringLiteral("Could not run a query"));
    all.reserve(size_t(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        all.push_back(readRow(r, i, 1, prefix + r.text(i, 0)));
    return ops::evaluate(q, std::move(all));
}

qint64 PostgresEngine::countNow(const QueryDefinition& q)
{
    ops::checkQuery(q);
    if (q.filters.empty() && q.orderBy.empty() && !q.start && !q.end && !q.isCollectionGroup()) {
        std::lock_guard lock(mutex_);
        const Result r = db().exec("SELECT count(*) FROM documents d JOIN collections c ON c.key = d.coll WHERE c.path = $1",
            {Param::text(q.collectionPath)}, QStringLiteral("Could not count documents"));
        const qint64 n = r.int8(0, 0);
        return q.limit ? std::min(n, *q.limit) : n;
    }
    return qint64(runQueryNow(q).size());
}

Timestamp PostgresEngine::commitNow(const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected, qint64* sequence)
{
    if (writes.empty())
        return Timestamp::now();
    QStringList changed;
    Timestamp now;
    qint64 seq = 0;
    {
        std::lock_guard lock(mutex_);
        for (int attempt = 1;; ++attempt) {
            changed.clear();
            QSet<QString> changedSet;
            Connection& c = db();
            try {
                Transaction t(c);
                // The clock row is the commit lock: every commit of every
                // process waits here for the one before, and then reads what
                // it wrote (each statement sees what committed before it).
                const Result clock = c.exec(
                    "UPDATE commit_clock SET seq = seq + 1, "
                    "last_ns = GREATEST(last_ns + 1, (extract(epoch FROM clock_timestamp()) * 1000000)::bigint * 1000) "
                    "RETURNING seq, last_ns, pruned_through",
                    {}, QStringLiteral("Could not start a write"));
                seq = clock.int8(0, 0);
                const qint64 ns = clock.int8(0, 1);
                const qint64 pruned = clock.int8(0, 2);
                now = fromNanos(ns);
                for (const ReadVersion& r : expected) {
                    const DocPath p = splitDocumentPath(r.path);
                    const Result v = c.exec("SELECT d.version FROM documents d JOIN collections c ON c.key = d.coll "
                                            "WHERE c.path = $1 AND d.id = $2",
                        {Param::text(p.parent), Param::text(p.id)}, QStringLiteral("Could not read %1").arg(r.path));
                    const qint64 have = v.rows() ? v.int8(0, 0) : 0;
                    if (have != r.version)
                        throw StoreError::aborted(QStringLiteral("%1 changed since the transaction read it").arg(r.path));
                }
                for (const WriteOperation& w : writes) {
                    if (applyWrite(w, now, ns, seq) && !changedSet.contains(w.path)) {
                        changedSet.insert(w.path);
                        changed << w.path;
                    }
                }
                for (const QString& path : changed)
                    c.exec("INSERT INTO changes (seq, path) VALUES ($1, $2)", {Param::int8(seq), Param::text(path)},
                        QStringLiteral("Could not log a change"));
                // Pruned now and then rather than at every commit; readers
                // behind the pruned mark hear "anything may have changed".
                if (seq - pruned > options_.keptChanges + std::min<qint64>(options_.keptChanges, 256)) {
                    const qint64 through = seq - options_.keptChanges;
                    c.exec("DELETE FROM changes WHERE seq <= $1", {Param::int8(through)}, QStringLiteral("Could not prune the change log"));
                    c.exec("UPDATE commit_clock SET pruned_through = $1", {Param::int8(through)}, QStringLiteral("Could not prune the change log"));
                }
                // Delivered when the transaction commits, never before.
                c.exec("SELECT pg_notify($1, $2)", {Param::text(QByteArrayView(kChannel)), Param::text(QByteArray::number(seq))},
                    QStringLiteral("Could not announce a change"));
                t.commit();
                break;
            } catch (const StoreError& e) {
                collectionKeys_.clear();
                const bool retry = (c.lastState() == "40001" || c.lastState() == "40P01") && attempt < kCommitAttempts;
                if (!retry)
                    throw;
            }
        }
        ownSeqs_.insert(seq);
    }
    if (sequence)
        *sequence = seq;
    if (!changed.isEmpty())
        notify(changed);
    return now;
}

bool PostgresEngine::applyWrite(const WriteOperation& w, Timestamp now, qint64 ns, qint64 seq)
{
    const DocPath p = splitDocumentPath(w.path);
    Connection& c = *db_;
    const qint64 coll = collectionKey(p.parent, p.collectionId);
    std::optional<Map> before;
    qint64 row = 0;
    {
        const Result r = c.exec("SELECT doc, data FROM documents WHERE coll = $1 AND id = $2", {Param::int8(coll), Param::text(p.id)},
            QStringLiteral("Could not read %1").arg(w.path));
        if (r.rows()) {
            row = r.int8(0, 0);
            try {
                before = codec::decodeDocument(r.bytes(0, 1));
            } catch (const StoreError& e) {
                // A damaged document can still be replaced or deleted.
                if (w.kind != WriteOperation::Kind::Set && w.kind != WriteOperation::Kind::Delete)
                    throw StoreError::dataLoss(QStringLiteral("The stored document %1 is unreadable: %2").arg(w.path, e.message()));
            }
        }
    }
    const std::optional<Map> after = ops::applyWrite(before, w, now);
    if (!after && row == 0)
        return false;
    if (!after) {
        c.exec("DELETE FROM documents WHERE doc = $1", {Param::int8(row)}, QStringLiteral("Could not delete %1").arg(w.path));
        return true;
    }
    ops::validate(*after);
    const QByteArray blob = codec::encodeDocument(*after);
    if (blob.size() > ops::kMaxDocumentBytes)
        throw StoreError::invalidArgument(QStringLiteral("The document %1 is too large (%2 bytes; at most %3)")
                .arg(w.path).arg(blob.size()).arg(ops::kMaxDocumentBytes));
    if (row != 0)
        c.exec("UPDATE documents SET data = $2, update_ns = $3, version = $4 WHERE doc = $1",
            {Param::int8(row), Param::bytea(blob), Param::int8(ns), Param::int8(seq)}, QStringLiteral("Could not write %1").arg(w.path));
    else
        c.exec("INSERT INTO documents (coll, id, data, create_ns, update_ns, version) VALUES ($1, $2, $3, $4, $4, $5)",
            {Param::int8(coll), Param::text(p.id), Param::bytea(blob), Param::int8(ns), Param::int8(seq)},
            QStringLiteral("Could not write %1").arg(w.path));
    return true;
}

QCoro::Task<std::optional<StoredDocument>> PostgresEngine::getDocument(QString path) { co_return getDocumentNow(path); }

QCoro::Task<std::vector<StoredDocument>> PostgresEngine::runQuery(QueryDefinition query) { co_return runQueryNow(query); }

QCoro::Task<qint64> PostgresEngine::count(QueryDefinition query) { co_return countNow(query); }

QCoro::Task<Timestamp> PostgresEngine::commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
{
    co_return commitNow(writes, expected);
}

} // namespace docstore
