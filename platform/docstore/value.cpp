/*
 * Implements a document value as a tagged union: scalars sit in the variant itself, while arrays,
 * maps and transforms hang off shared pointers to const data. Typed reads test the tag and fall
 * back when it does not match. compare() builds one order over all types on top of them, and
 * equality and map key order follow the same rules. Values holding a shared pointer pass through
 * release() when destroyed, which keeps deep nesting from exhausting the stack. The FieldValue
 * functions at the end wrap write instructions as values.
 */
#include "platform/docstore/value.h"

#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <cstring>

namespace docstore {

namespace {

// Decodes the next code point of a UTF-16 string; a lone surrogate is taken
// as its own code unit so that ordering stays total.
char32_t nextCodePoint(const QString& s, qsizetype& i)
{
    // The caller must pass i below s.size(); i moves on by two units for a full pair and by one
    // otherwise.
    const char16_t c = s[i].unicode();
    ++i;
    if (QChar::isHighSurrogate(c) && i < s.size() && QChar::isLowSurrogate(s[i].unicode())) {
        const char16_t low = s[i].unicode();
        ++i;
        return QChar::surrogateToUcs4(c, low);
    }
    return c;
}

// Two integers compare exactly, without passing through double. Otherwise both sides are widened,
// NaN sorts before every number and equals itself, and a tie between an integer and a double is
// settled in integers.
int compareNumbers(const Value& a, const Value& b)
{
    if (a.isInteger() && b.isInteger()) {
        const qint64 x = a.toInteger(), y = b.toInteger();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.toDouble(), y = b.toDouble();
    const bool nx = std::isnan(x), ny = std::isnan(y);
    if (nx || ny)
        return nx && ny ? 0 : (nx ? -1 : 1);
    if (x < y)
        return -1;
    if (x > y)
        return 1;
    // Equal as doubles; an integer beyond 2^53 may still differ from the
    // double it rounds to.
    if (a.isInteger() != b.isInteger()) {
        // For example 9007199254740993 against 9007199254740992.0: the integer rounds to the same
        // double, so both tests above fail, but here i is one more than di and the integer ranks
        // higher.
        const qint64 i = a.isInteger() ? a.toInteger() : b.toInteger();
        const double d = a.isInteger() ? b.toDouble() : a.toDouble();
        // The largest qint64 rounds up to 2^63, which no qint64 can hold. The answer must come
        // before the cast below, which would be undefined for such a value.
        if (d >= 9223372036854775808.0)
            return a.isInteger() ? -1 : 1;
        if (d < -9223372036854775808.0)
            return a.isInteger() ? 1 : -1;
        // The cast loses no fraction: d equals a converted integer, so it is whole.
        const qint64 di = qint64(d);
        const int c = i < di ? -1 : (i > di ? 1 : 0);
        return a.isInteger() ? c : -c;
    }
    return 0;
}

// Compares segment by segment, not as one string: "users/u1" sorts before "users-x/u1" because
// "users" is a prefix of "users-x", whereas a plain comparison would put '-' before '/'. When one
// path begins with the other, the shorter comes first.
int compareReferences(const QString& a, const QString& b)
{
    const QStringList sa = a.split(u'/'), sb = b.split(u'/');
    for (qsizetype i = 0; i < std::min(sa.size(), sb.size()); ++i) {
        if (const int c = Utf8Less::compareUtf8(sa[i], sb[i]))
            return c;
    }
    return sa.size() < sb.size() ? -1 : (sa.size() > sb.size() ? 1 : 0);
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

int compareDoubles(double x, double y)
{
    const bool nx = std::isnan(x), ny = std::isnan(y);
    if (nx || ny)
        return nx && ny ? 0 : (nx ? -1 : 1);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// toArray() and toMap() return references, so their fallback needs objects that outlive the call.
const Array kEmptyArray;
const Map kEmptyMap;

} // namespace

// Differs from comparing UTF-16 units once surrogates appear: U+FF5E is the unit 0xFF5E and
// U+1F600 starts with 0xD83D, yet U+FF5E must come first. The units differ, so both are decoded,
// and 0xFF5E < 0x1F600 gives -1.
int Utf8Less::compareUtf8(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Fast path: equal code units that are not surrogates.
        const char16_t ca = a[i].unicode(), cb = b[j].unicode();
        // Equal surrogates are still decoded, since the same high surrogate may begin a pair in
        // one string and stand alone in the other.
        if (ca == cb && !QChar::isSurrogate(ca)) {
            ++i;
            ++j;
            continue;
        }
        const char32_t pa = nextCodePoint(a, i), pb = nextCodePoint(b, j);
        if (pa != pb)
            return pa < pb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Rounds the seconds down so that nanoseconds never go negative, which the field-by-field ordering
// relies on. For -1500, division gives -1 and -500; the correction makes that -2 seconds and
// 500'000'000 nanoseconds.
Timestamp Timestamp::fromMillis(qint64 millis)
{
    qint64 s = millis / 1000;
    qint64 ms = millis % 1000;
    if (ms < 0) {
        ms += 1000;
        --s;
    }
    return {s, qint32(ms * 1'000'000)};
}

GeoPoint::GeoPoint(double lat, double lon)
    : latitude(lat)
    , longitude(lon)
{
    check();
}

// Starts from the default constructor and sets the fields afterwards, because the two-argument
// constructor would run check().
GeoPoint GeoPoint::unchecked(double lat, double lon)
{
    GeoPoint g;
    g.latitude = lat;
    g.longitude = lon;
    return g;
}

void GeoPoint::check() const
{
    // Written so that NaN passes both.
    if (std::abs(latitude) > 90)
        throw StoreError::invalidArgument(QStringLiteral("A latitude must lie within ±90, not %1").arg(latitude));
    if (std::abs(longitude) > 180)
        throw StoreError::invalidArgument(QStringLiteral("A longitude must lie within ±180, not %1").arg(longitude));
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) { return fromMillis(dateTime.toMSecsSinceEpoch()); }

Timestamp Timestamp::now()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    return {qint64(ns / 1'000'000'000), qint32(ns % 1'000'000'000)};
}

// Drops digits below a millisecond, so a trip through QDateTime does not keep them. It undoes
// fromMillis for negative times too: -2 seconds and 500'000'000 nanoseconds give -1500.
qint64 Timestamp::toMillis() const { return seconds * 1000 + nanoseconds / 1'000'000; }

QDateTime Timestamp::toDateTime() const { return QDateTime::fromMSecsSinceEpoch(toMillis(), QTimeZone::utc()); }

// The array moves into one shared const block; copies of this Value then share that block and only
// raise its use count.
Value::Value(Array a)
    : v_(std::make_shared<const Array>(std::move(a)))
{
}

Value::Value(Map m)
    : v_(std::make_shared<const Map>(std::move(m)))
{
}

// Runs from the destructor for arrays, maps and transforms. Freeing a container destroys its
// elements, whose destructors come back here one level deeper; the thread's level counter bounds
// that recursion.
void Value::release() noexcept
{
    // Levels of containers being freed on this thread's stack right now, and
    // the containers past kStackedLevels left for the outermost one to free.
    constexpr int kStackedLevels = 64;
    static thread_local int level = 0;
    static thread_local std::vector<Storage> later;
    // Only the shared pointers have use_count(), so a scalar yields false. A count of one means
    // the reset below really destroys the container.
    const bool sole = std::visit(
        [](const auto& held) {
            if constexpr (requires { held.use_count(); })
                return held.use_count() == 1;
            else
                return false;
        },
        v_);
    if (!sole)
        return; // someone else still holds it: nothing is freed
    // With 1000 nested arrays, the first 64 are freed on the stack and the 65th arrives at level
    // 64 and is parked. The move leaves a null pointer in v_, so the frames above unwind without
    // going deeper.
    if (level >= kStackedLevels) {
        try {
            later.push_back(std::move(v_));
            return;
        } catch (...) {
            // Without memory for the list it is freed here, as it always was.
        }
    }
    ++level;
    v_ = std::monostate();
    // Only the outermost frame drains the list. The level stays at 1 meanwhile, so nested calls
    // count from 2 and never start a drain of their own; each round frees up to 64 more levels of
    // a chain.
    if (level == 1) {
        while (!later.empty()) {
            // Taken off the list before it is freed, because freeing it may push further
            // containers and reallocate the vector.
            Storage next = std::move(later.back());
            later.pop_back();
            next = std::monostate();
        }
    }
    --level;
}

// The tag test keeps std::get from throwing. type() is a cast of the variant index, so the Type
// enumerators and the alternatives of Storage must stay in the same order.
bool Value::toBool(bool def) const { return isBool() ? std::get<bool>(v_) : def; }
qint64 Value::toInteger(qint64 def) const { return isInteger() ? std::get<qint64>(v_) : def; }
// Integers widen to double and round beyond 2^53; compareNumbers corrects for that where it
// matters.
double Value::toDouble(double def) const
{
    if (isDouble())
        return std::get<double>(v_);
    if (isInteger())
        return double(std::get<qint64>(v_));
    return def;
}
QString Value::toString(QString def) const { return isString() ? std::get<QString>(v_) : def; }
std::optional<Timestamp> Value::asTimestamp() const
{
    return isTimestamp() ? std::optional(std::get<Timestamp>(v_)) : std::nullopt;
}
std::optional<GeoPoint> Value::asGeoPoint() const
{
    return isGeoPoint() ? std::optional(std::get<GeoPoint>(v_)) : std::nullopt;
}
std::optional<DocumentPath> Value::asReference() const
{
    return isReference() ? std::optional(std::get<DocumentPath>(v_)) : std::nullopt;
}
std::optional<Bytes> Value::asBytes() const { return isBytes() ? std::optional(std::get<Bytes>(v_)) : std::nullopt; }
// Returns no copy: the reference holds only while some Value still keeps the array alive.
const Array& Value::toArray() const { return isArray() ? *std::get<std::shared_ptr<const Array>>(v_) : kEmptyArray; }
const Map& Value::toMap() const { return isMap() ? *std::get<std::shared_ptr<const Map>>(v_) : kEmptyMap; }
const FieldTransform* Value::transform() const
{
    return isTransform() ? std::get<std::shared_ptr<const FieldTransform>>(v_).get() : nullptr;
}

// Integer and Double share a rank so that compare() goes on to their numeric values instead of
// deciding by type.
int Value::typeOrder(Type t)
{
    switch (t) {
    case Type::Null: return 0;
    case Type::Boolean: return 1;
    case Type::Integer:
    case Type::Double: return 2;
    case Type::Timestamp: return 3;
    case Type::String: return 4;
    case Type::Bytes: return 5;
    case Type::Reference: return 6;
    case Type::GeoPoint: return 7;
    case Type::Array: return 8;
    case Type::Map: return 9;
    case Type::Transform: return 10;
    }
    return 10;
}

// The ranks decide first. Past that test both sides have the same type, or are both numbers, so
// the std::get calls on b match what it holds.
int Value::compare(const Value& a, const Value& b)
{
    const int ta = typeOrder(a.type()), tb = typeOrder(b.type());
    if (ta != tb)
        return ta < tb ? -1 : 1;
    switch (a.type()) {
    case Type::Null: return 0;
    case Type::Boolean: return int(a.toBool()) - int(b.toBool());
    case Type::Integer:
    case Type::Double: return compareNumbers(a, b);
    case Type::Timestamp: {
        const auto x = *a.asTimestamp(), y = *b.asTimestamp();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Type::String: return Utf8Less::compareUtf8(std::get<QString>(a.v_), std::get<QString>(b.v_));
    case Type::Bytes: {
        const QByteArray &x = std::get<Bytes>(a.v_).data, &y = std::get<Bytes>(b.v_).data;
        // memcmp compares unsigned bytes, so 0x80 follows 0x7f, and it promises only the sign of
        // its result. If the common part is equal, the shorter one comes first.
        const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        if (c)
            return sign(c);
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    case Type::Reference: return compareReferences(std::get<DocumentPath>(a.v_).path, std::get<DocumentPath>(b.v_).path);
    case Type::GeoPoint: {
        const auto x = *a.asGeoPoint(), y = *b.asGeoPoint();
        if (const int c = compareDoubles(x.latitude, y.latitude))
            return c;
        return compareDoubles(x.longitude, y.longitude);
    }
    case Type::Array: {
        const Array &x = a.toArray(), &y = b.toArray();
        // The first differing element decides and length only breaks ties: [2] follows [1, 9],
        // while [1] precedes [1, 9].
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (const int c = compare(x[i], y[i]))
                return c;
        }
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    case Type::Map: {
        const Map &x = a.toMap(), &y = b.toMap();
        // Both maps iterate in Utf8Less order, so they can be walked in step. A key counts before
        // its value: {a: 1, b: 2} precedes {a: 1, c: 0} because "b" < "c", and the values 2 and 0
        // are never compared.
        auto i = x.begin(), j = y.begin();
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (const int c = Utf8Less::compareUtf8(i->first, j->first))
                return c;
            if (const int c = compare(i->second, j->second))
                return c;
        }
        return i != x.end() ? 1 : (j != y.end() ? -1 : 0);
    }
    // Transforms compare by address: copies of one Value are equal, but two separate
    // serverTimestamp() results are not.
    case Type::Transform: return a.transform() == b.transform() ? 0 : (a.transform() < b.transform() ? -1 : 1);
    }
    return 0;
}

QString Value::debugString() const
{
    switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Boolean: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer: return QString::number(toInteger());
    // Seventeen significant digits identify a double exactly, so 0.1 shows as 0.10000000000000001.
    // A whole double such as 1.0 prints as 1, just like the integer.
    case Type::Double: return QString::number(toDouble(), 'g', 17);
    // The fraction is padded to nine digits: 5 seconds and 7'000'000 nanoseconds read 5.007000000,
    // not 5.7000000.
    case Type::Timestamp: return QStringLiteral("timestamp(%1.%2)").arg(asTimestamp()->seconds).arg(asTimestamp()->nanoseconds, 9, 10, QLatin1Char('0'));
    case Type::String: return u'"' + toString() + u'"';
    case Type::Bytes: return QStringLiteral("bytes(%1)").arg(QString::fromLatin1(asBytes()->data.toHex()));
    case Type::Reference: return QStringLiteral("ref(%1)").arg(asReference()->path);
    case Type::GeoPoint: return QStringLiteral("geo(%1, %2)").arg(asGeoPoint()->latitude).arg(asGeoPoint()->longitude);
    case Type::Array: {
        QStringList parts;
        for (const Value& v : toArray())
            parts << v.debugString();
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Type::Map: {
        QStringList parts;
        for (const auto& [k, v] : toMap())
            parts << k + QStringLiteral(": ") + v.debugString();
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    case Type::Transform: return QStringLiteral("<transform>");
    }
    return {};
}

// Like its siblings below, fills in a mutable transform and then hands it over as a pointer to
// const, so copies of the Value can share it unchanged.
Value FieldValue::serverTimestamp()
{
    auto t = std::make_shared<FieldTransform>();
    t->kind = FieldTransform::Kind::ServerTimestamp;
    return Value(std::shared_ptr<const FieldTransform>(std::move(t)));
}

Value FieldValue::deleteField()
{
    auto t = std::make_shared<FieldTransform>();
    t->kind = FieldTransform::Kind::Delete;
    return Value(std::shared_ptr<const FieldTransform>(std::move(t)));
}

// The elements are stored as given, with duplicates and order kept.
Value FieldValue::arrayUnion(Array elements)
{
    auto t = std::make_shared<FieldTransform>();
    t->kind = FieldTransform::Kind::ArrayUnion;
    t->elements = std::move(elements);
    return Value(std::shared_ptr<const FieldTransform>(std::move(t)));
}

Value FieldValue::arrayRemove(Array elements)
{
    auto t = std::make_shared<FieldTransform>();
    t->kind = FieldTransform::Kind::ArrayRemove;
    t->elements = std::move(elements);
    return Value(std::shared_ptr<const FieldTransform>(std::move(t)));
}

// The two overloads keep the operand's type, Integer here and Double below, which comparing
// operands would not reveal since 1 == 1.0.
Value FieldValue::increment(qint64 by)
{
    auto t = std::make_shared<FieldTransform>();
    t->kind = FieldTransform::Kind::Increment;
    t->operand = by;
    return Value(std::shared_ptr<const FieldTransform>(std::move(t)));
}

Value FieldValue::increment(double by)
{
    auto t = std::make_shared<FieldTransform>();
    t->kind = FieldTransform::Kind::Increment;
    t->operand = by;
    return Value(std::shared_ptr<const FieldTransform>(std::move(t)));
}

} // namespace docstore
