/*
 * Turns documents into bytes and back, and turns single values into index keys that sort by plain
 * byte comparison. The stored form is a version byte and an untagged map; encodeValue() writes the
 * values, and Reader walks them front to back, either building them (map(), value()) or only
 * checking them (skipMap(), skipValue()). A change to the format has to reach both walks. Keys are
 * a separate form: putKey() writes a class byte and then a body that keeps the order, and
 * classStart() and classEnd() bound one class.
 */
#include "platform/docstore/local/value_codec.h"

#include "platform/docstore/errors.h"

#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace docstore::codec {

namespace {

// These numbers are stored and come from the position in the list, so a new tag goes at the end;
// inserting or reordering would make stored documents read as other types.
enum Tag : char {
    TagNull = 0,
    TagFalse,
    TagTrue,
    TagInteger,
    TagDouble,
    TagTimestamp,
    TagString,
    TagBytes,
    TagReference,
    TagGeoPoint,
    TagArray,
    TagMap,
};

// First byte of each stored document. The decoding functions refuse any other value, so raising it
// alone makes documents already stored unreadable.
constexpr char kFormatVersion = 1;
// Malformed input must not recurse without bound.
constexpr int kMaxDecodeDepth = 64;

// Seven bits a byte, lowest first, with the top bit set on each byte but the last. 300 becomes AC
// 02: its low seven bits 2C with 80 added, then 300 >> 7 = 2.
void putVarint(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Lowest byte first whatever the machine's own order; fixed64() is the inverse.
void putFixed64(QByteArray& out, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

void putText(QByteArray& out, const QString& s)
{
    // The length counts UTF-8 bytes, not UTF-16 units, so it is taken after the conversion: U+00E9
    // is one unit but two bytes.
    const QByteArray utf8 = s.toUtf8();
    putVarint(out, quint64(utf8.size()));
    out.append(utf8);
}

// Writes a tag, then a body whose length follows from the tag or is written ahead of it, so a
// reader can step over a value. The cases must stay in step with Reader::value() and
// Reader::skipValue().
void encodeValue(QByteArray& out, const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null: out.append(TagNull); break;
    case Value::Type::Boolean: out.append(v.toBool() ? TagTrue : TagFalse); break;
    case Value::Type::Integer:
        out.append(TagInteger);
        // The cast keeps the two's complement bits, so -1 is stored as eight FF bytes and reads
        // back as -1.
        putFixed64(out, quint64(v.toInteger()));
        break;
    case Value::Type::Double:
        out.append(TagDouble);
        putFixed64(out, std::bit_cast<quint64>(v.toDouble()));
        break;
    case Value::Type::Timestamp:
        out.append(TagTimestamp);
        putFixed64(out, quint64(v.asTimestamp()->seconds));
        putVarint(out, quint64(quint32(v.asTimestamp()->nanoseconds)));
        break;
    case Value::Type::String:
        out.append(TagString);
        putText(out, v.toString());
        break;
    case Value::Type::Bytes: {
        out.append(TagBytes);
        const QByteArray b = v.asBytes()->data;
        putVarint(out, quint64(b.size()));
        out.append(b);
        break;
    }
    case Value::Type::Reference:
        out.append(TagReference);
        putText(out, v.asReference()->path);
        break;
    case Value::Type::GeoPoint:
        out.append(TagGeoPoint);
        putFixed64(out, std::bit_cast<quint64>(v.asGeoPoint()->latitude));
        putFixed64(out, std::bit_cast<quint64>(v.asGeoPoint()->longitude));
        break;
    case Value::Type::Array:
        out.append(TagArray);
        putVarint(out, v.toArray().size());
        for (const Value& e : v.toArray())
            encodeValue(out, e);
        break;
    case Value::Type::Map:
        out.append(TagMap);
        putVarint(out, v.toMap().size());
        for (const auto& [k, e] : v.toMap()) {
            putText(out, k);
            encodeValue(out, e);
        }
        break;
    case Value::Type::Transform:
        // Thrown with bytes already in `out`; encodeDocument() owns that buffer, so the unfinished
        // document goes with it.
        throw StoreError::invalidArgument(QStringLiteral("A transform cannot be stored"));
    }
}

bool isAscii(const char* p, qsizetype n)
{
    // Eight bytes a step: every read checks each key and string.
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        // Copied because p + i need not be aligned for a quint64. The mask then tests the top bit
        // of eight bytes at once, in whatever byte order they were loaded.
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i) {
        if (quint8(p[i]) >= 0x80)
            return false;
    }
    return true;
}

// Documents of one collection repeat the same few keys; sharing the decoded
// key saves an allocation per field on every read.
class KeyCache {
public:
    static constexpr qsizetype kMaxKeyBytes = 48;

