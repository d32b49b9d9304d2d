/*
 * Exercises the framing layer from both sides: messages pass through toMap, encodeFrame,
 * decodeFrame and fromMap and must come back equal, while faulty bytes and faulty maps must raise
 * a WireError with an exact code. Two codes are told apart: resource-exhausted for a frame over
 * its byte or container bound, invalid-argument for content that cannot be read. Frames at the
 * bounds and malformed frames are spelled out as raw CBOR, so they do not depend on the encoder
 * under test. The tests share only small byte builders and no state, so they run in any order.
 */
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so a typo in a
// literal silently yields different bytes. Check the digits when adding a case.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// {"a": <nesting> arrays around 0}: a map whose deepest item is at
// `1 + arrays` levels.
QByteArray nestedFrame(int arrays) { return hex("a16161") + QByteArray(arrays, char(0x81)) + hex("00"); }

TEST(WireFrame, RequestsResponsesAndPushesComeBack)
{
    wire::Request request {7, QString(wire::ops::kGet), QCborMap {{QStringLiteral("path"), QStringLiteral("a/1")}}};
    const QCborMap requestMap = wire::decodeFrame(wire::encodeFrame(request.toMap()));
    // The kind is asserted before fromMap runs, so a misread envelope stops the test here with a
    // clear message instead of an exception from the parser.
    ASSERT_EQ(wire::frameKind(requestMap), wire::FrameKind::Request);
    const wire::Request r = wire::Request::fromMap(requestMap);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.op, wire::ops::kGet);
    EXPECT_EQ(r.args, request.args);

    // The id is the largest qint64, which would lose its last digits if it ever passed through a
    // double. The result is an explicit null: in a QCborMap a missing key reads as undefined, so
    // null and "no result" stay distinguishable.
    const wire::Response ok = wire::Response::success(std::numeric_limits<qint64>::max(), QCborValue(nullptr));
    const QCborMap okMap = wire::decodeFrame(wire::encodeFrame(ok.toMap()));
    ASSERT_EQ(wire::frameKind(okMap), wire::FrameKind::Response);
    const wire::Response okBack = wire::Response::fromMap(okMap);
    EXPECT_EQ(okBack.id, ok.id);
    EXPECT_FALSE(okBack.isError());
    EXPECT_TRUE(okBack.result.isNull()); // a null result is still a result

    // Id 0 is a valid id; only negative ones are out of range. No details are given here, and the
    // reader must then see an empty map.
    const wire::Response failed = wire::Response::failure(0, QStringLiteral("permission-denied"), QStringLiteral("Not yours"));
    const wire::Response failedBack = wire::Response::fromMap(wire::decodeFrame(wire::encodeFrame(failed.toMap())));
    ASSERT_TRUE(failedBack.isError());
    EXPECT_EQ(failedBack.error->code, "permission-denied");
    EXPECT_EQ(failedBack.error->message, "Not yours");
    EXPECT_TRUE(failedBack.error->details.isEmpty());

    // Details travel beside the code and message, and cannot replace them.
    const QCborMap details {{QStringLiteral("resolverId"), QStringLiteral("r1")}, {QStringLiteral("code"), QStringLiteral("forged")}};
    // Two entries go in as details and one comes out: resolverId survives, while the "code" entry
    // is dropped and the real error code stays in place.
    const wire::Response withDetails = wire::Response::fromMap(wire::decodeFrame(wire::encodeFrame(
        wire::Response::failure(1, QStringLiteral("multi-factor-auth-required"), QStringLiteral("m"), details).toMap())));
    ASSERT_TRUE(withDetails.isError());
    EXPECT_EQ(withDetails.error->code, "multi-factor-auth-required");
    EXPECT_EQ(withDetails.error->details, (QCborMap {{QStringLiteral("resolverId"), QStringLiteral("r1")}}));

    // A push carries a name and args but no id, since nobody answers it. The listenId is an
    // ordinary argument here.
    const wire::Push push {QString(wire::pushes::kChanges), QCborMap {{QStringLiteral("listenId"), 3}}};
    const QCborMap pushMap = wire::decodeFrame(wire::encodeFrame(push.toMap()));
    ASSERT_EQ(wire::frameKind(pushMap), wire::FrameKind::Push);
    const wire::Push p = wire::Push::fromMap(pushMap);
    EXPECT_EQ(p.name, wire::pushes::kChanges);
    EXPECT_EQ(p.args, push.args);
}

