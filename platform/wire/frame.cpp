/*
 * Encodes CBOR maps to bytes and decodes bytes back into maps, requests, responses and pushes.
 * Incoming bytes go through decodeFrame(), which tests the size, walks the structure with a
 * streaming reader and only then builds the map. frameKind() then tells from the keys which of the
 * three fromMap() functions applies, and that function checks the fields. Input refused on the way
 * is thrown as a WireError. Nothing is kept between calls.
 */
#include "platform/wire/frame.h"

#include <QCborStreamReader>

#include <limits>

namespace wire {

namespace {

const QLatin1String kId("id");
const QLatin1String kOp("op");
const QLatin1String kArgs("args");
const QLatin1String kResult("result");
const QLatin1String kError("error");
const QLatin1String kCode("code");
const QLatin1String kMessage("message");
const QLatin1String kPush("push");

// One more than this, 2^63, is the magnitude of the lowest qint64, which is why the negative case
// allows kMaxSigned + 1.
constexpr quint64 kMaxSigned = quint64(std::numeric_limits<qint64>::max());

[[noreturn]] void refuse(const QString& message) { throw WireError::invalid(message); }

// The stream reader records a failure instead of throwing it, so this has to be called after steps
// that can fail; without an error it simply returns.
void throwIfFailed(QCborStreamReader& reader)
{
    const QCborError error = reader.lastError();
    if (error.c != QCborError::NoError)
        refuse(QStringLiteral("The frame is not well-formed CBOR: %1").arg(error.toString()));
}

// Counts before comparing, so exactly maxContainers pass: with a limit of 2, the third one throws.
// The frame's own map counts too.
void countContainer(qsizetype& containers, qsizetype maxContainers)
{
    if (++containers > maxContainers)
        throw WireError::tooBig(QStringLiteral("A frame may hold at most %1 arrays, maps and tags").arg(maxContainers));
}

// Walks the frame without building anything, refusing what the parser that
// follows would take silently: integers that do not fit in 64 bits signed
// (it would turn them into doubles or wrap them), nesting past
// kMaxFrameNesting, more containers than maxContainers, and bytes
// after the map.
void checkStructure(QCborStreamReader& reader, qsizetype size, qsizetype maxContainers)
{
    throwIfFailed(reader);
    if (!reader.isMap())
        refuse(QStringLiteral("A frame must be one CBOR map"));
    // Containers entered and not yet left. The frame's map brings it to 1, and its return to 0
    // ends the walk.
    int depth = 0;
    qsizetype containers = 0;
    for (;;) {
        throwIfFailed(reader);
        if (depth > 0 && !reader.hasNext()) {
            if (!reader.leaveContainer())
                throwIfFailed(reader);
            // Stopping here leaves anything behind the outermost map unread, for the offset check
            // at the end to find.
            if (--depth == 0)
                break;
            continue;
        }
        switch (reader.type()) {
        case QCborStreamReader::UnsignedInteger:
            if (reader.toUnsignedInteger() > kMaxSigned)
                refuse(QStringLiteral("The frame holds an integer beyond 64 bits signed"));
            reader.next();
            break;
        case QCborStreamReader::NegativeInteger: {
            // Held as its magnitude; 0 stands for -2^64.
            const quint64 magnitude = quint64(reader.toNegativeInteger());
            // The lowest value let through is -2^63, with a magnitude of 2^63; -2^63 - 1 is
            // refused.
            if (magnitude == 0 || magnitude > kMaxSigned + 1)
                refuse(QStringLiteral("The frame holds an integer beyond 64 bits signed"));
            reader.next();
            break;
        }
        case QCborStreamReader::Array:
        case QCborStreamReader::Map:
            // Tested before entering, with the frame's map as level 1, so a frame may use all
            // kMaxFrameNesting levels but not one more.
            if (++depth > kMaxFrameNesting)
                refuse(QStringLiteral("The frame is nested deeper than %1 levels").arg(kMaxFrameNesting));
            countContainer(containers, maxContainers);
            if (!reader.enterContainer())
                throwIfFailed(reader);
            break;
        case QCborStreamReader::Invalid:
            // A recorded error gives the more exact message, so it goes first. refuse() does not
            // return, so control cannot run on into the tag case.
            throwIfFailed(reader);
            refuse(QStringLiteral("The frame ends in the middle of an item"));
        case QCborStreamReader::Tag:
            // A tag counts as a container but adds no depth. next() steps only onto the item it
            // tags, which the following round judges by its own type.
            countContainer(containers, maxContainers);
            if (!reader.next())
                throwIfFailed(reader);
            break;
        case QCborStreamReader::String:
        case QCborStreamReader::ByteArray: {
            // Skipped chunk by chunk without being copied: next() would
            // decode each string into a QString only to drop it, the larger
            // part of this walk's cost. Their UTF-8 is checked by the parse
            // that follows.
            auto chunk = reader.readStringChunk(nullptr, 0);
            while (chunk.status == QCborStreamReader::Ok)
                chunk = reader.readStringChunk(nullptr, 0);
            // The loop also ends at EndOfString, and then the reader already stands on the item
            // after the string, so no next() follows.
            if (chunk.status == QCborStreamReader::Error)
                throwIfFailed(reader);
            break;
        }
        default:
            if (!reader.next())
                throwIfFailed(reader);
            break;
        }
    }
    throwIfFailed(reader);
    // A 12-byte map in a 14-byte frame stops at offset 12 and is refused for the 2 bytes left
    // over.
    if (reader.currentOffset() != size)
        refuse(QStringLiteral("The frame has %1 bytes after its map").arg(size - reader.currentOffset()));
}

qint64 idOf(const QCborMap& map)
{
    // A missing key gives an undefined value, which is no integer, so an absent id is refused just
    // like a text or negative one.
    const QCborValue id = map.value(kId);
    if (!id.isInteger() || id.toInteger() < 0)
        refuse(QStringLiteral("A frame's \"id\" must be a non-negative integer"));
    return id.toInteger();
}

QCborMap argsOf(const QCborMap& map)
{
    const QCborValue args = map.value(kArgs);
    // Only an absent key stands for empty arguments; a present null is refused like any other
    // value that is not a map.
    if (args.isUndefined())
        return {};
    if (!args.isMap())
        refuse(QStringLiteral("A frame's \"args\" must be a map"));
    return args.toMap();
}

} // namespace

// Checks no limit: splitFrame() is what cuts an encoded frame down to one.
QByteArray encodeFrame(const QCborMap& map) { return map.toCborValue().toCbor(); }

QCborMap decodeFrame(QByteArrayView bytes, qsizetype maxBytes, qsizetype maxContainers)
{
    if (bytes.size() > maxBytes)
        throw WireError::tooBig(QStringLiteral("A frame of %1 bytes is over the limit of %2").arg(bytes.size()).arg(maxBytes));
    if (bytes.isEmpty())
        refuse(QStringLiteral("A frame cannot be empty"));
    {
        QCborStreamReader reader(bytes.data(), bytes.size());
        checkStructure(reader, bytes.size(), maxContainers);
    }
    // The walk used up its reader, so the parse starts again from the first byte with a new one.
    QCborStreamReader reader(bytes.data(), bytes.size());
    const QCborValue value = QCborValue::fromCbor(reader);
    // Parse errors stay in the reader as well; this is where invalid UTF-8 in a string comes out,
    // which the walk does not look for.
    throwIfFailed(reader);
    if (!value.isMap())
        refuse(QStringLiteral("A frame must be one CBOR map"));
    return value.toMap();
}

FrameKind frameKind(const QCborMap& frame)
{
    // The order settles maps with keys of several kinds: one with both "op" and "result" is a
    // request. Only presence counts here; fromMap() checks the values.
    if (frame.contains(kOp))
        return FrameKind::Request;
    if (frame.contains(kPush))
        return FrameKind::Push;
    if (frame.contains(kResult) || frame.contains(kError))
        return FrameKind::Response;
    refuse(QStringLiteral("A frame must be a request, a response or a push"));
}

QCborMap Request::toMap() const
{
    QCborMap out;
    out.insert(kId, id);
    out.insert(kOp, op);
    out.insert(kArgs, args);
    return out;
}

Request Request::fromMap(const QCborMap& map)
{
    Request r;
    r.id = idOf(map);
    r.op = textField(map, kOp);
    r.args = argsOf(map);
    return r;
}

std::optional<qint64> requestId(const QCborMap& map)
{
    // Takes the same ids as idOf() but never throws for a bad one: an id of -1 or "7" gives
    // nullopt, so it can be used while handling another failure.
    const QCborValue id = map.value(kId);
    if (id.isInteger() && id.toInteger() >= 0)
        return id.toInteger();
    return std::nullopt;
}

Response Response::success(qint64 id, QCborValue result) { return {id, std::move(result), std::nullopt}; }

Response Response::failure(qint64 id, QString code, QString message, QCborMap details)
{
    return {id, QCborValue(), ErrorBody {std::move(code), std::move(message), std::move(details)}};
}

QCborMap Response::toMap() const
{
    QCborMap out;
    out.insert(kId, id);
    if (error) {
        // The details go in first, so that a "code" or "message" among them is overwritten by the
        // error's own.
        QCborMap body = error->details;
        body.insert(kCode, error->code);
        body.insert(kMessage, error->message);
        out.insert(kError, body);
    } else {
        out.insert(kResult, result);
    }
    return out;
}

Response Response::fromMap(const QCborMap& map)
{
    Response r;
    r.id = idOf(map);
    const bool hasResult = map.contains(kResult), hasError = map.contains(kError);
    // Equal flags mean both keys or neither. Presence decides, not value, so a "result" of null is
    // still a valid success.
    if (hasResult == hasError)
        refuse(QStringLiteral("A response must have exactly one of \"result\" and \"error\""));
    if (hasError) {
        const QCborMap body = mapField(map, kError);
        // Undoes the merge in toMap(): what remains without the code and message is the details. A
        // copy is stripped because body is still read for those two.
        QCborMap details = body;
        details.remove(kCode);
        details.remove(kMessage);
        r.error = ErrorBody {textField(body, kCode), textField(body, kMessage), std::move(details)};
    } else {
        r.result = map.value(kResult);
    }
    return r;
}

QCborMap Push::toMap() const
{
    QCborMap out;
    out.insert(kPush, name);
    out.insert(kArgs, args);
    return out;
}

// Reads no id, and absent arguments become an empty map, as for a request.
Push Push::fromMap(const QCborMap& map)
{
    Push p;
    p.name = textField(map, kPush);
    p.args = argsOf(map);
    return p;
}

} // namespace wire
