/*
 * Holds the document store's rules as functions over plain values, with no storage of their own:
 * checking writes and queries, applying a write to a document's old content, and filtering,
 * sorting and limiting documents. checkWrite and checkQuery look at a request alone, while
 * applyWrite and evaluate carry it out. Transforms are resolved inside applyWrite against the old
 * content and the given time, so validate, which refuses them, suits the result and not the
 * request. checkQuery and evaluate both take their order from normalizedOrder, so a cursor is
 * checked against the same fields it is later compared with.
 */
#include "platform/docstore/document_ops.h"

#include "platform/docstore/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

namespace docstore::ops {

namespace {

StoreError invalid(const QString& m) { return StoreError::invalidArgument(m); }

// An update names each field once: one that lies inside another would be
// written twice, in an order the caller cannot see.
void addUpdateField(std::vector<FieldPath>& seen, const FieldPath& p)
{
    // Asked both ways because the fields may come in either order: "a.b" is refused after "a", and
    // "a" after "a.b".
    for (const FieldPath& s : seen) {
        if (s.isPrefixOf(p) || p.isPrefixOf(s))
            throw invalid(QStringLiteral("Update fields \"%1\" and \"%2\" overlap").arg(s.toString(), p.toString()));
    }
    seen.push_back(p);
}

// Refuses a value nested past kMaxDepth when `top` stands at `depth`
// (a document's own fields are at 1). It runs before anything else that
// walks a value, most of which recurse, so it keeps its own list instead of
// recursing and looks no deeper than one level past the limit, however
// deep the value goes. The elements of an array union or remove are
// counted as the array elements they become.
void checkNesting(const Value& top, qsizetype depth, const QString& where)
{
    struct Pending {
        const Value* value;
        qsizetype depth;
    };
    // Each entry pairs a pointer into the value with the depth it stands at, so nothing is copied
    // for the walk.
    std::vector<Pending> pending {{&top, depth}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        // Tested before the children are queued, which is what bounds the walk.
        if (p.depth > kMaxDepth)
            throw invalid(QStringLiteral("Field \"%1\" is nested deeper than %2 levels").arg(where).arg(kMaxDepth));
        switch (p.value->type()) {
        case Value::Type::Array:
            for (const Value& e : p.value->toArray())
                pending.push_back({&e, p.depth + 1});
            break;
        case Value::Type::Map:
            for (const auto& [k, e] : p.value->toMap())
                pending.push_back({&e, p.depth + 1});
            break;
        case Value::Type::Transform: {
            const FieldTransform* t = p.value->transform();
            for (const Value& e : t->elements)
                pending.push_back({&e, p.depth + 1});
            // The operand takes the transform's own place as the field's value, so unlike the
            // elements it gains no level.
            pending.push_back({&t->operand, p.depth});
            break;
        }
        default: break;
        }
    }
}

// Every value of a write, each at the depth it is written to; an update's
// dotted field or a merge field counts its segments.
void checkNesting(const WriteOperation& write)
{
    if (write.kind == WriteOperation::Kind::Update) {
        for (const auto& [k, v] : write.data) {
            const FieldPath p(k);
            // The value of "a.b.c" starts at depth 3, since the update puts it below two maps.
            checkNesting(v, p.segments().size(), k);
        }
        return;
    }
    for (const auto& [k, v] : write.data)
        checkNesting(v, 1, k);
    // setAt recurses once per segment of these paths, so their length is bounded too, whatever the
    // data holds at them.
    for (const FieldPath& f : write.mergeFields) {
        if (f.segments().size() > kMaxDepth)
            throw invalid(QStringLiteral("Merge field \"%1\" is nested deeper than %2 levels").arg(f.segments().front()).arg(kMaxDepth));
    }
}

// Checks a value recursively, with `where` naming the field in messages: a map adds ".key" to it,
// while array elements keep the array's name. The depth is tested before descending, so the
// recursion ends one level past kMaxDepth at the latest.
void validateValue(const Value& v, int depth, const QString& where)
{
    if (depth > kMaxDepth)
        throw invalid(QStringLiteral("Field \"%1\" is nested deeper than %2 levels").arg(where).arg(kMaxDepth));
    switch (v.type()) {
    case Value::Type::String:
        if (!validUnicode(v.toString()))
            throw invalid(QStringLiteral("Field \"%1\" holds a string that is not valid UTF-8").arg(where));
        break;
    case Value::Type::Timestamp: {
        // Years 1 to 9999: any later or earlier time overflows on its way to
        // milliseconds and dates.
        const Timestamp t = *v.asTimestamp();
        if (t.seconds < kMinTimestampSeconds || t.seconds > kMaxTimestampSeconds || t.nanoseconds < 0
            || t.nanoseconds > 999'999'999)
            throw invalid(QStringLiteral("Field \"%1\" holds a time outside the years 1 to 9999").arg(where));
        break;
    }
    case Value::Type::Reference:
        if (!validUnicode(v.asReference()->path))
            throw invalid(QStringLiteral("Field \"%1\" holds a reference that is not valid UTF-8").arg(where));
        break;
    case Value::Type::Array:
        for (const Value& e : v.toArray()) {
            // Only direct nesting is refused: [[1]] fails, while [{"a": [1]}] passes because a map
            // lies between the arrays.
            if (e.isArray())
                throw invalid(QStringLiteral("Field \"%1\" holds an array directly inside an array").arg(where));
            validateValue(e, depth + 1, where);
        }
        break;
    case Value::Type::Map:
        for (const auto& [k, e] : v.toMap()) {
            if (k.isEmpty())
                throw invalid(QStringLiteral("Field \"%1\" holds an empty key").arg(where));
            if (!validUnicode(k))
                throw invalid(QStringLiteral("Field \"%1\" holds a key that is not valid UTF-8").arg(where));
            validateValue(e, depth + 1, where.isEmpty() ? k : where + u'.' + k);
        }
        break;
    case Value::Type::Transform:
        // applyWrite replaces a transform by its result, so one found here was never resolved.
        throw invalid(QStringLiteral("Field \"%1\" holds a transform where only a value is allowed").arg(where));
    case Value::Type::GeoPoint:
        // The constructor checks, but the fields can be changed after it.
        try {
            v.asGeoPoint()->check();
        } catch (const StoreError& e) {
            // Thrown anew so that the message names the field.
            throw invalid(QStringLiteral("Field \"%1\": %2").arg(where, e.message()));
        }
        break;
    default: break;
    }
}

// Sets `value` at `path`, making maps on the way (a non-map on the way is
// replaced).
void setAt(Map& root, const QStringList& path, qsizetype i, Value value)
{
    // The path needs at least one segment. Setting a.b to 1 in {"a": {"c": 2}} copies the inner
    // map, adds b and puts it back, giving {"a": {"b": 1, "c": 2}}; if "a" held 5, the 5 would
    // give way to {"b": 1}.
    if (i == path.size() - 1) {
        root.insert_or_assign(path[i], std::move(value));
        return;
    }
    auto it = root.find(path[i]);
    Map child = (it != root.end() && it->second.isMap()) ? it->second.toMap() : Map{};
    setAt(child, path, i + 1, std::move(value));
    root.insert_or_assign(path[i], Value(std::move(child)));
}

// Removes what stands at `path`, if anything does. A segment that is absent, or a non-map on the
// way, means there is nothing to delete, so the document stays as it was and no maps are made,
// unlike in setAt. A map emptied by the removal is kept: deleting a.b from {"a": {"b": 1}} leaves
// {"a": {}}.
void removeAt(Map& root, const QStringList& path, qsizetype i)
{
    auto it = root.find(path[i]);
    if (it == root.end())
        return;
    if (i == path.size() - 1) {
        root.erase(it);
        return;
    }
    if (!it->second.isMap())
        return;
    Map child = it->second.toMap();
    removeAt(child, path, i + 1);
    it->second = Value(std::move(child));
}

// Adds without wrapping around. A sum overflows only when both numbers have the same sign, so the
// sign of b tells which end was passed: the maximum plus 1 stays the maximum, the minimum plus -1
// the minimum.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

// The value a transform leaves, given what the field held before.
Value transformed(const FieldTransform& t, const std::optional<Value>& before, Timestamp now)
{
    switch (t.kind) {
    case FieldTransform::Kind::ServerTimestamp: return now;
    case FieldTransform::Kind::Increment: {
        // An absent field or one that holds no number does not count as zero plus something; the
        // operand simply replaces it, so incrementing "abc" by 5 leaves 5.
        if (!before || !before->isNumber())
            return t.operand;
        // Only two integers give an integer, which saturates; with a double on either side the sum
        // is a double, as in 1 + 0.5 = 1.5.
        if (before->isInteger() && t.operand.isInteger())
            return saturatingAdd(before->toInteger(), t.operand.toInteger());
        return before->toDouble() + t.operand.toDouble();
    }
    case FieldTransform::Kind::ArrayUnion: {
        Array out = before ? before->toArray() : Array{};
        // The search covers what was added in earlier rounds, so a repeated element goes in once:
        // [1] united with 2, 2 gives [1, 2]. Repeats the field already held are kept.
        for (const Value& e : t.elements) {
            if (std::find(out.begin(), out.end(), e) == out.end())
                out.push_back(e);
        }
        return out;
    }
    case FieldTransform::Kind::ArrayRemove: {
        Array out;
        // Drops every occurrence: removing 1 from [1, 2, 1] leaves [2]. An absent field becomes an
        // empty array.
        for (const Value& e : before ? before->toArray() : Array{}) {
            if (std::find(t.elements.begin(), t.elements.end(), e) == t.elements.end())
                out.push_back(e);
        }
        return out;
    }
    // Not reached in practice: resolveTransforms, the one caller, throws for a delete before it
    // gets here.
    case FieldTransform::Kind::Delete: break;
    }
    return {};
}

// Writes `value` at `path` of `doc`: a transform is resolved against the
// current content, a plain map is written as given after resolving the
// transforms inside it.
void writeField(Map& doc, const FieldPath& path, const Value& value, Timestamp now, bool allowDelete);

// `before` is what the field held; only a transform standing for the whole
// value reads it. A map written here replaces the old one before its own
// transforms run, so those start from nothing.
Value resolveTransforms(const Value& value, const FieldPath& path, const std::optional<Value>& before, Timestamp now)
{
    if (const FieldTransform* t = value.transform()) {
        if (t->kind == FieldTransform::Kind::Delete)
            throw invalid(QStringLiteral("deleteField() may only be used in update or merge (field \"%1\")").arg(path.toString()));
        return transformed(*t, before, now);
    }
    if (value.isMap()) {
        Map out;
        for (const auto& [k, v] : value.toMap()) {
            if (const FieldTransform* t = v.transform(); t && t->kind == FieldTransform::Kind::Delete)
                throw invalid(QStringLiteral("deleteField() may only be used in update or merge (field \"%1\")").arg(path.child(k).toString()));
            out.insert_or_assign(k, resolveTransforms(v, path.child(k), std::nullopt, now));
        }
        return out;
    }
    if (value.isArray()) {
        for (const Value& e : value.toArray()) {
            if (e.isTransform())
                throw invalid(QStringLiteral("Field \"%1\" holds a transform inside an array").arg(path.toString()));
        }
    }
    return value;
}

void writeField(Map& doc, const FieldPath& path, const Value& value, Timestamp now, bool allowDelete)
{
    if (const FieldTransform* t = value.transform(); t && t->kind == FieldTransform::Kind::Delete) {
        // A set passes false, because it builds the document anew and has nothing to delete from.
        if (!allowDelete)
            throw invalid(QStringLiteral("deleteField() may only be used in update or merge (field \"%1\")").arg(path.toString()));
        removeAt(doc, path.segments(), 0);
        return;
    }
    // The old value is looked up before setAt changes the document, so an increment by 3 over
    // {"n": 2} writes 5. The maps along the path are kept, and only the value at its end is
    // replaced.
    setAt(doc, path.segments(), 0, resolveTransforms(value, path, lookup(doc, path), now));
}

// Every leaf of a merge: maps are descended (an empty map is a leaf, so it
// is written), anything else is written whole.
void collectLeaves(const Map& data, const FieldPath& prefix, std::vector<std::pair<FieldPath, Value>>& out)
{
    // For {"a": {"b": 1, "c": {}}, "d": [2]} the leaves are a.b, a.c and d. Writing these one by
    // one keeps the other fields an existing "a" has, which writing "a" as a whole would drop.
    for (const auto& [k, v] : data) {
        const FieldPath p = prefix.isEmpty() ? FieldPath::of({k}) : prefix.child(k);
        if (v.isMap() && !v.toMap().empty())
            collectLeaves(v.toMap(), p, out);
        else
            out.emplace_back(p, v);
    }
}

// NotEqual and NotIn count along with the ranges, because normalizedOrder sorts by the field of
// the first filter accepted here when the query gives no order.
bool isInequality(Op op)
{
    return op == Op::NotEqual || op == Op::Less || op == Op::LessOrEqual || op == Op::Greater || op == Op::GreaterOrEqual
        || op == Op::NotIn;
}

// Looks inside AND and OR filters too: an inequality in an OR still leaves
// out documents without its field and orders the rest by it, as it would
// at the top.
const Filter* firstInequality(const std::vector<Filter>& filters)
{
    // Goes depth first in the order given, so with inequalities on two fields the position of the
    // filters decides which one the result is sorted by.
    for (const Filter& f : filters) {
        if (f.kind == Filter::Kind::Field) {
            if (isInequality(f.op))
                return &f;
        } else if (const Filter* inner = firstInequality(f.children)) {
            return inner;
        }
    }
    return nullptr;
}

bool contains(const Array& list, const Value& v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// The filter value for the document id: a plain id means a document of the
// queried collection.
Value idOperand(const Value& v, const QString& collectionPath)
{
    // In the collection "users" the string "ann" becomes the path "users/ann". A value that is no
    // string, such as a reference, passes through unchanged, and so does every value when the
    // collection path is empty.
    if (v.isString() && !collectionPath.isEmpty())
        return DocumentPath(collectionPath + u'/' + v.toString());
    return v;
}

bool nanAt(const Value& v) { return v.isDouble() && std::isnan(v.toDouble()); }

// Searches at every depth by recursion, so the callers run checkNesting on the value beforehand.
bool holdsTransform(const Value& v)
{
    if (v.isTransform())
        return true;
    if (v.isArray())
        return std::any_of(v.toArray().begin(), v.toArray().end(), holdsTransform);
    if (v.isMap())
        return std::any_of(v.toMap().begin(), v.toMap().end(), [](const auto& kv) { return holdsTransform(kv.second); });
    return false;
}

} // namespace

// A high surrogate must be followed at once by a low one, and the two are then skipped together; a
// low one met on its own is an error. D83D DE00 passes, while D83D alone or DE00 D83D fails. Empty
// text passes.
bool validUnicode(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Refuses an id that is not valid Unicode or is too long in UTF-8. The Unicode test comes first
// because the byte count relies on every surrogate being half of a pair. Messages quote at most
// the first 64 UTF-16 units, so a huge id does not make a huge message.
void checkIdText(QStringView id)
{
    if (!validUnicode(id))
        throw invalid(QStringLiteral("Invalid id \"%1\": it holds half of a UTF-16 surrogate pair, which is not valid Unicode")
                          .arg(id.left(64).toString()));
    // UTF-8 bytes counted without converting: each half of a pair counts
    // two, for the four bytes of the pair.
    qsizetype bytes = 0;
    // For example "aé€" counts 1 + 2 + 3 = 6 bytes.
    for (const QChar c : id)
        bytes += c.unicode() < 0x80 ? 1 : (c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3);
    if (bytes > kMaxIdBytes)
        throw invalid(QStringLiteral("Invalid id \"%1...\": it takes %2 bytes in UTF-8, at most %3 are allowed")
                          .arg(id.left(64).toString()).arg(bytes).arg(kMaxIdBytes));
}

// Finds the value at `field`, or nothing when a segment is absent, a non-map stands on the way or
// the path is empty. A stored null does come back as a value, and both matchesFilter and
// hasOrderFields depend on that difference.
std::optional<Value> lookup(const Map& data, const FieldPath& field)
{
    const Map* current = &data;
    const QStringList& segs = field.segments();
    for (qsizetype i = 0; i < segs.size(); ++i) {
        const auto it = current->find(segs[i]);
        if (it == current->end())
            return std::nullopt;
        if (i == segs.size() - 1)
            return it->second;
        if (!it->second.isMap())
            return std::nullopt;
        // Points into `data` instead of copying the inner map, so the walk stays cheap on large
        // documents.
        current = &it->second.toMap();
    }
    return std::nullopt;
}

// Returns the document's content after the write, or nothing when the write deletes it. The work
// is done on a copy, so a throw halfway leaves `existing` as it was. A set starts from an empty
// map, so its transforms see no old value: an increment by 1 over a stored 5 leaves 1. A merge
// starts from the old content, or from an empty map when there is none.
std::optional<Map> applyWrite(const std::optional<Map>& existing, const WriteOperation& write, Timestamp now)
{
    // Writes handed to an engine directly were never queued, so never checked.
    checkNesting(write);
    switch (write.kind) {
    case WriteOperation::Kind::Delete: return std::nullopt;
    case WriteOperation::Kind::Set: {
        Map out;
        // The key goes in as a list of one segment, where an update builds a path from the key's
        // text.
        for (const auto& [k, v] : write.data)
            writeField(out, FieldPath::of({k}), v, now, false);
        return out;
    }
    case WriteOperation::Kind::Merge: {
        Map out = existing.value_or(Map{});
        if (write.hasMergeFields) {
            // Each listed field is written whole, so a map given for it replaces the old map
            // instead of being merged into it. Fields of the data that are not listed are ignored.
            for (const FieldPath& f : write.mergeFields) {
                const auto v = lookup(write.data, f);
                if (!v)
                    throw invalid(QStringLiteral("Merge field \"%1\" is not in the data").arg(f.toString()));
                writeField(out, f, *v, now, true);
            }
        } else {
            std::vector<std::pair<FieldPath, Value>> leaves;
            // A transform is a leaf, so it does see the old value here: merging an increment by 1
            // at a.n into {"a": {"n": 4}} gives 5.
            collectLeaves(write.data, FieldPath(), leaves);
            for (const auto& [p, v] : leaves)
                writeField(out, p, v, now, true);
        }
        return out;
    }
    case WriteOperation::Kind::Update: {
        // Unlike a merge, an update does not create the document.
        if (!existing)
            throw StoreError::notFound(QStringLiteral("No document to update: %1").arg(write.path));
        Map out = *existing;
        std::vector<FieldPath> seen;
        for (const auto& [k, v] : write.data) {
            const FieldPath p(k);
            // With overlaps refused, no field of the update can replace what another one wrote, so
            // the order of the fields does not affect the result.
            addUpdateField(seen, p);
            writeField(out, p, v, now, true);
        }
        return out;
    }
    }
    return std::nullopt;
}

namespace {

// Walks the transforms in `v` (at `path`); `deleteAt` refuses a
// deleteField() where the write does not allow one.
void checkTransforms(const Value& v, const FieldPath& path, const std::function<void(const FieldPath&)>& deleteAt)
{
    if (const FieldTransform* t = v.transform()) {
        if (t->kind == FieldTransform::Kind::Delete)
            deleteAt(path);
        // A union adds its elements as they are and a remove compares with them as they are, so a
        // transform inside one would not be resolved.
        if (std::any_of(t->elements.begin(), t->elements.end(), holdsTransform))
            throw invalid(QStringLiteral("Field \"%1\": the elements of an array union or remove may not hold a transform").arg(path.toString()));
        return;
    }
    // Map entries are walked one by one, each with its own path for messages and for `deleteAt`.
    // An array is refused as a whole if it holds a transform at any depth, even inside a map.
    if (v.isMap()) {
        for (const auto& [k, e] : v.toMap())
            checkTransforms(e, path.child(k), deleteAt);
    } else if (v.isArray() && holdsTransform(v)) {
        throw invalid(QStringLiteral("Field \"%1\" holds a transform inside an array").arg(path.toString()));
    }
}

// The caller decides through `deleteAt` where a deleteField() may stand: returning allows it and
// throwing refuses it. The remaining rules are the same for sets and merges.
void checkData(const Map& data, const std::function<void(const FieldPath&)>& deleteAt)
{
    for (const auto& [k, v] : data) {
        if (k.isEmpty())
            throw invalid(QStringLiteral("A document may not hold an empty field name"));
        checkTransforms(v, FieldPath::of({k}), deleteAt);
    }
}

} // namespace

// Checks a write by itself, without the document it will change, so whether the target of an
// update exists is left to applyWrite. checkNesting has to come first, because the checks after it
// recurse. Unicode and the range of times are not looked at here but in validate.
void checkWrite(const WriteOperation& write)
{
    checkNesting(write);
    switch (write.kind) {
    case WriteOperation::Kind::Delete: return;
    case WriteOperation::Kind::Set:
        checkData(write.data, [](const FieldPath& p) {
            throw invalid(QStringLiteral("deleteField() may only be used in update or merge (field \"%1\")").arg(p.toString()));
        });
        return;
    case WriteOperation::Kind::Merge:
        if (!write.hasMergeFields) {
            // Every leaf is merged on its own, so a delete may stand anywhere
            // a value could.
            checkData(write.data, [](const FieldPath&) {});
            return;
        }
        for (size_t i = 0; i < write.mergeFields.size(); ++i) {
            const FieldPath& f = write.mergeFields[i];
            if (f.isEmpty())
                throw invalid(QStringLiteral("A merge field may not be empty"));
            if (!lookup(write.data, f))
                throw invalid(QStringLiteral("Merge field \"%1\" is not in the data").arg(f.toString()));
            // Looking only at earlier fields meets each pair once. Listing both "a" and "a.b" is
            // refused, since one write would cover part of the other.
            for (size_t j = 0; j < i; ++j) {
                const FieldPath& g = write.mergeFields[j];
                // The same field twice writes the same value twice: harmless.
                if (f != g && (f.isPrefixOf(g) || g.isPrefixOf(f)))
                    throw invalid(QStringLiteral("Merge fields \"%1\" and \"%2\" overlap").arg(g.toString(), f.toString()));
            }
        }
        // With "a" as the only merge field, a delete at "a" is allowed. One at "a.b" is refused
        // because the map at "a" is written whole, and applyWrite would throw on it. One at "c" is
        // refused because fields outside the list are not written, so the delete would have no
        // effect.
        checkData(write.data, [&](const FieldPath& p) {
            if (std::find(write.mergeFields.begin(), write.mergeFields.end(), p) != write.mergeFields.end())
                return;
            for (const FieldPath& f : write.mergeFields) {
                if (f.isPrefixOf(p))
                    throw invalid(QStringLiteral("deleteField() at \"%1\" lies inside merge field \"%2\", which is written whole")
                                      .arg(p.toString(), f.toString()));
            }
            throw invalid(QStringLiteral("deleteField() at \"%1\" is outside the merge fields").arg(p.toString()));
        });
        return;
    case WriteOperation::Kind::Update: {
        if (write.data.empty())
            throw invalid(QStringLiteral("An update needs at least one field"));
        std::vector<FieldPath> seen;
        seen.reserve(write.data.size());
        for (const auto& [k, v] : write.data) {
            const FieldPath p(k);
            addUpdateField(seen, p);
            // The field's whole value may be a delete, but nothing inside it: "a.b" set to
            // deleteField() passes, while "a" set to a map with a delete at "b" does not.
            checkTransforms(v, p, [&](const FieldPath& at) {
                if (at != p)
                    throw invalid(QStringLiteral("deleteField() at \"%1\" lies inside the map written to \"%2\"; give it its own update field").arg(at.toString(), p.toString()));
            });
        }
        return;
    }
    }
}

// Checks a document's content in the form without transforms, starting its own fields at depth 1.
// Key names are tested here for the top level, and validateValue tests them for the maps below.
void validate(const Map& data)
{
    for (const auto& [k, v] : data) {
        if (k.isEmpty())
            throw invalid(QStringLiteral("A document may not hold an empty field name"));
        if (!validUnicode(k))
            throw invalid(QStringLiteral("A field name is not valid UTF-8"));
        validateValue(v, 1, k);
    }
}

// Completes the caller's order. Without an orderBy, the field of the first inequality is used,
// ascending. The document id is then added unless it is already there, so that documents with
// equal fields still have a fixed order. It takes the direction of the last field, so age
// descending becomes age descending, id descending; alone, it ascends.
std::vector<OrderBy> normalizedOrder(const QueryDefinition& query)
{
    std::vector<OrderBy> order = query.orderBy;
    if (order.empty()) {
        if (const Filter* f = firstInequality(query.filters); f && !f->fieldPath.isDocumentId())
            order.push_back({f->fieldPath, Direction::Ascending});
    }
    const bool hasId = std::any_of(order.begin(), order.end(), [](const OrderBy& o) { return o.field.isDocumentId(); });
    if (!hasId)
        order.push_back({FieldPath::documentId(), order.empty() ? Direction::Ascending : order.back().direction});
    return order;
}

// The id is not part of the document's data, so it is made from the path, as a full DocumentPath.
// That is why filter and cursor values for the id go through idOperand before they are compared.
std::optional<Value> fieldOf(const StoredDocument& doc, const FieldPath& field)
{
    if (field.isDocumentId())
        return Value(DocumentPath(doc.path));
    return lookup(doc.data, field);
}

// Tests one filter, recursing through AND and OR. A document without the field matches no field
// filter, not even NotEqual or NotIn, whereas a field that holds null is there and is compared.
bool matchesFilter(const Filter& filter, const StoredDocument& doc, const QString& collectionPath)
{
    switch (filter.kind) {
    case Filter::Kind::And:
        return std::all_of(filter.children.begin(), filter.children.end(),
            [&](const Filter& f) { return matchesFilter(f, doc, collectionPath); });
    case Filter::Kind::Or:
        return std::any_of(filter.children.begin(), filter.children.end(),
            [&](const Filter& f) { return matchesFilter(f, doc, collectionPath); });
    case Filter::Kind::Field: break;
    }
    const std::optional<Value> have = fieldOf(doc, filter.fieldPath);
    if (!have)
        return false;
    const bool byId = filter.fieldPath.isDocumentId();
    const Value operand = byId ? idOperand(filter.value, collectionPath) : filter.value;
    // Converts element by element, because idOperand changes a string but leaves a list as it is.
    auto listOperand = [&]() {
        Array list;
        for (const Value& v : filter.value.toArray())
            list.push_back(byId ? idOperand(v, collectionPath) : v);
        return list;
    };
    const auto sameClass = [&] { return Value::typeOrder(have->type()) == Value::typeOrder(operand.type()); };
    switch (filter.op) {
    case Op::Equal: return *have == operand;
    case Op::NotEqual: return !(*have == operand);
    case Op::Less:
    case Op::LessOrEqual:
    case Op::Greater:
    case Op::GreaterOrEqual: {
        // compare also gives an order between values of different classes, so without the class
        // test a range would match values of other types. NaN on either side matches no range.
        if (!sameClass() || nanAt(*have) || nanAt(operand))
            return false;
        const int c = Value::compare(*have, operand);
        switch (filter.op) {
        case Op::Less: return c < 0;
        case Op::LessOrEqual: return c <= 0;
        case Op::Greater: return c > 0;
        default: return c >= 0;
        }
    }
    case Op::ArrayContains: return have->isArray() && contains(have->toArray(), operand);
    case Op::ArrayContainsAny: {
        if (!have->isArray())
            return false;
        const Array list = listOperand();
        return std::any_of(list.begin(), list.end(), [&](const Value& v) { return contains(have->toArray(), v); });
    }
    case Op::In: return contains(listOperand(), *have);
    case Op::NotIn: {
        // A null in the list makes not-in match nothing at all.
        const Array list = listOperand();
        return !contains(list, Value()) && !contains(list, *have);
    }
    }
    return false;
}

// The filters of the top level must all hold. Order fields and cursors are not considered here;
// qualifies adds those.
bool matchesFilters(const QueryDefinition& query, const StoredDocument& doc)
{
    for (const Filter& f : query.filters) {
        if (!matchesFilter(f, doc, query.collectionPath))
            return false;
    }
    return true;
}

// Sorting by a field leaves out the documents that lack it, though one that holds null there
// stays. The id is skipped because it comes from the path and not from the data.
bool hasOrderFields(const std::vector<OrderBy>& order, const StoredDocument& doc)
{
    for (const OrderBy& o : order) {
        if (!o.field.isDocumentId() && !lookup(doc.data, o.field))
            return false;
    }
    return true;
}

// Negative when `a` comes first. A later field counts only when the earlier ones are equal, and a
// descending field flips its own result alone. An absent field compares as null.
int compareInOrder(const std::vector<OrderBy>& order, const StoredDocument& a, const StoredDocument& b)
{
    for (const OrderBy& o : order) {
        const Value va = fieldOf(a, o.field).value_or(Value()), vb = fieldOf(b, o.field).value_or(Value());
        int c = Value::compare(va, vb);
        if (o.direction == Direction::Descending)
            c = -c;
        if (c)
            return c;
    }
    return 0;
}

namespace {

// <0 when the document sorts before the cursor, 0 at it, >0 after it,
// comparing only as many fields as the cursor has.
int compareToBound(const std::vector<OrderBy>& order, const Bound& bound, const StoredDocument& doc, const QString& collectionPath)
{
    // With the order age, id and a cursor of just 20, only age is compared, so every document aged
    // 20 is at the cursor.
    for (size_t i = 0; i < bound.values.size() && i < order.size(); ++i) {
        const Value have = fieldOf(doc, order[i].field).value_or(Value());
        const Value want = order[i].field.isDocumentId() ? idOperand(bound.values[i], collectionPath) : bound.values[i];
        int c = Value::compare(have, want);
        if (order[i].direction == Direction::Descending)
            c = -c;
        if (c)
            return c;
    }
    return 0;
}

} // namespace

// Before and after are meant in the query's own order, as compareToBound has already turned
// descending fields round. An exclusive start at age 20 therefore skips all documents aged 20,
// while an inclusive one keeps them; the end works the same way.
bool withinCursors(const QueryDefinition& query, const std::vector<OrderBy>& order, const StoredDocument& doc)
{
    if (query.start) {
        const int c = compareToBound(order, *query.start, doc, query.collectionPath);
        if (c < 0 || (c == 0 && !query.start->inclusive))
            return false;
    }
    if (query.end) {
        const int c = compareToBound(order, *query.end, doc, query.collectionPath);
        if (c > 0 || (c == 0 && !query.end->inclusive))
            return false;
    }
    return true;
}

// Decides whether a document belongs to the result, leaving the limit aside. `settled` is a filter
// the caller already knows to hold. It is recognised by its address, so it must point into
// query.filters; a pointer to an equal copy, or null, skips nothing.
bool qualifies(const QueryDefinition& query, const std::vector<OrderBy>& order, const StoredDocument& doc, const Filter* settled)
{
    if (!hasOrderFields(order, doc))
        return false;
    for (const Filter& f : query.filters) {
        if (&f != settled && !matchesFilter(f, doc, query.collectionPath))
            return false;
    }
    return withinCursors(query, order, doc);
}

// Expects the documents already sorted. A limit of 2 on a, b, c keeps a, b, or b, c with
// limitToLast, which keeps the query's order and does not reverse it.
void applyLimit(const QueryDefinition& query, std::vector<StoredDocument>& docs)
{
    if (!query.limit || qint64(docs.size()) <= *query.limit)
        return;
    // A negative limit gets past the size test above and counts as 0 here, so it empties the list.
    const auto n = size_t(std::max<qint64>(0, *query.limit));
    if (query.limitToLast)
        docs.erase(docs.begin(), docs.end() - qsizetype(n));
    else
        docs.resize(n);
}

// Runs a query over the candidates: keeps those that qualify, sorts them and applies the limit.
// The limit has to come last, since it counts sorted, qualifying documents. The query itself is
// not checked here; checkQuery does that.
std::vector<StoredDocument> evaluate(const QueryDefinition& query, std::vector<StoredDocument> candidates)
{
    const auto order = normalizedOrder(query);
    std::vector<StoredDocument> out;
    for (StoredDocument& d : candidates) {
        if (qualifies(query, order, d))
            out.push_back(std::move(d));
    }
    // Each document's order values are looked up once: looking them up at
    // every comparison made the sort cost most of a large query.
    std::vector<std::vector<Value>> keys;
    keys.reserve(out.size());
    for (const StoredDocument& d : out) {
        std::vector<Value> key;
        key.reserve(order.size());
        for (const OrderBy& o : order)
            key.push_back(fieldOf(d, o.field).value_or(Value()));
        keys.push_back(std::move(key));
    }
    // Indices are sorted instead of documents, so keys[i] goes on belonging to out[i] during the
    // sort, and the documents move only once their order is settled.
    std::vector<size_t> sorted(out.size());
    std::iota(sorted.begin(), sorted.end(), size_t(0));
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
        for (size_t i = 0; i < order.size(); ++i) {
            int c = Value::compare(keys[a][i], keys[b][i]);
            if (order[i].direction == Direction::Descending)
                c = -c;
            if (c)
                return c < 0;
        }
        return false;
    });
    std::vector<StoredDocument> result;
    result.reserve(out.size());
    for (size_t i : sorted)
        result.push_back(std::move(out[i]));
    applyLimit(query, result);
    return result;
}

namespace {

// Checks a filter and, for AND and OR, everything below it. An empty composite is refused because
// matchesFilter would let an empty AND match every document and an empty OR none.
void checkFilter(const Filter& f)
{
    if (f.kind != Filter::Kind::Field) {
        if (f.children.empty())
            throw invalid(QStringLiteral("A composite filter needs at least one filter"));
        for (const Filter& c : f.children)
            checkFilter(c);
        return;
    }
    if (f.fieldPath.isEmpty())
        throw invalid(QStringLiteral("A filter needs a field"));
    // A list's elements are what a field is compared with, so they stand
    // where the field's own value would.
    const bool list = f.op == Op::In || f.op == Op::NotIn || f.op == Op::ArrayContainsAny;
    // A list starts at 0 so that its elements stand at 1, the depth of a value compared directly.
    // This also has to run before holdsTransform, which recurses.
    checkNesting(f.value, list ? 0 : 1, f.fieldPath.toString());
    // At any depth: a transform has no value to compare with, and a list or
    // map holding one would be matched as if it had.
    if (holdsTransform(f.value))
        throw invalid(QStringLiteral("A filter cannot compare with a transform"));
    // A range against NaN could match nothing, so the caller gets an error instead of a result
    // that is silently empty.
    if ((f.op == Op::Less || f.op == Op::LessOrEqual || f.op == Op::Greater || f.op == Op::GreaterOrEqual)
        && (f.value.isNull() || nanAt(f.value)))
        throw invalid(QStringLiteral("A range filter on \"%1\" cannot compare with %2; == and != can")
                          .arg(f.fieldPath.toString(), f.value.debugString()));
    if (f.op == Op::In || f.op == Op::NotIn || f.op == Op::ArrayContainsAny) {
        if (!f.value.isArray() || f.value.toArray().empty())
            throw invalid(QStringLiteral("Filter on \"%1\" needs a non-empty list").arg(f.fieldPath.toString()));
        if (f.value.toArray().size() > 30)
            throw invalid(QStringLiteral("Filter on \"%1\" takes at most 30 values").arg(f.fieldPath.toString()));
    }
}

} // namespace

// Stricter than ==: values of different types differ whatever == would say, and containers are
// walked here so that the same strictness holds for everything inside them.
bool identical(const Value& a, const Value& b)
{
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        const Array &x = a.toArray(), &y = b.toArray();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const Value& p, const Value& q) { return identical(p, q); });
    }
    if (a.isMap())
        return identical(a.toMap(), b.toMap());
    if (a.isDouble()) // bitwise, so that -0.0 and NaN payloads count as changes
    {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof(double)) == 0;
    }
    return a == b;
}