TEST(WireFrame, TheSizeLimitIsCheckedBeforeParsing)
{
    const QByteArray frame = wire::encodeFrame(QCborMap {{QStringLiteral("op"), QStringLiteral("hello")}});
    // The limit is inclusive: a frame of exactly the allowed size is read, and the loop below
    // lowers the limit by one byte to see it refused.
    EXPECT_NO_THROW(wire::decodeFrame(frame, frame.size()));
    // Garbage over the limit is refused for its size, not its content.
    for (const QByteArray& bytes : {frame, QByteArray(frame.size(), char(0xff))}) {
        // The run of 0xff bytes is not valid CBOR and would give invalid-argument if it were
        // parsed. Getting resource-exhausted for it shows that the length is compared first.
        try {
            wire::decodeFrame(bytes, frame.size() - 1);
            ADD_FAILURE() << "a frame over the limit was read";
        } catch (const wire::WireError& e) {
            EXPECT_EQ(e.code(), "resource-exhausted");
        }
    }
    // Pins the default to 4194304 bytes, so changing the constant has to be a deliberate change in
    // both places.
    EXPECT_EQ(wire::kDefaultMaxFrameBytes, 4 * 1024 * 1024);
}

// {"a": [<count> items]} with `item` repeated.
QByteArray frameOf(qsizetype count, const QByteArray& item)
{
    // a1 opens a map of one pair, 61 61 is the key "a", and 9a announces an array whose length
    // follows in four bytes. The four-byte form is used for small counts too, so the header is the
    // same size whatever the count.
    QByteArray bytes = hex("a161619a");
    // CBOR lengths are big-endian, so the highest byte goes first: a count of 98 is appended as 00
    // 00 00 62. The count has to fit in 32 bits.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((count >> shift) & 0xff));
    // Reserves once, because the callers append as many items as the container bound allows and
    // more.
    bytes.reserve(bytes.size() + count * item.size());
    for (qsizetype i = 0; i < count; ++i)
        bytes.append(item);
    return bytes;
}

TEST(WireFrame, AFrameOfCountlessSmallContainersIsRefusedForItsSize)
{
    // The frame's map and its array count too.
    const qsizetype room = wire::kMaxFrameContainers - 2;
    // With the outer map and the array, room items make exactly kMaxFrameContainers, which is
    // still accepted.
    EXPECT_NO_THROW(wire::decodeFrame(frameOf(room, hex("80"))));
    // One item more tips each frame over. The three items are an empty array, an empty map and a
    // tag around the integer 1, so a tag counts as a container just as arrays and maps do.
    for (const QByteArray& item : {hex("80"), hex("a0"), hex("c101")}) {
        try {
            wire::decodeFrame(frameOf(room + 1, item));
            ADD_FAILURE() << item.toHex().toStdString() << ": decoded";
        } catch (const wire::WireError& e) {
            // These bytes are well-formed CBOR, so the code must blame the amount and not the
            // content.
            EXPECT_EQ(e.code(), "resource-exhausted");
        }
    }
    // A reader of untrusted frames sets a lower bound of its own.
    EXPECT_NO_THROW(wire::decodeFrame(frameOf(98, hex("80")), wire::kDefaultMaxFrameBytes, 100));
    try {
        // With a bound of 100, 98 items plus the map and the array make 100 and pass above; 99
        // items make 101 and are refused.
        wire::decodeFrame(frameOf(99, hex("80")), wire::kDefaultMaxFrameBytes, 100);
        ADD_FAILURE() << "a frame over the caller's bound was read";
    } catch (const wire::WireError& e) {
        EXPECT_EQ(e.code(), "resource-exhausted");
    }
    // Scalars cost the parser little, and any number of them may come.
    EXPECT_NO_THROW(wire::decodeFrame(frameOf(2 * wire::kMaxFrameContainers, hex("00"))));
}

