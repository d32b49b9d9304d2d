#pragma once

#include "platform/messaging/push_messaging.h"
#include "platform/notifications/local_notifications.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// Connects the app to push messaging once per run: asks to notify, prepares
// the local notifications, keeps this device's push token in the signed-in
// user's document, shows messages that arrive while the app runs, and hands
// the data of a tapped message to the shell through pendingTap.
class NotificationService : public QObject {
    Q_OBJECT
public:
    using TapData = QMap<QString, QString>;

    static NotificationService& instance();
    explicit NotificationService(QObject* parent = nullptr);

    // Fails at the first step that fails (no push messaging or no
    // notification service); the steps after it do not run. Runs once per
    // run: later calls do nothing.
    QCoro::Task<> init();

    // The data of the last tapped message that the shell has not taken.
    std::optional<TapData> pendingTap() const { return pendingTap_; }
    void setPendingTap(std::optional<TapData> tap);

    // How a message that arrives while the app runs is shown; none for a
    // message without a notification part.
    static std::optional<platform::LocalNotification> localNotificationFor(const platform::PushMessage& message);

signals:
    void pendingTapChanged();

private:
    static QCoro::Task<> saveToken(QString token);
    static QCoro::Task<> saveCurrentToken(std::shared_ptr<platform::PushMessaging> push);
    static QCoro::Task<> showNow(std::shared_ptr<platform::LocalNotifications> local,
                                 platform::LocalNotification notification);

    bool started_ = false;
    std::optional<TapData> pendingTap_;
};

} // namespace orvello
