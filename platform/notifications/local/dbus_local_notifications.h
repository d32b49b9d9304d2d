#pragma once

#include "platform/core/service_error.h"
#include "platform/notifications/local_notifications.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {

// Local notifications through org.freedesktop.Notifications on the session
// bus; the schedule lives in <data>/notifications/scheduled.json.
class DBusLocalNotifications final : public LocalNotifications {
public:
    // Without a connection the session bus is used, when the session names
    // one (DBUS_SESSION_BUS_ADDRESS); tests pass a private bus.
    explicit DBusLocalNotifications(QString dataDirectory, std::optional<QDBusConnection> connection = std::nullopt);
    ~DBusLocalNotifications() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> show(LocalNotification notification) override;
    QCoro::Task<void> schedule(LocalNotification notification, QDateTime at,
                               NotificationRepeat repeat = NotificationRepeat::None) override;
    QCoro::Task<void> cancel(int id) override;
    QCoro::Task<void> cancelAll() override;
    QList<ScheduledNotification> pendingNotifications() const override;

    // The clock the schedule runs on; tests move it.
    void setClock(std::function<QDateTime()> now);
    // Shows whatever is due now, as the timers do.
    void checkDue();

    static constexpr int kCallTimeoutMs = 2000;
    // How long a failed probe of the service stands before it is asked
    // again, by the clock above.
    static constexpr int kProbeRetryMs = 60 * 1000;

private:
    struct Entry {
        ScheduledNotification scheduled;
        std::unique_ptr<QTimer> timer;
    };
    struct ProbeFailure {
        ServiceError error;
        QDateTime retryAt;
    };

    QCoro::Task<void> ensureAvailable();
    QCoro::Task<void> fire(LocalNotification notification);
    void arm(Entry& entry);
    void load();
    void save() const;
    QString schedulePath() const;

    QString dataDir_;
    std::optional<QDBusConnection> bus_;
    bool available_ = false;
    std::optional<QDBusPendingCall> probe_;
    std::optional<ProbeFailure> probeFailure_;
    bool bodyMarkup_ = false;
    std::function<QDateTime()> now_;
    // The caller's id to the id the notification service gave it.
    QHash<int, uint> shown_;
    std::map<int, Entry> scheduled_;
    // Calls resumed after the service has gone must not touch it; they
    // check this first.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace platform
