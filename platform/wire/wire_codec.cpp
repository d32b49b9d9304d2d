/*
 * Turns the store's values, queries, writes and documents into CBOR and back. Encoding goes
 * through cborOf and cborOfMap, which call each other down a nested value; decoding goes through
 * Decoder, whose depth argument limits nesting and whose flag says whether transforms may stand
 * there. Input is checked as it is read: what does not fit goes to refuse, which throws WireError,
 * so a caller gets a whole result or none. The name tables and key constants serve both
 * directions. The field readers at the end are shared with the other message code.
 */
#include "platform/wire/wire_codec.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/field_value.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"

#include <QVariantMap>
#include <QtEndian>
#include <QtCborCommon>

#include <algorithm>
#include <array>
#include <limits>

namespace wire {

using docstore::Value;

namespace {

// Segments of one field path: far past any document's depth, so that only
// hostile input reaches it, while a filter on a deep field that no document
// has still answers nothing rather than an error.
constexpr qsizetype kMaxFieldSegments = 100;
constexpr qint32 kMaxNanoseconds = 999'999'999;

// Keys of the maps below, used by writer and reader alike. kValue and kValues are different keys:
// a filter's single operand and a cursor's list.
const QLatin1String kKind("kind");
const QLatin1String kPath("path");
const QLatin1String kData("data");
const QLatin1String kMergeFields("mergeFields");
const QLatin1String kVersion("version");
const QLatin1String kCreateTime("createTime");
const QLatin1String kUpdateTime("updateTime");
const QLatin1String kCollectionPath("collectionPath");
const QLatin1String kCollectionGroup("collectionGroup");
const QLatin1String kFilters("filters");
const QLatin1String kOrderBy("orderBy");
const QLatin1String kLimit("limit");
const QLatin1String kLimitToLast("limitToLast");
const QLatin1String kStart("start");
const QLatin1String kEnd("end");
const QLatin1String kField("field");
const QLatin1String kOp("op");
const QLatin1String kValue("value");
const QLatin1String kAnd("and");
const QLatin1String kOr("or");
const QLatin1String kValues("values");
const QLatin1String kInclusive("inclusive");
const QLatin1String kFromDocument("fromDocument");
const QLatin1String kAscending("asc");
const QLatin1String kDescending("desc");

// Eight bytes of seconds followed by four of nanoseconds.
constexpr qsizetype kTimestampBytes = 12;

struct OpName {
    docstore::Op op;
    QLatin1String name;
};
// Read in both directions: filterToCbor looks an operator up by op, filterFromCbor by name. The
// writer uses the row it finds without testing for the end, so an operator added to docstore::Op
// needs a row here.
const std::array<OpName, 10> kOpNames {{
    {docstore::Op::Equal, QLatin1String("==")},
    {docstore::Op::NotEqual, QLatin1String("!=")},
    {docstore::Op::Less, QLatin1String("<")},
    {docstore::Op::LessOrEqual, QLatin1String("<=")},
    {docstore::Op::Greater, QLatin1String(">")},
    {docstore::Op::GreaterOrEqual, QLatin1String(">=")},
    {docstore::Op::ArrayContains, QLatin1String("array-contains")},
    {docstore::Op::ArrayContainsAny, QLatin1String("array-contains-any")},
    {docstore::Op::In, QLatin1String("in")},
    {docstore::Op::NotIn, QLatin1String("not-in")},
}};

struct TransformName {
    docstore::FieldTransform::Kind kind;
    QLatin1String name;
};
// Here too the writer takes the found row unchecked, so a new kind needs a row. Its operand rule
// must be added as well, in the hasOperand test of Decoder::tagged and in the Transform case of
// cborOf.
const std::array<TransformName, 5> kTransformNames {{
    {docstore::FieldTransform::Kind::ServerTimestamp, QLatin1String("serverTimestamp")},
    {docstore::FieldTransform::Kind::Delete, QLatin1String("delete")},
    {docstore::FieldTransform::Kind::ArrayUnion, QLatin1String("arrayUnion")},
    {docstore::FieldTransform::Kind::ArrayRemove, QLatin1String("arrayRemove")},
    {docstore::FieldTransform::Kind::Increment, QLatin1String("increment")},
}};

const std::array<std::pair<docstore::WriteOperation::Kind, QLatin1String>, 4> kWriteKinds {{
    {docstore::WriteOperation::Kind::Set, QLatin1String("set")},
    {docstore::WriteOperation::Kind::Merge, QLatin1String("merge")},
    {docstore::WriteOperation::Kind::Update, QLatin1String("update")},
    {docstore::WriteOperation::Kind::Delete, QLatin1String("delete")},
}};

// Marked noreturn so that functions with a result may end in a call to it, as coordinate and
// Decoder::tagged do, and so that code after a failed check can count on the check having held.
[[noreturn]] void refuse(const QString& message) { throw WireError::invalid(message); }

QString typeName(const QCborValue& v)
{
    switch (v.type()) {
    case QCborValue::Integer: return QStringLiteral("an integer");
    case QCborValue::ByteArray: return QStringLiteral("bytes");
    case QCborValue::String: return QStringLiteral("text");
    case QCborValue::Array: return QStringLiteral("an array");
    case QCborValue::Map: return QStringLiteral("a map");
    case QCborValue::Tag: return QStringLiteral("tag %1").arg(quint64(v.tag()));
    case QCborValue::False:
    case QCborValue::True: return QStringLiteral("a boolean");
    case QCborValue::Null: return QStringLiteral("null");
    case QCborValue::Undefined: return QStringLiteral("undefined");
    case QCborValue::Double: return QStringLiteral("a double");
    case QCborValue::Invalid: return QStringLiteral("nothing");
    default:
        // Qt turns some registered tags (dates, URLs, UUIDs, patterns) into
        // types of its own; none of them is a store value.
        return v.isSimpleType() ? QStringLiteral("a simple value") : QStringLiteral("a tagged value");
    }
}

// Decoding state shared by the parts of one value or query.
struct Decoder {
    // Where transforms may stand: in writes and queries, not in documents.
    bool allowTransforms = true;

