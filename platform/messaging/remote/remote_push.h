#pragma once

#include "platform/messaging/push_messaging.h"

#include <QCborMap>

#include <memory>

namespace wire {
class ServerConnection;
}

namespace platform {

class Auth;

// Push messaging through an orvello-server (the push.* operations of
// platform/wire/protocol.h). The installation keeps one token, in
// <data>/messaging/device_token as the embedded bus does, and registers it
// for whoever is signed in: on every connection, sign-in and getToken. The
// token is published (the app keeps it in the user's document); the
// installation's secret beside it is what lets it register the token. The
// server hands this device what was sent to any device of that account
// while it runs, and what was kept for it (up to 7 days) when it registers
// again; each arrives as messageReceived, which the app shows as a desktop
// notification.
//
// The desktop has no notification that starts the program, so
// getInitialMessage() has none.
class RemotePush final : public PushMessaging {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<wire::ServerConnection> connection;
        QString dataDirectory;
        // Followed so that a sign-in on a connection already open registers
        // the token at once; optional.
        std::shared_ptr<Auth> auth;
    };

    explicit RemotePush(Options options, QObject* parent = nullptr);
    ~RemotePush() override;

    QCoro::Task<PushAuthorization> requestPermission() override;
    // Registers the token for the signed-in account as well; a server that
    // cannot be reached now gets it on the next connection.
    QCoro::Task<QString> getToken() override;
    QCoro::Task<void> deleteToken() override;
    QCoro::Task<std::optional<PushMessage>> getInitialMessage() override;
    // Throws ServiceError with the server's code: "not-found" for a token
    // no device holds, "unauthenticated" signed out, "unavailable" offline.
    QCoro::Task<void> send(QString token, PushMessage message) override;

    // The message a push.message frame carries; none when it is not one.
    static std::optional<PushMessage> messageFromCbor(const QCborMap& args);
    static QCborMap messageToCbor(const PushMessage& message);

signals:
    // After the server took the token for `uid`.
    void registered(const QString& uid);

private:
    QString tokenPath() const;
    // The kept token, made on first use; empty when none is kept and
    // `make` is false.
    QString currentToken(bool make);
    // What proves to the server that the token is this installation's; it
    // never leaves for anywhere else. Made on first use, then kept in
    // <data>/messaging/device_secret.
    QString secret();
    QCoro::Task<> registerToken();
    void registerInBackground();

    Options options_;
    QString token_;
    QString secret_;
    bool deleted_ = false;
};

} // namespace platform
