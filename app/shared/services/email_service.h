#pragma once

#include "platform/docstore/document_store.h"
#include "platform/mail/mail_templates.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace orvello {

// The addresses the messages name. Each is a setting of the app core
// (settings.json), so that a test installation points them elsewhere.
struct EmailSettings {
    static constexpr const char* kSenderAddressKey = platform::MailAddresses::kSenderAddressKey;
    static constexpr const char* kSupportAddressKey = platform::MailAddresses::kSupportAddressKey;
    static constexpr const char* kWebAddressKey = platform::MailAddresses::kWebAddressKey;

    QString senderAddress;
    QString supportAddress;
    // The product's web address, the target of every call-to-action link.
    QString webAddress;

    // The settings now in force, with the built-in values for those unset.
    static EmailSettings current();
};

// Sends e-mail by adding documents to the top-level `mail` collection, which
// the mail worker delivers. The fixed kinds are rendered by MailTemplates,
// which the server also uses to recognise them: every name is escaped for
// HTML, subjects carry the names as plain text. The server sends a message
// of the generic kind only with the signed-in account's verified address as
// its reply-to address. Nothing is trapped: a failed
// add reaches the caller. Addresses are the callers' to validate.
class EmailService {
public:
    // Without a store, the app's default store at each call.
    explicit EmailService(std::shared_ptr<docstore::DocumentStore> store = nullptr);

    QCoro::Task<> sendInvitation(QString groupName, QString inviterName, QString recipientEmail) const;
    QCoro::Task<> sendContactRequestEmail(QString requesterName, QString recipientEmail) const;
    QCoro::Task<> sendHouseholdInvitation(QString householdName, QString inviterName, QString recipientEmail) const;
    QCoro::Task<> sendRelationshipRequestEmail(
        QString relationshipLabel, QString requesterName, QString recipientEmail) const;
    QCoro::Task<> sendGroupAddedNotification(QString groupName, QString recipientEmail) const;
    QCoro::Task<> sendPasswordChangedNotification(QString recipientEmail) const;
    // The caller builds (and escapes) the HTML; it is stored unchanged. A
    // server sends it only when `replyTo` is the signed-in account's
    // verified address.
    QCoro::Task<> sendHtml(QString recipientEmail, QString subject, QString html,
        std::optional<QString> replyTo = std::nullopt) const;

    // & < > " and ' as entities.
    static QString escapeHtml(const QString& text);

private:
    // Adds one message to `mail`; without `from` the worker's own sender.
    QCoro::Task<> queue(QString recipientEmail, QString subject, QString html,
        std::optional<QString> from = std::nullopt, std::optional<QString> replyTo = std::nullopt) const;
    // One of the fixed kinds, rendered on the settings now in force.
    QCoro::Task<> sendTemplate(platform::MailTemplates::Kind kind, QStringList names, QString recipientEmail) const;

    std::shared_ptr<docstore::DocumentStore> store_;
};

} // namespace orvello