    // depth is the level the value stands at, and where is the phrase that opens an error message,
    // such as "A write's data". For array and map, depth is the level of the elements, not of the
    // container.
    Value value(const QCborValue& c, int depth, QStringView where) const;
    docstore::Map map(const QCborValue& c, int depth, QStringView where) const;
    docstore::Array array(const QCborArray& a, int depth, QStringView where) const;
    Value tagged(const QCborValue& c, int depth, QStringView where) const;
};

docstore::Array Decoder::array(const QCborArray& a, int depth, QStringView where) const
{
    docstore::Array out;
    out.reserve(size_t(a.size()));
    for (const QCborValue& e : a)
        out.push_back(value(e, depth, where));
    return out;
}

// Reads a map whose keys are text. CBOR allows other key types, and a decoded QCborMap can hold
// the same key twice, so both are checked here.
docstore::Map Decoder::map(const QCborValue& c, int depth, QStringView where) const
{
    if (!c.isMap())
        refuse(QStringLiteral("%1 must be a map, not %2").arg(where, typeName(c)));
    const QCborMap m = c.toMap();
    docstore::Map out;
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        const QCborValue key = it.key();
        if (!key.isString())
            refuse(QStringLiteral("%1 has a key that is %2, not text").arg(where, typeName(key)));
        QString k = key.toString();
        Value v = value(it.value(), depth, where);
        // try_emplace leaves an existing entry alone and returns false, which turns a repeated key
        // into an error instead of letting one of the two values win. The message takes the text
        // from key again because k has been handed over by then.
        if (!out.try_emplace(std::move(k), std::move(v)).second)
            refuse(QStringLiteral("%1 has the key \"%2\" twice").arg(where, key.toString().left(64)));
    }
    return out;
}

Value Decoder::value(const QCborValue& c, int depth, QStringView where) const
{
    // Tested before going down, so that the recursion stops at the limit however deep the input
    // is. A value at level kMaxDepth itself still passes.
    if (depth > docstore::ops::kMaxDepth)
        refuse(QStringLiteral("%1 is nested deeper than %2 levels").arg(where).arg(docstore::ops::kMaxDepth));
    switch (c.type()) {
    case QCborValue::Null: return Value();
    case QCborValue::False: return Value(false);
    case QCborValue::True: return Value(true);
    case QCborValue::Integer: return Value(c.toInteger());
    case QCborValue::Double: return Value(c.toDouble());
    case QCborValue::String: return Value(c.toString());
    case QCborValue::ByteArray: return Value(docstore::Bytes(c.toByteArray()));
    // A container's contents stand one level below it. Read from level 1, [[5]] has the outer
    // array at 1, the inner one at 2 and the 5 at 3.
    case QCborValue::Array: return Value(array(c.toArray(), depth + 1, where));
    case QCborValue::Map: return Value(map(c, depth + 1, where));
    case QCborValue::Tag: return tagged(c, depth, where);
    // Besides undefined and simple values, the types Qt makes out of registered tags end here:
    // their type() is not Tag, so tagged does not see them.
    default: refuse(QStringLiteral("%1 holds %2, which is not a value").arg(where, typeName(c)));
    }
}

double coordinate(const QCborValue& c, QStringView where)
{
    if (c.isDouble() || c.isInteger())
        return c.toDouble();
    refuse(QStringLiteral("%1 has a coordinate that is %2, not a number").arg(where, typeName(c)));
}

// Reads the store types that CBOR has no plain form for, each under its own tag with a fixed shape
// of content. A tag without a case here falls through to the refusal at the end.
Value Decoder::tagged(const QCborValue& c, int depth, QStringView where) const
{
    const quint64 tag = quint64(c.tag());
    const QCborValue content = c.taggedValue();
    switch (tag) {
    case tags::kTimestamp: return Value(timestampFromCbor(c));
    case tags::kReference:
        if (!content.isString())
            refuse(QStringLiteral("%1 has a reference that is %2, not text").arg(where, typeName(content)));
        return Value(docstore::DocumentPath(content.toString()));
    case tags::kGeoPoint: {
        const QCborArray a = content.toArray();
        if (!content.isArray() || a.size() != 2)
            refuse(QStringLiteral("%1 has a geo point that is not [latitude, longitude]").arg(where));
        // Unchecked, as the store reads its own files: an out-of-range point
        // in a write is refused by the store with its own message.
        return Value(docstore::GeoPoint::unchecked(coordinate(a.at(0), where), coordinate(a.at(1), where)));
    }
    // A transform is [kind] or [kind, operand]: serverTimestamp and delete stand alone, arrayUnion
    // and arrayRemove take an array, increment a number.
    case tags::kTransform: {
        if (!allowTransforms)
            refuse(QStringLiteral("%1 holds a transform where only a value is allowed").arg(where));
        const QCborArray a = content.toArray();
        if (!content.isArray() || a.isEmpty() || !a.at(0).isString())
            refuse(QStringLiteral("%1 has a transform that is not [kind, operand]").arg(where));
        const QString kind = a.at(0).toString();
        const auto named = std::find_if(kTransformNames.begin(), kTransformNames.end(),
            [&](const TransformName& t) { return t.name == kind; });
        if (named == kTransformNames.end())
            refuse(QStringLiteral("%1 has an unknown transform \"%2\"").arg(where, kind.left(64)));
        using Kind = docstore::FieldTransform::Kind;
        const bool hasOperand = named->kind != Kind::ServerTimestamp && named->kind != Kind::Delete;
        // The array's size counts the kind as well, hence 2 or 1 here and size() - 1 in the
        // message: ["delete", 5] is refused as having 1 operands instead of 0.
        if (a.size() != (hasOperand ? 2 : 1))
            refuse(QStringLiteral("%1 has the transform \"%2\" with %3 operands instead of %4")
                       .arg(where, kind).arg(a.size() - 1).arg(hasOperand ? 1 : 0));
        switch (named->kind) {
        case Kind::ServerTimestamp: return docstore::FieldValue::serverTimestamp();
        case Kind::Delete: return docstore::FieldValue::deleteField();
        case Kind::ArrayUnion:
        case Kind::ArrayRemove: {
            if (!a.at(1).isArray())
                refuse(QStringLiteral("%1 has the transform \"%2\" with elements that are not an array").arg(where, kind));
            // The elements count as the array elements they become.
            Decoder inner {false};
            // inner refuses transforms, so an arrayUnion cannot hold an increment, for example.
            // For a transform at level 1 the elements are read at level 2.
            docstore::Array elements = inner.array(a.at(1).toArray(), depth + 1, where);
            return named->kind == Kind::ArrayUnion ? docstore::FieldValue::arrayUnion(std::move(elements))
                                                   : docstore::FieldValue::arrayRemove(std::move(elements));
        }
        case Kind::Increment: {
            const QCborValue by = a.at(1);
            if (by.isInteger())
                return docstore::FieldValue::increment(by.toInteger());
            if (by.isDouble())
                return docstore::FieldValue::increment(by.toDouble());
            refuse(QStringLiteral("%1 has an increment by %2, not a number").arg(where, typeName(by)));
        }
        }
        break;
    }
    default: break;
    }
    refuse(QStringLiteral("%1 has an unknown tag %2").arg(where).arg(tag));
}

// Declared ahead because the encoders for values, arrays and maps call one another. Depth starts
// at 0 for the outermost value and grows by one for what stands in an array or map.
QCborValue cborOf(const Value& v, int depth = 0);
QCborMap cborOfMap(const docstore::Map& map, int depth);

QCborArray cborOf(const docstore::Array& a, int depth)
{
    QCborArray out;
    for (const Value& e : a)
        out.append(cborOf(e, depth + 1));
    return out;
}

// The store refuses values nested past its limit before they are written,
// but a value built by hand can be nested far deeper: encoding it must not
// exhaust the stack, and no frame could carry it anyway.
QCborValue cborOf(const Value& v, int depth)
{
    if (depth > kMaxFrameNesting)
        throw WireError::invalid(QStringLiteral("A value nested deeper than %1 levels cannot be sent").arg(kMaxFrameNesting));
    switch (v.type()) {
    case Value::Type::Null: return QCborValue(nullptr);
    case Value::Type::Boolean: return QCborValue(v.toBool());
    case Value::Type::Integer: return QCborValue(v.toInteger());
    case Value::Type::Double: return QCborValue(v.toDouble());
    case Value::Type::Timestamp: return toCbor(*v.asTimestamp());
    case Value::Type::String: return QCborValue(v.toString());
    case Value::Type::Bytes: return QCborValue(v.asBytes()->data);
    case Value::Type::Reference: return QCborValue(QCborTag(tags::kReference), v.asReference()->path);
    case Value::Type::GeoPoint: {
        const docstore::GeoPoint g = *v.asGeoPoint();
        return QCborValue(QCborTag(tags::kGeoPoint), QCborArray {g.latitude, g.longitude});
    }
    case Value::Type::Array: return cborOf(v.toArray(), depth);
    case Value::Type::Map: return cborOfMap(v.toMap(), depth);
    case Value::Type::Transform: {
        const docstore::FieldTransform* t = v.transform();
        const auto named = std::find_if(kTransformNames.begin(), kTransformNames.end(),
            [&](const TransformName& n) { return n.kind == t->kind; });
        QCborArray a {QString(named->name)};
        using Kind = docstore::FieldTransform::Kind;
        // Kinds without an operand stay a one-item array, which is the size tagged demands of
        // them. The elements go in as one nested array, not as further items: arrayUnion of 1 and
        // 2 becomes ["arrayUnion", [1, 2]].
        if (t->kind == Kind::ArrayUnion || t->kind == Kind::ArrayRemove)
            a.append(cborOf(t->elements, depth));
        else if (t->kind == Kind::Increment)
            a.append(cborOf(t->operand, depth));
        return QCborValue(QCborTag(tags::kTransform), a);
    }
    }
    return {};
}

QCborMap cborOfMap(const docstore::Map& map, int depth)
{
    // QCborMap::insert looks for the key first, which makes a map of many
    // keys quadratic to build (seconds for a document of 40,000 fields);
    // fromVariantMap appends without looking, and the keys are unique
    // already. Small maps skip the detour through QVariant.
    constexpr size_t kInsertedOneByOne = 16;
    if (map.size() <= kInsertedOneByOne) {
        QCborMap out;
        for (const auto& [k, v] : map)
            out.insert(k, cborOf(v, depth + 1));
        return out;
    }
    QVariantMap values;
    for (const auto& [k, v] : map)
        values.insert(k, QVariant::fromValue(cborOf(v, depth + 1)));
    return QCborMap::fromVariantMap(values);
}

// Gives the value of a key that must be there. QCborMap::value answers undefined for an absent
// key, so a key sent with undefined counts as missing too, while null passes and is left to the
// caller.
QCborValue fieldOrThrow(const QCborMap& map, QLatin1String key)
{
    QCborValue v = map.value(key);
    if (v.isUndefined())
        refuse(QStringLiteral("The \"%1\" field is missing").arg(key));
    return v;
}

// Absent reads as false. Null is not absent: it fails the type check like other non-boolean
// values.
bool optionalBool(const QCborMap& map, QLatin1String key)
{
    const QCborValue v = map.value(key);
    if (v.isUndefined())
        return false;
    if (!v.isBool())
        refuse(QStringLiteral("The \"%1\" field must be a boolean, not %2").arg(key, typeName(v)));
    return v.toBool();
}

QString optionalText(const QCborMap& map, QLatin1String key)
{
    const QCborValue v = map.value(key);
    if (v.isUndefined())
        return {};
    if (!v.isString())
        refuse(QStringLiteral("The \"%1\" field must be text, not %2").arg(key, typeName(v)));
    return v.toString();
}

// Checks that c is a map and stores it in the caller's holder. The reference returned is to
// holder, so holder must outlive its use and not be reassigned meanwhile.
const QCborMap& requireMap(const QCborValue& c, QCborMap& holder, QStringView what)
{
    if (!c.isMap())
        refuse(QStringLiteral("%1 must be a map, not %2").arg(what, typeName(c)));
    holder = c.toMap();
    return holder;
}

// The count is tested before a caller reserves room or decodes an element. maxCount itself is
// allowed: with 2, two elements pass and three are refused.
QCborArray requireArray(const QCborValue& c, qsizetype maxCount, QStringView what)
{
    if (!c.isArray())
        refuse(QStringLiteral("%1 must be an array, not %2").arg(what, typeName(c)));
    QCborArray a = c.toArray();
    if (a.size() > maxCount)
        refuse(QStringLiteral("%1 has %2 elements, more than %3").arg(what).arg(a.size()).arg(maxCount));
    return a;
}

// Encodes a list through the toCbor overload for its element type. That overload must be declared
// above this template: the element types live in docstore, so argument-dependent lookup does not
// search wire for one declared later.
template <typename T>
QCborArray arrayOf(const std::vector<T>& items)
{
    QCborArray out;
    for (const T& item : items)
        out.append(toCbor(item));
    return out;
}

// Decodes a list item by item, in order, into a vector of whatever decode returns. One bad item
// throws out of the loop, so a list is read whole or not at all.
template <typename Decode>
auto listFrom(const QCborValue& cbor, qsizetype maxCount, QStringView what, Decode decode)
{
    const QCborArray list = requireArray(cbor, maxCount, what);
    std::vector<decltype(decode(QCborValue()))> out;
    out.reserve(size_t(list.size()));
    for (const QCborValue& item : list)
        out.push_back(decode(item));
    return out;
}

// Writes a comparison as three keys and a group as one key that names its kind: age >= 18 becomes
// {"field": ["age"], "op": ">=", "value": 18}, while an or of filters becomes {"or": [...]}.
QCborMap filterToCbor(const docstore::Filter& f)
{
    QCborMap out;
    switch (f.kind) {
    case docstore::Filter::Kind::Field: {
        out.insert(kField, toCbor(f.fieldPath));
        const auto named = std::find_if(kOpNames.begin(), kOpNames.end(), [&](const OpName& n) { return n.op == f.op; });
        out.insert(kOp, QString(named->name));
        out.insert(kValue, cborOf(f.value));
        break;
    }
    case docstore::Filter::Kind::And:
    case docstore::Filter::Kind::Or: {
        QCborArray children;
        for (const docstore::Filter& c : f.children)
            children.append(filterToCbor(c));
        out.insert(f.kind == docstore::Filter::Kind::And ? kAnd : kOr, children);
        break;
    }
    }
    return out;
}

// depth counts the groups around this filter, and nodes the filters read so far in the whole
// query; nodes is passed by reference so that sibling branches add to one total.
docstore::Filter filterFromCbor(const QCborValue& c, int depth, qsizetype& nodes)
{
    // Groups count as well as comparisons: an "and" of two comparisons adds 3. Counting first
    // refuses an oversized query before more of it is read.
    if (++nodes > kMaxFilters)
        refuse(QStringLiteral("A query has more than %1 filters").arg(kMaxFilters));
    QCborMap holder;
    const QCborMap& m = requireMap(c, holder, u"A filter");
    const bool isAnd = m.contains(kAnd), isOr = m.contains(kOr), isField = m.contains(kField);
    // The key that is present tells the kind, so none or two of them leave it undecided. Past this
    // check, a filter that is neither isField nor isAnd is an "or".
    if (int(isAnd) + int(isOr) + int(isField) != 1)
        refuse(QStringLiteral("A filter must have exactly one of \"field\", \"and\" and \"or\""));
    if (isField) {
        docstore::Filter f;
        f.kind = docstore::Filter::Kind::Field;
        f.fieldPath = fieldPathFromCbor(m.value(kField));
        const QString op = textField(m, kOp);
        const auto named = std::find_if(kOpNames.begin(), kOpNames.end(), [&](const OpName& n) { return n.name == op; });
        if (named == kOpNames.end())
            refuse(QStringLiteral("A filter has an unknown operator \"%1\"").arg(op.left(64)));
        f.op = named->op;
        // As the store counts it: a list's elements stand where the field's
        // own value would.
        const bool list = f.op == docstore::Op::In || f.op == docstore::Op::NotIn || f.op == docstore::Op::ArrayContainsAny;
        // For "==" with 5, the 5 is read at level 1. For "in" with [5, 6], the array is read at
        // level 0, which puts 5 and 6 at level 1 as well.
        f.value = Decoder {}.value(fieldOrThrow(m, kValue), list ? 0 : 1, u"A filter value");
        return f;
    }
    // Placed after the field case, so it limits groups alone: a comparison may stand at level
    // kMaxFilterDepth, a group must be above it.
    if (depth >= kMaxFilterDepth)
        refuse(QStringLiteral("A filter is nested deeper than %1 levels").arg(kMaxFilterDepth));
    const QCborArray children = requireArray(m.value(isAnd ? kAnd : kOr), kMaxFilters, u"A filter's list");
    docstore::Filter f;
    f.kind = isAnd ? docstore::Filter::Kind::And : docstore::Filter::Kind::Or;
    f.children.reserve(size_t(children.size()));
    for (const QCborValue& child : children)
        f.children.push_back(filterFromCbor(child, depth + 1, nodes));
    return f;
}

QCborMap boundToCbor(const docstore::Bound& b)
{
    QCborMap out;
    out.insert(kValues, cborOf(b.values, 0));
    out.insert(kInclusive, b.inclusive);
    out.insert(kFromDocument, b.fromDocument);
    return out;
}

docstore::Bound boundFromCbor(const QCborValue& c)
{
    QCborMap holder;
    const QCborMap& m = requireMap(c, holder, u"A cursor");
    docstore::Bound b;
    // Allows one value more than a query may have orderBy entries. The values start at level 1,
    // like a filter's plain operand.
    b.values = Decoder {}.array(requireArray(fieldOrThrow(m, kValues), kMaxOrderBy + 1, u"A cursor's values"), 1,
        u"A cursor value");
    // Absent means true here, while optionalBool gives false for an absent key, so this flag is
    // read by hand.
    const QCborValue inclusive = m.value(kInclusive);
    if (!inclusive.isUndefined() && !inclusive.isBool())
        refuse(QStringLiteral("The \"inclusive\" field must be a boolean, not %1").arg(typeName(inclusive)));
    b.inclusive = inclusive.isUndefined() ? true : inclusive.toBool();
    b.fromDocument = optionalBool(m, kFromDocument);
    return b;
}

docstore::Timestamp timeField(const QCborMap& m, QLatin1String key)
{
    return timestampFromCbor(fieldOrThrow(m, key));
}

} // namespace

