#pragma once

#include <QObject>
#include <QString>

namespace platform {

// Delivers the documents of the `mail` collection. Each document is sent
// once; its `delivery` map records the outcome:
//   delivery.state     "PENDING" while a worker holds it or a retry is due,
//                      then "SUCCESS" or "ERROR"
//   delivery.attempts  how many times a worker took it up
//   delivery.error     the reason, for "ERROR"; while PENDING, the failure
//                      of the last attempt, if any
//   delivery.nextAttemptTime  when a retry after a temporary failure is due
//   delivery.firstAttemptTime when it was first taken up; retries end a day later
//   delivery.startTime, delivery.endTime, delivery.leaseExpireTime
//   delivery.info      {transport: "smtp" or "outbox", messageId, accepted, path}
class MailWorker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MailWorker() override = default;

    // Where messages go when no SMTP server is configured.
    virtual QString outboxDirectory() const = 0;

signals:
    // After each attempt, with the state it left: "PENDING" when a retry is due.
    void deliveryFinished(const QString& documentId, const QString& state);
};

} // namespace platform
