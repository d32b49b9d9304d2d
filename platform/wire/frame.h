#pragma once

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
// CBOR nesting a frame may have: far past what any request needs (a query
// with nested filters holding values at the store's depth limit), so only a
// hostile frame reaches it.
inline constexpr int kMaxFrameNesting = 128;
// Arrays, maps and tags in one frame. Each costs the parser a allocation of
// its own (about 140 bytes, and as much again once decoded), so a frame of
// nothing but two-byte arrays would take a hundred times its size; real
// frames hold one per 16 bytes or fewer (a document is two maps and two
// tagged timestamps besides its fields).
inline constexpr qsizetype kMaxFrameContainers = qsizetype(1) << 18;

QByteArray encodeFrame(const QCborMap& map);

// The map the bytes hold. WireError "resource-exhausted" when they are more
// than maxBytes (nothing is parsed then) or hold more than
// kMaxFrameContainers; "invalid-argument" when they are not exactly one
// well-formed CBOR map (trailing bytes, a truncated item, an integer outside
// 64-bit signed, nesting past kMaxFrameNesting).
QCborMap decodeFrame(QByteArrayView bytes, qsizetype maxBytes = kDefaultMaxFrameBytes);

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
