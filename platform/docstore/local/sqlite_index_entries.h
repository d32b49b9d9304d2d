#pragma once

#include "platform/docstore/local/query_plan.h"
#include "platform/docstore/value.h"

#include <QByteArrayView>

#include <optional>
#include <utility>
#include <vector>

namespace docstore {

struct SqliteConnection;

// Keeps the index entries of documents: each write changes only the
// entries whose keys changed, and a new index is filled a step at a time.

// The entries of the document `id` (row `row`) in collection `coll` go from
// what `before` had to what `after` has, in every index over collectionId.
void updateIndexEntries(SqliteConnection& c, qint64 coll, QByteArrayView collectionId, QByteArrayView id, qint64 row,
    const std::optional<Map>& before, const std::optional<Map>& after);

// The entries a document has in an index, sorted and distinct: (key, order
// key), the order key empty outside pair indexes. Every engine that keeps
// these indexes keys them alike.
std::vector<std::pair<QByteArray, QByteArray>> indexKeysOf(const IndexDef& def, const std::optional<Map>& data);

// Drops every index entry of the document in row `row`, for one whose data
// cannot be read (so its keys cannot be worked out).
void dropIndexEntries(SqliteConnection& c, qint64 coll, qint64 row);

// Adds up to `step` more documents to the oldest index still being built,
// inside the caller's write transaction. Returns whether there was one, and
// sets `finished` when it is complete.
bool buildIndexStep(SqliteConnection& c, int step, bool& finished);

} // namespace docstore
