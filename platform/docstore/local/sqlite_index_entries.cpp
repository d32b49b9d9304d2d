/*
 * Turns a document's fields into index keys and keeps the rows of field_entries and pair_entries
 * in step with them. Both the write path and the index builder get their keys from keysOf(), so an
 * entry added by one can be found and removed by the other. A write compares the keys before and
 * after and touches only the difference, while a build walks the stored documents in batches and
 * records its position in the indexes table. Nothing here opens a transaction.
 */
#include "platform/docstore/local/sqlite_index_entries.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_connection.h"
#include "platform/docstore/local/value_codec.h"

#include <algorithm>
#include <iterator>

namespace docstore {

namespace {

// (key, order key); the order key is empty outside pair indexes.
using IndexKey = std::pair<QByteArray, QByteArray>;

// The entries a document has in an index, sorted and distinct.
std::vector<IndexKey> keysOf(const IndexDef& def, const std::optional<Map>& data)
{
    std::vector<IndexKey> out;
    // No document means no keys, so creation and deletion need no special case: one side of the
    // comparison is simply empty.
    if (!data)
        return out;
    const auto value = ops::lookup(*data, def.field);
    if (!value)
        return out;
    switch (def.kind) {
    case IndexKind::Values: out.emplace_back(codec::indexKey(*value), QByteArray()); break;
    case IndexKind::Elements:
        // A value that is not an array gets no entry here. Repeated elements collapse, so [3, 1,
        // 3] yields two keys, and the sorting is also what std::set_difference relies on in
        // updateIndexEntries().
        if (value->isArray()) {
            for (const Value& e : value->toArray())
                out.emplace_back(codec::indexKey(e), QByteArray());
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
        break;
    case IndexKind::Pair:
        // A document lacking either field of the pair has no entry, so it cannot be found through
        // this index.
        if (const auto order = ops::lookup(*data, def.orderField))
            out.emplace_back(codec::indexKey(*value), codec::indexKey(*order));
        break;
    }
    return out;
}

} // namespace

std::vector<std::pair<QByteArray, QByteArray>> indexKeysOf(const IndexDef& def, const std::optional<Map>& data) { return keysOf(def, data); }

void updateIndexEntries(SqliteConnection& c, qint64 coll, QByteArrayView collectionId, QByteArrayView id, qint64 row,
    const std::optional<Map>& before, const std::optional<Map>& after)
{
    for (const IndexDef& def : c.indexes) {
        if (def.collectionIdUtf8 != collectionId)
            continue;
        const auto oldKeys = keysOf(def, before);
        const auto newKeys = keysOf(def, after);
        if (oldKeys == newKeys)
            continue;
        std::vector<IndexKey> gone, added;
        // With keys {a, b} before and {b, c} after, a is deleted, c is inserted and b is left
        // alone. An entry left alone keeps the doc column it already had, so `row` must still be
        // the row that the document had before.
        std::set_difference(oldKeys.begin(), oldKeys.end(), newKeys.begin(), newKeys.end(), std::back_inserter(gone));
        std::set_difference(newKeys.begin(), newKeys.end(), oldKeys.begin(), oldKeys.end(), std::back_inserter(added));
        const bool isPair = def.kind == IndexKind::Pair;
        for (const auto& [key, orderKey] : gone) {
            // Both tables use the same parameter numbers, so the binds below are shared; ?4, the
            // order key, appears only in the pair statement.
            Statement s = isPair
                ? c.prepare("DELETE FROM pair_entries WHERE coll = ?1 AND pair = ?2 AND eq_value = ?3 AND order_value = ?4 "
                            "AND doc_id = ?5")
                : c.prepare("DELETE FROM field_entries WHERE coll = ?1 AND idx = ?2 AND value = ?3 AND doc_id = ?5");
            s.bind(1, coll).bind(2, def.id).bind(3, key).bindText(5, id);
            if (isPair)
                s.bind(4, orderKey);
            s.run();
        }
        for (const auto& [key, orderKey] : added) {
            Statement s = isPair
                ? c.prepare("INSERT OR REPLACE INTO pair_entries (coll, pair, eq_value, order_value, doc_id, doc) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                : c.prepare("INSERT OR REPLACE INTO field_entries (coll, idx, value, doc_id, doc) VALUES (?1, ?2, ?3, ?5, ?6)");
            s.bind(1, coll).bind(2, def.id).bind(3, key).bindText(5, id).bind(6, row);
            if (isPair)
                s.bind(4, orderKey);
            s.run();
        }
    }
}

void dropIndexEntries(SqliteConnection& c, qint64 coll, qint64 row)
{
    // Matches on the row instead of on keys, with no index id in the condition, so one statement
    // per table clears the document from all indexes of that kind.
    Statement purge = c.prepare("DELETE FROM field_entries WHERE coll = ?1 AND doc = ?2");
    purge.bind(1, coll).bind(2, row);
    purge.run();
    Statement purgePairs = c.prepare("DELETE FROM pair_entries WHERE coll = ?1 AND doc = ?2");
    purgePairs.bind(1, coll).bind(2, row);
    purgePairs.run();
}

bool buildIndexStep(SqliteConnection& c, int step, bool& finished)
{
    finished = false;
    IndexDef def;
    qint64 builtColl = 0;
    QString builtId;
    {
        Statement s = c.prepare("SELECT id, collection_id, kind, field, order_field, built_coll, built_id FROM indexes "
                                "WHERE building = 1 ORDER BY id LIMIT 1");
        if (s.step()) {
            def = SqliteConnection::readIndexDef(s);
            builtColl = s.integer(5);
            builtId = s.text(6);
        }
    }
    // The id is still 0 when the query found no index under construction.
    if (def.id == 0)
        return false;
    if (def.collectionId.isEmpty()) {
        // Kept by the version that made it; nothing this one can add.
        Statement done = c.prepare("UPDATE indexes SET building = 0 WHERE id = ?1");
        done.bind(1, def.id);
        done.run();
        finished = true;
        return true;
    }
    // An entry that is already present stays as it is, where updateIndexEntries() would replace
    // it.
    Statement put = def.kind == IndexKind::Pair
        ? c.prepare("INSERT OR IGNORE INTO pair_entries (coll, pair, eq_value, order_value, doc_id, doc) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        : c.prepare("INSERT OR IGNORE INTO field_entries (coll, idx, value, doc_id, doc) VALUES (?1, ?2, ?3, ?5, ?6)");
    // Collections in key order, each in id order, from where the last step
    // stopped.
    Statement colls = c.prepare("SELECT key FROM collections WHERE collection_id = ?1 AND key >= ?2 ORDER BY key");
    // The comparison includes builtColl itself, because the last step may have stopped partway
    // through that collection.
    colls.bind(1, def.collectionId).bind(2, builtColl);
    int seen = 0;
    while (seen < step && colls.step()) {
        const qint64 coll = colls.integer(0);
        Statement docs = c.prepare("SELECT id, doc, data FROM documents WHERE coll = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
        // The saved id is a position within builtColl only. The limit is what remains of the step:
        // after 1500 of 2000 documents, the next collection may supply at most 500.
        docs.bind(1, coll).bind(2, coll == builtColl ? builtId : QString()).bind(3, qint64(step - seen));
        while (docs.step()) {
            // The count and the position advance before decoding, so a damaged document is passed
            // once and does not hold up later steps.
            ++seen;
            builtColl = coll;
            builtId = docs.text(0);
            std::optional<Map> data;
            try {
                data = codec::decodeDocument(docs.blobView(2));
            } catch (const StoreError&) {
                continue; // a damaged document: found by the reads that need it
            }
            for (const auto& [key, orderKey] : keysOf(def, data)) {
                put.bind(1, coll).bind(2, def.id).bind(3, key).bind(5, builtId).bind(6, docs.integer(1));
                if (def.kind == IndexKind::Pair)
                    put.bind(4, orderKey);
                put.run();
                put.reset();
            }
        }
    }
    // Falling short of the step shows that the collections ran out. With 4000 documents and a step
    // of 2000, the second step still reports unfinished and a third, which sees none, completes
    // the index. A step of 0 would never finish, so it must be positive.
    finished = seen < step;
    // The position is saved in the same transaction as the entries, so a rollback undoes both and
    // the next step repeats the same documents.
    Statement save = c.prepare("UPDATE indexes SET building = ?2, built_coll = ?3, built_id = ?4 WHERE id = ?1");
    save.bind(1, def.id).bind(2, qint64(finished ? 0 : 1)).bind(3, builtColl).bind(4, builtId);
    save.run();
    return true;
}

} // namespace docstore
