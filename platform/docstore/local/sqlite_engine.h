#pragma once

#include "platform/docstore/local/query_plan.h"
#include "platform/docstore/storage_engine.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QTimer;
struct sqlite3_file;

namespace platform::sqlite {
class Statement;
}

namespace docstore {

class StoreError;
struct QueryPlan;
struct SqliteConnection;
class SqliteChangeFeed;

// The embedded engine: every document in one SQLite file, with indexes of
// the field values that queries use, kept in the same transaction as the
// documents so that queries read about as many documents as they answer.
class SqliteEngine final : public StorageEngine {
public:
    struct Options {
        // How often other connections' commits are looked for.
        int pollIntervalMs = 100;
        // A SQLite VFS to open the file with (tests inject faults with one).
        QByteArray vfs;
        // Documents added to an index under construction per write
        // transaction, so that no transaction holds the file for long.
        int indexBuildStep = 2000;
        // Each commit reaches the disk before it returns. A cache of data
        // kept elsewhere may do without: a crash then loses at most its
        // last commits, never its consistency.
        bool syncEachCommit = true;
    };

    // The schema version this program writes.
    static constexpr int kSchemaVersion = 5;

    // Opens or creates the file; throws StoreError when it cannot be used
    // (unreadable, not a store, or written by a newer program), and then
    // leaves it as it was. A file it creates is readable by its owner only.
    explicit SqliteEngine(const QString& filePath);
    SqliteEngine(const QString& filePath, Options options);
    ~SqliteEngine() override;

    QCoro::Task<std::optional<StoredDocument>> getDocument(QString path) override;
    QCoro::Task<std::vector<StoredDocument>> runQuery(QueryDefinition query) override;
    QCoro::Task<qint64> count(QueryDefinition query) override;
    QCoro::Task<Timestamp> commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected) override;
    // In one transaction, each commit in a savepoint of its own: the group
    // reaches the disk with one sync. For more than one commit the task
    // makes that sync on another thread, outside the engine's lock, and
    // answers (and tells the observer) once it is done; reads meanwhile
    // already see the group.
    // When it fails, every commit of the group fails, and so does every
    // commit after it until the file is opened again (what the disk holds
    // is then unknown). Whoever starts it keeps the engine until it ends.
    QCoro::Task<std::vector<CommitOutcome>> commitGroup(std::vector<GroupedCommit> commits) override;
    void setChangeObserver(ChangeObserver observer) override;
    // Answered here rather than through getDocument() and runQuery(): a
    // read is mostly fixed costs, and each task between it and its caller
    // is a frame to allocate and a result to move.
    QCoro::Task<DocumentRead> readDocument(QString path, ReadOptions options) override;
    QCoro::Task<QueryRead> readQuery(QueryDefinition query, ReadOptions options) override;

    // The synchronous forms behind the tasks.
    // With `encodedFields`, documents come as StoredDocument::encoded where
    // the read itself needs none of their fields.
    std::optional<StoredDocument> getDocumentNow(const QString& path, bool encodedFields = false);
    std::vector<StoredDocument> runQueryNow(const QueryDefinition& query, bool encodedFields = false);
    qint64 countNow(const QueryDefinition& query);
    Timestamp commitNow(const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected = {});
    std::vector<CommitOutcome> commitGroupNow(const std::vector<GroupedCommit>& commits);

    // Stores documents exactly as given, their times and versions kept, and
    // removes `removals`, in one transaction that keeps the indexes; the
    // observer hears of every path. For a cache of another store, whose
    // documents carry that store's times and versions rather than this
    // file's.
    void putDocumentsNow(const std::vector<StoredDocument>& upserts, const QStringList& removals);

    // How many stored documents reads have decoded since the last reset:
    // the measure of a query's cost. Building an index is not counted.
    qint64 documentsRead() const { return documentsRead_; }
    void resetDocumentsRead() { documentsRead_ = 0; }

    // Looks for other connections' commits now instead of at the next poll.
    void pollForChanges();

    // Indexes are built a step at a time between other work on the
    // engine's thread. These take the next step at once (false when none is
    // left), finish them all, or tell whether any is left.
    bool continueIndexBuild();
    void finishIndexBuilds();
    bool buildingIndexes();

    QString filePath() const { return filePath_; }

private:
    using Statement = platform::sqlite::Statement;

    void open(const Options& options);
    void upgradeSchema();
    // The document `id` of the collection with key `coll`, at `path`; its
    // row id goes to `row` when found (even when it cannot be read).
    std::optional<StoredDocument> loadDocument(
        qint64 coll, QByteArrayView id, const QString& path, qint64* row = nullptr, bool encodedFields = false);
    // The document in columns column .. column + 3 (data, times, version).
    StoredDocument readRow(Statement& s, int column, const QString& path);
    // The same with the fields left encoded (checked, not decoded).
    StoredDocument readEncodedRow(Statement& s, int column, const QString& path);
    // Writes one operation's document row and its index entries, inside
    // the commit's transaction; false when it changed nothing (the delete
    // of a missing document).
    bool applyWrite(const WriteOperation& w, Timestamp now, qint64 ns, qint64 seq);
    // Inside a write transaction: checks one commit's preconditions and
    // applies its writes, adding the paths it changed to `changed`; its
    // time, and its sequence in `seq`.
    // A group applied and committed; `log` is the file still to sync for
    // it to be durable, when the sync was left to the caller.
    struct AppliedGroup {
        std::vector<CommitOutcome> outcomes;
        QStringList changed;
        sqlite3_file* log = nullptr;
    };
    AppliedGroup applyGroup(const std::vector<GroupedCommit>& commits, bool leaveSync);
    StoreError syncFailure() const;
    Timestamp applyCommit(const std::vector<WriteOperation>& writes, const std::vector<ReadVersion>& expected, QStringList& changed,
        QSet<QString>& changedSet, qint64* seq);
    // Puts (or with no document, removes) one document as given, inside a
    // write transaction; false when it changed nothing.
    bool putDocument(const QString& path, const StoredDocument* doc);
    // Brings the index catalog up to date for the look-ups `plan` made, asks
    // for the indexes it wants and schedules the building of those under way.
    void resolveIndexes(const QueryPlan& plan);
    std::vector<StoredDocument> execute(const QueryDefinition& q, const QueryPlan& plan, qint64 coll, bool encodedFields);
    // The index of this kind over collectionId's documents, once built;
    // nothing while it is being built, or when it does not exist (then made
    // and built in steps if `request`).
    std::optional<qint64> indexFor(IndexKind kind, const QString& collectionId, const FieldPath& field, const FieldPath& orderField,
        bool request);
    void scheduleIndexBuild();

    QString filePath_;
    int indexBuildStep_ = 2000;
    std::unique_ptr<SqliteConnection> d_;
    std::unique_ptr<SqliteChangeFeed> feed_;
    // Continues indexes under construction between other work.
    std::unique_ptr<QTimer> build_;
    qint64 lastCommitNs_ = 0;
    std::recursive_mutex mutex_;
    bool syncEachCommit_ = true;
    // Set once a sync left to another thread failed.
    std::atomic<bool> syncFailed_ {false};
    std::mutex syncMutex_;
    std::condition_variable syncDone_;
    int syncsUnderWay_ = 0;
    // Gone with the engine: a group whose sync ends after the engine closed
    // must not touch it when it resumes.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::atomic<qint64> documentsRead_ {0};
};

} // namespace docstore
