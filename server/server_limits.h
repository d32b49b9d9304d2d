#pragma once

#include "platform/wire/frame.h"

#include <QString>

#include <chrono>

namespace orvello::server {

// What one account or one connection may take of the server, so that no
// client, hostile or broken, takes its time or memory from everyone else.
// Each is the "limits" entry of the data folder's settings.json under the
// same name ({"limits": {"maxConnectionsPerAccount": 32}}); durations are
// in seconds there. A value missing, of the wrong type or out of range
// keeps its default.
struct ServerLimits {
    // Frames. A frame over maxFrameBytes closes its connection; answers and
    // pushes larger than that leave in parts the client puts back together.
    qsizetype maxFrameBytes = wire::kDefaultMaxFrameBytes;
    // Arrays, maps and tags one frame may hold, checked before any is built.
    qsizetype maxFrameContainers = 65536;

    // What a connection has not read yet (answers and pushes queued for it).
    // Past maxUnsentBytes the server takes no more of its requests (they
    // wait as bytes, at most maxHeldRequestBytes of them); a connection over
    // it for maxTimeOverUnsent, or past maxHeldRequestBytes, is closed.
    qsizetype maxUnsentBytes = 8 * 1024 * 1024;
    qsizetype maxHeldRequestBytes = 16 * 1024 * 1024;
    std::chrono::milliseconds maxTimeOverUnsent {std::chrono::seconds(30)};

    // Requests of one connection answered at once.
    int maxRequestsInFlight = 256;
    int maxPendingSecondFactors = 8;
    // Listeners, on one connection and on all of an account's connections.
    int maxListenersPerConnection = 1000;
    int maxListenersPerAccount = 2000;
    int maxConnectionsPerAccount = 16;

    // Password hashes computed at once (0: one per core).
    int passwordHashThreads = 0;

    // Rate limits, per hour.
    int passwordResetMailsPerAddress = 5;
    int passwordResetMailsPerConnection = 10;
    int signUpsPerConnection = 5;
    int signUpsPerPeerAddress = 50;

    // Storage quotas per account.
    qint64 objectBytesPerAccount = qint64(1) << 30;
    qint64 documentBytesPerAccount = qint64(256) << 20;

    // How long the record of an applied commit is kept, so that a resend
    // from a client's offline queue is recognised and applied once.
    std::chrono::milliseconds commitRecordHorizon {std::chrono::hours(24 * 30)};

    // The "limits" entry of DIR/settings.json over the defaults.
    static ServerLimits fromSettings(const QString& dataDirectory);
};

} // namespace orvello::server
