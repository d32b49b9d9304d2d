/*
 * Drives the wire protocol's decoders with frames built from seeded randomness and checks that
 * each one is either read or refused with the protocol's own error type. A generator makes valid
 * frames, which are encoded once as seeds; each round then takes noise, a restructured seed or a
 * byte-damaged seed and hands it to a reader that mimics both ends of the connection. An error in
 * the envelope leaves that reader and counts as refused, while errors in the contents are
 * swallowed so that later decoders still run. A last pass reads the seeds unaltered with nothing
 * swallowed.
 */
#include "platform/docstore/field_value.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/store_messages.h"
#include "platform/wire/wire_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace docstore;

namespace {

// Random well-formed requests, then the same bytes damaged: what a broken
// or hostile client may send. Seeded, so a failure can be replayed.
class FrameFuzzer {
public:
    explicit FrameFuzzer(unsigned seed)
        : rng_(seed)
    {
    }

    // Uniform from 0 to n - 1, so n must be at least 1. The standard fixes what mt19937 yields but
    // not how the distribution maps it, so replaying a seed relies on using the same standard
    // library.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }

    // Joins one to three pieces, as the loop runs down to and including 0. One piece is empty, so
    // the whole text can be empty too; callers that need a non-empty name append a letter or
    // digit.
    QString text()
    {
        static const QStringList pieces {"a", "b", "users", "u1", "é", "\xf0\x9f\x98\x80", "", "x.y", "__name__"};
        QString s;
        for (int i = below(3); i >= 0; --i)
            s += pieces[below(int(pieces.size()))];
        return s;
    }

