#pragma once

// A small HTTP/1.1 server on 127.0.0.1 that stands in for an outside web
// service. A handler gives each request its answer; requests are recorded
// so a test can count what reached the service. A request can be held (no
// answer until release()) to test a caller that waits, or stalled for good
// to test a time-out.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

class LocalHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        // The path without its query, percent-decoded ("/v1/2025-03-07").
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        // What a POST sent (as its Content-Length said); empty for a GET.
        QByteArray body;

        // The first header of that name, compared without regard to case.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [n, v] : headers)
                if (n.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            return {};
        }
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Never answered: the connection stays open until the client gives up.
        bool stall = false;
        // Sent after Content-Type and Content-Length ("Location" of a redirect).
        QList<QPair<QByteArray, QByteArray>> headers {};

        static Reply json(QByteArray body, int status = 200) { return Reply{status, std::move(body)}; }
        static Reply stalled()
        {
            Reply r;
            r.stall = true;
            return r;
        }
    };

    using Handler = std::function<Reply(const Request&)>;

    LocalHttpServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    buffers_.erase(socket);
                    socket->deleteLater();
                });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }

    // Connections still open (a stalled request) close before the members
    // their signals reach are gone.
    ~LocalHttpServer() override
    {
        server_.close();
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
            socket->disconnect(this);
            delete socket;
        }
    }

    // "http://127.0.0.1:<port>", without a trailing slash.
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // While holding, requests are recorded but answered only by release(),
    // with what the handler says then.
    void hold() { holding_ = true; }
    void release()
    {
        holding_ = false;
        for (auto& [socket, request] : std::exchange(held_, {}))
            if (socket)
                answer(socket, request);
    }

    const std::vector<Request>& requests() const { return requests_; }
    int requestCount() const { return int(requests_.size()); }
    // How many requests had a path starting with `prefix`.
    int requestCount(const QString& prefix) const
    {
        int n = 0;
        for (const Request& r : requests_)
            n += r.path.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void clearRequests() { requests_.clear(); }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        // Maybe several requests on one kept-alive connection; a request
        // whose body has not all arrived waits for the rest.
        for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
            Request request = parse(buffer.left(end));
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            requests_.push_back(request);
            if (holding_)
                held_.emplace_back(QPointer<QTcpSocket>(socket), std::move(request));
            else
                answer(socket, request);
        }
    }

    static Request parse(const QByteArray& head)
    {
        Request request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl target(QString::fromUtf8(first.value(1)));
        request.path = target.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return request;
    }

    void answer(QTcpSocket* socket, const Request& request)
    {
        const Reply reply = handler_ ? handler_(request) : Reply{404, "{}"};
        if (reply.stall)
            return;
        QByteArray extra;
        for (const auto& [name, value] : reply.headers)
            extra += name + ": " + value + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status)
                      + "\r\nContent-Type: " + reply.contentType
                      + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n" + extra + "\r\n"
                      + reply.body);
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
        }
    }

    QTcpServer server_;
    Handler handler_;
    bool holding_ = false;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<std::pair<QPointer<QTcpSocket>, Request>> held_;
    std::vector<Request> requests_;
};

} // namespace testing_support
