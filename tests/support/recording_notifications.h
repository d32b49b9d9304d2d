#pragma once

// Desktop notifications that keep what they were asked to do, in place of
// the desktop's service. `pending` holds what is planned by id, as the real
// service keeps it; `calls` the order of the requests ("schedule 5",
// "cancel 5"). With `available` off every call but cancel fails as a
// desktop without the service does.

#include "platform/core/service_error.h"
#include "platform/notifications/local_notifications.h"

#include <QMap>
#include <QStringList>

class RecordingNotifications final : public platform::LocalNotifications {
public:
    bool available = true;
    QList<platform::LocalNotification> shown;
    QMap<int, platform::ScheduledNotification> pending;
    QStringList calls;

    QCoro::Task<void> initialize() override
    {
        check();
        co_return;
    }
    QCoro::Task<void> show(platform::LocalNotification notification) override
    {
        check();
        shown << notification;
        co_return;
    }
    QCoro::Task<void> schedule(
        platform::LocalNotification notification, QDateTime at, platform::NotificationRepeat repeat) override
    {
        check();
        calls << QStringLiteral("schedule %1").arg(notification.id);
        const int id = notification.id;
        pending.insert(id, platform::ScheduledNotification{std::move(notification), std::move(at), repeat});
        co_return;
    }
    QCoro::Task<void> cancel(int id) override
    {
        calls << QStringLiteral("cancel %1").arg(id);
        pending.remove(id);
        co_return;
    }
    QCoro::Task<void> cancelAll() override
    {
        check();
        calls << QStringLiteral("cancel all");
        pending.clear();
        co_return;
    }
    QList<platform::ScheduledNotification> pendingNotifications() const override { return pending.values(); }

private:
    void check() const
    {
        if (!available)
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("no notification service"));
    }
};
