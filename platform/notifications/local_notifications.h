#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

struct LocalNotification {
    // The caller's id: showing or scheduling an id again replaces the one
    // before, and cancel takes it.
    int id = 0;
    QString title;
    QString body;
    QString channelId;
    QString channelName;
    std::optional<QString> payload;
};

enum class NotificationRepeat { None, Daily };

struct ScheduledNotification {
    LocalNotification notification;
    // A wall-clock time in the zone the QDateTime carries; a daily one comes
    // back at the same wall-clock time each day, across clock changes.
    QDateTime at;
    NotificationRepeat repeat = NotificationRepeat::None;
};

// Notifications on the desktop, now or at a time. A schedule is kept in the
// data folder, so that it survives until it has been shown even when the
// program is restarted; one that fell due while the program was not running
// is shown at the next start.
//
// Where the desktop has no notification service every call except cancel
// throws platform::ServiceError "unavailable" (promptly: nothing waits long
// for a bus that does not answer).
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;

    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> show(LocalNotification notification) = 0;
    // "invalid-argument" for a one-off time that has passed or an invalid one.
    virtual QCoro::Task<void> schedule(LocalNotification notification, QDateTime at,
                                       NotificationRepeat repeat = NotificationRepeat::None) = 0;
    // Drops the schedule of that id and takes its notification off the screen.
    virtual QCoro::Task<void> cancel(int id) = 0;
    virtual QCoro::Task<void> cancelAll() = 0;
    virtual QList<ScheduledNotification> pendingNotifications() const = 0;
};

} // namespace platform