TEST(WireFrame, IntegersAtTheLimitsAndNestingAtTheBound)
{
    // 1b announces an unsigned integer of eight bytes, here 2^63 - 1. One more, 1b 80 00…, is
    // among the malformed cases below.
    EXPECT_EQ(wire::decodeFrame(hex("a161611b7fffffffffffffff")).value(QLatin1String("a")).toInteger(),
        std::numeric_limits<qint64>::max());
    // CBOR stores a negative number as -1 - n. With n = 2^63 - 1 that is -2^63, the smallest
    // qint64, so the negative side has the same largest n as the positive side.
    EXPECT_EQ(wire::decodeFrame(hex("a161613b7fffffffffffffff")).value(QLatin1String("a")).toInteger(),
        std::numeric_limits<qint64>::min());
    // The map is one level and each array another: kMaxFrameNesting - 1 arrays reach the bound
    // exactly, and one more array passes it.
    EXPECT_NO_THROW(wire::decodeFrame(nestedFrame(wire::kMaxFrameNesting - 1)));
    EXPECT_THROW(wire::decodeFrame(nestedFrame(wire::kMaxFrameNesting)), wire::WireError);
}

TEST(WireFrame, MalformedBytesAreRefusedAsInvalid)
{
    // Each entry breaks one rule of the format or of the frame, such as a top level that is not a
    // map or an integer outside qint64. The entries claiming 2^56 or 2^62 elements hold none of
    // them: a decoder that reserved memory by the claimed length would fail with something other
    // than a WireError. Excessive nesting counts as invalid content here, unlike an excess of
    // containers.
    const std::vector<std::pair<const char*, QByteArray>> cases {
        {"empty", QByteArray()},
        {"an array", hex("80")},
        {"an integer", hex("01")},
        {"text", hex("6161")},
        {"two maps", hex("a0a0")},
        {"a map and a stray break", hex("a0ff")},
        {"a truncated map", hex("a1")},
        {"a key without its value", hex("a16161")},
        {"a truncated string", hex("a161616461")},
        {"invalid UTF-8", hex("a1616162c328")},
        {"a surrogate in UTF-8", hex("a1616163eda080")},
        {"an overlong encoding", hex("a1616162c080")},
        {"past the last code point", hex("a1616164f4908080")},
        {"a key of invalid UTF-8", hex("a162c32801")},
        {"an unsigned integer past int64", hex("a161611b8000000000000000")},
        {"the largest unsigned integer", hex("a161611bffffffffffffffff")},
        {"a negative integer past int64", hex("a161613b8000000000000000")},
        {"the smallest negative integer", hex("a161613bffffffffffffffff")},
        {"nested without end", hex("a16161") + QByteArray(10, char(0x81))},
        {"nested far too deep", nestedFrame(100000)},
        {"an array claiming 2^56 elements", hex("a161619b0100000000000000")},
        {"bytes claiming 2^56 bytes", hex("a161615b0100000000000000")},
        {"a map claiming 2^62 pairs", hex("bb4000000000000000")},
        {"an indefinite map with a key alone", hex("bf6161ff")},
        {"a reserved length code", hex("a161611c")},
        {"a break inside a definite array", hex("a1616182ff")},
        {"a tag with nothing tagged", hex("a16161c1")},
        {"a chunk of the wrong type in text", hex("a161617f4161ff")},
    };
    for (const auto& [name, bytes] : cases) {
        try {
            wire::decodeFrame(bytes);
            ADD_FAILURE() << name << ": decoded";
        } catch (const wire::WireError& e) {
            // Only a WireError is caught. Another exception type leaves the loop and fails the
            // whole test, without naming the case.
            EXPECT_EQ(e.code(), "invalid-argument") << name;
        }
    }
}

