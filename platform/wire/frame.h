#pragma once

#include "platform/docstore/document_ops.h"
#include "platform/wire/wire_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>
#include <QCborValue>

#include <optional>

// Frames: one CBOR map per WebSocket binary message, and the three kinds of
// map the protocol sends (protocol.h).
namespace wire {

// Comfortably above the largest document (1 MiB) with its envelope.
inline constexpr qsizetype kDefaultMaxFrameBytes = 4 * 1024 * 1024;
// CBOR nesting a frame may have: the deepest a legitimate frame goes, no
// deeper. That is a listener on a query: frame, args, target, query, its
// filters (5); each and/or level a filter map and its list (two levels, at
// most kMaxFilterDepth of them, 6 to 21); the field filter's map (22) and
// its "in" list (23); and in that list values nested to the store's depth.
// A commit goes no deeper than 26 (frame, args, writes, write, data, a
// transform's list of elements, then the store's levels).
inline constexpr int kMaxFrameEnvelopeDepth = 6 + 2 * kMaxFilterDepth + 1;
inline constexpr int kMaxFrameNesting = kMaxFrameEnvelopeDepth + docstore::ops::kMaxDepth;
// Arrays, maps and tags in one frame, by default. Each costs the parser an
// allocation of its own (an empty array holds 96 bytes once decoded, more
// while it is parsed), so a frame of nothing but one-byte arrays takes about
// a hundred times its size (BM_DecodedFrameMemory); real frames hold one per 16 bytes or fewer (a document is two maps
// and two tagged timestamps besides its fields). A server reading untrusted
// clients passes a lower bound of its own.
inline constexpr qsizetype kMaxFrameContainers = qsizetype(1) << 18;

QByteArray encodeFrame(const QCborMap& map);

// The map the bytes hold. WireError "resource-exhausted" when they are more
// than maxBytes (nothing is parsed then) or hold more than
// maxContainers; "invalid-argument" when they are not exactly one
// well-formed CBOR map (trailing bytes, a truncated item, an integer outside
// 64-bit signed, nesting past kMaxFrameNesting).
// Both bounds are checked in a walk that builds nothing, before parsing.
QCborMap decodeFrame(
    QByteArrayView bytes, qsizetype maxBytes = kDefaultMaxFrameBytes, qsizetype maxContainers = kMaxFrameContainers);

enum class FrameKind { Request, Response, Push };
// By its keys: "op" → Request, "push" → Push, "result"/"error" → Response.
// WireError when it is none of these.
FrameKind frameKind(const QCborMap& frame);

struct Request {
    qint64 id = 0; // >= 0
    QString op;
    QCborMap args;

    QCborMap toMap() const;
    // WireError when the id, op or args is missing or malformed. The id is
    // read first: a caller answering a malformed request can try requestId().
    static Request fromMap(const QCborMap& map);
};

// The id of a map that claims to be a request, when it has a usable one, so
// that a refusal can still be addressed to it.
std::optional<qint64> requestId(const QCborMap& map);

struct ErrorBody {
    QString code;
    QString message;
    // The error map's other keys, which some errors carry for the client to
    // go on with (a sign-in that needs a second factor: its resolverId and
    // hints).
    QCborMap details;
};

struct Response {
    qint64 id = 0;
    QCborValue result; // when !error
    std::optional<ErrorBody> error;

    static Response success(qint64 id, QCborValue result);
    static Response failure(qint64 id, QString code, QString message, QCborMap details = {});
    bool isError() const { return error.has_value(); }

    QCborMap toMap() const;
    // WireError unless it has an id and exactly one of result and error.
    static Response fromMap(const QCborMap& map);
};

struct Push {
    QString name;
    QCborMap args;

    QCborMap toMap() const;
    static Push fromMap(const QCborMap& map);
};

} // namespace wire
