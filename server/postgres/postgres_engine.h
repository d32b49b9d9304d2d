#pragma once

#include "platform/docstore/local/query_plan.h"
#include "platform/docstore/storage_engine.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QObject;
class QSocketNotifier;
class QTimer;

namespace orvello::server::pg {
class Connection;
class Result;
}

namespace docstore {

// The store's documents in a PostgreSQL database, so that several server
// processes serve one set of data. The tables live in the connection's
// current schema (the first of its search_path): documents with their
// collections, the change log, and the commit clock whose single row every
// commit updates, which orders the commits of every process and gives each
// its sequence number (a document's version). Queries are planned as the
// embedded engine plans them (query_plan.h) over the same kinds of index,
// keyed by the same encoding. An index is made when a query first asks for
// it and filled in steps of indexBuildStep documents, each one transaction
// under the commit lock, so that no commit waits for a whole collection; the
// first step runs at once (a small collection's index is ready for the query
// that asked), the rest between other work on the engine's thread. Writes
// keep an index up to date while it fills, and queries do not use it until
// it is full.
//
// Commits: one transaction at READ COMMITTED that first takes the clock row,
// so commits run one after another; a read version is compared after that,
// and a document that changed fails the commit with "aborted" (no update is
// lost). Server timestamps take the database's clock, never earlier than the
// last commit's, so that every process agrees.
//
// Changes: each commit logs the paths it wrote under its sequence and
// notifies the channel "orvello_changes". Every engine listens on a second
// connection (watched by a QSocketNotifier on the thread that made the
// engine) and tells its observer the paths other engines changed since the
// last sequence it saw. Only the last `keptChanges` commits stay in the log;
// an engine that fell behind further is told "anything may have changed".
//
// A lost connection fails the call with "unavailable"; the next call
// connects again. A commit that failed so may still have been applied (the
// connection can drop after the database committed): commitOnceNow() makes
// its resend safe.
//
// The engine blocks its caller's thread for each round trip, as the embedded
// engine does for its file; its tasks complete before they return.
class PostgresEngine final : public StorageEngine {
public:
    struct Options {
        // libpq connection string or URI. Pick a schema with
        // "options='-c search_path=NAME'".
        QByteArray conninfo;
        // Commits kept in the change log (older rows are pruned as commits
        // go on); at least 1.
        qint64 keptChanges = 10000;
        // Commits whose ids are remembered for commitOnceNow(): a resend
        // after that many later commits is applied again.
        qint64 keptCommitIds = 1'000'000;
        // Documents added to an index under construction per transaction.
        int indexBuildStep = 2000;
    };

    // The layout this program writes, kept in the table orvello_schema.
    // 2: indexes record how far they have been filled.
    static constexpr int kSchemaVersion = 2;

    // Connects and makes the tables in an empty schema. Throws StoreError:
    // "unavailable" when the database cannot be reached, and
    // "failed-precondition" for a schema that holds other tables or a newer
    // layout (left as it was).
    explicit PostgresEngine(Options options);
    ~PostgresEngine() override;

    QCoro::Task<std::optional<StoredDocument>> getDocument(QString path) override;
    QCoro::Task<std::vector<StoredDocument>> runQuery(QueryDefinition query) override;
    QCoro::Task<qint64> count(QueryDefinition query) override;
    QCoro::Task<Timestamp> commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected) override;
    void setChangeObserver(ChangeObserver observer) override;

    // The synchronous forms behind the tasks.
    std::optional<StoredDocument> getDocumentNow(const QString& path);
    std::vector<StoredDocument> runQueryNow(const QueryDefinition& query);
    qint64 countNow(const QueryDefinition& query);
    // The commit's time, and its sequence in `sequence` when given.
    Timestamp commitNow(const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected = {},
        qint64* sequence = nullptr);