QCborValue toCbor(const docstore::Value& value) { return cborOf(value); }

QCborMap toCbor(const docstore::Map& map) { return cborOfMap(map, 0); }

// Reading counts levels from 1 and stops past docstore::ops::kMaxDepth; writing counts from 0 and
// stops past kMaxFrameNesting.
docstore::Value valueFromCbor(const QCborValue& cbor) { return Decoder {}.value(cbor, 1, u"A value"); }

// The outer map is not counted as a level: in {"a": {"b": 5}} the inner map stands at 1 and the 5
// at 2.
docstore::Map mapFromCbor(const QCborValue& cbor) { return Decoder {}.map(cbor, 1, u"Data"); }

// Packs the time into 12 bytes, big-endian: the seconds as a signed 64-bit number, then the
// nanoseconds as an unsigned 32-bit one. -1 second and 500,000,000 nanoseconds give eight bytes FF
// followed by 1D CD 65 00.
QCborValue toCbor(const docstore::Timestamp& time)
{
    char bytes[kTimestampBytes];
    qToBigEndian(time.seconds, bytes);
    qToBigEndian(quint32(time.nanoseconds), bytes + 8);
    return QCborValue(QCborTag(tags::kTimestamp), QByteArray(bytes, kTimestampBytes));
}

// The checks go from the outside in: tag, content type, length, then the range of the nanoseconds.
// Both Decoder::tagged and timeField rely on them and add none of their own.
docstore::Timestamp timestampFromCbor(const QCborValue& cbor)
{
    if (!cbor.isTag() || quint64(cbor.tag()) != tags::kTimestamp)
        refuse(QStringLiteral("A timestamp must be tag %1, not %2").arg(tags::kTimestamp).arg(typeName(cbor)));
    const QCborValue content = cbor.taggedValue();
    if (!content.isByteArray())
        refuse(QStringLiteral("A timestamp must hold bytes, not %1").arg(typeName(content)));
    const QByteArray bytes = content.toByteArray();
    // The reads below take 8 bytes at offset 0 and 4 at offset 8 without looking at the length, so
    // it has to be exact before them.
    if (bytes.size() != kTimestampBytes)
        refuse(QStringLiteral("A timestamp must be %1 bytes, not %2").arg(kTimestampBytes).arg(bytes.size()));
    // Read unsigned, so that one upper limit is enough: bytes that would be -1 as a signed number
    // read as 4294967295 and are refused.
    const quint32 nanos = qFromBigEndian<quint32>(bytes.constData() + 8);
    if (nanos > quint32(kMaxNanoseconds))
        refuse(QStringLiteral("A timestamp's nanoseconds must lie from 0 to %1, not %2").arg(kMaxNanoseconds).arg(nanos));
    return {qFromBigEndian<qint64>(bytes.constData()), qint32(nanos)};
}

