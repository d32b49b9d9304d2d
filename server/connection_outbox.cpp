#include "server/connection_outbox.h"

#include <QWebSocket>

namespace orvello::server {

namespace {

// What the socket is given ahead of its peer reading it. Enough to keep a
// fast link busy between two of the socket's write notifications; the rest
// waits here, where it is counted and can be dropped.
constexpr qsizetype kSocketWindow = 256 * 1024;

} // namespace

ConnectionOutbox::ConnectionOutbox(QWebSocket* socket, qsizetype maxUnsentBytes, std::chrono::milliseconds maxTimeOverUnsent, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , maxUnsentBytes_(maxUnsentBytes)
{
    overTimer_.setSingleShot(true);
    overTimer_.setInterval(maxTimeOverUnsent);
    connect(&overTimer_, &QTimer::timeout, this, &ConnectionOutbox::stuck);
    connect(socket, &QWebSocket::bytesWritten, this, [this] {
        pump();
        check();
    });
}

void ConnectionOutbox::send(QByteArray frame)
{
    if (!socket_)
        return;
    if (queue_.empty() && socket_->bytesToWrite() < kSocketWindow) {
        const bool idle = socket_->bytesToWrite() == 0;
        socket_->sendBinaryMessage(frame);
        if (idle)
            socket_->flush();
    } else {
        queuedBytes_ += frame.size();
        queue_.push_back(std::move(frame));
    }
    check();
}

qsizetype ConnectionOutbox::unsentBytes() const { return queuedBytes_ + (socket_ ? socket_->bytesToWrite() : 0); }

void ConnectionOutbox::clear()
{
    queue_.clear();
    queuedBytes_ = 0;
    overTimer_.stop();
    over_ = false;
}

void ConnectionOutbox::pump()
{
    while (socket_ && !queue_.empty() && socket_->bytesToWrite() < kSocketWindow) {
        QByteArray frame = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= frame.size();
        socket_->sendBinaryMessage(frame);
    }
}

void ConnectionOutbox::check()
{
    const qsizetype unsent = unsentBytes();
    if (!over_ && unsent > maxUnsentBytes_) {
        over_ = true;
        overTimer_.start();
    } else if (over_ && unsent <= maxUnsentBytes_ / 2) {
        over_ = false;
        overTimer_.stop();
        emit drained();
    }
}

} // namespace orvello::server
