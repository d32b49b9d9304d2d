/*
 * Turns the app's notices into documents of the `mail` collection. Each method for a fixed kind
 * puts its names in a list and calls sendTemplate, which reads the addresses in force, renders the
 * message and passes it to queue. sendHtml skips the rendering and goes to queue with the caller's
 * HTML. The addresses are read again for every message, so a changed setting applies from the next
 * one.
 */
#include "app/shared/services/email_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/mail/mail_templates.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A setting of spaces only counts as unset, and a set one is returned trimmed: "  " gives the
// fallback, " a " gives "a". Without an app core the fallback is used too.
QString settingOr(const platform::AppCore* core, const char* key, const QString& fallback)
{
    if (!core)
        return fallback;
    const QString value = core->setting(QString::fromLatin1(key)).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

platform::MailAddresses addressesOf(const EmailSettings& settings)
{
    platform::MailAddresses a;
    a.senderAddress = settings.senderAddress;
    a.supportAddress = settings.supportAddress;
    a.webAddress = settings.webAddress;
    return a;
}

} // namespace

EmailSettings EmailSettings::current()
{
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    EmailSettings s;
    // A default-constructed value carries the built-in addresses. Each address falls back on its
    // own, so setting one leaves the other two built in.
    const platform::MailAddresses builtIn;
    s.senderAddress = settingOr(core.get(), kSenderAddressKey, builtIn.senderAddress);
    s.supportAddress = settingOr(core.get(), kSupportAddressKey, builtIn.supportAddress);
    s.webAddress = settingOr(core.get(), kWebAddressKey, builtIn.webAddress);
    return s;
}

EmailService::EmailService(std::shared_ptr<docstore::DocumentStore> store)
    : store_(std::move(store))
{
}

QString EmailService::escapeHtml(const QString& text) { return platform::MailTemplates::escapeHtml(text); }

// The one place that writes a message. The parameters are taken by value because the coroutine can
// outlive the caller's arguments. Its end means that the document was added, not that the mail was
// delivered.
QCoro::Task<> EmailService::queue(QString recipientEmail, QString subject, QString html,
    std::optional<QString> from, std::optional<QString> replyTo) const
{
    const docstore::Map document = platform::MailTemplates::document(recipientEmail, subject, html, from, replyTo);
    // Chosen at each call and held in a local pointer, so the store stays alive across the wait
    // below.
    const std::shared_ptr<docstore::DocumentStore> store = store_ ? store_ : defaultStore();
    const docstore::CollectionReference mail = store->collection(u"mail"_s);
    co_await mail.add(document);
}

QCoro::Task<> EmailService::sendTemplate(platform::MailTemplates::Kind kind, QStringList names, QString recipientEmail) const
{
    const platform::MailAddresses addresses = addressesOf(EmailSettings::current());
    const platform::MailTemplates::Rendered mail = platform::MailTemplates::render(kind, names, recipientEmail, addresses);
    // Stays empty unless the rendered kind asks for a named sender; the message then goes out
    // under the worker's own.
    std::optional<QString> from;
    if (mail.namesSender)
        from = platform::MailTemplates::sender(addresses);
    co_await queue(recipientEmail, mail.subject, mail.html, from);
}

QCoro::Task<> EmailService::sendInvitation(QString groupName, QString inviterName, QString recipientEmail) const
{
    // The template receives the names by position, not by label: the group comes first, then the
    // inviter. Swapping them would still compile and put each name in the other's place.
    const QStringList names {groupName, inviterName};
    co_await sendTemplate(platform::MailTemplates::Kind::GroupInvitation, names, recipientEmail);
}

QCoro::Task<> EmailService::sendContactRequestEmail(QString requesterName, QString recipientEmail) const
{
    const QStringList names {requesterName};
    co_await sendTemplate(platform::MailTemplates::Kind::ContactRequest, names, recipientEmail);
}

QCoro::Task<> EmailService::sendHouseholdInvitation(
    QString householdName, QString inviterName, QString recipientEmail) const
{
    // The household takes the first position and the inviter the second, as in the group
    // invitation.
    const QStringList names {householdName, inviterName};
    co_await sendTemplate(platform::MailTemplates::Kind::HouseholdInvitation, names, recipientEmail);
}

QCoro::Task<> EmailService::sendRelationshipRequestEmail(
    QString relationshipLabel, QString requesterName, QString recipientEmail) const
{
    // The relationship label comes first here, before the person who asks.
    const QStringList names {relationshipLabel, requesterName};
    co_await sendTemplate(platform::MailTemplates::Kind::RelationshipRequest, names, recipientEmail);
}

QCoro::Task<> EmailService::sendGroupAddedNotification(QString groupName, QString recipientEmail) const
{
    const QStringList names {groupName};
    co_await sendTemplate(platform::MailTemplates::Kind::GroupAdded, names, recipientEmail);
}

QCoro::Task<> EmailService::sendPasswordChangedNotification(QString recipientEmail) const
{
    // This message names nobody, so the list stays empty.
    const QStringList names;
    co_await sendTemplate(platform::MailTemplates::Kind::PasswordChanged, names, recipientEmail);
}

QCoro::Task<> EmailService::sendHtml(
    QString recipientEmail, QString subject, QString html, std::optional<QString> replyTo) const
{
    // Unlike the fixed kinds, this message always carries the app's sender; the person to answer
    // is given through `replyTo`.
    const std::optional<QString> from = platform::MailTemplates::sender(addressesOf(EmailSettings::current()));
    co_await queue(recipientEmail, subject, html, from, replyTo);
}

} // namespace orvello