    // The key for `n` UTF-8 bytes at `p`, or a null string when not cached.
    QString find(const char* p, qsizetype n, size_t& slot) const
    {
        // Handed back on a miss too, so that store() need not hash again.
        slot = hash(p, n) % kSlots;
        const Entry& e = entries_[slot];
        // An unused slot has no bytes and a null text, so looking up an empty string there matches
        // but still returns null, a miss.
        if (e.bytes.size() == n && std::memcmp(e.bytes.constData(), p, size_t(n)) == 0)
            return e.text;
        return QString();
    }
    void store(size_t slot, const char* p, qsizetype n, const QString& text)
    {
        // The slot's buffer is never shared, so refilling it reuses its memory.
        QByteArray& bytes = entries_[slot].bytes;
        // Replaces whatever the slot held. With one entry a slot the cache cannot grow past kSlots
        // entries.
        bytes.resize(n);
        std::memcpy(bytes.data(), p, size_t(n));
        entries_[slot].text = text;
    }

private:
    static constexpr size_t kSlots = 128;
    // From the length and the first and last eight bytes, which hold all of
    // a short value and tell most keys apart; keys that still collide only
    // miss the cache, as a hit compares the whole key.
    static size_t hash(const char* p, qsizetype n)
    {
        // Zeroed because a short value fills only part of them; the length in the hash then tells
        // "a" from "a" and a zero byte. From 9 to 15 bytes, head and tail overlap.
        quint64 head = 0, tail = 0;
        std::memcpy(&head, p, size_t(std::min<qsizetype>(n, 8)));
        if (n > 8)
            std::memcpy(&tail, p + n - 8, 8);
        quint64 h = quint64(n) * 0x9e3779b97f4a7c15ull ^ head * 0xff51afd7ed558ccdull ^ tail * 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        return size_t(h ^ (h >> 32));
    }
    struct Entry {
        QByteArray bytes;
        QString text;
    };
    Entry entries_[kSlots];
};

// A cursor over one document that checks the bytes left before it reads. It does not own them: its
// views, lastKeyBytes_ included, are valid only while the caller's buffer is.
class Reader {
public:
    explicit Reader(QByteArrayView b)
        : p_(b.data())
        , end_(b.data() + b.size())
        , caches_(threadCaches())
    {
    }

    // Never returns, which lets varint() and value() end on it without a return value.
    [[noreturn]] static void bad(const char* why)
    {
        throw StoreError::dataLoss(QStringLiteral("A stored document is malformed (%1)").arg(QLatin1String(why)));
    }

    bool atEnd() const { return p_ == end_; }

    char byte()
    {
        if (p_ >= end_)
            bad("truncated");
        return *p_++;
    }

    quint64 varint()
    {
        // Reads at most ten bytes (shifts 0 to 63); a tenth that still announces another is
        // refused. AC 02 gives 2C | 2 << 7 = 300.
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const auto b = quint8(byte());
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        bad("bad length");
    }

    quint64 fixed64()
    {
        if (end_ - p_ < 8)
            bad("truncated");
        quint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v |= quint64(quint8(p_[i])) << (8 * i);
        p_ += 8;
        return v;
    }

    void skipFixed64()
    {
        if (end_ - p_ < 8)
            bad("truncated");
        p_ += 8;
    }

    QByteArrayView rawView()
    {
        const quint64 n = varint();
        // Compared unsigned and before the cast: a length of 2^63 would be negative as a
        // qsizetype.
        if (n > quint64(end_ - p_))
            bad("truncated");
        const QByteArrayView out(p_, qsizetype(n));
        p_ += n;
        return out;
    }

