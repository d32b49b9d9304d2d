#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/value.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace docstore {

// A document as an engine stores it. `version` is the commit sequence of its
// last write (0 for a missing document); transactions compare it.
struct StoredDocument {
    QString path;
    Map data;
    Timestamp createTime;
    Timestamp updateTime;
    qint64 version = 0;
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
};

} // namespace docstore