// The segments go as separate texts, not joined with dots, so a key that holds a dot needs no
// escape: ["a.b", "c"] stays two segments.
QCborArray toCbor(const docstore::FieldPath& field) { return QCborArray::fromStringList(field.segments()); }

docstore::FieldPath fieldPathFromCbor(const QCborValue& cbor)
{
    const QStringList segments = textListFromCbor(cbor, kMaxFieldSegments);
    if (segments.isEmpty())
        refuse(QStringLiteral("A field path needs at least one key"));
    // A null QString compares equal to an empty one, so this finds empty keys wherever they stand
    // in the path.
    if (segments.contains(QString()))
        refuse(QStringLiteral("A field path key may not be empty"));
    return docstore::FieldPath::of(segments);
}

// Optional parts go out only when set, so a plain query is a map with the one key collectionPath,
// which queryFromCbor demands.
QCborMap toCbor(const docstore::QueryDefinition& query)
{
    QCborMap out;
    out.insert(kCollectionPath, query.collectionPath);
    if (!query.collectionGroup.isEmpty())
        out.insert(kCollectionGroup, query.collectionGroup);
    if (!query.filters.empty()) {
        QCborArray filters;
        for (const docstore::Filter& f : query.filters)
            filters.append(filterToCbor(f));
        out.insert(kFilters, filters);
    }
    if (!query.orderBy.empty()) {
        QCborArray orders;
        for (const docstore::OrderBy& o : query.orderBy)
            orders.append(QCborArray {toCbor(o.field),
                QString(o.direction == docstore::Direction::Ascending ? kAscending : kDescending)});
        out.insert(kOrderBy, orders);
    }
    if (query.limit)
        out.insert(kLimit, *query.limit);
    if (query.limitToLast)
        out.insert(kLimitToLast, true);
    if (query.start)
        out.insert(kStart, boundToCbor(*query.start));
    if (query.end)
        out.insert(kEnd, boundToCbor(*query.end));
    return out;
}

