#pragma once

#include "app/features/todo/models/todo_task.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// Prepares the to-do lists' reminders: the local time zone they are
// scheduled in and the desktop's notification facility.
class TodoNotificationService : public QObject {
    Q_OBJECT
public:
    static TodoNotificationService& instance();
    explicit TodoNotificationService(QObject* parent = nullptr);

    // Works once per process; later calls do nothing. Fails when the
    // notification facility is missing or cannot be initialised.
    QCoro::Task<> init();

    // The IANA name reminders are scheduled in; empty means the machine's
    // local time.
    QString timeZoneName() const { return timeZoneName_; }

    // Nothing to ask on the desktop; kept for the list screen's opening.
    QCoro::Task<> requestPermissions();
    // Replaces the task's reminders: start and due at 09:00 local on their
    // dates, else the daily overdue one; none for a completed or muted task.
    QCoro::Task<> scheduleForTask(TodoTask task);
    // Start, due and overdue, in that order.
    QCoro::Task<> cancelForTask(QString taskId);
    // Every reminder of every task the user can reach: cancelled while all
    // to-do reminders are muted, else planned again list by list. Run at
    // start-up and after the global mute changes.
    QCoro::Task<> replanAll();

    // The three reminder ids of a task, from the 30-bit one-at-a-time hash
    // of its id; stable across runs.
    static quint32 taskIdHash(const QString& taskId);
    static int startId(const QString& taskId);
    static int dueId(const QString& taskId);
    static int overdueId(const QString& taskId);

private:
    bool started_ = false;
    QString timeZoneName_;
};

} // namespace orvello
