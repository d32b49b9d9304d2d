/*
 * Tests how a frame over the size limit is cut into parts and put together again. A message is
 * turned into a map, encoded, split with a note of its owner, and handed to the assembler one
 * piece at a time. The assembler keeps state between calls and answers with nothing yet, with the
 * whole frame, or with a notice that a frame too large to hold was dropped; a malformed sequence
 * makes it throw a WireError. Whichever way a sequence ends, the assembler must be idle again,
 * ready for the next frame.
 */
#include "platform/wire/frame_parts.h"
#include "platform/wire/protocol.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Kept small so that frames of several limits stay cheap to build; the sizes below are written as
// multiples of it.
constexpr qsizetype kLimit = 1024;

// Defaults leave the total at 1 << 20 = 1,048,576 bytes, far above the largest frame here (10 *
// 1024 + 7 = 10,247), so that limit matters just where a test passes a smaller one.
wire::FrameAssembler::Limits limits(qsizetype maxAssembled = 1 << 20, qsizetype containers = wire::kMaxFrameContainers)
{
    return {kLimit, maxAssembled, containers};
}

// An answer whose encoding is exactly `bytes` long (from a few dozen bytes).
QCborMap answerOfSize(qsizetype bytes)
{
    qsizetype fill = bytes;
    // The first pass is too long by the envelope around the payload, and fill shrinks by that
    // amount. It is measured again because the CBOR length prefix of the payload takes two bytes
    // up to 255 and three from 256 on, so a shorter payload can shorten its prefix too. A result
    // that is too short makes over negative, and fill grows.
    for (;;) {
        const QCborMap frame = wire::Response::success(5, QByteArray(fill, 'x')).toMap();
        const qsizetype over = wire::encodeFrame(frame).size() - bytes;
        if (over == 0)
            return frame;
        fill -= over;
    }
}

// What the receiver gives back for `frames` fed in order: the whole frames.
std::vector<QCborMap> feed(wire::FrameAssembler& assembler, const std::vector<QByteArray>& frames)
{
    std::vector<QCborMap> out;
    for (const QByteArray& bytes : frames) {
        // An unfinished or dropped frame adds nothing to the result, so an empty vector does not
        // tell the two apart. A WireError passes through to the caller.
        auto received = assembler.receive(bytes);
        if (received.frame)
            out.push_back(*received.frame);
    }
    return out;
}

TEST(FrameParts, FramesOverTheLimitGoInPartsUnderItAndComeBackWhole)
{
    const struct {
        const char* name;
        qsizetype bytes;
        bool split;
    } cases[] {
        {"well below the limit", 100, false},
        {"one byte below", kLimit - 1, false},
        {"at the limit", kLimit, false},
        {"one byte above", kLimit + 1, true},
        {"many times the limit", 10 * kLimit + 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QCborMap frame = answerOfSize(c.bytes);
        const QByteArray encoded = wire::encodeFrame(frame);
        ASSERT_EQ(encoded.size(), c.bytes);
        const auto frames = wire::splitFrame(encoded, wire::partOwner(frame), kLimit);
        if (c.split) {
            // Division rounded up: 1025 bytes need at least 2 parts and 10,247 at least 11. It is
            // a lower bound, since each part also spends some of its limit on the envelope.
            EXPECT_GE(frames.size(), size_t((c.bytes + kLimit - 1) / kLimit));
        } else {
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames.front(), encoded); // sent as it is, no envelope
        }
        for (const QByteArray& f : frames)
            EXPECT_LE(f.size(), kLimit);
        wire::FrameAssembler assembler(limits());
        // Nothing comes out before the last part.
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            // Runs for each piece but the last, so not at all for a frame that was not split.
            // While parts are held the assembler must not report itself idle.
            EXPECT_FALSE(assembler.receive(frames[i]).frame);
            EXPECT_FALSE(assembler.idle());
        }
        const auto last = assembler.receive(frames.back());
        // Stops the test here if no frame came out, before the optional is dereferenced.
        ASSERT_TRUE(last.frame);
        EXPECT_EQ(*last.frame, frame);
        EXPECT_TRUE(assembler.idle());
    }
}