// Reads the map that toCbor writes for a query. An absent optional key leaves its member as q
// starts out; a key that is there with null is not absent and is refused by its type check.
docstore::QueryDefinition queryFromCbor(const QCborValue& cbor)
{
    QCborMap holder;
    const QCborMap& m = requireMap(cbor, holder, u"A query");
    docstore::QueryDefinition q;
    q.collectionPath = textField(m, kCollectionPath);
    q.collectionGroup = optionalText(m, kCollectionGroup);
    if (const QCborValue filters = m.value(kFilters); !filters.isUndefined()) {
        // One counter for the whole query, across its top-level filters: two "or" groups of three
        // comparisons come to 8.
        qsizetype nodes = 0;
        const QCborArray list = requireArray(filters, kMaxFilters, u"A query's filters");
        q.filters.reserve(size_t(list.size()));
        for (const QCborValue& f : list)
            q.filters.push_back(filterFromCbor(f, 0, nodes));
    }
    if (const QCborValue orders = m.value(kOrderBy); !orders.isUndefined()) {
        const QCborArray list = requireArray(orders, kMaxOrderBy, u"A query's orderBy");
        for (const QCborValue& o : list) {
            // The limit of 2 refuses a longer array; the size test below then catches one that is
            // empty or has a single element.
            const QCborArray pair = requireArray(o, 2, u"An orderBy");
            if (pair.size() != 2 || !pair.at(1).isString())
                refuse(QStringLiteral("An orderBy must be [field, \"asc\" or \"desc\"]"));
            const QString dir = pair.at(1).toString();
            if (dir != kAscending && dir != kDescending)
                refuse(QStringLiteral("An orderBy has the unknown direction \"%1\"").arg(dir.left(64)));
            q.orderBy.push_back({fieldPathFromCbor(pair.at(0)),
                dir == kAscending ? docstore::Direction::Ascending : docstore::Direction::Descending});
        }
    }
    if (const QCborValue limit = m.value(kLimit); !limit.isUndefined()) {
        if (!limit.isInteger())
            refuse(QStringLiteral("A query's limit must be an integer, not %1").arg(typeName(limit)));
        q.limit = limit.toInteger();
    }
    q.limitToLast = optionalBool(m, kLimitToLast);
    if (const QCborValue start = m.value(kStart); !start.isUndefined())
        q.start = boundFromCbor(start);
    if (const QCborValue end = m.value(kEnd); !end.isUndefined())
        q.end = boundFromCbor(end);
    return q;
}

