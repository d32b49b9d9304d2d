#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace docstore {

// A point in time with nanosecond precision, as the store keeps it.
struct Timestamp {
    qint64 seconds = 0;
    qint32 nanoseconds = 0; // 0 .. 999'999'999

    static Timestamp fromMillis(qint64 millis);
    static Timestamp fromDateTime(const QDateTime& dateTime);
    static Timestamp now();
    qint64 toMillis() const;
    QDateTime toDateTime() const;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// Throws "invalid-argument" for a latitude outside ±90 or a longitude
// outside ±180; NaN passes, and orders first as it does among numbers.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    GeoPoint() = default;
    GeoPoint(double lat, double lon);
    // What the data file holds, even when an older version wrote it out of
    // range: reading it back must not lose the document.
    static GeoPoint unchecked(double lat, double lon);
    // Throws as the constructor does, for a point changed field by field.
    void check() const;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A reference to a document, by its full path ("users/u1/contacts/c1").
struct DocumentPath {
    QString path;
    DocumentPath() = default;
    explicit DocumentPath(QString p)
        : path(std::move(p))
    {
    }
    friend bool operator==(const DocumentPath&, const DocumentPath&) = default;
};

struct Bytes {
    QByteArray data;
    Bytes() = default;
    explicit Bytes(QByteArray d)
        : data(std::move(d))
    {
    }
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// Orders strings by their UTF-8 bytes (that is, by code point), the order the
// store uses for map keys and string values.
struct Utf8Less {
    bool operator()(const QString& a, const QString& b) const { return compareUtf8(a, b) < 0; }
    static int compareUtf8(const QString& a, const QString& b);
};

class Value;
struct FieldTransform;
using Array = std::vector<Value>;
using Map = std::map<QString, Value, Utf8Less>;

// One value of a document. Arrays and maps are shared copy-on-write, so
// copying a Value is cheap.
class Value {
public:
    // Declared in the store's cross-type order (integers and doubles are one
    // class for ordering).
    enum class Type { Null, Boolean, Integer, Double, Timestamp, String, Bytes, Reference, GeoPoint, Array, Map, Transform };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool b)
        : v_(b)
    {
    }
    Value(int i)
        : v_(qint64(i))
    {
    }
    Value(qint64 i)
        : v_(i)
    {
    }
    Value(double d)
        : v_(d)
    {
    }
    Value(QString s)
        : v_(std::move(s))
    {
    }
    Value(const char* utf8)
        : v_(QString::fromUtf8(utf8))
    {
    }
    Value(Timestamp t)
        : v_(t)
    {
    }
    Value(GeoPoint g)
        : v_(g)
    {
    }
    Value(Bytes b)
        : v_(std::move(b))
    {
    }
    Value(DocumentPath r)
        : v_(std::move(r))
    {
    }
    Value(Array a);
    Value(Map m);
    explicit Value(std::shared_ptr<const FieldTransform> t)
        : v_(std::move(t))
    {
    }
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) noexcept = default;
    // A value nested far deeper than the store allows still reaches its
    // destructor (it is refused only once the store reads it), and freeing
    // it level by level on the stack would overflow: deep levels are freed
    // later, from a shallow frame.
    ~Value()
    {
        if (v_.index() >= size_t(Type::Array))
            release();
    }

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isTimestamp() const { return type() == Type::Timestamp; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isReference() const { return type() == Type::Reference; }
    bool isGeoPoint() const { return type() == Type::GeoPoint; }
    bool isArray() const { return type() == Type::Array; }
    bool isMap() const { return type() == Type::Map; }
    bool isTransform() const { return type() == Type::Transform; }

    // Type-strict reads: the fallback unless the value has that type.
    bool toBool(bool def = false) const;
    qint64 toInteger(qint64 def = 0) const; // integers only
    double toDouble(double def = 0) const; // integers and doubles
    QString toString(QString def = {}) const; // strings only
    std::optional<Timestamp> asTimestamp() const;
    std::optional<GeoPoint> asGeoPoint() const;
    std::optional<DocumentPath> asReference() const;
    std::optional<Bytes> asBytes() const;
    const Array& toArray() const; // empty when not an array
    const Map& toMap() const; // empty when not a map
    const FieldTransform* transform() const;

    // Equal in the store's sense: 1 == 1.0, NaN equals NaN.
    friend bool operator==(const Value& a, const Value& b) { return compare(a, b) == 0; }
    // <0, 0, >0 in the store's total order.
    static int compare(const Value& a, const Value& b);
    // Rank of the value's type class in the cross-type order.
    static int typeOrder(Type t);

    // A short readable form, for messages and test output.
    QString debugString() const;

private:
    void release() noexcept;

    using Storage = std::variant<std::monostate, bool, qint64, double, Timestamp, QString, Bytes, DocumentPath, GeoPoint,
        std::shared_ptr<const Array>, std::shared_ptr<const Map>, std::shared_ptr<const FieldTransform>>;
    Storage v_;
};

// A write-only instruction that takes the place of a value in a write.
struct FieldTransform {
    enum class Kind { ServerTimestamp, Delete, ArrayUnion, ArrayRemove, Increment };
    Kind kind = Kind::Delete;
    Array elements; // ArrayUnion, ArrayRemove
    Value operand; // Increment: an integer or a double
};

} // namespace docstore