TEST(FrameParts, APushsPartsSayWhoseTheyAre)
{
    const QCborMap push = wire::Push {QString(wire::pushes::kChanges),
        QCborMap {{QLatin1String("listenId"), 42}, {QLatin1String("upserts"), QByteArray(3 * kLimit, 'y')}}}
                              .toMap();
    const auto frames = wire::splitFrame(wire::encodeFrame(push), wire::partOwner(push), kLimit);
    // The 3 * 1024 payload bytes alone would fill three frames, so keys and envelopes push the
    // push into a fourth.
    ASSERT_EQ(frames.size(), 4u);
    wire::FrameAssembler assembler(limits(2 * kLimit));
    const auto first = assembler.receive(frames[0]);
    // The first part already states the full size, over 3072 bytes against the 2048 allowed, so
    // the frame is given up at once and not after collecting parts.
    ASSERT_TRUE(first.dropped);
    // A push answers no request and has no id. Its kind and listenId are what tell the receiver
    // which listener missed something.
    EXPECT_FALSE(first.dropped->id);
    EXPECT_EQ(first.dropped->push, wire::pushes::kChanges);
    EXPECT_EQ(first.dropped->listenId, 42);
    EXPECT_TRUE(first.reason.contains(QString::number(2 * kLimit)));
    // The rest is read and thrown away, and the next frame is itself again.
    for (size_t i = 1; i < frames.size(); ++i) {
        // The drop is reported once, with the first part; the later ones are swallowed without a
        // second notice.
        const auto r = assembler.receive(frames[i]);
        EXPECT_FALSE(r.frame);
        EXPECT_FALSE(r.dropped);
    }
    EXPECT_TRUE(assembler.idle());
    const QCborMap small = wire::Response::success(6, 1).toMap();
    EXPECT_EQ(feed(assembler, {wire::encodeFrame(small)}), std::vector<QCborMap> {small});
}

TEST(FrameParts, AnAnswerTooLargeToHoldNamesItsRequest)
{
    const QCborMap frame = answerOfSize(5 * kLimit);
    const auto frames = wire::splitFrame(wire::encodeFrame(frame), wire::partOwner(frame), kLimit);
    // The frame is 5120 bytes and the limit 5119, so it is refused for a single byte.
    wire::FrameAssembler assembler(limits(5 * kLimit - 1));
    const auto first = assembler.receive(frames[0]);
    ASSERT_TRUE(first.dropped);
    // The number is the request id that answerOfSize puts into its answers. It lets the waiting
    // request be failed instead of left hanging.
    EXPECT_EQ(first.dropped->id, 5);
    EXPECT_TRUE(feed(assembler, std::vector<QByteArray>(frames.begin() + 1, frames.end())).empty());
    EXPECT_TRUE(assembler.idle());
}

// Builds a part's envelope by hand so that index, count and size can contradict each other or the
// data. Size is the claimed length of the whole frame, not of this part's data.
QByteArray forgedPart(qint64 index, qint64 count, qint64 size, const QByteArray& data)
{
    return wire::encodeFrame(QCborMap {{QLatin1String("part"), index}, {QLatin1String("parts"), count},
        {QLatin1String("size"), size}, {QLatin1String("data"), data}});
}