    QByteArray raw() { return rawView().toByteArray(); }

    QString text() { return decodeText(rawView()); }

    // Short string values (owners, statuses, codes) repeat across the
    // documents of a query; sharing them saves an allocation each.
    QString shortText()
    {
        const QByteArrayView utf8 = rawView();
        if (utf8.size() > kMaxSharedValueBytes)
            return decodeText(utf8);
        return cached(caches_.values, utf8);
    }

    QString key()
    {
        const QByteArrayView utf8 = rawView();
        // Kept for map(), which checks the order on these bytes instead of on the decoded strings.
        lastKeyBytes_ = utf8;
        if (utf8.size() > KeyCache::kMaxKeyBytes)
            return decodeText(utf8);
        return cached(caches_.keys, utf8);
    }

    // Decodes only on a miss. When decodeText() throws, nothing has been stored yet, so the cache
    // never holds text that failed to decode.
    static QString cached(KeyCache& cache, QByteArrayView utf8)
    {
        size_t slot = 0;
        QString cached = cache.find(utf8.data(), utf8.size(), slot);
        if (!cached.isNull())
            return cached;
        QString decoded = decodeText(utf8);
        cache.store(slot, utf8.data(), utf8.size(), decoded);
        return decoded;
    }

    Value value(int depth)
    {
        // The document's own fields are at depth 1 and each array or map adds one, so a value at
        // depth 64 is read and one at 65 is refused.
        if (depth > kMaxDecodeDepth)
            bad("nested too deep");
        switch (byte()) {
        case TagNull: return {};
        case TagFalse: return false;
        case TagTrue: return true;
        case TagInteger: return qint64(fixed64());
        case TagDouble: return std::bit_cast<double>(fixed64());
        case TagTimestamp: {
            const auto s = qint64(fixed64());
            const quint64 ns = varint();
            // Checked before the narrowing to qint32, which it also guarantees to fit.
            if (ns >= 1'000'000'000)
                bad("bad timestamp");
            return Timestamp {s, qint32(ns)};
        }
        case TagString: return shortText();
        case TagBytes: return Bytes(raw());
        case TagReference: return DocumentPath(text());
        case TagGeoPoint: {
            // Read in a statement of its own: C++ does not fix the order in which arguments are
            // evaluated, so two fixed64() calls in one argument list could swap latitude and
            // longitude.
            const double lat = std::bit_cast<double>(fixed64());
            return GeoPoint::unchecked(lat, std::bit_cast<double>(fixed64()));
        }
        case TagArray: {
            const quint64 n = varint();
            // An element takes at least its tag byte, so a count above the bytes left cannot be
            // true. Tested before reserve(), or a damaged count could ask for a huge allocation.
            if (n > quint64(end_ - p_))
                bad("bad array length");
            Array a;
            a.reserve(size_t(n));
            for (quint64 i = 0; i < n; ++i)
                a.push_back(value(depth + 1));
            return a;
        }
        case TagMap: return map(depth + 1);
        default: bad("unknown type");
        }
    }

    // `depth` is that of the values inside the map, which is why value() passes its own depth plus
    // one.
    Map map(int depth)
    {
        const quint64 n = varint();
        if (n > quint64(end_ - p_))
            bad("bad map length");
        Map m;
        QByteArrayView previous;
        for (quint64 i = 0; i < n; ++i) {
            QString k = key();
            // UTF-8 bytes order as Utf8Less orders the keys.
            const QByteArrayView bytes = lastKeyBytes_;
            // A nested map runs key() again and overwrites lastKeyBytes_, so this entry's view has
            // to be taken before its value is read.
            Value v = value(depth);
            // The encoder writes keys in order, so each one normally goes
            // at the end without a search.
            if (i == 0 || std::lexicographical_compare(previous.begin(), previous.end(), bytes.begin(), bytes.end(),
                              [](char a, char b) { return quint8(a) < quint8(b); }))
                m.emplace_hint(m.end(), std::move(k), std::move(v));
            else if (!m.emplace(std::move(k), std::move(v)).second)
                bad("duplicate key");
            previous = bytes;
        }
        return m;
    }

    // The checks of value() and map(), without building anything. A map
    // whose keys are out of order is only noted: whether two of them are
    // the same is left to a full decode.
    void skipValue(int depth)
    {
        if (depth > kMaxDecodeDepth)
            bad("nested too deep");
        switch (byte()) {
        case TagNull:
        case TagFalse:
        case TagTrue: return;
        case TagInteger:
        case TagDouble: skipFixed64(); return;
        case TagTimestamp:
            skipFixed64();
            if (varint() >= 1'000'000'000)
                bad("bad timestamp");
            return;
        case TagString:
        case TagReference: checkText(rawView()); return;
        // rawView() makes the length check itself; only the view is dropped.
        case TagBytes: rawView(); return;
        case TagGeoPoint:
            skipFixed64();
            skipFixed64();
            return;
        case TagArray: {
            const quint64 n = varint();
            if (n > quint64(end_ - p_))
                bad("bad array length");
            for (quint64 i = 0; i < n; ++i)
                skipValue(depth + 1);
            return;
        }
        case TagMap: skipMap(depth + 1); return;
        default: bad("unknown type");
        }
    }

    void skipMap(int depth)
    {
        const quint64 n = varint();
        if (n > quint64(end_ - p_))
            bad("bad map length");
        QByteArrayView previous;
        for (quint64 i = 0; i < n; ++i) {
            const QByteArrayView bytes = rawView();
            checkText(bytes);
            skipValue(depth);
            // Equal neighbours set the flag too, since neither sorts before the other.
            if (i > 0
                && !std::lexicographical_compare(previous.begin(), previous.end(), bytes.begin(), bytes.end(),
                    [](char a, char b) { return quint8(a) < quint8(b); }))
                keysOutOfOrder_ = true;
            previous = bytes;
        }
    }

    bool keysOutOfOrder() const { return keysOutOfOrder_; }

private:
    static void checkText(QByteArrayView utf8)
    {
        if (isAscii(utf8.data(), utf8.size()))
            return;
        // With Stateless, a sequence cut off at the end counts as an error instead of being kept
        // for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder does its work when the result becomes a string, so hasError() means nothing
        // before this line.
        const QString ignored = decoder(utf8);
        if (decoder.hasError())
            bad("invalid UTF-8");
    }

    static QString decodeText(QByteArrayView utf8)
    {
        // ASCII bytes stand for the same characters in Latin-1 and UTF-8, so the simpler
        // conversion gives the same string.
        if (isAscii(utf8.data(), utf8.size()))
            return QString::fromLatin1(utf8.data(), utf8.size());
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = decoder(utf8);
        if (decoder.hasError())
            bad("invalid UTF-8");
        return s;
    }

    static constexpr qsizetype kMaxSharedValueBytes = 16;

    // Kept apart so that varied string values cannot push out the field keys.
    struct Caches {
        KeyCache keys;
        KeyCache values;
    };
    // Found once a document rather than once a field: a thread-local in a
    // shared library is a call to reach.
    static Caches& threadCaches()
    {
        // One pair a thread, so no lock is needed, and it outlives the Reader, so texts are shared
        // between documents.
        thread_local Caches caches;
        return caches;
    }

    const char* p_;
    const char* end_;
    Caches& caches_;
    QByteArrayView lastKeyBytes_;
    bool keysOutOfOrder_ = false;
};

// ---- index keys

enum KeyClass : quint8 {
    // The order of these bytes is the order of the types in an index. 00 and 01 stay unused here
    // because putKey() writes them inside arrays and maps as marks that must sort below any class
    // byte.
    KeyNull = 0x05,
    KeyBool = 0x0A,
    KeyNaN = 0x0F,
    KeyNumber = 0x10,
    KeyTimestamp = 0x14,
    KeyString = 0x19,
    KeyBytes = 0x1E,
    KeyReference = 0x23,
    KeyGeoPoint = 0x28,
    KeyArray = 0x2D,
    KeyMap = 0x32,
    KeyEnd = 0x37,
};

void putBigEndian(QByteArray& out, quint64 v, int bytes)
{
    // Highest byte first, so that memcmp meets the weightiest one first: in two bytes, 255 is 00
    // FF and 256 is 01 00.
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xff));
}

void putOrderedDouble(QByteArray& out, double d)
{
    if (d == 0)
        d = 0; // -0 orders with +0
    quint64 bits = std::bit_cast<quint64>(d);
    // Bits of positive doubles already rise with the value, so setting the top bit only lifts them
    // above the negatives; negatives rise with their size, so inverting reverses them. 1.0
    // (3FF0...) becomes BFF0... and -1.0 (BFF0...) becomes 400F..., which sorts first.
    bits = (bits & (quint64(1) << 63)) ? ~bits : bits | (quint64(1) << 63);
    putBigEndian(out, bits, 8);
}

// A coordinate orders NaN first, as Value::compare does; unlike numbers,
// it has no class byte of its own to do that. All-zero bytes sit below
// -infinity (0x000F...) whatever the NaN's sign or payload.
void putOrderedCoordinate(QByteArray& out, double d)
{
    if (std::isnan(d))
        out.append(QByteArray(8, char(0)));
    else
        putOrderedDouble(out, d);
}

// Bytes with 0x00 escaped as 00 FF and a terminator 00 01, so that a shorter
// string orders first and what follows the terminator cannot interfere.
void putTerminated(QByteArray& out, const QByteArray& bytes)
{
    // "a" gives 61 00 01, and "a" with a zero byte after it gives 61 00 FF 00 01. They part at the
    // third byte, where 01 sorts before FF.
    for (const char c : bytes) {
        out.append(c);
        if (c == 0)
            out.append(char(0xff));
    }
    out.append(char(0));
    out.append(char(1));
}

// Writes the class byte, then a body of fixed length or with an end mark. Nested values need that:
// the comparison must not run from one element into the next while the first is undecided.
void putKey(QByteArray& out, const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null: out.append(char(KeyNull)); break;
    case Value::Type::Boolean:
        out.append(char(KeyBool));
        out.append(char(v.toBool() ? 1 : 0));
        break;
    case Value::Type::Integer:
    case Value::Type::Double: {
        // Integers are keyed as doubles so that both kinds order by size within one class.
        const double d = v.toDouble();
        if (std::isnan(d)) {
            out.append(char(KeyNaN));
        } else {
            out.append(char(KeyNumber));
            putOrderedDouble(out, d);
        }
        break;
    }
    case Value::Type::Timestamp:
        out.append(char(KeyTimestamp));
        // Flipping the sign bit makes signed seconds sort as unsigned bytes: -1 becomes 7F FF...
        // and 0 becomes 80 00...
        putBigEndian(out, quint64(v.asTimestamp()->seconds) ^ (quint64(1) << 63), 8);
        putBigEndian(out, quint64(v.asTimestamp()->nanoseconds), 4);
        break;
    case Value::Type::String:
        out.append(char(KeyString));
        putTerminated(out, v.toString().toUtf8());
        break;
    case Value::Type::Bytes: {
        out.append(char(KeyBytes));
        const QByteArray b = v.asBytes()->data;
        putTerminated(out, b);
        break;
    }
    case Value::Type::Reference: {
        out.append(char(KeyReference));
        // Each segment is terminated so that paths compare segment by segment. Compared as plain
        // text, "a-b" would sort before "a/c", as '-' is 2D and '/' is 2F; here the end of "a"
        // comes first.
        for (const QString& segment : v.asReference()->path.split(u'/'))
            putTerminated(out, segment.toUtf8());
        out.append(char(0));
        break;
    }
    case Value::Type::GeoPoint:
        out.append(char(KeyGeoPoint));
        putOrderedCoordinate(out, v.asGeoPoint()->latitude);
        putOrderedCoordinate(out, v.asGeoPoint()->longitude);
        break;
    case Value::Type::Array:
        out.append(char(KeyArray));
        for (const Value& e : v.toArray())
            putKey(out, e);
        // Below any class byte, so [1] sorts before [1, 2].
        out.append(char(0));
        break;
    case Value::Type::Map:
        out.append(char(KeyMap));
        for (const auto& [k, e] : v.toMap()) {
            // Announces an entry, against the 00 that ends the map, so a map that stops sooner
            // sorts first. Without it, a key starting with a zero byte would look like the end.
            out.append(char(1));
            putTerminated(out, k.toUtf8());
            putKey(out, e);
        }
        out.append(char(0));
        break;
    // Writes nothing, so indexKey() returns an empty key for a transform.
    case Value::Type::Transform: break;
    }
}

