#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <vector>

// A TCP proxy on 127.0.0.1 in front of a port, whose open pipes can be
// frozen: bytes stop flowing both ways and neither end hears of a close,
// as with a peer whose machine hung or whose network went away. A peer's
// WebSocket answers pings by itself, so a silent peer is made here, below
// it. Connections made after a freeze flow normally.
class FreezableProxy {
public:
    explicit FreezableProxy(quint16 targetPort)
        : target_(targetPort)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }

    quint16 port() const { return server_.serverPort(); }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port())); }
    int pipeCount() const { return int(pipes_.size()); }

    void freeze()
    {
        for (auto& p : pipes_)
            p->frozen = true;
    }

private:
    struct Pipe {
        std::unique_ptr<QTcpSocket> client;
        std::unique_ptr<QTcpSocket> upstream;
        bool frozen = false;
    };

    static void forward(Pipe& p, QTcpSocket& from, QTcpSocket& to)
    {
        if (!p.frozen && to.state() == QAbstractSocket::ConnectedState)
            to.write(from.readAll());
    }

    void accept()
    {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            auto pipe = std::make_unique<Pipe>();
            s->setParent(nullptr);
            pipe->client.reset(s);
            pipe->upstream = std::make_unique<QTcpSocket>();
            Pipe* p = pipe.get();
            QObject::connect(p->client.get(), &QTcpSocket::readyRead, p->client.get(), [p] { forward(*p, *p->client, *p->upstream); });
            QObject::connect(p->upstream.get(), &QTcpSocket::readyRead, p->upstream.get(), [p] { forward(*p, *p->upstream, *p->client); });
            // What the client sent while the upstream connected.
            QObject::connect(p->upstream.get(), &QTcpSocket::connected, p->upstream.get(), [p] { forward(*p, *p->client, *p->upstream); });
            QObject::connect(p->client.get(), &QTcpSocket::disconnected, p->client.get(), [p] {
                if (!p->frozen)
                    p->upstream->disconnectFromHost();
            });
            QObject::connect(p->upstream.get(), &QTcpSocket::disconnected, p->upstream.get(), [p] {
                if (!p->frozen)
                    p->client->disconnectFromHost();
            });
            p->upstream->connectToHost(QHostAddress::LocalHost, target_);
            pipes_.push_back(std::move(pipe));
        }
    }

    quint16 target_;
    QTcpServer server_;
    std::vector<std::unique_ptr<Pipe>> pipes_;
};
