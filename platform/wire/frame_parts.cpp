/*
 * Cuts an encoded frame that is over a size limit into part frames, and puts such parts together
 * again on the receiving side. splitFrame() numbers the parts and names the frame's owner in the
 * first one; FrameAssembler::receive() takes incoming frames one at a time and hands back whole
 * ones. Between calls the assembler keeps only the sequence under way, in expected_. Parts must
 * therefore arrive in order, with no other frame among them.
 */
#include "platform/wire/frame_parts.h"

#include <limits>
#include <stdexcept>

namespace wire {

namespace {

const QLatin1String kPart("part");
const QLatin1String kParts("parts");
const QLatin1String kSize("size");
const QLatin1String kData("data");
const QLatin1String kOf("of");
const QLatin1String kId("id");
const QLatin1String kPush("push");
const QLatin1String kArgs("args");
const QLatin1String kListenId("listenId");

[[noreturn]] void refuse(const QString& message) { throw WireError::invalid(message); }

QCborMap ownerMap(const PartOwner& owner)
{
    QCborMap out;
    if (owner.id)
        out.insert(kId, *owner.id);
    if (!owner.push.isEmpty())
        out.insert(kPush, owner.push);
    if (owner.listenId)
        out.insert(kListenId, *owner.listenId);
    return out;
}

// The reverse of ownerMap(), but lenient: a key that is absent or of the wrong type leaves its
// field unset instead of refusing the part.
PartOwner ownerFrom(const QCborMap& of)
{
    PartOwner owner;
    if (const QCborValue id = of.value(kId); id.isInteger())
        owner.id = id.toInteger();
    if (const QCborValue push = of.value(kPush); push.isString())
        owner.push = push.toString();
    if (const QCborValue listenId = of.value(kListenId); listenId.isInteger())
        owner.listenId = listenId.toInteger();
    return owner;
}

QCborMap partMap(qint64 index, qint64 count, qint64 size, const QByteArray& data, const PartOwner* owner)
{
    // "part" first: a reader sees what the frame is from its first key.
    QCborMap out;
    out.insert(kPart, index);
    out.insert(kParts, count);
    out.insert(kSize, size);
    if (owner)
        out.insert(kOf, ownerMap(*owner));
    out.insert(kData, data);
    return out;
}

// A missing key is refused too, since its undefined value is no integer. The least value is 0 for
// an index and 1 for a count or size.
qint64 counter(const QCborMap& part, QLatin1String key, qint64 least)
{
    const QCborValue v = part.value(key);
    if (!v.isInteger() || v.toInteger() < least)
        refuse(QStringLiteral("A part's \"%1\" must be an integer of at least %2").arg(key).arg(least));
    return v.toInteger();
}

} // namespace

PartOwner partOwner(const QCborMap& frame)
{
    PartOwner owner;
    if (const QCborValue id = frame.value(kId); id.isInteger())
        owner.id = id.toInteger();
    if (const QCborValue push = frame.value(kPush); push.isString()) {
        owner.push = push.toString();
        // A push has its listenId inside its arguments. If these are no map, toMap() gives an
        // empty one and the lookup finds nothing.
        if (const QCborValue listenId = frame.value(kArgs).toMap().value(kListenId); listenId.isInteger())
            owner.listenId = listenId.toInteger();
    }
    return owner;
}

std::vector<QByteArray> splitFrame(const QByteArray& encoded, const PartOwner& owner, qsizetype maxFrameBytes)
{
    // A frame that fits is sent as it is, without any part keys, so the receiver sees an ordinary
    // frame.
    if (encoded.size() <= maxFrameBytes)
        return {encoded};
    // The first part's keys with every number at its widest: no part's keys
    // take more, and a byte string's length takes at most 8 bytes beyond the
    // one an empty one has.
    constexpr qint64 widest = std::numeric_limits<qint64>::max();
    const qsizetype overhead = encodeFrame(partMap(widest, widest, widest, QByteArray(), &owner)).size() + 8;
    const qsizetype chunk = maxFrameBytes - overhead;
    // A chunk of 0 would make the count below divide by zero.
    if (chunk < 1)
        throw std::invalid_argument("A frame limit too small to hold a part");
    const qint64 size = encoded.size();
    // Rounds up: with a limit of 1000 and an overhead of 100 the chunk is 900, and 2000 bytes make
    // 2899 / 900 = 3 parts, of 900, 900 and 200 bytes.
    const qint64 count = (size + chunk - 1) / chunk;
    std::vector<QByteArray> parts;
    parts.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        // mid() stops at the end of the data, which makes the last part the short one.
        const QByteArray data = encoded.mid(i * chunk, chunk);
        parts.push_back(encodeFrame(partMap(i, count, size, data, i == 0 ? &owner : nullptr)));
    }
    return parts;
}