QCborMap toCbor(const docstore::WriteOperation& write)
{
    QCborMap out;
    const auto kind = std::find_if(kWriteKinds.begin(), kWriteKinds.end(), [&](const auto& k) { return k.first == write.kind; });
    out.insert(kKind, QString(kind->second));
    out.insert(kPath, write.path);
    if (write.kind != docstore::WriteOperation::Kind::Delete)
        out.insert(kData, toCbor(write.data));
    // Tested by the flag, not by whether the list is empty: an empty list of merge fields is sent
    // as such and stays distinct from none given, and writeFromCbor sets the flag for it again.
    if (write.hasMergeFields) {
        QCborArray fields;
        for (const docstore::FieldPath& f : write.mergeFields)
            fields.append(toCbor(f));
        out.insert(kMergeFields, fields);
    }
    return out;
}

docstore::WriteOperation writeFromCbor(const QCborValue& cbor)
{
    QCborMap holder;
    const QCborMap& m = requireMap(cbor, holder, u"A write");
    docstore::WriteOperation w;
    const QString kind = textField(m, kKind);
    const auto named = std::find_if(kWriteKinds.begin(), kWriteKinds.end(), [&](const auto& k) { return k.second == kind; });
    if (named == kWriteKinds.end())
        refuse(QStringLiteral("A write has the unknown kind \"%1\"").arg(kind.left(64)));
    w.kind = named->first;
    w.path = textField(m, kPath);
    const QCborValue data = m.value(kData);
    if (w.kind == docstore::WriteOperation::Kind::Delete) {
        if (!data.isUndefined())
            refuse(QStringLiteral("A delete carries no data"));
    } else {
        // Transforms may stand in a write's data, which Decoder {} allows by default; the fields
        // stand at level 1.
        w.data = Decoder {}.map(fieldOrThrow(m, kData), 1, u"A write's data");
    }
    if (const QCborValue fields = m.value(kMergeFields); !fields.isUndefined()) {
        if (w.kind != docstore::WriteOperation::Kind::Merge)
            refuse(QStringLiteral("Only a merge has merge fields"));
        // As many as the data has leaves: the frame's size bounds them.
        const QCborArray list = requireArray(fields, std::numeric_limits<qsizetype>::max(), u"A write's merge fields");
        w.mergeFields.reserve(size_t(list.size()));
        for (const QCborValue& f : list)
            w.mergeFields.push_back(fieldPathFromCbor(f));
        w.hasMergeFields = true;
    }
    return w;
}

