#pragma once

#include "platform/wire/frame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>
#include <QString>

#include <optional>
#include <vector>

// Frames larger than the receiver's frame limit (an answer or a listener's
// push of many large documents) travel as parts, each a frame of its own
// under the limit (protocol.h).
namespace wire {

// Whose frame a part sequence carries, so that a receiver that will not
// hold the whole of it can still fail the one request or listener it was
// for. Told by the first part.
struct PartOwner {
    std::optional<qint64> id; // an answer's
    QString push; // a push's name
    std::optional<qint64> listenId; // a push's args' listenId
};

// The owner as a frame's own keys tell it (nothing for a request).
PartOwner partOwner(const QCborMap& frame);

// `encoded` (one frame's bytes) as the frames to send in order: itself when
// it is at most maxFrameBytes, its parts otherwise, each at most
// maxFrameBytes. maxFrameBytes must leave room for a part's own keys (a few
// hundred bytes); std::invalid_argument otherwise.
std::vector<QByteArray> splitFrame(const QByteArray& encoded, const PartOwner& owner, qsizetype maxFrameBytes);

// True for a decoded frame that is a part.
bool isPart(const QCborMap& frame);

// The receiving end: fed every frame as it arrives, it gives back the
// decoded frames, whole ones as they are and part sequences put back
// together. Parts of one frame come one after the other; anything else
// (a part out of order, a sequence cut short by another frame, sizes that
// do not add up) is a malformed frame.
class FrameAssembler {
public:
    struct Limits {
        // Each frame as it arrives, parts included.
        qsizetype maxFrameBytes = kDefaultMaxFrameBytes;
        // A frame put back together from parts.
        qsizetype maxAssembledBytes = qsizetype(256) << 20;
        // Arrays, maps and tags in a frame of maxFrameBytes; a larger one
        // put back together may hold as many again for each maxFrameBytes
        // it spans, so that the bound follows the size.
        qsizetype maxContainers = kMaxFrameContainers;
    };

    struct Received {
        // A whole frame, when one is complete.
        std::optional<QCborMap> frame;
        // A part sequence declared larger than maxAssembledBytes: whose it
        // was, and why it is dropped. Its remaining parts are read and
        // thrown away.
        std::optional<PartOwner> dropped;
        QString reason;
    };

    explicit FrameAssembler(Limits limits);

    // WireError as decodeFrame throws it for bytes that are not a frame, and
    // "invalid-argument" for a part that does not follow the one before.
    Received receive(QByteArrayView bytes);

    // Between frames: no part sequence is under way.
    bool idle() const { return !expected_; }

    // Forgets a sequence under way (a new connection starts afresh).
    void reset();

private:
    Limits limits_;
    struct Sequence {
        qint64 next = 0;
        qint64 count = 0;
        qint64 size = 0;
        qint64 received = 0;
        bool keep = true;
        QByteArray bytes;
    };
    std::optional<Sequence> expected_;
};

} // namespace wire