quint8 classByte(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null: return KeyNull;
    case Value::Type::Boolean: return KeyBool;
    case Value::Type::Integer:
    // NaN and the other numbers form one class for ranges. It starts at KeyNaN, and classEnd()
    // leaves KeyNumber out of its list, so it runs from 0F up to but not including 14.
    case Value::Type::Double: return KeyNaN;
    case Value::Type::Timestamp: return KeyTimestamp;
    case Value::Type::String: return KeyString;
    case Value::Type::Bytes: return KeyBytes;
    case Value::Type::Reference: return KeyReference;
    case Value::Type::GeoPoint: return KeyGeoPoint;
    case Value::Type::Array: return KeyArray;
    case Value::Type::Map: return KeyMap;
    case Value::Type::Transform: break;
    }
    return KeyEnd;
}

} // namespace

QByteArray encodeDocument(const Map& data)
{
    QByteArray out;
    // The layout is a nested map's without the tag. {"a": true} becomes 01 01 01 61 02: version,
    // one entry, key length, 'a', TagTrue.
    out.append(kFormatVersion);
    putVarint(out, data.size());
    for (const auto& [k, v] : data) {
        putText(out, k);
        encodeValue(out, v);
    }
    return out;
}

Map decodeDocument(QByteArrayView bytes)
{
    Reader r(bytes);
    if (r.byte() != kFormatVersion)
        Reader::bad("unknown format");
    Map m = r.map(1);
    if (!r.atEnd())
        Reader::bad("trailing bytes");
    return m;
}