QCborArray toCbor(const std::vector<docstore::WriteOperation>& writes) { return arrayOf(writes); }

std::vector<docstore::WriteOperation> writesFromCbor(const QCborValue& cbor)
{
    return listFrom(cbor, kMaxWrites, u"A commit's writes", [](const QCborValue& w) { return writeFromCbor(w); });
}

QCborMap toCbor(const docstore::ReadVersion& read)
{
    QCborMap out;
    out.insert(kPath, read.path);
    out.insert(kVersion, read.version);
    return out;
}

docstore::ReadVersion readVersionFromCbor(const QCborValue& cbor)
{
    QCborMap holder;
    const QCborMap& m = requireMap(cbor, holder, u"A read version");
    return {textField(m, kPath), integerField(m, kVersion)};
}

QCborArray toCbor(const std::vector<docstore::ReadVersion>& reads) { return arrayOf(reads); }

std::vector<docstore::ReadVersion> readVersionsFromCbor(const QCborValue& cbor)
{
    return listFrom(cbor, kMaxExpected, u"A commit's expected versions",
                    [](const QCborValue& r) { return readVersionFromCbor(r); });
}

QCborMap toCbor(const docstore::StoredDocument& doc)
{
    QCborMap out;
    out.insert(kPath, doc.path);
    out.insert(kData, toCbor(doc.data));
    out.insert(kCreateTime, toCbor(doc.createTime));
    out.insert(kUpdateTime, toCbor(doc.updateTime));
    out.insert(kVersion, doc.version);
    return out;
}

