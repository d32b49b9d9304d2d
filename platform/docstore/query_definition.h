#pragma once

#include "platform/docstore/field_path.h"
#include "platform/docstore/value.h"

#include <optional>
#include <vector>

namespace docstore {

enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, ArrayContains, ArrayContainsAny, In, NotIn };
enum class Direction { Ascending, Descending };

// A filter on a query: one condition on a field, or an AND / OR of filters.
//
// NaN in range filters (< <= > >=): a document whose value is NaN never
// matches one, on any operand, although the value order (orderBy, cursors)
// puts NaN first among the numbers; a range filter whose operand is NaN or
// null is refused, since no value could sort against it by that rule. Only
// == / in / not-in (and their negations) see NaN, as equal to itself. Index
// walks may read NaN entries with the numbers and leave them to the filter.
struct Filter {
    enum class Kind { Field, And, Or };
    Kind kind = Kind::Field;
    FieldPath fieldPath;
    Op op = Op::Equal;
    Value value;
    std::vector<Filter> children;

    static Filter field(const FieldPath& field, Op op, Value value);
    static Filter andOf(std::vector<Filter> filters);
    static Filter orOf(std::vector<Filter> filters);
};

struct OrderBy {
    FieldPath field;
    Direction direction = Direction::Ascending;
};

// A cursor position: values for the leading orderBy fields (the last may be
// the document's path when it came from a snapshot).
struct Bound {
    Array values;
    bool inclusive = true; // startAt / endAt; false for startAfter / endBefore
    // Taken from a snapshot, so its values follow the query's full order
    // (implicit fields and the id included) rather than its orderBy calls.
    bool fromDocument = false;
};

// Everything that defines a query, independent of the engine behind it.
struct QueryDefinition {
    QString collectionPath; // "users/u1/contacts"; empty for a collection group
    QString collectionGroup; // collection id for a collection-group query
    std::vector<Filter> filters; // ANDed
    std::vector<OrderBy> orderBy;
    std::optional<qint64> limit;
    bool limitToLast = false;
    std::optional<Bound> start;
    std::optional<Bound> end;

    bool isCollectionGroup() const { return !collectionGroup.isEmpty(); }
};

} // namespace docstore