    // Transforms only where a write or a query may hold them: not in a
    // stored document, nor among a transform's own elements.
    Value value(int depth, bool transforms = true)
    {
        // The limit of the draw decides which cases can be reached: 12 includes transforms, 11
        // stops before them, and 9 leaves just the cases that do not recurse. An array at depth 3
        // draws its elements at depth 4, so nesting ends there. A new case has to keep this order.
        switch (below(depth > 3 ? 9 : (transforms ? 12 : 11))) {
        case 0: return Value(nullptr);
        case 1: return Value(chance(50));
        case 2: {
            static const qint64 ints[] {0, 1, -1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
            // The bound is the table's length written by hand, here and for the doubles; an entry
            // added without raising it is never drawn.
            return Value(ints[below(5)]);
        }
        case 3: {
            static const double doubles[] {0.5, -0.0, std::numeric_limits<double>::quiet_NaN(), 1e308,
                std::numeric_limits<double>::infinity()};
            return Value(doubles[below(5)]);
        }
        case 4: return Value(text());
        case 5: return Value(Bytes(text().toUtf8()));
        case 6: return Value(Timestamp {qint64(below(1000)) - 500, below(1'000'000'000)});
        case 7: return Value(DocumentPath(text() + u'/' + text()));
        case 8: return Value(GeoPoint {double(below(180)) - 90, double(below(360)) - 180});
        case 9: {
            Array a;
            for (int i = below(4); i > 0; --i)
                a.push_back(value(depth + 1, transforms));
            return Value(std::move(a));
        }
        case 10: return Value(map(depth + 1, transforms));
        default:
            switch (below(5)) {
            case 0: return FieldValue::serverTimestamp();
            case 1: return FieldValue::deleteField();
            // Elements are drawn with transforms off, and the flag is passed down, so a transform
            // never holds another at any depth.
            case 2: return FieldValue::arrayUnion({value(depth + 1, false)});
            case 3: return FieldValue::arrayRemove({value(depth + 1, false)});
            default: return FieldValue::increment(qint64(below(10)));
            }
        }
    }

    // Makes zero to three entries. The counter ending each key keeps keys distinct and non-empty:
    // two empty texts still give "2" and "1". The depth is handed on unchanged, so the caller must
    // raise it.
    Map map(int depth, bool transforms = true)
    {
        Map m;
        for (int i = below(4); i > 0; --i)
            m[text() + QString::number(i)] = value(depth, transforms);
        return m;
    }

    FieldPath field() { return FieldPath::of({QStringLiteral("f") + QString::number(below(3)), text() + u'z'}); }

    // Groups occur at depths 0 and 1 only, so depth 2 always yields a leaf. The + 1 gives each
    // group one to three children, never none.
    Filter filter(int depth)
    {
        if (depth < 2 && chance(30)) {
            std::vector<Filter> children;
            for (int i = below(3) + 1; i > 0; --i)
                children.push_back(filter(depth + 1));
            return chance(50) ? Filter::andOf(std::move(children)) : Filter::orOf(std::move(children));
        }
        return Filter::field(field(), Op(below(10)), value(1));
    }

    // Sets either a group or a path, never both, and the added letter keeps the name non-empty.
    // The limit is unset about half the time and otherwise 0 to 99, so zero can occur.
    QueryDefinition query()
    {
        QueryDefinition q;
        if (chance(20))
            q.collectionGroup = text() + u'g';
        else
            q.collectionPath = text() + u'c';
        for (int i = below(3); i > 0; --i)
            q.filters.push_back(filter(0));
        for (int i = below(3); i > 0; --i)
            q.orderBy.push_back({field(), chance(50) ? Direction::Ascending : Direction::Descending});
        if (chance(50))
            q.limit = below(100);
        q.limitToLast = chance(20);
        if (chance(30))
            q.start = Bound {{value(1)}, chance(50), chance(50)};
        if (chance(30))
            q.end = Bound {{value(1), value(1)}, chance(50), chance(50)};
        return q;
    }

    // Keeps kind and content consistent: a delete carries no data, and a field list appears on
    // merges alone, about half of them, always together with its flag.
    WriteOperation write()
    {
        WriteOperation w;
        w.kind = WriteOperation::Kind(below(4));
        w.path = text() + QStringLiteral("/d");
        if (w.kind != WriteOperation::Kind::Delete)
            w.data = map(1);
        if (w.kind == WriteOperation::Kind::Merge && chance(50)) {
            w.hasMergeFields = true;
            w.mergeFields = {field()};
        }
        return w;
    }

    // Returns the map of a frame, which in one draw of five is a successful response rather than a
    // request, so that the readers of both kinds can be exercised.
    QCborMap request(qint64 id)
    {
        wire::Request r;
        r.id = id;
        switch (below(5)) {
        case 0:
            r.op = QString(wire::ops::kGet);
            r.args.insert(QLatin1String("path"), text());
            break;
        case 1:
            r.op = QString(chance(50) ? wire::ops::kQuery : wire::ops::kCount);
            r.args.insert(QLatin1String("query"), wire::toCbor(query()));
            break;
        case 2: {
            r.op = QString(wire::ops::kCommit);
            std::vector<WriteOperation> writes;
            for (int i = below(3) + 1; i > 0; --i)
                writes.push_back(write());
            r.args.insert(QLatin1String("commitId"), text());
            r.args.insert(QLatin1String("writes"), wire::toCbor(writes));
            r.args.insert(QLatin1String("expected"), wire::toCbor(std::vector<ReadVersion> {{text(), below(9)}}));
            break;
        }
        case 3: {
            r.op = QString(wire::ops::kListen);
            QCborMap target;
            target.insert(QLatin1String("query"), wire::toCbor(query()));
            r.args.insert(QLatin1String("listenId"), below(9));
            r.args.insert(QLatin1String("target"), target);
            r.args.insert(QLatin1String("sinceSequence"), below(9));
            break;
        }
        default: {
            const StoredDocument doc {text(), map(1, false), Timestamp {1, 2}, Timestamp {3, 4}, below(9)};
            return wire::Response::success(id, QCborMap {{QStringLiteral("docs"), wire::toCbor(std::vector<StoredDocument> {doc})}})
                .toMap();
        }
        }
        return r.toMap();
    }

    // Bit flips, overwrites with bytes that mean much to CBOR, insertions,
    // deletions, cuts and repeats.
    QByteArray damage(QByteArray bytes)
    {
        static const char meaningful[] {'\x1b', '\x1f', '\x3b', '\x5b', '\x7f', '\x9b', '\x9f', '\xbb', '\xbf', '\xc1',
            '\xd9', '\xf7', '\xfb', '\xff', '\x00'};
        // Mostly one change, so that much of what arrives still reaches the
        // decoders behind the frame check.
        for (int n = chance(70) ? 1 : below(4) + 2; n > 0 && !bytes.isEmpty(); --n) {
            // The loop stops on an empty array because this draw needs at least one byte, and a
            // cut at 0 or a removal can leave none. A frame gets one change in 70 percent of
            // cases, otherwise up to two to five.
            const int at = below(int(bytes.size()));
            switch (below(6)) {
            case 0: bytes[at] = char(bytes[at] ^ (1 << below(8))); break;
            case 1: bytes[at] = meaningful[below(int(sizeof meaningful))]; break;
            case 2: bytes.insert(at, char(below(256))); break;
            case 3: bytes.remove(at, below(8) + 1); break;
            case 4: bytes.truncate(at); break;
            // Copies up to 15 bytes from a random place, fewer where the array ends and possibly
            // none, which leaves the bytes as they were.
            default: bytes.insert(at, bytes.mid(below(int(bytes.size())), below(16))); break;
            }
        }
        return bytes;
    }

    // A well-formed frame with one item somewhere replaced by another of
    // any type, or one key removed: what gets past the frame check and
    // reaches the decoders of values, queries and writes.
    QCborValue replaceSomewhere(const QCborValue& v, int depth)
    {
        // A non-empty root map is never swapped whole, so the frame stays a map. Below it a scalar
        // is always replaced, which ends the walk, while a container is replaced one time in five
        // and otherwise entered.
        if (depth > 0 && (chance(20) || !(v.isArray() || v.isMap() || v.isTag())))
            return junk();
        if (v.isTag())
            return QCborValue(v.tag(), replaceSomewhere(v.taggedValue(), depth + 1));
        if (v.isArray()) {
            QCborArray a = v.toArray();
            // An empty array has no index to draw, so it gains a junk element instead.
            if (a.isEmpty())
                return QCborArray {junk()};
            const qsizetype i = below(int(a.size()));
            a[i] = replaceSomewhere(a.at(i), depth + 1);
            return a;
        }
        QCborMap m = v.toMap();
        if (m.isEmpty())
            return junk();
        QCborValue key = (m.cbegin() + below(int(m.size()))).key();
        // Mostly past the envelope, into what the decoders behind it read.
        if (depth == 0 && chance(80))
            key = m.contains(QLatin1String("args")) ? QStringLiteral("args") : QStringLiteral("result");
        // For a get frame, args is entered at depth 1 and its key path picked; one time in five
        // path is removed, otherwise its text, a scalar at depth 2, becomes junk.
        if (chance(20))
            m.remove(key);
        else
            m[key] = replaceSomewhere(m.value(key), depth + 1);
        return m;
    }

    QCborValue junk()
    {
        static const quint64 tagsToTry[] {wire::tags::kTimestamp, wire::tags::kGeoPoint, wire::tags::kReference,
            wire::tags::kTransform, 0, 1, 32, 12345};
        switch (below(10)) {
        case 0: return QCborValue(qint64(below(5)) - 2);
        case 1: return QCborValue(text());
        case 2: return QCborValue(nullptr);
        case 3: return QCborValue(QCborValue::Undefined);
        case 4: return QCborValue(0.25);
        case 5: return QCborValue(text().toUtf8());
        case 6: return QCborArray {below(3), text()};
        case 7: return QCborMap {{1, below(3)}, {text(), QCborArray {}}};
        // Stays below 20, where CBOR's false, true, null and undefined begin, so these simple
        // values have no standard meaning.
        case 8: return QCborValue(QCborSimpleType(below(20)));
        default: {
            static const QCborValue contents[] {QCborValue(1), QCborValue(QStringLiteral("increment")),
                QCborArray {QStringLiteral("arrayUnion"), 1}, QCborArray {1.0, 2}, QCborMap {{1, 5}, {-9, -1}},
                QCborValue(QByteArray(12, char(0xff))), QCborValue(QByteArray(12, 0))};
            // Tag and content are drawn apart, so a known tag can wrap content of the wrong shape.
            // The 8 and 7 are the lengths of the two tables and must grow with them.
            return QCborValue(QCborTag(tagsToTry[below(8)]), contents[below(7)]);
        }
        }
    }

    QByteArray noise()
    {
        QByteArray bytes(below(64), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(below(256));
        return bytes;
    }

private:
    // Each draw advances this one generator, so adding, dropping or reordering draws changes what
    // the same seed yields from there on.
    std::mt19937 rng_;
};

// The typed reading of an operation's args, as the server does it.
void readArgs(const QString& op, const QCborMap& args)
{
    // The results are dropped, since what matters is whether a reader throws. An operation that
    // matches none of these, as damage can produce, passes without error.
    if (op == wire::ops::kGet)
        wire::GetArgs::fromMap(args);
    else if (op == wire::ops::kQuery || op == wire::ops::kCount)
        wire::QueryArgs::fromMap(args);
    else if (op == wire::ops::kCommit)
        wire::CommitArgs::fromMap(args);
    else if (op == wire::ops::kListen)
        wire::ListenArgs::fromMap(args);
}

// Everything a server or client would make of the frame: the typed messages,
// then each decoder given whatever sits under its key.
void readEverything(const QByteArray& bytes)
{
    // Decoding the frame, telling its kind and reading its envelope happen outside the inner try
    // blocks, so a WireError from them reaches the test and counts as a refusal.
    const QCborMap frame = wire::decodeFrame(bytes);
    QCborMap args;
    switch (wire::frameKind(frame)) {
    case wire::FrameKind::Request: {
        const wire::Request r = wire::Request::fromMap(frame);
        args = r.args;
        // Caught here so that args refused as a whole still go item by item through the decoders
        // below. Exceptions of other types pass on to the test.
        try {
            readArgs(r.op, args);
        } catch (const wire::WireError&) {
        }
        break;
    }
    case wire::FrameKind::Push: args = wire::Push::fromMap(frame).args; break;
    case wire::FrameKind::Response: {
        const wire::Response r = wire::Response::fromMap(frame);
        if (r.isError())
            return;
        // A result that is not a map becomes an empty one in toMap(), and the loop below then has
        // nothing to visit.
        args = r.result.toMap();
        try {
            wire::QueryResult::fromMap(args);
        } catch (const wire::WireError&) {
        }
        break;
    }
    }
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        // A key that is not a string becomes an empty one here, which sends its value to the
        // general decoder.
        const QString key = it.key().toString();
        const QCborValue v = it.value();
        try {
            if (key == QLatin1String("query"))
                wire::queryFromCbor(v);
            else if (key == QLatin1String("writes"))
                wire::writesFromCbor(v);
            else if (key == QLatin1String("expected"))
                wire::readVersionsFromCbor(v);
            else if (key == QLatin1String("docs"))
                wire::storedDocumentsFromCbor(v);
            else if (key == QLatin1String("target"))
                wire::queryFromCbor(wire::mapField(v.toMap(), QLatin1String("query")));
            else
                wire::valueFromCbor(v);
        } catch (const wire::WireError&) {
        }
    }
}

TEST(WireFuzz, DamagedFramesDecodeOrAreRefusedNeverWorse)
{
    FrameFuzzer fuzz(19);
    std::vector<QByteArray> seeds;
    for (int i = 0; i < 64; ++i)
        seeds.push_back(wire::encodeFrame(fuzz.request(i)));

    int decoded = 0, refused = 0;
    for (int i = 0; i < 10'000; ++i) {
        const QByteArray& seed = seeds[size_t(fuzz.below(int(seeds.size())))];
        QByteArray bytes;
        // Of every ten rounds one is noise, four replace an item and five damage bytes: 1,000,
        // 4,000 and 5,000 in all. Replacement works on the decoded map and encodes it again, so
        // its faults lie in the content rather than the encoding.
        if (i % 10 == 0)
            bytes = fuzz.noise();
        else if (i % 10 < 5)
            bytes = wire::encodeFrame(fuzz.replaceSomewhere(wire::decodeFrame(seed), 0).toMap());
        else
            bytes = fuzz.damage(seed);
        try {
            readEverything(bytes);
            // Also reached when an inner decoder refused some content, so this counts accepted
            // envelopes, not fully valid frames.
            ++decoded;
        } catch (const wire::WireError& e) {
            ASSERT_TRUE(e.code() == "invalid-argument") << e.what();
            ++refused;
        } catch (const std::exception& e) {
            FAIL() << "frame " << i << " (" << bytes.toHex().toStdString() << ") threw " << e.what();
        }
    }
    // Both ways are taken, or the damage was too little or too much to
    // test anything.
    EXPECT_GT(decoded, 1500);
    EXPECT_GT(refused, 1500);

    // The undamaged frames read without a single refusal, down to their
    // typed args: the encoders and decoders agree on random content.
    for (const QByteArray& seed : seeds) {
        try {
            // Calls the typed readers directly, because readEverything would swallow a refusal of
            // the args. The generator makes just requests and responses, so the else branch
            // handles a response.
            const QCborMap frame = wire::decodeFrame(seed);
            if (wire::frameKind(frame) == wire::FrameKind::Request) {
                const wire::Request r = wire::Request::fromMap(frame);
                readArgs(r.op, r.args);
            } else {
                wire::QueryResult::fromMap(wire::Response::fromMap(frame).result.toMap());
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << seed.toHex().toStdString() << ": " << e.what();
        }
    }
}

} // namespace