TEST(FrameParts, PartSequencesThatAreNotOneFramesPartsInOrderAreRefused)
{
    const QCborMap one = answerOfSize(3 * kLimit);
    const QCborMap two = answerOfSize(2 * kLimit + 50);
    const auto a = wire::splitFrame(wire::encodeFrame(one), wire::partOwner(one), kLimit);
    const auto b = wire::splitFrame(wire::encodeFrame(two), wire::partOwner(two), kLimit);
    ASSERT_EQ(a.size(), 4u);
    const QByteArray whole = wire::encodeFrame(wire::Response::success(9, 1).toMap());
    // Split for twice the limit, so its first part is well formed but longer than the 1024 bytes
    // the assembler takes.
    const auto partsOfBigger = wire::splitFrame(wire::encodeFrame(one), wire::partOwner(one), 2 * kLimit);
    // In CBOR 0xff is the break code and cannot begin an item, so these bytes arrive complete and
    // still decode to no frame.
    const QByteArray garbage(40, char(0xff));
    const QByteArray inner = forgedPart(0, 2, 10, QByteArray(5, 'x'));
    // In the cases with several pieces the trouble shows at the last one. Filled too early: 5 + 5
    // bytes reach the claimed 10 after two of three parts. Too few: 5 + 4 = 9 of 10 when the last
    // part is in. Claiming another size: index 1 of 4 fits the sequence, but 999 is not the 3072
    // announced by the first part.
    const struct {
        const char* name;
        std::vector<QByteArray> frames;
        const char* code;
    } cases[] {
        {"cut short by another frame's parts", {a[0], a[1], b[0]}, "invalid-argument"},
        {"a whole frame in the middle", {a[0], a[1], whole}, "invalid-argument"},
        {"beginning with a later part", {a[1]}, "invalid-argument"},
        {"a part skipped", {a[0], a[2]}, "invalid-argument"},
        {"a part twice", {a[0], a[0]}, "invalid-argument"},
        {"a part over the frame limit", {partsOfBigger[0]}, "resource-exhausted"},
        {"parts claiming another size", {a[0], forgedPart(1, 4, 999, QByteArray(10, 'x'))}, "invalid-argument"},
        {"a part with no bytes", {forgedPart(0, 2, 10, QByteArray())}, "invalid-argument"},
        {"more parts than bytes", {forgedPart(0, 20, 10, QByteArray(1, 'x'))}, "invalid-argument"},
        {"more bytes than the frame has", {forgedPart(0, 2, 10, QByteArray(11, 'x'))}, "invalid-argument"},
        {"the frame filled before its last part", {forgedPart(0, 3, 10, QByteArray(5, 'x')), forgedPart(1, 3, 10, QByteArray(5, 'x'))},
            "invalid-argument"},
        {"too few bytes by the last part", {forgedPart(0, 2, 10, QByteArray(5, 'x')), forgedPart(1, 2, 10, QByteArray(4, 'x'))},
            "invalid-argument"},
        {"parts of bytes that are no frame", {forgedPart(0, 2, 40, garbage.left(20)), forgedPart(1, 2, 40, garbage.mid(20))},
            "invalid-argument"},
        {"parts of a part", {forgedPart(0, 1, inner.size(), inner)}, "invalid-argument"},
        {"a negative index", {forgedPart(-1, 2, 10, QByteArray(5, 'x'))}, "invalid-argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new assembler for each case, so that one case's state cannot cause the next one's
        // refusal.
        wire::FrameAssembler assembler(limits());
        try {
            feed(assembler, c.frames);
            ADD_FAILURE() << "accepted";
        } catch (const wire::WireError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        // The sequence is gone with the refusal; nothing of it lingers.
        EXPECT_TRUE(assembler.idle());
    }
}

TEST(FrameParts, AFramePutTogetherMayHoldContainersInProportionToItsSize)
{
    // {"id": 1, "result": [<n> empty arrays], "pad": bytes}: the padding
    // makes it span `spans` frame limits.
    const auto frame = [](qsizetype arrays, qsizetype spans) {
        QCborArray list;
        for (qsizetype i = 0; i < arrays; ++i)
            list.append(QCborArray());
        QCborMap m = wire::Response::success(1, list).toMap();
        // An empty array encodes to one byte, hence the subtraction of arrays; 40 leaves room for
        // the keys and prefixes. With 190 arrays and 3 spans the padding is 3072 - 190 - 40 = 2842
        // bytes, and the frame ends just under three limits.
        m.insert(QLatin1String("pad"), QByteArray(spans * kLimit - arrays - 40, 'p'));
        return m;
    };
    // Three limits allow 3 * 64 = 192 containers. With 190 arrays, the map and the list make
    // exactly 192 and pass; 191 arrays make 193 and are refused.
    const qsizetype perLimit = 64;
    const struct {
        const char* name;
        qsizetype arrays;
        bool taken;
    } cases[] {
        {"three limits' worth", 3 * perLimit - 2, true}, // the map and the list count too
        {"one more", 3 * perLimit - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QCborMap m = frame(c.arrays, 3);
        const auto frames = wire::splitFrame(wire::encodeFrame(m), wire::partOwner(m), kLimit);
        // Makes sure the frame really travels in parts, since the allowance for an assembled frame
        // is what is being tested.
        ASSERT_GT(frames.size(), 1u);
        wire::FrameAssembler assembler(limits(1 << 20, perLimit));
        if (c.taken) {
            EXPECT_EQ(feed(assembler, frames), std::vector<QCborMap> {m});
        } else {
            try {
                feed(assembler, frames);
                ADD_FAILURE() << "accepted";
            } catch (const wire::WireError& e) {
                EXPECT_EQ(e.code(), "resource-exhausted");
            }
        }
    }
}

TEST(FrameParts, ALimitWithNoRoomForAPartIsAProgrammingError)
{
    const QCborMap frame = answerOfSize(200);
    // Forty bytes leave no space for data beside a part's envelope, so splitting could not make
    // progress. The exception is std::invalid_argument and not WireError because the limit comes
    // from the caller, not from received bytes.
    EXPECT_THROW(wire::splitFrame(wire::encodeFrame(frame), wire::partOwner(frame), 40), std::invalid_argument);
}

} // namespace
