#pragma once

#include "platform/messaging/push_messaging.h"

namespace platform {

// The push bus of this process. The token is kept in
// <data>/messaging/device_token, so it stays the same across starts.
class InProcessPushBus final : public PushMessaging {
    Q_OBJECT
public:
    explicit InProcessPushBus(QString dataDirectory, QObject* parent = nullptr);

    QCoro::Task<PushAuthorization> requestPermission() override;
    QCoro::Task<QString> getToken() override;
    QCoro::Task<void> deleteToken() override;
    QCoro::Task<std::optional<PushMessage>> getInitialMessage() override;
    QCoro::Task<void> send(QString token, PushMessage message) override;

    // What opening a message's notification does: before the app asked for
    // the initial message it becomes that; afterwards messageOpenedApp.
    void openMessage(const PushMessage& message);

private:
    QString tokenPath() const;
    QString currentToken();

    QString dataDir_;
    QString token_;
    std::optional<PushMessage> initialMessage_;
    bool initialMessageTaken_ = false;
    bool deleted_ = false;
};

} // namespace platform
