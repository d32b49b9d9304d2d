#pragma once

#include "app/features/todo/models/todo_task.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

namespace orvello {

// Prepares the to-do lists' reminders: the local time zone they are
// scheduled in and the desktop's notification facility.
class TodoNotificationService : public QObject {
    Q_OBJECT
public:
    static TodoNotificationService& instance();
    explicit TodoNotificationService(QObject* parent = nullptr);

    // Works once per process; later calls do nothing. Never fails: when the
    // notification facility is missing or cannot be initialised, that is
    // logged and reminders stay off for the rest of the run (planning and
    // cancelling then do nothing).
    QCoro::Task<> init();
    bool isInitialised() const { return initialised_; }
    // Test seam: a test that ran the start-up with its own notification
    // facility leaves the process-wide service as if never started.
    static void resetInstanceForTesting();

    // The IANA name reminders are scheduled in; empty means the machine's
    // local time.
    QString timeZoneName() const { return timeZoneName_; }
    QTimeZone timeZone() const;
    // 09:00 on the calendar day `date` falls on in the reminders' zone, with
    // that day's offset.
    QDateTime at9am(const QDateTime& date) const;

    // Nothing to ask on the desktop; kept for the list screen's opening.
    QCoro::Task<> requestPermissions();
    // Replaces the task's reminders: start and due at 09:00 local on their
    // dates, else the daily overdue one; none for a completed or muted task.
    QCoro::Task<> scheduleForTask(TodoTask task);
    // Start, due and overdue, in that order.
    QCoro::Task<> cancelForTask(QString taskId);
    // Every reminder of every task in the user's own and shared lists:
    // cancelled while all to-do reminders are muted, else planned again list
    // by list (archived and deleted tasks get none). Run at start-up and
    // after the global mute changes. A list whose tasks cannot be read does
    // not stop the others; the first such failure is passed on at the end.
    QCoro::Task<> replanAll();

    // The three reminder ids of a task, from the 30-bit one-at-a-time hash
    // of its id; stable across runs.
    static quint32 taskIdHash(const QString& taskId);
    static int startId(const QString& taskId);
    static int dueId(const QString& taskId);
    static int overdueId(const QString& taskId);

private:
    // The plan of a task whose reminders were just cancelled and which may
    // have some (not completed, not muted).
    QCoro::Task<> plan(TodoTask task);

    bool started_ = false;
    bool initialised_ = false;
    QString timeZoneName_;
};

} // namespace orvello
