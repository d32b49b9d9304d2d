#pragma once

#include "platform/docstore/document_store.h"
#include "platform/mail/local/mail_message.h"
#include "platform/mail/mail_worker.h"

#include <QSet>

#include <memory>

namespace platform {

class AppCore;
struct AccountMail;

// Where outgoing mail goes, from the settings file: SMTP when "smtp.url",
// "smtp.username" and "smtp.password" are all set, else the outbox folder.
struct SmtpSettings {
    QString url;      // smtps://host:465 or smtp://host:587 (STARTTLS)
    QString username;
    QString password; // never logged or written anywhere
    QString from;     // the sender when a document names none
    // "none" allows a plain connection, and only to a server on this machine.
    QString tls;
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

    // Delivers one document if no worker has taken it yet (or the one that
    // took it let its claim lapse). True when this call delivered it,
    // whatever the outcome recorded.
    QCoro::Task<bool> deliver(const docstore::DocumentReference& document) { return deliverPath(document.path()); }
    QCoro::Task<bool> deliverPath(QString documentPath);

    // How long a claim holds before another worker may take the document.
    static constexpr int kLeaseSeconds = 120;

    // The message of a mail document; throws ServiceError for a document
    // that cannot be sent (no recipient, a line break in a header, …).
    static MailContent contentOf(const docstore::DocumentSnapshot& document, const QString& defaultFrom);

    // The `mail` document for an account e-mail (verification, password
    // reset): its text with the code and the orvello:// link, and the same
    // as HTML with the link clickable.
    static docstore::Map accountMailDocument(const AccountMail& mail);

private:
    QCoro::Task<bool> claim(QString documentPath);
    QCoro::Task<QString> writeToOutbox(QString id, QByteArray message);
    QCoro::Task<void> sendSmtp(MailContent content, QByteArray message);
    void onSnapshot(const docstore::QuerySnapshot& snapshot);

    std::shared_ptr<docstore::DocumentStore> store_;
    SmtpSettings settings_;
    QString dataDir_;
    docstore::ListenerRegistration listener_;
    QSet<QString> inFlight_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace platform
