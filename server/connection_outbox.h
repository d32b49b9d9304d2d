#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>

class QWebSocket;

namespace orvello::server {

// The encoded frames a connection has not taken yet. They wait here and go
// to the socket as it drains, so that what a client does not read is
// counted (here and in the socket's own buffer) and can be bounded: a
// client that stops reading would otherwise have the server hold every
// answer and push it was ever due.
//
// Past maxUnsentBytes the connection is over its bound: the server takes no
// more of its requests and holds back its listeners' pushes until it is
// drained again, and one that stays over for maxTimeOverUnsent is stuck.
class ConnectionOutbox : public QObject {
    Q_OBJECT
public:
    ConnectionOutbox(QWebSocket* socket, qsizetype maxUnsentBytes, std::chrono::milliseconds maxTimeOverUnsent, QObject* parent = nullptr);

    // Queued behind what is already waiting; written and flushed at once
    // when nothing is, so an answer to a client that keeps up leaves
    // without waiting for the event loop.
    void send(QByteArray frame);

    // Queued here and not yet taken by the socket's peer.
    qsizetype unsentBytes() const;
    qsizetype queuedBytes() const { return queuedBytes_; }
    // From passing the bound until back to half of it.
    bool overBound() const { return over_; }
    // Drops what is queued here (the socket keeps what it was given): a
    // connection being closed for not reading will not read it either.
    void clear();

signals:
    // Back to half the bound after having been over it. Half, so that a
    // client reading slowly is not taken from and held back in turn on
    // every few kilobytes it reads.
    void drained();
    // Over the bound for maxTimeOverUnsent.
    void stuck();

private:
    void pump();
    void check();

    QPointer<QWebSocket> socket_;
    qsizetype maxUnsentBytes_;
    std::deque<QByteArray> queue_;
    qsizetype queuedBytes_ = 0;
    bool over_ = false;
    QTimer overTimer_;
};

} // namespace orvello::server
