#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace docstore {

// A document as an engine stores it. `version` is the commit sequence of its
// last write (0 for a missing document); transactions compare it.
// A document's fields as an engine stored them, decoded when first asked
// for: the caller of a read often looks at few of its documents' fields,
// or none, and decoding a document costs more than finding it.
class EncodedDocument {
public:
    using Decoder = Map (*)(QByteArrayView);
    // `bytes` must already be known to decode (an engine checks them as it
    // reads them), so that asking for the fields later cannot fail.
    EncodedDocument(QByteArrayView bytes, Decoder decode)
        : decode_(decode)
    {
        bytes_.append(bytes.data(), bytes.size());
    }
    EncodedDocument(const EncodedDocument&) = delete;
    EncodedDocument& operator=(const EncodedDocument&) = delete;

    // Safe to call from several threads at once.
    const Map& fields() const;

private:
    // Most documents fit in place, so that one allocation holds all of it.
    mutable QVarLengthArray<char, 120> bytes_; // dropped once decoded
    Decoder decode_;
    mutable std::once_flag decoded_;
    mutable Map fields_;
};

struct StoredDocument {
    QString path;
    Map data;
    Timestamp createTime;
    Timestamp updateTime;
    qint64 version = 0;
    // Set by an engine that keeps a cache: the document as read carries
    // local writes the server has not acknowledged yet. Never stored or
    // sent.
    bool hasPendingWrites = false;
    // Set instead of `data` by an engine asked for encoded fields (see
    // ReadOptions) when nothing in the read itself needed them.
    std::shared_ptr<const EncodedDocument> encoded {};

    // The fields, from whichever form holds them.
    const Map& fields() const { return encoded ? encoded->fields() : data; }
};

// Where a read may be served from. An engine without a cache serves every
// source from its own data.
enum class Source { Default, Server, Cache };

struct SnapshotMetadata {
    bool hasPendingWrites = false;
    bool isFromCache = false;
    friend bool operator==(const SnapshotMetadata&, const SnapshotMetadata&) = default;
};

// A listener's interest in a document or a query. While an engine's Watch
// for it lives, an engine with a cache keeps the target's documents in the
// cache current (a networked engine asks the server to push them) and
// reports their changes through the change observer.
struct ListenTarget {
    // Set for a document listener; otherwise `query` is the target.
    QString documentPath;
    QueryDefinition query;
    bool isDocument() const { return !documentPath.isEmpty(); }
};

// The store ends a watch by dropping the last reference, which may happen
// on any thread.
class Watch {
public:
    virtual ~Watch() = default;
    // False while the engine serves the target from a cache it has not yet
    // brought up to date with the server (offline, or before the server's
    // first answer); a listener's snapshots then say isFromCache.
    virtual bool isCurrent() const { return true; }
};

struct ReadOptions {
    Source source = Source::Default;
    // A transaction's read: answered by the authority (never a cache), as
    // the version it returns is checked when the transaction commits.
    bool transactional = false;
    // A listener's read: served from what the engine keeps current for this
    // watch (null for one-off reads).
    const Watch* watch = nullptr;
    // The caller takes documents whose fields are still encoded
    // (StoredDocument::encoded); an engine may ignore it.
    bool encodedFields = false;
};

struct DocumentRead {
    std::optional<StoredDocument> document;
    SnapshotMetadata metadata;
};

struct QueryRead {
    std::vector<StoredDocument> documents;
    // hasPendingWrites: any of the documents has.
    SnapshotMetadata metadata;
};

// One write of a commit.
struct WriteOperation {
    enum class Kind { Set, Merge, Update, Delete };
    Kind kind = Kind::Set;
    QString path;
    Map data;
    // Merge with a list of fields: only these are written. Empty with Merge:
    // every leaf of `data` is merged.
    std::vector<FieldPath> mergeFields;
    bool hasMergeFields = false;
};

// What a transaction read: the commit fails with "aborted" when the document
// changed since.
struct ReadVersion {
    QString path;
    qint64 version = 0;
};

// One commit of a group (StorageEngine::commitGroup), and how it ended:
// its time, or what it failed with.
struct GroupedCommit {
    std::vector<WriteOperation> writes;
    std::vector<ReadVersion> expected;
};
struct CommitOutcome {
    Timestamp time;
    std::exception_ptr error;
};

// The storage behind DocumentStore. An embedded engine completes its tasks at
// once; a networked one may not, and callers never rely on either.
class StorageEngine {
public:
    virtual ~StorageEngine() = default;

    virtual QCoro::Task<std::optional<StoredDocument>> getDocument(QString path) = 0;
    virtual QCoro::Task<std::vector<StoredDocument>> runQuery(QueryDefinition query) = 0;
    virtual QCoro::Task<qint64> count(QueryDefinition query) = 0;
    // Applies every write or none. Returns the commit's time.
    virtual QCoro::Task<Timestamp> commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected) = 0;

    // Called after every commit that may have changed documents, by this
    // connection or by another one on the same data; an empty list means
    // "anything may have changed". May be called on any thread.
    using ChangeObserver = std::function<void(const QStringList& changedPaths)>;
    virtual void setChangeObserver(ChangeObserver observer) = 0;

    // Reads with a source and metadata. An engine without a cache answers
    // every source from its own data, with empty metadata (these defaults).
    virtual QCoro::Task<DocumentRead> readDocument(QString path, ReadOptions options);
    virtual QCoro::Task<QueryRead> readQuery(QueryDefinition query, ReadOptions options);

    // A transaction's commit. A networked engine sends it to the server at
    // once and fails with "unavailable" when there is none, where commit()
    // may queue; the default is commit().
    virtual QCoro::Task<Timestamp> commitTransaction(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected);

    // Commits that came together, applied in their order, each as commit()
    // would apply it alone: one that fails (a stale read, a refused write)
    // fails alone and the others still see the file as the ones before them
    // left it. An engine that makes commits durable may make the whole
    // group durable at once, answering only after that; when that fails,
    // every commit of the group fails with it and none is applied. The
    // default commits them one after the other.
    virtual QCoro::Task<std::vector<CommitOutcome>> commitGroup(std::vector<GroupedCommit> commits);

    // Starts keeping `target` current (see Watch); the default, for an
    // engine whose data is always current, does nothing but answer.
    virtual std::shared_ptr<Watch> watch(const ListenTarget& target);
};

} // namespace docstore