void checkDocument(QByteArrayView bytes)
{
    Reader r(bytes);
    if (r.byte() != kFormatVersion)
        Reader::bad("unknown format");
    r.skipMap(1);
    if (!r.atEnd())
        Reader::bad("trailing bytes");
    // The result is dropped; only whether decoding throws matters.
    if (r.keysOutOfOrder())
        decodeDocument(bytes);
}

bool keySharedByOtherValues(QByteArrayView key)
{
    if (key.isEmpty())
        return false;
    switch (quint8(key.front())) {
    case KeyNumber: {
        // A number key is the class byte and eight more. A shorter one cannot be turned back into
        // its number, so the answer is the cautious one.
        if (key.size() < 9)
            return true;
        quint64 bits = 0;
        for (int i = 1; i < 9; ++i)
            bits = bits << 8 | quint8(key[i]);
        // Undoes putOrderedDouble().
        bits = (bits & (quint64(1) << 63)) ? bits & ~(quint64(1) << 63) : ~bits;
        // This is 2^53, from where doubles no longer hold each integer: 9007199254740993 rounds to
        // 9007199254740992 and makes the same key. The infinities are counted in as well.
        constexpr double kExactNumbers = 9007199254740992.0;
        return std::abs(std::bit_cast<double>(bits)) >= kExactNumbers;
    }
    case KeyArray:
    case KeyMap: return true;
    default: return false;
    }
}

QByteArray indexKey(const Value& value)
{
    QByteArray out;
    putKey(out, value);
    if (out.size() > kMaxKeyBytes)
        out.truncate(kMaxKeyBytes);
    return out;
}

// One byte is enough, as a prefix sorts before the longer keys that begin with it. The start is
// inclusive, since null's key is this byte alone; the end is exclusive.
QByteArray classStart(const Value& value) { return QByteArray(1, char(classByte(value))); }

QByteArray classEnd(const Value& value)
{
    // Must stay in ascending order, because the end of a class is the entry after its start. A
    // transform gets KeyEnd for both, an empty range.
    static const quint8 order[] = {KeyNull, KeyBool, KeyNaN, KeyTimestamp, KeyString, KeyBytes, KeyReference, KeyGeoPoint, KeyArray, KeyMap, KeyEnd};
    const quint8 start = classByte(value);
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        if (order[i] == start)
            return QByteArray(1, char(order[i + 1]));
    }
    return QByteArray(1, char(KeyEnd));
}

} // namespace docstore::codec
