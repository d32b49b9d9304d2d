#pragma once

#include "platform/docstore/value.h"

#include <QObject>

#include <exception>
#include <optional>

namespace docstore {

// What a commit made while connected waits on: the server's answer, or the
// news that the write stays queued (the connection went first).
class CommitWaiter final : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    // The server's time; empty when the write stays queued.
    std::optional<Timestamp> time;
    std::exception_ptr error;

    // Tells the waiting commit from the event loop, so that it goes on
    // after whoever settles it is done with the queue.
    void settle(std::optional<Timestamp> at, std::exception_ptr failure = {})
    {
        if (settled)
            return;
        settled = true;
        time = at;
        error = std::move(failure);
        QMetaObject::invokeMethod(this, [this] { emit done(); }, Qt::QueuedConnection);
    }

signals:
    void done();
};

// Tells the reads waiting for a watch that its state changed (it became
// current, or will not be for now), from the event loop.
class WatchBeacon final : public QObject {
    Q_OBJECT
public:
    void fire()
    {
        QMetaObject::invokeMethod(this, [this] { emit fired(); }, Qt::QueuedConnection);
    }

signals:
    void fired();
};

} // namespace docstore
