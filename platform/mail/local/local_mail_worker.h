#pragma once

#include "platform/auth/auth.h"
#include "platform/docstore/document_store.h"
#include "platform/mail/local/mail_message.h"
#include "platform/mail/mail_worker.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <functional>

#include <memory>

namespace platform {

class AppCore;

// Where outgoing mail goes, from the settings file: SMTP when "smtp.url",
// "smtp.username" and "smtp.password" are all set, else the outbox folder.
struct SmtpSettings {
    QString url;      // smtps://host:465 or smtp://host:587 (STARTTLS)
    QString username;
    QString password; // never logged or written anywhere
    // The sender when a document names none: the app's own sender address.
    QString from = QStringLiteral("Orvello <noreply@orvello.app>");
    // "none" allows a plain connection, and only to a server on this machine.
    QString tls;
    // The whole of one attempt: connecting, sending and closing.
    int timeoutSeconds = 60;

    bool isConfigured() const { return !url.isEmpty() && !username.isEmpty() && !password.isEmpty(); }
    static SmtpSettings fromCore(const AppCore& core);
};

// The mail worker of this process. Several processes may run one on the same
// store: a document is claimed in a transaction before it is sent, so only
// one of them sends it.
class LocalMailWorker final : public MailWorker {
    Q_OBJECT
public:
    LocalMailWorker(std::shared_ptr<docstore::DocumentStore> store, SmtpSettings settings, QString dataDirectory,
                    QObject* parent = nullptr);
    ~LocalMailWorker() override;

    // Watches the collection and delivers each new document.
    void start();
    void stop();

    QString outboxDirectory() const override;

signals:
    // A message written to the outbox for want of a mail server.
    void writtenToOutbox(const QString& recipient, const QString& subject, const QString& file);

public:

    // Delivers one document if no worker has taken it yet (or the one that
    // took it let its claim lapse, or its retry fell due). True when this
    // call made an attempt, whatever the outcome recorded. A delivery under
    // way finishes and records its outcome even when the worker is destroyed
    // meanwhile. The outcome is recorded as soon as the server has answered
    // the message, and only then is the connection closed: a process that
    // ends while it waits for the reply to QUIT has nothing left to send.
    // Every attempt at one document carries the same Message-ID.
    //
    // A temporary failure (a 4xx reply, no server, a dropped connection, a
    // time-out) leaves the document PENDING with delivery.nextAttemptTime
    // 1 min, 5 min, 30 min, 2 h and then every 2 h later, until a day after
    // delivery.firstAttemptTime; then, as for a 5xx reply, it is ERROR with
    // the last failure. The schedule is in the document, so it outlasts the
    // process and any worker on the store keeps it.
    QCoro::Task<bool> deliver(const docstore::DocumentReference& document);

    // The clock claims and retries run on; tests move it.
    void setClock(std::function<QDateTime()> now);
    // Takes up what a started worker is waiting for and is due by that
    // clock (a lapsed claim, a retry), as its timer does.
    void checkDue();

    // How long a claim holds before another worker may take the document:
    // at least kLeaseSeconds, and always kLeaseMarginSeconds longer than one
    // SMTP attempt can take, so a slow server never gets the message from
    // two workers.
    static constexpr int kLeaseSeconds = 120;
    static constexpr int kLeaseMarginSeconds = 60;
    qint64 leaseMilliseconds() const;
    // The longest one SMTP attempt takes from its claim: connecting, sending
    // and closing, whatever the server answers or fails to.
    qint64 attemptMilliseconds() const;

    // The message of a mail document; throws ServiceError for a document
    // that cannot be sent (no recipient, no subject, a line break in a
    // header, …).
    static MailContent contentOf(const docstore::DocumentSnapshot& document, const QString& defaultFrom);

    // The `mail` document for an account e-mail (verification, password
    // reset): its text with the code and the orvello:// link, and the same
    // as HTML with the link clickable.
    static docstore::Map accountMailDocument(const AccountMail& mail);
    // A sender for LocalAuth that adds each account e-mail to the `mail`
    // collection of `store`, where the worker picks it up.
    static AccountMailSender accountMailSender(std::shared_ptr<docstore::DocumentStore> store);

private:
    void onSnapshot(const docstore::QuerySnapshot& snapshot);
    void waitFor(const QString& path, qint64 untilMs);
    void armWakeTimer();
    qint64 nowMs() const;

    std::shared_ptr<docstore::DocumentStore> store_;
    SmtpSettings settings_;
    QString dataDir_;
    docstore::ListenerRegistration listener_;
    // Paths of the documents this worker is delivering now.
    QSet<QString> inFlight_;
    // Pending documents this worker will look at again, with the time when:
    // another worker's claim lapses or a retry falls due.
    QHash<QString, qint64> waiting_;
    QTimer wakeTimer_;
    std::function<QDateTime()> clock_;
};

} // namespace platform
