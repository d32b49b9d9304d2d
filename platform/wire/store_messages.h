#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"
#include "platform/docstore/value.h"

#include <QCborMap>
#include <QStringList>

#include <optional>
#include <vector>

// The args and results of the store's operations (protocol.h) as types, so
// that a client and the server read and write the same keys. Each toMap()
// gives the args (or result) map; each fromMap() throws WireError
// ("invalid-argument") when a key is missing or malformed.
namespace wire {

struct GetArgs {
    QString path;
    QCborMap toMap() const;
    static GetArgs fromMap(const QCborMap& map);
};

struct GetResult {
    std::optional<docstore::StoredDocument> doc;
    QCborMap toMap() const;
    static GetResult fromMap(const QCborMap& map);
};

// The args of "query" and of "count".
struct QueryArgs {
    docstore::QueryDefinition query;
    QCborMap toMap() const;
    static QueryArgs fromMap(const QCborMap& map);
};

struct QueryResult {
    std::vector<docstore::StoredDocument> docs;
    QCborMap toMap() const;
    static QueryResult fromMap(const QCborMap& map);
};

struct CountResult {
    qint64 count = 0;
    QCborMap toMap() const;
    static CountResult fromMap(const QCborMap& map);
};

struct CommitArgs {
    QString commitId;
    std::vector<docstore::WriteOperation> writes;
    std::vector<docstore::ReadVersion> expected;
    QCborMap toMap() const;
    static CommitArgs fromMap(const QCborMap& map);
};

struct CommitResult {
    docstore::Timestamp time;
    qint64 sequence = 0;
    QCborMap toMap() const;
    static CommitResult fromMap(const QCborMap& map);
};

// A listener's target: one document (path) or a query, never both.
struct ListenArgs {
    qint64 listenId = 0;
    QString path;
    std::optional<docstore::QueryDefinition> query;
    qint64 sinceSequence = 0; // absent on the wire: 0
    QCborMap toMap() const;
    static ListenArgs fromMap(const QCborMap& map);
};

struct UnlistenArgs {
    qint64 listenId = 0;
    QCborMap toMap() const;
    static UnlistenArgs fromMap(const QCborMap& map);
};

// The args of a "changes" push.
struct ChangesPush {
    qint64 listenId = 0;
    qint64 sequence = 0;
    std::vector<docstore::StoredDocument> upserts;
    QStringList current;
    QCborMap toMap() const;
    static ChangesPush fromMap(const QCborMap& map);
};

} // namespace wire
