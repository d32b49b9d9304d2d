#pragma once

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

private:
    bool started_ = false;
    QString timeZoneName_;
};

} // namespace orvello
