#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"
#include "platform/docstore/value.h"

#include <optional>

// Engine-independent rules of documents and queries: how a write changes a
// document and which documents a query answers in which order. Every engine
// applies the same rules, so they live here once.
namespace docstore::ops {

inline constexpr int kMaxDepth = 20;
// The times a value may hold: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
inline constexpr qint64 kMinTimestampSeconds = -62135596800;
inline constexpr qint64 kMaxTimestampSeconds = 253402300799;
inline constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;
// The longest document or collection id, in UTF-8 bytes.
inline constexpr qsizetype kMaxIdBytes = 1500;

// No unpaired surrogate: what converts to UTF-8 and back unchanged.
bool validUnicode(QStringView s);
// Throws "invalid-argument" for a document or collection id that is not
// valid Unicode (it would be stored as another id) or longer than
// kMaxIdBytes.
void checkIdText(QStringView id);

// The value at `field`, or nothing when a key on the way is missing.
std::optional<Value> lookup(const Map& data, const FieldPath& field);

// The document after `write`; nothing when the write deletes it. Throws
// StoreError ("not-found" for an update of a missing document,
// "invalid-argument" for a malformed write).
std::optional<Map> applyWrite(const std::optional<Map>& existing, const WriteOperation& write, Timestamp now);

// Throws "invalid-argument" for a write that is malformed whatever the
// document holds: an update with no fields or with overlapping ones,
// overlapping merge fields or one missing from the data, a deleteField()
// anywhere but where the write names a field, a transform inside an array or
// inside the elements of an array union or remove. Checked when the write is
// queued, so a refused write never reaches the engine. Nesting deeper than
// kMaxDepth is refused before any of the rest looks inside the values.
void checkWrite(const WriteOperation& write);

// Throws "invalid-argument" for nesting deeper than kMaxDepth, an empty key,
// a string that is not valid Unicode, or a transform left in place.
void validate(const Map& data);

// The query's full order: its orderBy fields (preceded by an inequality
// field when none is given) ending with the document id.
std::vector<OrderBy> normalizedOrder(const QueryDefinition& query);

// The value a document has for a field, the document id giving its path as a
// reference.
std::optional<Value> fieldOf(const StoredDocument& doc, const FieldPath& field);

bool matchesFilters(const QueryDefinition& query, const StoredDocument& doc);
bool matchesFilter(const Filter& filter, const StoredDocument& doc, const QString& collectionPath);
// Has every ordered field.
bool hasOrderFields(const std::vector<OrderBy>& order, const StoredDocument& doc);
int compareInOrder(const std::vector<OrderBy>& order, const StoredDocument& a, const StoredDocument& b);
bool withinCursors(const QueryDefinition& query, const std::vector<OrderBy>& order, const StoredDocument& doc);
// filters + order fields + cursors; `settled` names a filter the caller
// already knows the document meets.
bool qualifies(const QueryDefinition& query, const std::vector<OrderBy>& order, const StoredDocument& doc,
    const Filter* settled = nullptr);

// Answers the query from a set of candidate documents (any order).
std::vector<StoredDocument> evaluate(const QueryDefinition& query, std::vector<StoredDocument> candidates);
// Applies limit / limitToLast to documents already in the query's order.
void applyLimit(const QueryDefinition& query, std::vector<StoredDocument>& docs);

// Equal values of the same types all the way down (1 and 1.0 differ): what
// decides whether a listener has something new to show.
bool identical(const Value& a, const Value& b);
bool identical(const Map& a, const Map& b);

// Throws "invalid-argument" for a query the store cannot answer (an empty
// "in" list, a cursor with more values than orderBy fields, a value nested
// deeper than any document could hold, ...).
void checkQuery(const QueryDefinition& query);

} // namespace docstore::ops
