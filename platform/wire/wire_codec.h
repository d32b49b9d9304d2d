#pragma once

#include "platform/docstore/errors.h"
#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"
#include "platform/docstore/value.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <vector>

// The store's types as CBOR, both ways.
//
// Value: null, bool, integer, double (NaN and -0.0 kept), text and bytes as
// CBOR's own; array and map (text keys, each once) as CBOR's; Timestamp,
// GeoPoint, reference and transform under the tags of protocol.h.
// FieldPath: [text, …], its segments verbatim (never parsed from dots).
// Timestamp: tags::kTimestamp over 12 bytes (protocol.h).
// QueryDefinition: {"collectionPath": text, "collectionGroup": text,
//   "filters": [Filter], "orderBy": [[FieldPath, "asc" | "desc"]],
//   "limit": int (absent: none), "limitToLast": bool, "start": Bound,
//   "end": Bound (absent: none)}; every key but collectionPath may be absent.
// Filter: {"field": FieldPath, "op": text, "value": Value} or
//   {"and": [Filter]} or {"or": [Filter]}; op is one of
//   == != < <= > >= array-contains array-contains-any in not-in.
// Bound: {"values": [Value], "inclusive": bool, "fromDocument": bool}.
// WriteOperation: {"kind": "set" | "merge" | "update" | "delete",
//   "path": text, "data": Map (absent for delete),
//   "mergeFields": [FieldPath] (present only for a merge with a list)}.
// ReadVersion: {"path": text, "version": int}.
// StoredDocument: {"path": text, "data": Map, "createTime": Timestamp,
//   "updateTime": Timestamp, "version": int}.
//
// The decoders take input from the other end of a connection: on anything
// malformed (a wrong type, an unknown tag or kind, a missing key, a number
// out of range, nesting past the store's limit, too many elements) they
// throw WireError and never crash. They check only the shape: whether a
// write or query makes sense is the store's to say.
namespace wire {

// A frame or value that cannot be read. code() is "invalid-argument", or
// "resource-exhausted" for a frame over the size limit. A StoreError, so a
// server can answer it as it answers the store's own refusals.
class WireError : public docstore::StoreError {
public:
    using StoreError::StoreError;
    static WireError invalid(const QString& message) { return {QStringLiteral("invalid-argument"), message}; }
    static WireError tooBig(const QString& message) { return {QStringLiteral("resource-exhausted"), message}; }
};

// Bounds on what a decoder accepts, beyond the store's own (values nest at
// most docstore::ops::kMaxDepth deep, counting a document's fields as 1).
inline constexpr int kMaxFilterDepth = 8; // and/or levels in one filter
inline constexpr qsizetype kMaxFilters = 1000; // filter nodes in one query
inline constexpr qsizetype kMaxOrderBy = 100;
inline constexpr qsizetype kMaxWrites = 500; // one commit, as the store's batches
inline constexpr qsizetype kMaxExpected = 500; // read versions of one commit

QCborValue toCbor(const docstore::Value& value);
docstore::Value valueFromCbor(const QCborValue& cbor);

QCborMap toCbor(const docstore::Map& map);
docstore::Map mapFromCbor(const QCborValue& cbor);

QCborValue toCbor(const docstore::Timestamp& time);
docstore::Timestamp timestampFromCbor(const QCborValue& cbor);

QCborArray toCbor(const docstore::FieldPath& field);
docstore::FieldPath fieldPathFromCbor(const QCborValue& cbor);

QCborMap toCbor(const docstore::QueryDefinition& query);
docstore::QueryDefinition queryFromCbor(const QCborValue& cbor);

QCborMap toCbor(const docstore::WriteOperation& write);
docstore::WriteOperation writeFromCbor(const QCborValue& cbor);
QCborArray toCbor(const std::vector<docstore::WriteOperation>& writes);
// At most kMaxWrites.
std::vector<docstore::WriteOperation> writesFromCbor(const QCborValue& cbor);

QCborMap toCbor(const docstore::ReadVersion& read);
docstore::ReadVersion readVersionFromCbor(const QCborValue& cbor);
QCborArray toCbor(const std::vector<docstore::ReadVersion>& reads);
// At most kMaxExpected.
std::vector<docstore::ReadVersion> readVersionsFromCbor(const QCborValue& cbor);

QCborMap toCbor(const docstore::StoredDocument& doc);
docstore::StoredDocument storedDocumentFromCbor(const QCborValue& cbor);
QCborArray toCbor(const std::vector<docstore::StoredDocument>& docs);
std::vector<docstore::StoredDocument> storedDocumentsFromCbor(const QCborValue& cbor);

// Reading the fields of args and results, each throwing WireError with the
// key's name when it is missing or of another type.
QString textField(const QCborMap& map, QLatin1String key);
// An integer in [min, max].
qint64 integerField(const QCborMap& map, QLatin1String key, qint64 min = 0,
    qint64 max = std::numeric_limits<qint64>::max());
QCborMap mapField(const QCborMap& map, QLatin1String key);
QCborArray arrayField(const QCborMap& map, QLatin1String key);
// The key's value; WireError when it is missing (null is a value).
QCborValue anyField(const QCborMap& map, QLatin1String key);
// [text, …] of at most maxCount elements.
QStringList textListFromCbor(const QCborValue& cbor, qsizetype maxCount);

} // namespace wire
