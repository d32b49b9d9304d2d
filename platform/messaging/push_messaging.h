#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

struct PushNotificationPart {
    QString title;
    QString body;
    friend bool operator==(const PushNotificationPart&, const PushNotificationPart&) = default;
};

struct PushMessage {
    QString messageId;
    std::optional<PushNotificationPart> notification;
    QMap<QString, QString> data;
    QDateTime sentTime;
};

enum class PushAuthorization { Authorized, Denied };

// Push messaging between parts of the system on this machine: each
// installation has a device token; a message sent to a token reaches the
// installation that holds it.
class PushMessaging : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PushMessaging() override = default;

    virtual QCoro::Task<PushAuthorization> requestPermission() = 0;
    // The installation's token; the same on every start until deleted.
    virtual QCoro::Task<QString> getToken() = 0;
    // A later getToken makes a new one and sends tokenRefreshed.
    virtual QCoro::Task<void> deleteToken() = 0;
    // The message whose notification started the program, once; none after.
    virtual QCoro::Task<std::optional<PushMessage>> getInitialMessage() = 0;
    // Throws platform::ServiceError "not-found" when no installation holds
    // the token, "invalid-argument" for an empty token.
    virtual QCoro::Task<void> send(QString token, PushMessage message) = 0;

signals:
    void tokenRefreshed(const QString& token);
    // A message that arrived while the program runs.
    void messageReceived(const platform::PushMessage& message);
    // The user opened a notification of a message while the program ran.
    void messageOpenedApp(const platform::PushMessage& message);
};

} // namespace platform
