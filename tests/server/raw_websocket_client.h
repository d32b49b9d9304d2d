/*
 * Opens a loopback connection, does the WebSocket upgrade and then exchanges wire frames with the
 * server under the test's control. Outgoing requests are numbered, masked and written; incoming
 * bytes collect in one buffer, from which whole frames are cut, joined into messages and sorted
 * into answers by request id and pushes in order of arrival. After the handshake nothing is read
 * unless readUntil or waitResponse is called, so a test can let the server's output pile up first.
 * Waiting goes through the event loop, because a server on the same thread could not move
 * otherwise.
 */
#pragma once

#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

// A client on a plain socket that speaks WebSocket by hand and reads only
// when told to: a Qt socket would take whatever the kernel has on every
// pass of the event loop. Its receive buffer is made small, so that the
// server's own queue is what fills.
class RawWebSocketClient {
public:
    // Spins the event loop (the server may share the thread) until `done`.
    static bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }

    explicit RawWebSocketClient(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before connecting, because the receive window offered to the peer is settled when
        // the connection is made.
        const int small = 16 * 1024;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // The socket does not block, so this keeps reading while the event loop lets the server
        // accept and reply.
        opened_ = spinUntil([this] {
            readSome();
            return in_.contains("\r\n\r\n");
        });
        opened_ = opened_ && in_.startsWith("HTTP/1.1 101");
        // Frames may arrive in the same read as the reply's headers. Cutting just past the blank
        // line leaves them in in_ for parse().
        in_.remove(0, in_.indexOf("\r\n\r\n") + 4);
    }
    ~RawWebSocketClient() { ::close(fd_); }

    bool opened() const { return opened_; }

    qint64 send(const QString& op, const QCborMap& args)
    {
        const qint64 id = nextId_++;
        sendFrame(wire::encodeFrame(wire::Request {id, op, args}.toMap()));
        return id;
    }

    // One masked binary frame, as a client must send them.
    void sendFrame(const QByteArray& payload)
    {
        QByteArray frame;
        frame.append(char(0x82));
        const quint64 n = quint64(payload.size());
        // The second byte holds the mask bit and the length, or a marker for a longer length
        // field, high byte first. A payload of 100 bytes gives 0xE4; 300 gives 0xFE 0x01 0x2C;
        // 70000 gives 0xFF and eight bytes.
        if (n < 126) {
            frame.append(char(0x80 | n));
        } else if (n <= 0xffff) {
            frame.append(char(0x80 | 126));
            frame.append(char(n >> 8)).append(char(n & 0xff));
        } else {
            frame.append(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.append(char((n >> shift) & 0xff));
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame.append(char(payload[i] ^ mask[i % 4]));
        write(frame);
    }

    // Reads until `done` holds, the server closes, or the time is up.
    bool readUntil(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        // done() is asked once more at the end, because the wait also stops at eof_, and that
        // alone must not count as success.
        return spinUntil(
            [&] {
                readSome();
                parse();
                return done() || eof_;
            },
            timeoutMs)
            && done();
    }

    // Answers stay in the map, so replies can be awaited in another order than they were sent for,
    // or twice. With no reply in time the caller gets a failure with the code "no-answer".
    wire::Response waitResponse(qint64 id)
    {
        readUntil([&] { return answers_.contains(id); });
        return answers_.contains(id) ? wire::Response::fromMap(answers_.value(id))
                                     : wire::Response::failure(id, QStringLiteral("no-answer"), QStringLiteral("none"));
    }

    const QHash<qint64, QCborMap>& answers() const { return answers_; }
    const std::vector<QCborMap>& pushes() const { return pushes_; }
    std::optional<int> closeCode() const { return closeCode_; }
    QString closeReason() const { return closeReason_; }
    bool closedByServer() const { return closeCode_.has_value() || eof_; }

private:
    void write(const QByteArray& bytes)
    {
        qsizetype off = 0;
        spinUntil([&] {
            // The kernel may take a part of the bytes, so `off` remembers how far it got.
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal
            // that would end the test process.
            const ssize_t n = ::send(fd_, bytes.constData() + off, size_t(bytes.size() - off), MSG_NOSIGNAL);
            if (n > 0)
                off += n;
            return off == bytes.size() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
    }

    void readSome()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                in_.append(buffer, n);
                continue;
            }
            // An empty socket reports EAGAIN or EWOULDBLOCK and just ends this read; an orderly
            // close or any other error sets eof_.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                eof_ = true;
            return;
        }
    }

    // The server's frames are unmasked; a message may come in parts.
    void parse()
    {
        // Bytes are removed from in_ only once a whole frame is there, so a return halfway leaves
        // it to be parsed again after the next read. For 0x82 0x7E 0x01 0x2C the header is 4 bytes
        // and the length 300, so it waits for 304 bytes.
        for (;;) {
            if (in_.size() < 2)
                return;
            const quint8 b0 = quint8(in_[0]);
            quint64 len = quint8(in_[1]) & 0x7f;
            qsizetype header = 2;
            if (len == 126) {
                if (in_.size() < 4)
                    return;
                len = (quint64(quint8(in_[2])) << 8) | quint8(in_[3]);
                header = 4;
            } else if (len == 127) {
                if (in_.size() < 10)
                    return;
                len = 0;
                for (int i = 0; i < 8; ++i)
                    len = (len << 8) | quint8(in_[2 + i]);
                header = 10;
            }
            if (quint64(in_.size() - header) < len)
                return;
            const QByteArray payload = in_.mid(header, qsizetype(len));
            in_.remove(0, header + qsizetype(len));
            const int opcode = b0 & 0x0f;
            if (opcode == 0x8) {
                // The code is two bytes, high one first: 0x03 0xE8 is 1000. A close frame without
                // a code is recorded as 1005, the protocol's number for that.
                closeCode_ = payload.size() >= 2 ? (quint8(payload[0]) << 8) | quint8(payload[1]) : 1005;
                closeReason_ = QString::fromUtf8(payload.mid(2));
                continue;
            }
            if (opcode != 0x0 && opcode != 0x2)
                continue; // pings go unanswered: this client does not keep up
            message_ += payload;
            // Without the final bit more parts follow, so message_ keeps growing until the last
            // one. Control frames were dealt with above and do not disturb it.
            if (!(b0 & 0x80))
                continue;
            const QCborMap frame = wire::decodeFrame(message_, 64 * 1024 * 1024);
            message_.clear();
            if (wire::frameKind(frame) == wire::FrameKind::Push)
                pushes_.push_back(frame);
            else
                answers_.insert(wire::Response::fromMap(frame).id, frame);
        }
    }

    int fd_ = -1;
    bool opened_ = false;
    bool eof_ = false;
    QByteArray in_;
    QByteArray message_;
    qint64 nextId_ = 1;
    QHash<qint64, QCborMap> answers_;
    std::vector<QCborMap> pushes_;
    std::optional<int> closeCode_;
    QString closeReason_;
};
