/*
 * Accepts connections on a free local port and answers each as an SMTP server would, keeping what
 * the client sent for the test to look at. Every readyRead runs serve(), which takes complete
 * lines, or a whole message after DATA, out of the session's buffer and replies at once. Before
 * the usual answer it asks special() whether the test wants that command answered otherwise, so
 * `replies`, `dropAt` and `rejectRecipient` have to be set before the command arrives.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// Enough SMTP for curl, plain, on 127.0.0.1: greeting, EHLO with AUTH PLAIN,
// MAIL, RCPT, DATA, QUIT. Records each message it accepts.
class SmtpTestServer : public QObject {
public:
    // Addresses are what follows the colon of MAIL or RCPT, so they keep their angle brackets.
    // `credentials` is already decoded from base64.
    struct Received {
        QByteArray from;
        QList<QByteArray> recipients;
        QByteArray data;
        QByteArray credentials;
    };
    QList<Received> received;
    // The data of every message read to its end, accepted or not.
    QList<QByteArray> dataSeen;
    // Matched as a part of the address: "bob" refuses both bob@a and bobby@b. Empty refuses
    // nobody.
    QByteArray rejectRecipient;
    // The reply to a command in place of the usual one ("." stands for the
    // end of the data); an empty reply means no answer at all, ever.
    QMap<QByteArray, QByteArray> replies;
    // The command at which the server hangs up without a word.
    QByteArray dropAt;
    int sessions = 0;
    // Counted when the command is read, so a QUIT answered by `replies` or cut off by `dropAt`
    // counts too.
    int quits = 0;

    SmtpTestServer()
    {
        // No port is given, so the system picks a free one and servers can run side by side; url()
        // reads it back.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++sessions;
                // Owned by the readyRead connection, so each socket keeps its own state between
                // reads.
                auto session = std::make_shared<Session>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, session] { serve(socket, *session); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("220 localhost test ESMTP\r\n");
            }
        });
    }
    QString url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    // What one connection has sent so far. `buffer` holds bytes not yet used, since a read may end
    // in the middle of a line.
    struct Session {
        QByteArray buffer;
        bool inData = false;
        bool awaitingAuth = false;
        Received current;
    };

    void serve(QTcpSocket* socket, Session& s)
    {
        s.buffer += socket->readAll();
        while (true) {
            if (s.inData) {
                const qsizetype end = s.buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                // Keeps the last line break and drops the dot line: for "Hi\r\n.\r\n" `end` is 2,
                // so 4 bytes are kept and all 7 removed.
                s.current.data = s.buffer.left(end + 2);
                s.buffer.remove(0, end + 5);
                s.inData = false;
                dataSeen << s.current.data;
                // Any special answer to the end of the data keeps the message out of `received`,
                // though `dataSeen` has it.
                if (special(socket, "."))
                    return;
                received << s.current;
                // The login holds for the whole session, so a second message on it carries the
                // same credentials.
                s.current = Received{{}, {}, {}, s.current.credentials};
                socket->write("250 OK queued\r\n");
                continue;
            }
            const qsizetype eol = s.buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            const QByteArray line = s.buffer.left(eol);
            s.buffer.remove(0, eol + 2);
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "QUIT")
                ++quits;
            // A line awaited as credentials is no command and must not be matched as one. A canned
            // reply also replaces the command's effect: DATA answered this way does not switch to
            // reading data.
            if (!s.awaitingAuth && special(socket, verb)) {
                // After a hang-up or a stall nothing more may be read; after a canned reply the
                // next line is due.
                if (socket->state() != QAbstractSocket::ConnectedState || replies.value(verb).isEmpty())
                    return;
                continue;
            }
            if (s.awaitingAuth) {
                s.awaitingAuth = false;
                s.current.credentials = QByteArray::fromBase64(line);
                socket->write("235 Authenticated\r\n");
            } else if (verb == "EHLO") {
                socket->write("250-localhost\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n");
            } else if (verb == "HELO") {
                socket->write("250 localhost\r\n");
            } else if (verb == "AUTH") {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() >= 3) {
                    // The initial response in the same line: "AUTH PLAIN AGEAYg==" gives NUL, a,
                    // NUL, b. Without it the client is prompted and sends the base64 on the next
                    // line.
                    s.current.credentials = QByteArray::fromBase64(parts[2]);
                    socket->write("235 Authenticated\r\n");
                } else {
                    s.awaitingAuth = true;
                    socket->write("334 \r\n");
                }
            } else if (verb == "MAIL") {
                s.current.from = line.mid(line.indexOf(':') + 1).trimmed();
                socket->write("250 OK\r\n");
            } else if (verb == "RCPT") {
                const QByteArray to = line.mid(line.indexOf(':') + 1).trimmed();
                if (!rejectRecipient.isEmpty() && to.contains(rejectRecipient)) {
                    socket->write("550 No such user here\r\n");
                } else {
                    s.current.recipients << to;
                    socket->write("250 OK\r\n");
                }
            } else if (verb == "DATA") {
                s.inData = true;
                socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
            } else if (verb == "QUIT") {
                socket->write("221 Bye\r\n");
                socket->disconnectFromHost();
                return;
            } else {
                socket->write("250 OK\r\n");
            }
        }
    }

    // Answers `verb` as the test asked, if it did; true when it did.
    bool special(QTcpSocket* socket, const QByteArray& verb)
    {
        if (verb == dropAt) {
            // Closes at once, without flushing, so serve() sees the socket unconnected right
            // after.
            socket->abort();
            return true;
        }
        const auto reply = replies.find(verb);
        if (reply == replies.end())
            return false;
        if (reply->isEmpty()) {
            // Stalls: reads on, answers nothing.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            return true;
        }
        socket->write(*reply + "\r\n");
        return true;
    }

    QTcpServer server_;
};