bool identical(const Map& a, const Map& b)
{
    if (a.size() != b.size())
        return false;
    // Walks both maps in step, which relies on equal sets of keys being iterated in the same
    // order. The size test above keeps j from running past the end.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || !identical(i->second, j->second))
            return false;
    }
    return true;
}

// Checks a query without running it. Cursors are measured against the completed order, so a query
// ordered by age alone accepts two cursor values, the second one for the document id that
// normalizedOrder adds.
void checkQuery(const QueryDefinition& query)
{
    for (const Filter& f : query.filters)
        checkFilter(f);
    // Zero is allowed and gives an empty result.
    if (query.limit && *query.limit < 0)
        throw invalid(QStringLiteral("A query limit may not be negative"));
    const auto order = normalizedOrder(query);
    for (const auto* b : {query.start ? &*query.start : nullptr, query.end ? &*query.end : nullptr}) {
        if (!b)
            continue;
        if (b->values.empty())
            throw invalid(QStringLiteral("A cursor needs at least one value"));
        // Values given by hand answer the orderBy calls; with none, which
        // field the first value is for would depend on the filters.
        if (!b->fromDocument && query.orderBy.empty())
            throw invalid(QStringLiteral("A cursor with values needs an orderBy for them"));
        if (b->values.size() > order.size())
            throw invalid(QStringLiteral("A cursor has more values than the query has orderBy fields"));
        for (const Value& v : b->values) {
            checkNesting(v, 1, QStringLiteral("cursor"));
            if (holdsTransform(v))
                throw invalid(QStringLiteral("A cursor value cannot be a transform"));
        }
    }
    if (query.limitToLast && !query.limit)
        throw invalid(QStringLiteral("limitToLast needs a limit"));
    // The last documents are only defined by an order the caller chose.
    if (query.limitToLast && query.orderBy.empty())
        throw invalid(QStringLiteral("limitToLast needs an orderBy"));
}

} // namespace docstore::ops