bool isPart(const QCborMap& frame) { return frame.contains(kPart); }

FrameAssembler::FrameAssembler(Limits limits)
    : limits_(limits)
{
}

// Forgets a half-received frame. A later part of it is then refused, because a new sequence has to
// begin with part 0.
void FrameAssembler::reset() { expected_.reset(); }

// Returns a whole frame, or an empty result while parts are still due, or, on the first part of a
// frame that is too large, its owner and the reason it is dropped.
FrameAssembler::Received FrameAssembler::receive(QByteArrayView bytes)
{
    QCborMap map = decodeFrame(bytes, limits_.maxFrameBytes, limits_.maxContainers);
    if (!isPart(map)) {
        // The interrupted sequence and the frame that broke into it are both given up; clearing
        // first lets the next frame start afresh.
        if (expected_) {
            expected_.reset();
            refuse(QStringLiteral("A frame came between the parts of another"));
        }
        return {std::move(map), std::nullopt, QString()};
    }
    // Any refusal below leaves the assembler idle: the sequence is lost
    // either way, and the next frame is judged on its own.
    std::optional<Sequence> s = std::exchange(expected_, std::nullopt);
    const qint64 index = counter(map, kPart, 0);
    const qint64 count = counter(map, kParts, 1);
    const qint64 size = counter(map, kSize, 1);
    const QCborValue dataValue = map.value(kData);
    if (!dataValue.isByteArray() || dataValue.toByteArray().isEmpty())
        refuse(QStringLiteral("A part must carry some bytes of its frame"));
    const QByteArray data = dataValue.toByteArray();
    Received out;
    if (!s) {
        if (index != 0)
            refuse(QStringLiteral("A part sequence began with part %1 instead of its first").arg(index));
        // Each part must carry at least one byte, so 5 parts cannot make up a frame of 3 bytes.
        if (count > size)
            refuse(QStringLiteral("A frame of %1 bytes cannot come in %2 parts").arg(size).arg(count));
        s = Sequence {};
        s->count = count;
        s->size = size;
        if (size > limits_.maxAssembledBytes) {
            // The sequence is still followed and checked to its last part, but its bytes are not
            // stored. Forgetting it here would get the next part refused as one that came without
            // its first.
            s->keep = false;
            out.dropped = ownerFrom(map.value(kOf).toMap());
            out.reason = QStringLiteral("The server's answer of %1 bytes is more than the %2 this client takes.")
                             .arg(size)
                             .arg(limits_.maxAssembledBytes);
        }
    } else if (index != s->next) {
        refuse(QStringLiteral("Part %1 came where part %2 was due").arg(index).arg(s->next));
    } else if (count != s->count || size != s->size) {
        refuse(QStringLiteral("A part disagrees with the first about its frame's size"));
    }
    s->received += data.size();
    // Checked before appending, so the stored bytes never outgrow the announced size, which for a
    // kept sequence is within maxAssembledBytes.
    if (s->received > s->size)
        refuse(QStringLiteral("The parts hold more than the %1 bytes their frame has").arg(s->size));
    if (s->keep)
        s->bytes.append(data);
    ++s->next;
    if (s->next < s->count) {
        // Parts are still due and none may be empty, so a frame that is already full could only
        // overflow.
        if (s->received == s->size)
            refuse(QStringLiteral("The parts filled their frame before the last of them"));
        // The one place where the sequence is put back, reached only after this part has passed
        // all its checks.
        expected_ = std::move(s);
        return out;
    }
    if (s->received != s->size)
        refuse(QStringLiteral("The parts hold %1 bytes of a frame of %2").arg(s->received).arg(s->size));
    // The owner was already reported with the first part, so the end of a dropped sequence adds
    // nothing.
    if (!s->keep)
        return out;
    // The container limit grows with the frames the bytes would fill, rounded up: 2500 bytes at
    // 1000 a frame give 3 spans and three times the limit.
    const qsizetype spans = (s->size + limits_.maxFrameBytes - 1) / limits_.maxFrameBytes;
    QCborMap whole = decodeFrame(s->bytes, limits_.maxAssembledBytes, limits_.maxContainers * spans);
    // Parts do not nest: a part handed on as a whole frame would reach the caller unassembled.
    if (isPart(whole))
        refuse(QStringLiteral("A frame put together from parts is itself a part"));
    out.frame = std::move(whole);
    return out;
}

} // namespace wire
