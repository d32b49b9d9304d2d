#pragma once

#include "platform/docstore/storage_engine.h"
#include "platform/mail/local/local_mail_worker.h"
#include "platform/mail/mail_templates.h"

#include <QDateTime>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orvello::server {

// What an account may have the server send through the `mail` collection.
struct MailRules {
    static constexpr const char* kHourlyLimitKey = "mail.hourlyLimitPerAccount";
    static constexpr int kDefaultHourlyLimit = 50;

    // The sender is the SMTP settings' own; the support and web addresses
    // are read under the app's keys, so that the server recognises the
    // app's messages exactly as the app renders them.
    platform::MailAddresses addresses;
    // Messages one account may add in any hour.
    int hourlyLimit = kDefaultHourlyLimit;

    // From the data folder's settings.json, with the sender of `smtp`.
    static MailRules fromSettings(const QString& dataDirectory, const platform::SmtpSettings& smtp);
};

// The mail clients may add, judged on the server's own sender and
// addresses and counted per account.
class MailGate {
public:
    explicit MailGate(MailRules rules = {}, std::function<QDateTime()> clock = {});

    // A client's new `mail` document (its one recipient and its content
    // already past the rules table): the sender, when it names one, must be
    // the server's, and the content one of the app's messages for that
    // recipient, or else the account's own message, which the rules let
    // through only with the account's verified address to reply to. Throws
    // docstore::StoreError "permission-denied" saying which, or
    // "invalid-argument" for a recipient that is not one address.
    void check(const docstore::Map& message) const;

    // The write that counts a commit's new messages against the account's
    // hourly limit, and the version of the count it expects, so that two
    // commits racing on one account cannot both take the last places.
    struct Count {
        docstore::WriteOperation write;
        docstore::ReadVersion expected;
    };
    // For the documents a commit leaves (`after`) that it creates in `mail`
    // (absent in `before`): check() each, then the count to commit with
    // them; none when the commit adds no mail. Throws docstore::StoreError
    // "resource-exhausted" beyond the limit.
    QCoro::Task<std::optional<Count>> admit(std::shared_ptr<docstore::StorageEngine> engine, QString uid,
        const std::map<QString, std::optional<docstore::Map>>& before,
        const std::map<QString, std::optional<docstore::Map>>& after) const;

    const MailRules& rules() const { return rules_; }

private:
    MailRules rules_;
    std::function<QDateTime()> clock_;
};

// Delivers the `mail` collection of the served store: what the clients add
// there (they may only add) is sent as mailSettings() says, and its
// delivery state is written back into the document, as the embedded
// worker does. Several server processes on one database each run one; a
// message is claimed before it is sent, so one of them sends it.
class MailService {
public:
    MailService(std::shared_ptr<docstore::DocumentStore> store, platform::SmtpSettings settings, QString dataDirectory,
        MailRules rules = {}, std::function<QDateTime()> clock = {});

    void start();
    void stop();
    platform::LocalMailWorker& worker() { return worker_; }
    // Where mail goes, for the log: the server's address without its
    // credentials, or the outbox folder.
    QString destination() const;

    // What clients may send; a copy outlives the service, for a commit
    // still under way when the server stops.
    const MailGate& gate() const { return gate_; }

private:
    platform::SmtpSettings settings_;
    platform::LocalMailWorker worker_;
    MailGate gate_;
};

} // namespace orvello::server
