#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The addresses the app's messages name. The app and the server read them
// from their settings under the same keys, so that what one renders the
// other recognises.
struct MailAddresses {
    static constexpr const char* kSenderAddressKey = "mail.senderAddress";
    static constexpr const char* kSupportAddressKey = "mail.supportAddress";
    static constexpr const char* kWebAddressKey = "app.webAddress";

    QString senderAddress = QStringLiteral("noreply@orvello.app");
    QString supportAddress = QStringLiteral("support@orvello.app");
    // The product's web address, the target of every call-to-action link.
    QString webAddress = QStringLiteral("https://orvello.app");
};

// The app's own e-mails, rendered the one way both sides know. The app
// renders them into `mail` documents; the server lets a client add only a
// document that is one of them for its recipient (recognise()), or the
// account's own message, so that nobody can have the server send what
// looks like the product's mail with other words or other links.
class MailTemplates {
public:
    // The names each kind inserts, in this order:
    //   GroupInvitation      group, inviter
    //   ContactRequest       requester
    //   HouseholdInvitation  household, inviter
    //   RelationshipRequest  relationship label, requester
    //   GroupAdded           group
    //   PasswordChanged      (none)
    enum class Kind { GroupInvitation, ContactRequest, HouseholdInvitation, RelationshipRequest, GroupAdded, PasswordChanged };
    static constexpr Kind kKinds[] = {Kind::GroupInvitation, Kind::ContactRequest, Kind::HouseholdInvitation,
        Kind::RelationshipRequest, Kind::GroupAdded, Kind::PasswordChanged};

    struct Rendered {
        QString subject;
        QString html;
        // The invitation and the password notice name the product's sender;
        // the others leave it to the mail worker.
        bool namesSender = false;
    };

    static qsizetype nameCount(Kind kind);
    // Names missing from `names` render as empty text.
    static Rendered render(Kind kind, const QStringList& names, const QString& recipient, const MailAddresses& addresses);

    // The kind whose rendering for `recipient` is exactly this subject and
    // HTML, whatever names it was given; none for anything else.
    static std::optional<Kind> recognise(
        const QString& subject, const QString& html, const QString& recipient, const MailAddresses& addresses);

    // "Orvello <sender address>".
    static QString sender(const MailAddresses& addresses);

    // A `mail` document: `from` and `replyTo` only when given, `to` the one
    // recipient, `message` the subject and HTML.
    static docstore::Map document(const QString& recipient, const QString& subject, const QString& html,
        const std::optional<QString>& from = std::nullopt, const std::optional<QString>& replyTo = std::nullopt);

    // & < > " and ' as entities.
    static QString escapeHtml(const QString& text);

    // Control characters and line or paragraph separators as blanks: the
    // text fit for a subject line.
    static QString oneLine(const QString& text);
};

} // namespace platform
