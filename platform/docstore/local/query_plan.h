#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace docstore {

// An index over the documents of every collection named collectionId,
// made when a query first needs it and kept with every write after:
// - Values: one entry per document with the field, keyed by its value;
// - Elements: one entry per distinct element of an array field
//   (array-contains);
// - Pair: one entry per document with both fields, keyed by the equality
//   field's value and then the order field's, so an equality query ordered
//   by another field reads only the documents it answers.
// The numbers are stored in the data file.
enum class IndexKind { Values = 0, Elements = 1, Pair = 2 };

struct IndexDef {
    qint64 id = 0;
    QString collectionId; // empty: made by a version whose fields this one cannot read
    QByteArray collectionIdUtf8;
    IndexKind kind = IndexKind::Values;
    FieldPath field;
    FieldPath orderField;
    // Still being filled from the stored documents: writes keep it up to
    // date, queries do not use it yet.
    bool building = false;
};

// Whether equal index keys mean equal values for this filter value: not for
// numbers past 2^53 (integers there share a key with neighbouring doubles),
// nested values (which may hold such numbers) or keys cut short.
bool exactKey(const Value& v);
// Whether other values may have v's index key however long it is: numbers
// past 2^53 and nested values (which may hold such numbers).
bool keyShared(const Value& v);

// A count an engine may answer from its tables alone, without reading a
// document: when nothing but whole documents, or one exact equality, decides
// what counts. The limit still caps the number.
struct IndexCount {
    enum class Kind {
        // Every document of the collection group.
        Group,
        // Every document of the collection.
        Collection,
        // The collection's documents whose `field` has the index key `key`,
        // counted from the field's values index when the engine has one.
        Equality,
    };
    Kind kind = Kind::Collection;
    FieldPath field;
    QByteArray key;
};
std::optional<IndexCount> planIndexCount(const QueryDefinition& query);

// Whether an ordered walk's order stays final after it took `taken` under
// the index key `key`: not once a key was cut short or may be shared with
// other values, as later order fields or the values themselves must then
// decide.
bool walkOrderStaysFinal(QByteArrayView key, const StoredDocument& taken, const FieldPath& walkedField);
// The same from the key alone, for a walk whose index keys are whole keys
// of the walked field's values.
bool walkOrderStaysFinal(QByteArrayView key);
// Ends an ordered walk: sorts what it took into the query's order unless
// the walk's order was final, then cuts it to `want` (negative: no limit).
void finishOrderedWalk(std::vector<StoredDocument>& docs, const std::vector<OrderBy>& order, bool reverse,
                       bool walkOrderIsFinal, qint64 want);

// How a query is answered, worked out from the query and the indexes the
// file holds alone, so that the choice can be read (and tested) apart from
// running it.
struct QueryPlan {
    enum class Walk {
        // Nothing to read: a limit of 0.
        None,
        // Every document of the collection group, then the query worked out
        // over them.
        Group,
        // Every document of the collection, then the query worked out over
        // them: no index serves the query (yet).
        Collection,
        // The documents an equality's index entries lead to, then the query
        // worked out over them: the index for its order is not built yet.
        EqualityMatches,
        // The first ordered field's index (or the pair index of an equality
        // field and it) in the query's direction, between `lo` and `hi`.
        OrderedIndex,
        // The entries of one value in an equality or array-contains index,
        // which are in id order: for queries ordered by id alone.
        IdOrderedIndex,
        // The collection in id order.
        IdOrderedCollection,
    };

    // An index the plan looked for, in the order it looked.
    struct Lookup {
        IndexKind kind = IndexKind::Values;
        FieldPath field;
        FieldPath orderField;
        // To be made when missing, for the next such query.
        bool request = false;
        enum class State { Built, Building, Missing } state = State::Missing;
    };

    Walk walk = Walk::None;
    QString collectionId; // the last segment of the collection's path
    std::vector<OrderBy> order; // the query's order, ending with the id
    IndexKind indexKind = IndexKind::Values;
    qint64 index = 0; // the index walked, for the walks through one
    // The index value the walk reads (the equality's or array element's
    // key); empty for a single-field ordered walk.
    std::optional<QByteArray> key;
    // Bounds on the walked value's key (the order value in a pair index).
    std::optional<QByteArray> lo, hi;
    bool hiInclusive = true;
    // The walk runs from the highest key down.
    bool descending = false;
    // The rows came in the reverse of the query's order (limitToLast) and
    // are turned around at the end.
    bool reverse = false;
    qint64 limit = -1; // -1: none
    // Index into the query's filters of one the walk already guarantees,
    // so it is not checked again per document.
    std::optional<size_t> settledFilter;
    // The walk's order is the query's final order (nothing but the id after
    // the first field, in its direction), so it may stop at the limit and
    // needs no sort, unless a key read turns out cut short or shared by
    // other values, whose ties the id alone does not break.
    bool walkOrderIsFinal = false;

    std::vector<Lookup> lookups;
    // Whether some index looked for is not usable yet: the catalog may be
    // out of date, or the index has to be asked for.
    bool waitsForIndexes() const;
    // Whether the walk alone settles each document it reads (every filter
    // settled, no cursor, an order the walk gives as it is), so that the
    // answer needs none of their fields.
    bool settlesEveryDocument(const QueryDefinition& q) const;
};

// The plan for `query` (already checked) over `indexes`, the engine's
// catalog of what the file holds.
QueryPlan planQuery(const QueryDefinition& query, const std::vector<IndexDef>& indexes);

} // namespace docstore
