#pragma once

#include "platform/mail/local/local_mail_worker.h"

#include <memory>

namespace orvello::server {

// Delivers the `mail` collection of the served store: what the clients add
// there (they may only add) is sent as mailSettings() says, and its
// delivery state is written back into the document, as the embedded
// worker does. Several server processes on one database each run one; a
// message is claimed before it is sent, so one of them sends it.
class MailService {
public:
    MailService(std::shared_ptr<docstore::DocumentStore> store, platform::SmtpSettings settings, QString dataDirectory);

    void start();
    void stop();
    platform::LocalMailWorker& worker() { return worker_; }
    // Where mail goes, for the log: the server's address without its
    // credentials, or the outbox folder.
    QString destination() const;

private:
    platform::SmtpSettings settings_;
    platform::LocalMailWorker worker_;
};

} // namespace orvello::server