    struct CommitResult {
        Timestamp time;
        qint64 sequence = 0;
        // Applied before under the same id: time and sequence are the first
        // commit's, and nothing was written now.
        bool replayed = false;
    };
    // A commit under an id the client chose (1 to 256 bytes), applied at
    // most once across every process on the database: the id is recorded in
    // the commit's own transaction, so a commit cut short by a crash left
    // neither. A commit that failed (say "aborted") recorded nothing, and
    // its resend is tried again.
    CommitResult commitOnceNow(const QString& commitId, const std::vector<WriteOperation>& writes,
        const std::vector<ReadVersion>& expected = {});

    // How many stored documents reads have decoded since the last reset:
    // the measure of a query's cost. Making an index is not counted.
    qint64 documentsRead() const { return documentsRead_; }
    void resetDocumentsRead() { documentsRead_ = 0; }

    // The commit sequence through which the observer has been told of every
    // commit, this engine's and other processes': a read made after the
    // observer was called sees at least that much.
    qint64 seenSequence();

    // Looks for other engines' commits now instead of at their notification.
    void pollForChanges();

    // The filling of indexes, done in steps between other work (by any
    // engine on the database: the progress is in the database). These take
    // the next step at once (false when none is left), finish them all, or
    // tell whether any is left.
    bool continueIndexBuild();
    void finishIndexBuilds();
    bool buildingIndexes();

private:
    orvello::server::pg::Connection& db();
    void openSchema();
    void listen();
    void onNotified();
    void relisten();
    qint64 collectionKey(const QByteArray& path, const QByteArray& collectionId);
    CommitResult commitWith(const QString* commitId, const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected);
    bool applyWrite(const WriteOperation& w, Timestamp now, qint64 ns, qint64 seq);
    // The entries of document `id` (row `row`) go from what `before` had to
    // what `after` has, in every index over collectionId.
    void updateIndexEntries(qint64 coll, const QByteArray& collectionId, const QByteArray& id, qint64 row,
        const std::optional<Map>& before, const std::optional<Map>& after);
    void insertEntry(const IndexDef& def, qint64 coll, const QByteArray& key, const QByteArray& orderKey, const QByteArray& id, qint64 row);
    void reloadIndexes();
    // Makes the index the plan asked for and takes the first step of
    // filling it; the rest are scheduled.
    void makeIndex(const QueryPlan::Lookup& lookup, const QString& collectionId);
    void scheduleIndexBuild();
    std::vector<StoredDocument> execute(const QueryDefinition& q, const QueryPlan& plan);
    // The document in columns column .. column + 3 of `r`, counted.
    StoredDocument decodeRow(const orvello::server::pg::Result& r, int row, int column, const QString& path);
    // The id of the values index of `field` over collectionId, made when
    // missing; nothing when it could not be made.
    std::optional<qint64> valuesIndex(const QString& collectionId, const FieldPath& field);
    void notify(const QStringList& paths);

    Options options_;
    std::unique_ptr<orvello::server::pg::Connection> db_;
    std::unique_ptr<orvello::server::pg::Connection> listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Owns the timers of listening again, on the engine's thread.
    std::unique_ptr<QObject> context_;
    bool relistenFailing_ = false;
    // Collection paths (UTF-8) to their keys, which never change once given.
    QHash<QByteArray, qint64> collectionKeys_;
    // The last commit sequence whose changes the observer was told, and this
    // engine's own commits past it (told at once, skipped when collected).
    qint64 lastSeenSeq_ = 0;
    QSet<qint64> ownSeqs_;
    // The indexes the database holds (see query_plan.h), as of
    // catalogVersion_ (-1: not read yet).
    std::vector<IndexDef> indexes_;
    qint64 catalogVersion_ = -1;
    std::atomic<qint64> documentsRead_ {0};
    std::recursive_mutex mutex_;
    std::mutex observerMutex_;
    ChangeObserver observer_;
    // Continues indexes under construction; on the engine's thread, and
    // gone first, before anything its steps use.
    std::unique_ptr<QTimer> build_;
};

} // namespace docstore
