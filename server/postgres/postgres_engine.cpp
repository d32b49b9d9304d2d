/*
 * Keeps a document store in a PostgreSQL schema that several processes may share. A commit updates
 * the single commit_clock row, which serves as sequence counter, clock and commit lock, then
 * writes the documents, their index entries and the changed paths in one transaction. Queries are
 * planned against a cached index catalog and walk the index tables, asking for indexes they lack,
 * which are filled in saved steps. A second connection listens for notifications, and a poll of
 * the change log turns other processes' commits into observer calls. mutex_ guards the connections
 * and caches; observers are called after the engine's own locks are released.
 */
#include "server/postgres/postgres_engine.h"

#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/doc_path.h"
#include "platform/docstore/local/query_plan.h"
#include "platform/docstore/local/sqlite_index_entries.h"
#include "platform/docstore/local/value_codec.h"
#include "server/postgres/pg_connection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <libpq-fe.h>

namespace docstore {

using orvello::server::pg::Connection;
using orvello::server::pg::Param;
using orvello::server::pg::Result;

namespace {

// Stored in orvello_schema and compared at each opening, so a changed value would make the
// existing stores be refused as foreign tables.
constexpr const char* kProduct = "orvello-docstore";
// The channel that commits announce on. listen() spells the same name inside its LISTEN statement,
// so the two have to change together.
constexpr const char* kChannel = "orvello_changes";
// Serialization failures and deadlocks undo the whole commit, which is then
// tried again from the start at most this often.
constexpr int kCommitAttempts = 3;
// Measured on the UTF-8 form, not in characters: 100 characters of three bytes each make 300 bytes
// and are refused.
constexpr qsizetype kMaxCommitIdBytes = 256;
// Each path takes one placeholder and the sequence number one more, so a full statement binds 501
// parameters, far below the 65535 that the PostgreSQL protocol can carry. A commit of 1201 paths
// makes statements of 500, 500 and 201.
constexpr qsizetype kChangesPerStatement = 500;
// Two processes opening an empty schema at once make its tables once.
// How often a lost listening connection is tried again while no call
// reconnects it.
constexpr int kRelistenMs = 1000;
// Shared by the processes that open a store in this database. Two programs with different values
// would no longer wait for each other in openSchema().
constexpr qint64 kSchemaLockKey = 0x6f7276656c6c6f; // "orvello"

// Version 2: an index still being filled, and the last document (by
// collection key, then id) it has been filled through.
#define ADD_BUILD_PROGRESS                                                                                                       \
    "ADD COLUMN IF NOT EXISTS building boolean NOT NULL DEFAULT false,"                                                          \
    "  ADD COLUMN IF NOT EXISTS built_coll bigint NOT NULL DEFAULT 0,"                                                           \
    "  ADD COLUMN IF NOT EXISTS built_id bytea NOT NULL DEFAULT ''::bytea"

// Paths, ids and field names are UTF-8 in bytea columns: they compare as
// bytes, as in the embedded engine, whatever the database's locale.
constexpr const char* kCreateSchema =
    "CREATE TABLE orvello_schema (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),"
    "  product text NOT NULL, version integer NOT NULL);"
    // catalog_version changes with every index made, so a commit (which
    // updates this row anyway) learns of another process's new index.
    "CREATE TABLE commit_clock (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),"
    "  seq bigint NOT NULL, last_ns bigint NOT NULL, pruned_through bigint NOT NULL, catalog_version bigint NOT NULL);"
    "INSERT INTO commit_clock (seq, last_ns, pruned_through, catalog_version) VALUES (0, 0, 0, 0);"
    "CREATE TABLE collections (key bigserial PRIMARY KEY, path bytea NOT NULL UNIQUE,"
    "  collection_id bytea NOT NULL);"
    "CREATE INDEX collections_by_id ON collections (collection_id);"
    "CREATE TABLE documents (doc bigserial PRIMARY KEY, coll bigint NOT NULL REFERENCES collections (key),"
    "  id bytea NOT NULL, data bytea NOT NULL, create_ns bigint NOT NULL, update_ns bigint NOT NULL,"
    "  version bigint NOT NULL, UNIQUE (coll, id));"
    // Commits made under a client's id, so that a resend is applied once.
    "CREATE TABLE commit_ids (commit_id bytea PRIMARY KEY, seq bigint NOT NULL, ns bigint NOT NULL);"
    "CREATE INDEX commit_ids_by_seq ON commit_ids (seq);"
    "CREATE TABLE changes (seq bigint NOT NULL, path bytea NOT NULL, PRIMARY KEY (seq, path));"
    // The embedded engine's indexes (see query_plan.h), keyed by the same
    // order-preserving encoding: bytea compares bytewise as its BLOBs do.
    "CREATE TABLE indexes (id bigserial PRIMARY KEY, collection_id bytea NOT NULL, kind integer NOT NULL,"
    "  field bytea NOT NULL, order_field bytea NOT NULL, UNIQUE (collection_id, kind, field, order_field));"
    "ALTER TABLE indexes " ADD_BUILD_PROGRESS ";"
    "CREATE TABLE field_entries (coll bigint NOT NULL, idx bigint NOT NULL, value bytea NOT NULL,"
    "  doc_id bytea NOT NULL, doc bigint NOT NULL, PRIMARY KEY (coll, idx, value, doc_id));"
    "CREATE TABLE pair_entries (coll bigint NOT NULL, pair bigint NOT NULL, eq_value bytea NOT NULL, order_value bytea NOT NULL,"
    "  doc_id bytea NOT NULL, doc bigint NOT NULL, PRIMARY KEY (coll, pair, eq_value, order_value, doc_id));";

// The embedded engine's path rules, with the parts as arrays of their own
// for the statements and maps that keep them.
struct PathParts {
    QByteArray parent;
    QByteArray id;
    QByteArray collectionId;
};

// For "users/u1/posts/p1" the parent is "users/u1/posts", the id "p1" and the collection id
// "posts". The parent finds the row in collections; the collection id is what indexes and group
// queries go by.
PathParts splitPath(const QString& path)
{
    const DocPath p = splitDocumentPath(path);
    return {p.parent.toByteArray(), p.id.toByteArray(), p.collectionId.toByteArray()};
}

// The nanosecond part of the result is kept within 0 .. 999999999, also before the epoch. C++
// division rounds toward zero, so -1 first gives s = 0 and n = -1, which the correction turns into
// s = -1 and n = 999999999.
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
    // Only the decoding is wrapped below: its error says nothing of which document was read, so it
    // is thrown again as data loss with the path in it.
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

// An index of the catalog in columns 0 .. 5 (id, collection_id, kind,
// field, order_field, building); nothing for one made by a later version,
// which keeps it.
std::optional<IndexDef> indexDefOf(const Result& r, int i)
{
    IndexDef def;
    def.id = r.int8(i, 0);
    const qint64 kind = r.int8(i, 2);
    // Checked as a number before the cast, so that an IndexKind outside the known range never
    // reaches the planner or the entry code.
    if (kind < 0 || kind > qint64(IndexKind::Pair))
        return std::nullopt;
    // FieldPath may refuse a stored name with a StoreError. Such a row is treated like an unknown
    // kind, so that one index does not fail the loading of the whole catalog.
    try {
        def.kind = IndexKind(kind);
        def.field = FieldPath(r.text(i, 3));
        if (def.kind == IndexKind::Pair)
            def.orderField = FieldPath(r.text(i, 4));
    } catch (const StoreError&) {
        return std::nullopt;
    }
    // Kept in both forms: valuesIndex() compares the QString, while updateIndexEntries() compares
    // the UTF-8 bytes for each index at every write and so converts nothing there.
    def.collectionId = r.text(i, 1);
    def.collectionIdUtf8 = def.collectionId.toUtf8();
    def.building = r.int8(i, 5) != 0;
    return def;
}

// Rolls back on the way out unless committed, so that a failure leaves the
// connection ready for the next call.
class Transaction {
public:
    // Not to be nested on one connection: PostgreSQL has no inner transaction for a second BEGIN,
    // and the inner COMMIT or ROLLBACK would end the outer one. This is why makeIndex() commits
    // before it calls continueIndexBuild().
    explicit Transaction(Connection& c)
        : c_(c)
    {
        c_.exec("BEGIN", QStringLiteral("Could not start a transaction"));
    }
    // Goes to libpq directly because exec() reports a failure by throwing, which a destructor must
    // not do while another exception unwinds. PQclear takes the null that PQexec can return. On a
    // bad connection nothing is sent; the server drops the transaction with the session.
    ~Transaction()
    {
        if (!done_ && !c_.isBad())
            PQclear(PQexec(c_.raw(), "ROLLBACK"));
    }
    void commit()
    {
        c_.exec("COMMIT", QStringLiteral("Could not commit"));
        // Set only once COMMIT has succeeded. After a COMMIT that failed the destructor still
        // sends ROLLBACK, which gives no more than a warning where no transaction is open.
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

} // namespace

// The order matters: the tables must exist before the clock is read, and the timer before an index
// build can be scheduled. A failure to connect, to open the schema or to listen comes out as an
// exception, so there is no engine without a usable store.
PostgresEngine::PostgresEngine(Options options)
    : options_(std::move(options))
    , context_(std::make_unique<QObject>())
{
    // At least one, so that pruning never reaches the commit that does it. With 0 the mark would
    // be the commit's own sequence number, and the paths it had just logged would be deleted with
    // the rest.
    options_.keptChanges = std::max<qint64>(options_.keptChanges, 1);
    db_ = std::make_unique<Connection>(options_.conninfo);
    openSchema();
    // Read before listening starts. A commit that lands between the two is then above lastSeenSeq_
    // and is reported by the next poll; read afterwards, it could be counted as seen without
    // having been announced.
    const Result r = db_->exec("SELECT seq FROM commit_clock", {}, QStringLiteral("Could not read the commit clock"));
    lastSeenSeq_ = r.rows() ? r.int8(0, 0) : 0;
    listen();
    build_ = std::make_unique<QTimer>();
    // Zero makes the timer fire whenever the event loop has nothing else to do. Each firing does
    // one step and lets go of mutex_ again, so reads and commits get their turn while a large
    // collection is being indexed.
    build_->setInterval(0);
    QObject::connect(build_.get(), &QTimer::timeout, build_.get(), [this] {
        try {
            if (!continueIndexBuild())
                build_->stop();
        } catch (const StoreError& e) {
            // Left where it stopped; the next query that wants it goes on.
            platform::log::logFailure(platform::log::store(), u"PostgresEngine.continueIndexBuild", e);
            build_->stop();
        }
    });
    // One left half filled by a process that stopped.
    if (buildingIndexes())
        scheduleIndexBuild();
}

PostgresEngine::~PostgresEngine()
{
    // The timer goes first, as its handler works on this engine and must not fire while the other
    // members are being destroyed.
    build_.reset();
}

// Gives the working connection, reconnecting first if it is lost. The caller must hold mutex_, and
// must not call this inside a transaction, since a new connection knows nothing of the old one's.
// Helpers that run within a call, such as applyWrite() and execute(), therefore use *db_ directly
// and rely on their caller having come through here.
Connection& PostgresEngine::db()
{
    if (!db_ || db_->isBad()) {
        db_.reset();
        // A cached key may come from a transaction that was lost with the connection, and would
        // then name a collection row that does not exist.
        collectionKeys_.clear();
        db_ = std::make_unique<Connection>(options_.conninfo);
    }
    if (!listener_ || listener_->isBad()) {
        // Notifications may have been missed while the listener was down;
        // the change log still holds what they announced.
        try {
            listen();
            relistenFailing_ = false;
            // Queued rather than called: the caller holds mutex_ here, and the poll may end in the
            // observer, which has to run without it. Going through context_ also brings the poll
            // to the engine's thread.
            QMetaObject::invokeMethod(context_.get(), [this] { pollForChanges(); }, Qt::QueuedConnection);
        } catch (const StoreError& e) {
            // The flag is shared with relisten(), so an outage is logged once whichever of the two
            // meets it first. The call that needed the database goes on without a listener.
            if (!relistenFailing_)
                platform::log::logFailure(platform::log::store(), u"PostgresEngine.listen", e);
            relistenFailing_ = true;
        }
    }
    return *db_;
}

// Makes, checks or upgrades the tables in one transaction. PostgreSQL rolls back table changes
// too, so a failure at a later statement leaves the schema as it was found.
void PostgresEngine::openSchema()
{
    Transaction t(*db_);
    // The lock belongs to the transaction and is let go by its commit or rollback. A second
    // process waits here, and its look at pg_tables below then finds the tables the first one
    // made.
    db_->exec("SELECT pg_advisory_xact_lock($1)", {Param::int8(kSchemaLockKey)}, QStringLiteral("Could not open the database"));
    const Result where = db_->exec("SELECT current_schema()", {}, QStringLiteral("Could not open the database"));
    if (!where.rows() || where.isNull(0, 0))
        throw StoreError::failedPrecondition(QStringLiteral("The database has no schema to keep the store in (check its search_path)"));
    const QString schema = where.text(0, 0);
    // Ids compare as UTF-8 bytes and may hold any character.
    const Result encoding = db_->exec("SELECT current_setting('server_encoding')", {}, QStringLiteral("Could not open the database"));
    if (encoding.bytes(0, 0) != QByteArrayView("UTF8"))
        throw StoreError::failedPrecondition(QStringLiteral("The database's encoding is %1; the store needs UTF8").arg(encoding.text(0, 0)));
    const Result ours = db_->exec("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = 'orvello_schema'", {},
        QStringLiteral("Could not open the database"));
    if (ours.rows() == 0) {
        // pg_class lists views, sequences and indexes as well as tables, so a single relation of
        // another kind is enough for the schema to count as in use.
        const Result any = db_->exec(
            "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema()", {},
            QStringLiteral("Could not open the database"));
        if (any.int8(0, 0) > 0)
            throw StoreError::failedPrecondition(
                QStringLiteral("The schema %1 holds tables that are not a document store; it was left as it was").arg(schema));
        db_->script(kCreateSchema, QStringLiteral("Could not make the store's tables"));
        // The column is an integer while the parameter is bound as a bigint, hence the two casts.
        db_->exec("INSERT INTO orvello_schema (product, version) VALUES ($1, $2::bigint::integer)",
            {Param::text(QByteArrayView(kProduct)), Param::int8(kSchemaVersion)}, QStringLiteral("Could not make the store's tables"));
    } else {
        std::optional<Result> read;
        try {
            read.emplace(db_->exec("SELECT product, version::bigint FROM orvello_schema", {}, QStringLiteral("Could not open the database")));
        } catch (const StoreError& e) {
            // A lost connection says nothing about whose table it is, so it is passed on as it
            // came instead of being reported as a foreign schema.
            if (e.code() == QLatin1String("unavailable"))
                throw;
            // A table of that name with other columns: someone else's.
            read.reset();
        }
        const Result& v = *read;
        if (!read || v.rows() != 1 || v.bytes(0, 0) != QByteArrayView(kProduct))
            throw StoreError::failedPrecondition(
                QStringLiteral("The schema %1 holds tables that are not a document store; it was left as it was").arg(schema));
        if (v.int8(0, 1) > kSchemaVersion)
            throw StoreError::failedPrecondition(
                QStringLiteral("The store in schema %1 was written by a newer version of the program").arg(schema));
        // The new columns default to building = false, so indexes made under version 1, which were
        // filled when they were made, go on counting as complete.
        if (v.int8(0, 1) < 2) {
            // Under the schema lock: one process upgrades, the others wait and see it done.
            db_->exec("ALTER TABLE indexes " ADD_BUILD_PROGRESS, QStringLiteral("Could not upgrade the store's tables"));
            db_->exec("UPDATE orvello_schema SET version = $1::bigint::integer", {Param::int8(kSchemaVersion)},
                QStringLiteral("Could not upgrade the store's tables"));
        }
    }
    t.commit();
}

// Replaces the listening connection and its notifier. Once the engine is in use the caller must
// hold mutex_. LISTEN belongs to the session, so a new connection has to ask again, and what was
// announced in between has to be fetched with pollForChanges().
void PostgresEngine::listen()
{
    // The notifier goes before the connection, because it watches a socket which the connection
    // closes.
    notifier_.reset();
    listener_.reset();
    listener_ = std::make_unique<Connection>(options_.conninfo);
    listener_->exec("LISTEN orvello_changes", QStringLiteral("Could not listen for changes"));
    notifier_ = std::make_unique<QSocketNotifier>(PQsocket(listener_->raw()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { onNotified(); });
}

// Runs when the listener's socket becomes readable. The notifications themselves are only counted
// as a yes or no: the poll reads the clock row, so ten of them arriving together cost one poll.
void PostgresEngine::onNotified()
{
    bool notified = false, lost = false;
    {
        // A call on another thread may be listening again meanwhile.
        std::lock_guard lock(mutex_);
        // The signal may have been on its way while relisten() or db() dropped the pair.
        if (!listener_ || !notifier_)
            return;
        if (PQconsumeInput(listener_->raw()) == 0) {
            // The listening connection is gone (a restart, a fail-over).
            notifier_->setEnabled(false);
            // This code runs inside the notifier's own signal, so deleting it here would destroy
            // the sender under the call. It is handed to the event loop instead, which also keeps
            // listen() from deleting it at once.
            notifier_.release()->deleteLater();
            lost = true;
        } else {
            // One read of the socket can bring in several notifications. They are all taken off
            // the queue, since the ones left there would not make the socket readable again.
            while (PGnotify* n = PQnotifies(listener_->raw())) {
                notified = true;
                // libpq allocates the notification, and its memory goes back through libpq.
                PQfreemem(n);
            }
        }
    }
    // Outside the lock: the observer may read.
    if (lost)
        relisten(); // the change log tells what was missed
    else if (notified)
        pollForChanges();
}

// Tries to listen again, every kRelistenMs until it works, then polls for what was missed. The
// lock is released before the poll, which may call the observer.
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
            // With both null, db() sees that there is no listener and tries for itself at the next
            // call, without waiting for the timer.
            notifier_.reset();
            listener_.reset();
            // Bound to context_, so that a pending attempt is dropped when the engine destroys it.
            QTimer::singleShot(kRelistenMs, context_.get(), [this] { relisten(); });
            return;
        }
    }
    pollForChanges();
}

// Reads the change log from lastSeenSeq_ up to the clock's sequence number and tells the observer
// the paths of other engines' commits. On a failure lastSeenSeq_ stays where it was, so the next
// poll covers the same range again.
void PostgresEngine::pollForChanges()
{
    std::optional<QStringList> changed;
    try {
        std::lock_guard lock(mutex_);
        Connection& c = db();
        const Result clock = c.exec("SELECT seq, pruned_through FROM commit_clock", {}, QStringLiteral("Could not read the commit clock"));
        const qint64 seq = clock.int8(0, 0), pruned = clock.int8(0, 1);
        // Usual after this engine's own commit: commitWith() has already moved lastSeenSeq_ on,
        // and the notification of it finds nothing new.
        if (seq <= lastSeenSeq_)
            return;
        if (pruned > lastSeenSeq_) {
            // Part of the range wanted has been deleted, so the paths cannot be listed, and an
            // empty list stands for "anything may have changed". Pruned through exactly
            // lastSeenSeq_ is still fine, since the rows above it are there.
            changed = QStringList();
        } else {
            // Bounded by the sequence number read above. Commits that land between the two
            // statements are left for the next poll; otherwise they would be reported now and
            // again later, as lastSeenSeq_ is set to seq.
            const Result rows = c.exec("SELECT seq, path FROM changes WHERE seq > $1 AND seq <= $2 ORDER BY seq",
                {Param::int8(lastSeenSeq_), Param::int8(seq)}, QStringLiteral("Could not read the change log"));
            QStringList paths;
            for (int i = 0; i < rows.rows(); ++i) {
                // This engine's commits were told to the observer when they were made. If 10 was
                // seen, another process made 11 and this one 12, commitWith() left 12 in ownSeqs_;
                // the poll reports the paths of 11 alone.
                if (!ownSeqs_.contains(rows.int8(i, 0)))
                    paths << rows.text(i, 1);
            }
            if (!paths.isEmpty())
                changed = paths;
        }
        lastSeenSeq_ = seq;
        // The sequence numbers now covered by lastSeenSeq_ are never asked about again, so the set
        // does not grow with the number of commits.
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

// Calls a copy made under the lock, so the observer may itself set another observer without a
// deadlock. An observer just replaced can therefore still get a call that had already begun.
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

// The key of the collection at path, or 0 if it has none; bigserial keys start at 1, so 0 is free
// for that. With a collection id the row is added when absent, as a write needs; readers pass an
// empty one and add nothing. The 0 is not cached, because another process may add the collection
// later.
qint64 PostgresEngine::collectionKey(const QByteArray& path, const QByteArray& collectionId)
{
    if (const auto it = collectionKeys_.constFind(path); it != collectionKeys_.constEnd())
        return *it;
    Connection& c = *db_;
    if (!collectionId.isEmpty())
        c.exec("INSERT INTO collections (path, collection_id) VALUES ($1, $2) ON CONFLICT (path) DO NOTHING",
            {Param::utf8(path), Param::utf8(collectionId)}, QStringLiteral("Could not add a collection"));
    // Asked separately because an INSERT that meets a conflict and does nothing returns no row. It
    // finds the key whether this process or another one added the collection.
    const Result r = c.exec("SELECT key FROM collections WHERE path = $1", {Param::utf8(path)}, QStringLiteral("Could not find a collection"));
    if (!r.rows())
        return 0;
    const qint64 key = r.int8(0, 0);
    collectionKeys_.insert(path, key);
    return key;
}

std::optional<StoredDocument> PostgresEngine::getDocumentNow(const QString& path)
{
    const PathParts p = splitPath(path);
    std::lock_guard lock(mutex_);
    const Result r = db().exec("SELECT d.data, d.create_ns, d.update_ns, d.version FROM documents d "
                               "JOIN collections c ON c.key = d.coll WHERE c.path = $1 AND d.id = $2",
        {Param::utf8(p.parent), Param::utf8(p.id)}, QStringLiteral("Could not read %1").arg(path));
    if (!r.rows())
        return std::nullopt;
    return decodeRow(r, 0, 0, path);
}

// Plans the query up to three times: with the cached catalog, after reloading a stale one, and
// after asking for missing indexes. The last plan is the one executed, so a new index is used at
// once if its first step filled it, and the query falls back to another walk if not.
std::vector<StoredDocument> PostgresEngine::runQueryNow(const QueryDefinition& q)
{
    ops::checkQuery(q);
    std::lock_guard lock(mutex_);
    Connection& c = db();
    // A negative version means that the catalog has not been loaded yet.
    if (catalogVersion_ < 0)
        reloadIndexes();
    QueryPlan plan = planQuery(q, indexes_);
    if (plan.walk == QueryPlan::Walk::None)
        return {};
    if (plan.walk != QueryPlan::Walk::Group && plan.waitsForIndexes()) {
        // Another process may have made it; else it is made now, once, for
        // this query and every later one.
        const Result version = c.exec("SELECT catalog_version FROM commit_clock", {}, QStringLiteral("Could not read the indexes"));
        if (version.int8(0, 0) != catalogVersion_)
            reloadIndexes();
        plan = planQuery(q, indexes_);
        for (const QueryPlan::Lookup& l : plan.lookups) {
            // makeIndex() calls continueIndexBuild(), which locks mutex_ again on this thread, so
            // the mutex has to be one that its owner may lock twice.
            if (l.request && l.state == QueryPlan::Lookup::State::Missing)
                makeIndex(l, plan.collectionId);
            else if (l.state == QueryPlan::Lookup::State::Building)
                scheduleIndexBuild();
        }
        plan = planQuery(q, indexes_);
    }
    return execute(q, plan);
}

std::vector<StoredDocument> PostgresEngine::execute(const QueryDefinition& q, const QueryPlan& plan)
{
    using Walk = QueryPlan::Walk;
    Connection& c = *db_;
    if (plan.walk == Walk::Group) {
        const Result r = c.exec("SELECT c.path, d.id, d.data, d.create_ns, d.update_ns, d.version FROM collections c "
                                "JOIN documents d ON d.coll = c.key WHERE c.collection_id = $1",
            {Param::utf8(q.collectionGroup)}, QStringLiteral("Could not run a query"));
        // Every document of the group is loaded and decoded, and the filters, order and limit are
        // applied in memory.
        std::vector<StoredDocument> all;
        all.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            all.push_back(decodeRow(r, i, 2, r.text(i, 0) + u'/' + r.text(i, 1)));
        return ops::evaluate(q, std::move(all));
    }
    // An empty collection id makes this a lookup only, so that querying an unknown path leaves no
    // row behind in collections.
    const qint64 coll = collectionKey(q.collectionPath.toUtf8(), {});
    if (coll == 0)
        return {}; // no document was ever written there

    // Negative when the query has no limit, hence the "want >= 0" in front of each comparison
    // below.
    const qint64 want = plan.limit;
    const char* dir = plan.descending ? " DESC" : " ASC";
    const std::vector<OrderBy>& order = plan.order;
    const QString prefix = q.collectionPath + u'/';
    // settledFilter holds a position in q.filters, so the test is whether it has a value; position
    // 0 is a filter like the others.
    const Filter* settled = plan.settledFilter ? &q.filters[*plan.settledFilter] : nullptr;
    const QString what = QStringLiteral("Could not run a query");
    // Every walk selects the document's id, data, times and version first.
    auto evaluateOver = [&](const Result& r) {
        std::vector<StoredDocument> candidates;
        candidates.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            candidates.push_back(decodeRow(r, i, 1, prefix + r.text(i, 0)));
        return ops::evaluate(q, std::move(candidates));
    };
    // An ordered walk reads a page of rows at a time: at first a few more
    // than the limit asks for, more only when those did not fill it. `walk`
    // takes the rows of a page into `out` and tells whether it stopped
    // before their end.
    std::vector<StoredDocument> out;
    auto paged = [&](std::string sql, std::vector<Param> params, const std::function<bool(const Result&)>& walk) {
        if (want < 0) {
            walk(c.exec(sql.c_str(), params, what));
            return;
        }
        // The page size is always the last parameter, so only its value changes from page to page
        // while the SQL stays the same. With four parameters bound before, it becomes $5.
        sql += " LIMIT $" + std::to_string(params.size() + 1);
        params.push_back(Param::int8(0));
        // A limit of 10 reads 26 rows, then 104, then 416. Each page starts again from the first
        // row, which is why out is emptied. The loop ends when the walk has enough or when fewer
        // rows came than were asked for, meaning the index range is exhausted.
        for (qint64 page = want + 16;; page *= 4) {
            params.back() = Param::int8(page);
            out.clear();
            const Result r = c.exec(sql.c_str(), params, what);
            if (walk(r) || r.rows() < page)
                return;
        }
    };
    // Decodes one row and keeps it if it qualifies. Rows of an index range can still fail the
    // query's other filters, so the number of rows read says nothing about how many were taken.
    auto take = [&](const Result& r, int i) {
        StoredDocument doc = decodeRow(r, i, 1, prefix + r.text(i, 0));
        if (ops::qualifies(q, order, doc, settled)) {
            out.push_back(std::move(doc));
            return true;
        }
        return false;
    };

    switch (plan.walk) {
    case Walk::None:
    case Walk::Group: break;
    case Walk::Collection:
        // These two walks have no useful order and return directly: ops::evaluate does the
        // filtering, ordering and limiting, so the reversal at the end must not touch their
        // result.
        return evaluateOver(c.exec("SELECT id, data, create_ns, update_ns, version FROM documents WHERE coll = $1", {Param::int8(coll)}, what));
    case Walk::EqualityMatches:
        return evaluateOver(c.exec("SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version FROM field_entries f "
                                   "JOIN documents d ON d.doc = f.doc WHERE f.coll = $1 AND f.idx = $2 AND f.value = $3",
            {Param::int8(coll), Param::int8(plan.index), Param::bytea(*plan.key)}, what));
    case Walk::OrderedIndex: {
        const bool pair = plan.indexKind == IndexKind::Pair;
        // Both indexes keep their entries in (key, order value, id) order.
        const std::string value = pair ? "f.order_value" : "f.value";
        std::vector<Param> params {Param::int8(coll), Param::int8(plan.index)};
        std::string sql = "SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version, " + value
            + (pair ? " FROM pair_entries f" : " FROM field_entries f") + " JOIN documents d ON d.doc = f.doc WHERE f.coll = $1 AND "
            + (pair ? "f.pair = $2" : "f.idx = $2");
        // Adds a value and gives its placeholder, numbered by its place in params. Each statement
        // below binds one value, which keeps the numbers in step: a pair index with both bounds
        // gets $3 for the equal value, $4 for lo and $5 for hi.
        auto bind = [&](const QByteArray& v) {
            params.push_back(Param::bytea(v));
            return "$" + std::to_string(params.size());
        };
        if (pair)
            sql += " AND f.eq_value = " + bind(*plan.key);
        if (plan.lo)
            sql += " AND " + value + " >= " + bind(*plan.lo);
        if (plan.hi)
            sql += " AND " + value + (plan.hiInclusive ? " <= " : " < ") + bind(*plan.hi);
        // Both columns run in the same direction, so the rows come in the order of the table's
        // primary key, read forwards or backwards, and ties in the value are ordered by id.
        sql += " ORDER BY " + value + dir + ", f.doc_id" + dir;
        bool walkOrderIsFinal = plan.walkOrderIsFinal;
        paged(sql, params, [&](const Result& r) {
            QByteArray lastTaken;
            // Each page starts again at the first row, so a doubt raised by a document of the
            // previous page must not be carried over.
            walkOrderIsFinal = plan.walkOrderIsFinal;
            // With the walk's order final, no later row can displace one
            // already taken, so the walk ends at the limit. Otherwise a tie
            // group is read whole, for the later order fields.
            for (int i = 0; i < r.rows(); ++i) {
                // Where ties matter the walk goes on past the limit. With a limit of 2 and keys A,
                // B, B, C that all qualify, A and the first B fill it, the second B equals
                // lastTaken and is read too, and C ends the walk.
                if (walkOrderIsFinal && want >= 0 && qint64(out.size()) >= want)
                    return true;
                const QByteArrayView key = r.bytes(i, 5);
                if (want >= 0 && qint64(out.size()) >= want && key != lastTaken)
                    return true;
                if (take(r, i)) {
                    lastTaken = key.toByteArray();
                    walkOrderIsFinal = walkOrderIsFinal && walkOrderStaysFinal(lastTaken, out.back(), order.front().field);
                }
            }
            // Also when the limit has been reached: the page may have ended within a tie group,
            // and a larger one has to show whether the group goes on. paged() stops anyway if the
            // page was not full.
            return false;
        });
        finishOrderedWalk(out, order, plan.reverse, walkOrderIsFinal, want);
        break;
    }
    case Walk::IdOrderedIndex:
    case Walk::IdOrderedCollection: {
        const std::string sql = plan.walk == Walk::IdOrderedIndex
            ? std::string("SELECT f.doc_id, d.data, d.create_ns, d.update_ns, d.version FROM field_entries f "
                          "JOIN documents d ON d.doc = f.doc WHERE f.coll = $1 AND f.idx = $2 AND f.value = $3 ORDER BY f.doc_id")
                + dir
            : std::string("SELECT id, data, create_ns, update_ns, version FROM documents WHERE coll = $1 ORDER BY id") + dir;
        std::vector<Param> params {Param::int8(coll)};
        if (plan.walk == Walk::IdOrderedIndex) {
            params.push_back(Param::int8(plan.index));
            params.push_back(Param::bytea(*plan.key));
        }
        paged(sql, params, [&](const Result& r) {
            for (int i = 0; i < r.rows(); ++i) {
                if (want >= 0 && qint64(out.size()) >= want)
                    return true;
                take(r, i);
            }
            // Ids are unique within a collection, so there are no ties to read on for, and a limit
            // reached on the last row of a page needs no larger page.
            return want >= 0 && qint64(out.size()) >= want;
        });
        break;
    }
    }
    // Until here the documents are in the order in which the index was walked; a reversed plan
    // walks it from the other end.
    if (plan.reverse)
        std::reverse(out.begin(), out.end());
    return out;
}

// Counts each row decoded for a read, so documents decoded again on a larger page are counted
// again. Commits and index steps decode for themselves and are not included.
StoredDocument PostgresEngine::decodeRow(const Result& r, int row, int column, const QString& path)
{
    ++documentsRead_;
    return readRow(r, row, column, path);
}

// The id of a completely filled index on the field, or nothing while there is none. Looks in the
// cached catalog, then in a fresh one, and only then makes the index. Needs mutex_ held and a live
// connection, as countNow() provides.
std::optional<qint64> PostgresEngine::valuesIndex(const QString& collectionId, const FieldPath& field)
{
    // Found but still filling: no count from it yet.
    bool filling = false;
    // Sets filling anew at each call, so that it describes the last search. An index still being
    // filled is not given out, because a count over its entries would come out too low.
    auto find = [&]() -> std::optional<qint64> {
        filling = false;
        for (const IndexDef& def : indexes_) {
            if (def.kind == IndexKind::Values && def.collectionId == collectionId && def.field == field) {
                filling = def.building;
                return def.building ? std::nullopt : std::optional<qint64>(def.id);
            }
        }
        return std::nullopt;
    };
    if (catalogVersion_ < 0)
        reloadIndexes();
    if (auto id = find())
        return id;
    reloadIndexes();
    if (auto id = find())
        return id;
    if (filling) {
        scheduleIndexBuild();
        return std::nullopt;
    }
    QueryPlan::Lookup l;
    l.kind = IndexKind::Values;
    l.field = field;
    l.request = true;
    makeIndex(l, collectionId);
    return find();
}

qint64 PostgresEngine::seenSequence()
{
    std::lock_guard lock(mutex_);
    return lastSeenSeq_;
}

// Counts rows or index entries in SQL where planIndexCount() allows it, without decoding
// documents. Otherwise, or while the index needed is still being filled, the query is run and its
// results are counted.
qint64 PostgresEngine::countNow(const QueryDefinition& q)
{
    ops::checkQuery(q);
    if (const std::optional<IndexCount> plan = planIndexCount(q)) {
        std::lock_guard lock(mutex_);
        Connection& c = db();
        const QString what = QStringLiteral("Could not count documents");
        // Stays -1 when no count could be made, which sets that case apart from a true count of 0.
        qint64 n = -1;
        if (plan->kind == IndexCount::Kind::Group) {
            n = c.exec("SELECT count(*) FROM collections c JOIN documents d ON d.coll = c.key WHERE c.collection_id = $1",
                     {Param::utf8(q.collectionGroup)}, what)
                    .int8(0, 0);
        } else {
            const qint64 coll = collectionKey(q.collectionPath.toUtf8(), {});
            if (coll == 0)
                n = 0;
            else if (plan->kind == IndexCount::Kind::Collection)
                n = c.exec("SELECT count(*) FROM documents WHERE coll = $1", {Param::int8(coll)}, what).int8(0, 0);
            else if (const auto idx = valuesIndex(q.collectionPath.section(u'/', -1), plan->field))
                n = c.exec("SELECT count(*) FROM field_entries WHERE coll = $1 AND idx = $2 AND value = $3",
                         {Param::int8(coll), Param::int8(*idx), Param::bytea(plan->key)}, what)
                        .int8(0, 0);
        }
        // The SQL counts all matches, so the limit is applied here: 40 matches under a limit of 25
        // give 25, as running the query would.
        if (n >= 0)
            return q.limit ? std::min(n, *q.limit) : n;
    }
    return qint64(runQueryNow(q).size());
}

Timestamp PostgresEngine::commitNow(const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected, qint64* sequence)
{
    const CommitResult r = commitWith(nullptr, writes, expected);
    if (sequence)
        *sequence = r.sequence;
    return r.time;
}

// For clients that may send a commit twice, for example when the connection was lost before the
// answer came. The second one gets the time and sequence number of the first and changes nothing.
PostgresEngine::CommitResult PostgresEngine::commitOnceNow(
    const QString& commitId, const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected)
{
    if (commitId.isEmpty() || commitId.toUtf8().size() > kMaxCommitIdBytes || !ops::validUnicode(commitId))
        throw StoreError::invalidArgument(QStringLiteral("A commit id is 1 to %1 bytes of valid Unicode").arg(kMaxCommitIdBytes));
    return commitWith(&commitId, writes, expected);
}

// Applies the writes as one transaction, after checking that the documents in expected still have
// the versions that were read. Everything after the clock update happens under its row lock, so
// the commits of the sharing processes run one after another and sequence numbers have the order
// in which they commit.
PostgresEngine::CommitResult PostgresEngine::commitWith(
    const QString* commitId, const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected)
{
    // Without an id an empty commit takes no sequence number and does not touch the database. With
    // one it goes on, so that the id is recorded and a resend is recognised.
    if (writes.empty() && !commitId)
        return {Timestamp::now(), 0, false};
    QStringList changed;
    Timestamp now;
    qint64 seq = 0;
    {
        std::lock_guard lock(mutex_);
        for (int attempt = 1;; ++attempt) {
            // An attempt that was rolled back may have left its paths here.
            changed.clear();
            QSet<QString> changedSet;
            // Asked for again at each attempt and before BEGIN, the one point where reconnecting
            // loses nothing.
            Connection& c = db();
            try {
                Transaction t(c);
                // The clock row is the commit lock: every commit of every
                // process waits here for the one before, and then reads what
                // it wrote (each statement sees what committed before it).
                const Result clock = c.exec(
                    "UPDATE commit_clock SET seq = seq + 1, "
                    "last_ns = GREATEST(last_ns + 1, (extract(epoch FROM clock_timestamp()) * 1000000)::bigint * 1000) "
                    "RETURNING seq, last_ns, pruned_through, catalog_version",
                    {}, QStringLiteral("Could not start a write"));
                // Also the version given to the documents written. The clock starts at 0 and is
                // raised first, so versions start at 1. A rollback takes the increase back, and
                // the next commit gets the same number.
                seq = clock.int8(0, 0);
                // Strictly greater than the commit before, even if the server's clock stands still
                // or goes back. The clock counts whole microseconds: at 5 microseconds it gives
                // 5000, and if last_ns is 5000 already, last_ns + 1 = 5001 is taken.
                const qint64 ns = clock.int8(0, 1);
                const qint64 pruned = clock.int8(0, 2);
                now = fromNanos(ns);
                // Another process may have added an index this write must
                // keep up to date.
                if (clock.int8(0, 3) != catalogVersion_)
                    reloadIndexes();
                if (commitId) {
                    // Asked under the commit lock, so that of two processes
                    // given the same resend one applies it and the other
                    // answers its result.
                    const Result first = c.exec("SELECT seq, ns FROM commit_ids WHERE commit_id = $1", {Param::utf8(*commitId)},
                        QStringLiteral("Could not look up a commit"));
                    if (first.rows())
                        return {fromNanos(first.int8(0, 1)), first.int8(0, 0), true}; // rolled back: the clock stays
                    c.exec("INSERT INTO commit_ids (commit_id, seq, ns) VALUES ($1, $2, $3)",
                        {Param::utf8(*commitId), Param::int8(seq), Param::int8(ns)}, QStringLiteral("Could not record a commit"));
                }
                for (const ReadVersion& r : expected) {
                    const PathParts p = splitPath(r.path);
                    const Result v = c.exec("SELECT d.version FROM documents d JOIN collections c ON c.key = d.coll "
                                            "WHERE c.path = $1 AND d.id = $2",
                        {Param::utf8(p.parent), Param::utf8(p.id)}, QStringLiteral("Could not read %1").arg(r.path));
                    // 0 stands for a document that does not exist, which no stored version can be.
                    // A transaction that found nothing at a path thus expects 0, and fails if the
                    // document has been created since.
                    const qint64 have = v.rows() ? v.int8(0, 0) : 0;
                    if (have != r.version)
                        throw StoreError::aborted(QStringLiteral("%1 changed since the transaction read it").arg(r.path));
                }
                for (const WriteOperation& w : writes) {
                    // A path written twice is logged once; (seq, path) is the primary key of
                    // changes, and a second row would fail the commit. The writes are applied in
                    // order, each reading what the one before it left in this transaction.
                    if (applyWrite(w, now, ns, seq) && !changedSet.contains(w.path)) {
                        changedSet.insert(w.path);
                        changed << w.path;
                    }
                }
                // A statement per few hundred paths rather than per path; the
                // SQL holds placeholders only.
                for (qsizetype from = 0; from < changed.size(); from += kChangesPerStatement) {
                    std::string sql = "INSERT INTO changes (seq, path) VALUES ";
                    std::vector<Param> params {Param::int8(seq)};
                    for (qsizetype i = from; i < std::min(changed.size(), from + kChangesPerStatement); ++i) {
                        params.push_back(Param::utf8(changed[i]));
                        sql += (i == from ? "($1, $" : ", ($1, $") + std::to_string(params.size()) + ")";
                    }
                    c.exec(sql.c_str(), params, QStringLiteral("Could not log a change"));
                }
                // Pruned now and then rather than at every commit; readers
                // behind the pruned mark hear "anything may have changed".
                if (seq - pruned > options_.keptChanges + std::min<qint64>(options_.keptChanges, 256)) {
                    // With keptChanges at 1000 and nothing pruned yet, this is first reached at
                    // sequence 1257 and deletes through 257; the next time is at 1514. Rows and
                    // mark change in the same transaction, so a poll that finds rows missing also
                    // finds the mark raised.
                    const qint64 through = seq - options_.keptChanges;
                    c.exec("DELETE FROM changes WHERE seq <= $1", {Param::int8(through)}, QStringLiteral("Could not prune the change log"));
                    c.exec("UPDATE commit_clock SET pruned_through = $1", {Param::int8(through)}, QStringLiteral("Could not prune the change log"));
                }
                // The ids of the last keptCommitIds commits at least are kept; a resend older than
                // that may no longer be recognised. With 10000 kept, commit 10240 deletes the ids
                // through 240.
                if (seq % 256 == 0)
                    c.exec("DELETE FROM commit_ids WHERE seq <= $1", {Param::int8(seq - options_.keptCommitIds)},
                        QStringLiteral("Could not prune the commit ids"));
                // Delivered when the transaction commits, never before.
                c.exec("SELECT pg_notify($1, $2)", {Param::text(QByteArrayView(kChannel)), Param::text(QByteArray::number(seq))},
                    QStringLiteral("Could not announce a change"));
                t.commit();
                break;
            } catch (const StoreError& e) {
                // The rollback also undid the collection rows that this attempt added. Their keys
                // must not stay cached, or later documents would be written under a collection
                // that does not exist.
                collectionKeys_.clear();
                // 40001 is a serialization failure and 40P01 a deadlock; PostgreSQL has undone the
                // transaction in both cases. Attempts 1 and 2 are followed by another, and the
                // error of attempt 3 goes to the caller.
                const bool retry = (c.lastState() == "40001" || c.lastState() == "40P01") && attempt < kCommitAttempts;
                if (!retry)
                    throw;
            }
        }
        // Told at once below; the log skips it when it comes by.
        if (seq == lastSeenSeq_ + 1)
            lastSeenSeq_ = seq;
        else
            ownSeqs_.insert(seq);
    }
    // Called on the committing thread once mutex_ is released, so the observer may read from the
    // engine. Writes that changed nothing, such as deleting an absent document, do not wake it.
    if (!changed.isEmpty())
        notify(changed);
    return {now, seq, false};
}

// Applies one write to the document and its index entries; returns false if there was nothing to
// change. Runs within the transaction of commitWith(), whose clock lock keeps other commits from
// changing the row between the read and the write here.
bool PostgresEngine::applyWrite(const WriteOperation& w, Timestamp now, qint64 ns, qint64 seq)
{
    const PathParts p = splitPath(w.path);
    Connection& c = *db_;
    const qint64 coll = collectionKey(p.parent, p.collectionId);
    std::optional<Map> before;
    qint64 row = 0;
    bool damaged = false;
    {
        const Result r = c.exec("SELECT doc, data FROM documents WHERE coll = $1 AND id = $2", {Param::int8(coll), Param::utf8(p.id)},
            QStringLiteral("Could not read %1").arg(w.path));
        if (r.rows()) {
            row = r.int8(0, 0);
            try {
                before = codec::decodeDocument(r.bytes(0, 1));
            } catch (const StoreError& e) {
                // A damaged document can still be replaced or deleted; its
                // keys cannot be worked out, so all its entries go.
                if (w.kind != WriteOperation::Kind::Set && w.kind != WriteOperation::Kind::Delete)
                    throw StoreError::dataLoss(QStringLiteral("The stored document %1 is unreadable: %2").arg(w.path, e.message()));
                damaged = true;
            }
        }
    }
    const std::optional<Map> after = ops::applyWrite(before, w, now);
    // Neither before nor after the write is there a document, as when an absent one is deleted. A
    // damaged document has a row, so its deletion goes on.
    if (!after && row == 0)
        return false;
    // Found by row number, across all indexes. This comes before updateIndexEntries(), which would
    // otherwise have no old keys to compare with and leave the stale entries behind.
    if (damaged) {
        c.exec("DELETE FROM field_entries WHERE coll = $1 AND doc = $2", {Param::int8(coll), Param::int8(row)},
            QStringLiteral("Could not write %1").arg(w.path));
        c.exec("DELETE FROM pair_entries WHERE coll = $1 AND doc = $2", {Param::int8(coll), Param::int8(row)},
            QStringLiteral("Could not write %1").arg(w.path));
    }
    if (!after) {
        updateIndexEntries(coll, p.collectionId, p.id, row, before, after);
        c.exec("DELETE FROM documents WHERE doc = $1", {Param::int8(row)}, QStringLiteral("Could not delete %1").arg(w.path));
        return true;
    }
    ops::validate(*after);
    const QByteArray blob = codec::encodeDocument(*after);
    // The limit applies to the encoded form, so it can only be tested after encoding. Throwing
    // here rolls back the whole commit, not just this write.
    if (blob.size() > ops::kMaxDocumentBytes)
        throw StoreError::invalidArgument(QStringLiteral("The document %1 is too large (%2 bytes; at most %3)")
                .arg(w.path).arg(blob.size()).arg(ops::kMaxDocumentBytes));
    if (row != 0) {
        // create_ns is left out, so a document that is replaced keeps the time of its creation.
        c.exec("UPDATE documents SET data = $2, update_ns = $3, version = $4 WHERE doc = $1",
            {Param::int8(row), Param::bytea(blob), Param::int8(ns), Param::int8(seq)}, QStringLiteral("Could not write %1").arg(w.path));
    } else {
        const Result r = c.exec("INSERT INTO documents (coll, id, data, create_ns, update_ns, version) VALUES ($1, $2, $3, $4, $4, $5) "
                                "RETURNING doc",
            {Param::int8(coll), Param::utf8(p.id), Param::bytea(blob), Param::int8(ns), Param::int8(seq)},
            QStringLiteral("Could not write %1").arg(w.path));
        // Index entries refer to the document by this number, so a new document has to be inserted
        // before its entries.
        row = r.int8(0, 0);
    }
    updateIndexEntries(coll, p.collectionId, p.id, row, before, after);
    return true;
}

// Brings the entries of one document from its old content to its new one. Indexes that are still
// being filled are included: a document behind the saved progress is not visited again by the
// fill, so its later changes can only be entered here.
void PostgresEngine::updateIndexEntries(qint64 coll, const QByteArray& collectionId, const QByteArray& id, qint64 row,
    const std::optional<Map>& before, const std::optional<Map>& after)
{
    Connection& c = *db_;
    for (const IndexDef& def : indexes_) {
        if (def.collectionIdUtf8 != collectionId)
            continue;
        const auto oldKeys = indexKeysOf(def, before);
        const auto newKeys = indexKeysOf(def, after);
        if (oldKeys == newKeys)
            continue;
        std::vector<std::pair<QByteArray, QByteArray>> gone, added;
        // Entries in both sets are left alone: old keys a, b and new keys b, c delete a and insert
        // c. std::set_difference needs both ranges sorted, so indexKeysOf() has to return its keys
        // in order.
        std::set_difference(oldKeys.begin(), oldKeys.end(), newKeys.begin(), newKeys.end(), std::back_inserter(gone));
        std::set_difference(newKeys.begin(), newKeys.end(), oldKeys.begin(), oldKeys.end(), std::back_inserter(added));
        const bool isPair = def.kind == IndexKind::Pair;
        for (const auto& [key, orderKey] : gone) {
            if (isPair)
                c.exec("DELETE FROM pair_entries WHERE coll = $1 AND pair = $2 AND eq_value = $3 AND order_value = $4 AND doc_id = $5",
                    {Param::int8(coll), Param::int8(def.id), Param::bytea(key), Param::bytea(orderKey), Param::utf8(id)},
                    QStringLiteral("Could not update an index"));
            else
                c.exec("DELETE FROM field_entries WHERE coll = $1 AND idx = $2 AND value = $3 AND doc_id = $4",
                    {Param::int8(coll), Param::int8(def.id), Param::bytea(key), Param::utf8(id)}, QStringLiteral("Could not update an index"));
        }
        for (const auto& [key, orderKey] : added)
            insertEntry(def, coll, key, orderKey, id, row);
    }
}

// A commit may already have entered a document that the fill comes to later. The conflict clause
// lets both write the same entry, where a plain INSERT would fail the transaction.
void PostgresEngine::insertEntry(const IndexDef& def, qint64 coll, const QByteArray& key, const QByteArray& orderKey, const QByteArray& id,
    qint64 row)
{
    if (def.kind == IndexKind::Pair)
        db_->exec("INSERT INTO pair_entries (coll, pair, eq_value, order_value, doc_id, doc) VALUES ($1, $2, $3, $4, $5, $6) "
                  "ON CONFLICT (coll, pair, eq_value, order_value, doc_id) DO UPDATE SET doc = EXCLUDED.doc",
            {Param::int8(coll), Param::int8(def.id), Param::bytea(key), Param::bytea(orderKey), Param::utf8(id), Param::int8(row)},
            QStringLiteral("Could not update an index"));
    else
        db_->exec("INSERT INTO field_entries (coll, idx, value, doc_id, doc) VALUES ($1, $2, $3, $4, $5) "
                  "ON CONFLICT (coll, idx, value, doc_id) DO UPDATE SET doc = EXCLUDED.doc",
            {Param::int8(coll), Param::int8(def.id), Param::bytea(key), Param::utf8(id), Param::int8(row)},
            QStringLiteral("Could not update an index"));
}

void PostgresEngine::reloadIndexes()
{
    Connection& c = *db_;
    // Read before the indexes. If another process adds one between the two statements, the version
    // kept is the older one and the next comparison reloads; the other way round, the new index
    // could go unnoticed.
    const Result version = c.exec("SELECT catalog_version FROM commit_clock", {}, QStringLiteral("Could not read the indexes"));
    const Result r = c.exec("SELECT id, collection_id, kind::bigint, field, order_field, building::integer::bigint FROM indexes ORDER BY id", {},
        QStringLiteral("Could not read the indexes"));
    std::vector<IndexDef> found;
    for (int i = 0; i < r.rows(); ++i) {
        if (auto def = indexDefOf(r, i))
            found.push_back(std::move(*def));
    }
    // Replaced only after both reads have succeeded, so a failure leaves the former catalog and
    // its version in place together.
    indexes_ = std::move(found);
    catalogVersion_ = version.int8(0, 0);
}

// Adds an index to the catalog, marked as still being filled, and does a first step. A failure
// while making it is logged rather than thrown, because the caller can do without the index. If
// another process made the same one meanwhile, its row and progress are left as they are.
void PostgresEngine::makeIndex(const QueryPlan::Lookup& l, const QString& collectionId)
{
    Connection& c = *db_;
    try {
        Transaction t(c);
        // Under the commit lock, and announced by the catalog version: every
        // commit from here on keeps the new index's entries, and the steps
        // add those of the documents written before.
        c.exec("UPDATE commit_clock SET catalog_version = catalog_version + 1", QStringLiteral("Could not make an index"));
        c.exec("INSERT INTO indexes (collection_id, kind, field, order_field, building) VALUES ($1, $2::bigint::integer, $3, $4, true) "
               "ON CONFLICT (collection_id, kind, field, order_field) DO NOTHING",
            {Param::utf8(collectionId.toUtf8()), Param::int8(qint64(l.kind)), Param::utf8(l.field.toString()),
                Param::utf8(l.kind == IndexKind::Pair ? l.orderField.toString() : QString())},
            QStringLiteral("Could not make an index"));
        t.commit();
        reloadIndexes();
        // At once for the query that asked: a collection within one step
        // has its index before the query is planned again.
        if (continueIndexBuild())
            scheduleIndexBuild();
    } catch (const StoreError& e) {
        // The query still has its answer, only by a slower way.
        platform::log::logFailure(platform::log::store(), u"PostgresEngine.runQuery", e);
    }
    // The step may have finished the index or, on a failure, the cached catalog may be behind; the
    // caller plans again with what is stored now.
    reloadIndexes();
}

// Returns at once. On the engine's own thread the timer is started directly, from others through
// its event loop, since a QTimer may only be started on the thread it lives on.
void PostgresEngine::scheduleIndexBuild()
{
    QTimer* timer = build_.get();
    if (!timer)
        return;
    // Queries may run on any thread; the timer lives on the engine's.
    QMetaObject::invokeMethod(timer, [timer] {
        if (!timer->isActive())
            timer->start();
    });
}

// Does one step for the unfinished index with the lowest id; returns false only when no index is
// marked as building. A step that finishes an index returns true as well, as another may be
// waiting. Entries and progress are saved in the same transaction, so a process that stops midway
// loses at most the step it was in.
bool PostgresEngine::continueIndexBuild()
{
    std::lock_guard lock(mutex_);
    Connection& c = db();
    const QString what = QStringLiteral("Could not fill an index");
    bool finished = false;
    {
        Transaction t(c);
        // The commit lock: no commit changes a document between the step's
        // read of it and its entries, and two engines filling the same
        // index take their steps one after the other from its saved
        // progress.
        c.exec("SELECT 1 FROM commit_clock FOR UPDATE", what);
        const Result next = c.exec("SELECT id, collection_id, kind::bigint, field, order_field, building::integer::bigint, built_coll, built_id "
                                   "FROM indexes WHERE building ORDER BY id LIMIT 1",
            {}, what);
        if (!next.rows()) {
            t.commit();
            return false;
        }
        const qint64 id = next.int8(0, 0);
        const std::optional<IndexDef> def = indexDefOf(next, 0);
        // The position of the last document handled. It starts at collection 0, below the first
        // bigserial key, so the first step begins with the first document.
        qint64 builtColl = next.int8(0, 6);
        QByteArray builtId = next.bytes(0, 7).toByteArray();
        if (!def) {
            // Of a later version, which fills it; nothing this one can add.
            finished = true;
        } else {
            // At least one document per step; a step of none would save the same progress again
            // and never end.
            const int step = std::max(1, options_.indexBuildStep);
            const Result docs = c.exec("SELECT c.key, d.id, d.doc, d.data FROM collections c JOIN documents d ON d.coll = c.key "
                                       "WHERE c.collection_id = $1 AND (d.coll, d.id) > ($2, $3) ORDER BY d.coll, d.id LIMIT $4",
                {Param::utf8(def->collectionIdUtf8), Param::int8(builtColl), Param::bytea(builtId), Param::int8(step + 1)}, what);
            // One row past the step tells whether any is left, so that a
            // collection of exactly one step is done in one.
            const int taken = std::min(docs.rows(), step);
            for (int i = 0; i < taken; ++i) {
                // Moved on before the document is decoded, so that a damaged one is passed over.
                // Otherwise a step ending on it would start with it again the next time.
                builtColl = docs.int8(i, 0);
                builtId = docs.bytes(i, 1).toByteArray();
                std::optional<Map> data;
                try {
                    data = codec::decodeDocument(docs.bytes(i, 3));
                } catch (const StoreError&) {
                    continue; // a damaged document: found by the reads that need it
                }
                for (const auto& [key, orderKey] : indexKeysOf(*def, data))
                    insertEntry(*def, builtColl, key, orderKey, builtId, docs.int8(i, 2));
            }
            // With a step of 500, 501 rows are asked for. If 500 come the index is complete; if
            // 501 come, 500 are entered and the last one is left to the next step.
            finished = docs.rows() <= step;
        }
        c.exec("UPDATE indexes SET building = ($2 <> 0), built_coll = $3, built_id = $4 WHERE id = $1",
            {Param::int8(id), Param::int8(finished ? 0 : 1), Param::int8(builtColl), Param::bytea(builtId)}, what);
        // Other engines start using it when they next look at the catalog.
        if (finished)
            c.exec("UPDATE commit_clock SET catalog_version = catalog_version + 1", what);
        t.commit();
    }
    // Still under mutex_, so the next query on this engine plans with the finished index.
    if (finished)
        reloadIndexes();
    return true;
}

// Fills what is left on the calling thread, for callers that need complete indexes before they go
// on. The lock is released between steps, and an error ends the loop and reaches the caller.
void PostgresEngine::finishIndexBuilds()
{
    while (continueIndexBuild()) { }
}

// Asks the table rather than indexes_, which the constructor has not loaded when it calls this.
bool PostgresEngine::buildingIndexes()
{
    std::lock_guard lock(mutex_);
    return db().exec("SELECT count(*) FROM indexes WHERE building", {}, QStringLiteral("Could not read the indexes")).int8(0, 0) > 0;
}

// There is no co_await in these coroutines: the database work blocks the thread that runs them,
// and a StoreError reaches whoever awaits the task. The parameters are taken by value, so that the
// coroutine owns them and does not depend on the caller's variables.
QCoro::Task<std::optional<StoredDocument>> PostgresEngine::getDocument(QString path) { co_return getDocumentNow(path); }

QCoro::Task<std::vector<StoredDocument>> PostgresEngine::runQuery(QueryDefinition query) { co_return runQueryNow(query); }

QCoro::Task<qint64> PostgresEngine::count(QueryDefinition query) { co_return countNow(query); }

QCoro::Task<Timestamp> PostgresEngine::commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
{
    co_return commitNow(writes, expected);
}

} // namespace docstore