TEST(WireFrame, MalformedEnvelopesAreRefusedAsInvalid)
{
    const QCborMap args {{QStringLiteral("path"), QStringLiteral("a/1")}};
    // Builds an envelope in which an undefined argument leaves its key out altogether, so a case
    // can tell a missing field from one of the wrong type.
    auto request = [&](QCborValue id, QCborValue op, QCborValue a) {
        QCborMap m;
        if (!id.isUndefined())
            m.insert(QLatin1String("id"), id);
        if (!op.isUndefined())
            m.insert(QLatin1String("op"), op);
        if (!a.isUndefined())
            m.insert(QLatin1String("args"), a);
        return m;
    };
    const QCborValue none(QCborValue::Undefined);
    const QCborValue get(QStringLiteral("get"));
    const QCborMap errorWithoutCode {{QStringLiteral("message"), QStringLiteral("m")}};
    // Wrapping each call in a function delays it until the loop, where its exception is caught,
    // and lets parsers with different return types share one list. The captured locals outlive the
    // loop. Types are matched strictly: an id of 1.0 is refused although it equals 1.
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        {"request without id", [&] { wire::Request::fromMap(request(none, get, args)); }},
        {"request with negative id", [&] { wire::Request::fromMap(request(-1, get, args)); }},
        {"request with text id", [&] { wire::Request::fromMap(request(QStringLiteral("1"), get, args)); }},
        {"request with double id", [&] { wire::Request::fromMap(request(1.0, get, args)); }},
        {"request with numeric op", [&] { wire::Request::fromMap(request(1, 5, args)); }},
        {"request with list args", [&] { wire::Request::fromMap(request(1, get, QCborArray {})); }},
        {"response without id", [] { wire::Response::fromMap(QCborMap {{QStringLiteral("result"), 1}}); }},
        {"response with result and error", [] {
             // A response must hold exactly one of result and error; the case after this one has
             // neither.
             wire::Response::fromMap(QCborMap {{QStringLiteral("id"), 1}, {QStringLiteral("result"), 1}, {QStringLiteral("error"), QCborMap {}}});
         }},
        {"response with neither", [] { wire::Response::fromMap(QCborMap {{QStringLiteral("id"), 1}}); }},
        {"error without code", [&] {
             wire::Response::fromMap(QCborMap {{QStringLiteral("id"), 1}, {QStringLiteral("error"), errorWithoutCode}});
         }},
        {"error not a map", [] { wire::Response::fromMap(QCborMap {{QStringLiteral("id"), 1}, {QStringLiteral("error"), 3}}); }},
        {"push named by a number", [] { wire::Push::fromMap(QCborMap {{QStringLiteral("push"), 1}}); }},
        {"a frame of no kind", [] { wire::frameKind(QCborMap {{QStringLiteral("id"), 1}}); }},
    };
    for (const auto& [name, decode] : cases) {
        try {
            decode();
            ADD_FAILURE() << name << ": decoded";
        } catch (const wire::WireError& e) {
            EXPECT_EQ(e.code(), "invalid-argument") << name;
        }
    }

    // A request refused for its op can still be answered by its id; args
    // may be left out when an operation takes none.
    EXPECT_EQ(wire::requestId(request(9, 5, args)), 9);
    // An unusable id gives nullopt and no exception, so a caller handling a bad request does not
    // face a second failure.
    EXPECT_EQ(wire::requestId(request(-9, get, args)), std::nullopt);
    // Leaving out args gives an empty map, whereas args of the wrong type, such as the list above,
    // are refused.
    EXPECT_TRUE(wire::Request::fromMap(request(1, get, none)).args.isEmpty());
}

} // namespace