docstore::StoredDocument storedDocumentFromCbor(const QCborValue& cbor)
{
    QCborMap holder;
    const QCborMap& m = requireMap(cbor, holder, u"A document");
    docstore::StoredDocument doc;
    doc.path = textField(m, kPath);
    // A stored document holds finished values, so a transform in its data is refused, nested ones
    // included.
    doc.data = Decoder {false}.map(fieldOrThrow(m, kData), 1, u"A document's data");
    doc.createTime = timeField(m, kCreateTime);
    doc.updateTime = timeField(m, kUpdateTime);
    doc.version = integerField(m, kVersion);
    return doc;
}

QCborArray toCbor(const std::vector<docstore::StoredDocument>& docs) { return arrayOf(docs); }

std::vector<docstore::StoredDocument> storedDocumentsFromCbor(const QCborValue& cbor)
{
    return listFrom(cbor, std::numeric_limits<qsizetype>::max(), u"A list of documents",
                    [](const QCborValue& d) { return storedDocumentFromCbor(d); });
}

QString textField(const QCborMap& map, QLatin1String key)
{
    const QCborValue v = fieldOrThrow(map, key);
    if (!v.isString())
        refuse(QStringLiteral("The \"%1\" field must be text, not %2").arg(key, typeName(v)));
    return v.toString();
}

// Both ends of the range are allowed: from 0 to 10, 10 passes and 11 is refused. A double is
// refused by type, even one with a whole value such as 3.0.
qint64 integerField(const QCborMap& map, QLatin1String key, qint64 min, qint64 max)
{
    const QCborValue v = fieldOrThrow(map, key);
    if (!v.isInteger())
        refuse(QStringLiteral("The \"%1\" field must be an integer, not %2").arg(key, typeName(v)));
    const qint64 i = v.toInteger();
    if (i < min || i > max)
        refuse(QStringLiteral("The \"%1\" field must lie from %2 to %3, not %4").arg(key).arg(min).arg(max).arg(i));
    return i;
}

QCborMap mapField(const QCborMap& map, QLatin1String key)
{
    const QCborValue v = fieldOrThrow(map, key);
    if (!v.isMap())
        refuse(QStringLiteral("The \"%1\" field must be a map, not %2").arg(key, typeName(v)));
    return v.toMap();
}

QCborArray arrayField(const QCborMap& map, QLatin1String key)
{
    const QCborValue v = fieldOrThrow(map, key);
    if (!v.isArray())
        refuse(QStringLiteral("The \"%1\" field must be an array, not %2").arg(key, typeName(v)));
    return v.toArray();
}

// Gives the other message code access to fieldOrThrow. The type is not looked at, so null comes
// through, which GetResult::fromMap needs for a document that does not exist.
QCborValue anyField(const QCborMap& map, QLatin1String key) { return fieldOrThrow(map, key); }

// Empty texts pass here; a caller that cannot take them, like fieldPathFromCbor, checks for
// itself. The count is bounded before room for the list is reserved.
QStringList textListFromCbor(const QCborValue& cbor, qsizetype maxCount)
{
    const QCborArray list = requireArray(cbor, maxCount, u"A list of text");
    QStringList out;
    out.reserve(list.size());
    for (const QCborValue& e : list) {
        if (!e.isString())
            refuse(QStringLiteral("A list of text holds %1").arg(typeName(e)));
        out.append(e.toString());
    }
    return out;
}

} // namespace wire
