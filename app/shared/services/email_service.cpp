#include "app/shared/services/email_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include <QUrl>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QString kProductName = u"Orvello"_s;

QString settingOr(const platform::AppCore* core, const char* key, const QString& fallback)
{
    if (!core)
        return fallback;
    const QString value = core->setting(QString::fromLatin1(key)).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

// A name is plain text in a subject, but a line break there would start a
// header of its own, and the worker refuses such a message outright.
QString oneLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return out;
}

QString bold(const QString& name) { return u"<strong>"_s + EmailService::escapeHtml(name) + u"</strong>"_s; }

QString paragraph(const QString& html) { return u"<p>"_s + html + u"</p>"_s; }

QString callToAction(const EmailSettings& settings, const QString& recipient)
{
    return settings.webAddress + u"?email="_s + QString::fromLatin1(QUrl::toPercentEncoding(recipient, "!~*'()"));
}

QString link(const QString& target, const QString& text, const QString& style = {})
{
    QString out = u"<a href=\""_s + EmailService::escapeHtml(target) + u'"';
    if (!style.isEmpty())
        out += u" style=\""_s + style + u'"';
    return out + u'>' + text + u"</a>"_s;
}

QString openAppLink(const EmailSettings& settings, const QString& recipient)
{
    return paragraph(link(callToAction(settings, recipient), u"Open Orvello"_s));
}

QString sender(const EmailSettings& settings) { return kProductName + u" <"_s + settings.senderAddress + u'>'; }

docstore::Map mailDocument(const QString& to, const QString& subject, const QString& html,
    const std::optional<QString>& from = std::nullopt, const std::optional<QString>& replyTo = std::nullopt)
{
    docstore::Map message;
    message[u"subject"_s] = subject;
    message[u"html"_s] = html;
    docstore::Map doc;
    if (from)
        doc[u"from"_s] = *from;
    doc[u"to"_s] = docstore::Array {docstore::Value(to)};
    if (replyTo)
        doc[u"replyTo"_s] = *replyTo;
    doc[u"message"_s] = std::move(message);
    return doc;
}

const QString kAccent = u"#001A4D"_s;

QString invitationHtml(
    const EmailSettings& settings, const QString& group, const QString& inviter, const QString& recipient)
{
    const QString host = QUrl(settings.webAddress).host();
    QString html;
    html += u"<div style=\"max-width:600px;margin:0 auto;font-family:Arial,sans-serif;color:#333;\">"_s;
    html += u"<div style=\"text-align:center;padding:24px 0;\">"_s;
    html += u"<h1 style=\"color:"_s + kAccent + u";margin:0;\">Orvello</h1>"_s;
    html += u"<p style=\"color:#888;margin:4px 0 0;\">Your personal productivity &amp; finance companion</p>"_s;
    html += u"</div>"_s;
    html += u"<h2 style=\"color:"_s + kAccent + u";\">You've been invited!</h2>"_s;
    html += paragraph(bold(inviter) + u" has added you to the group "_s + bold(group) + u'.');
    html += u"<div style=\"background:#f4f6fa;border-left:4px solid "_s + kAccent
        + u";padding:16px;margin:24px 0;\">"_s;
    html += u"<p style=\"margin:0 0 8px;\"><strong>What is Orvello?</strong></p>"_s;
    html += u"<p style=\"margin:0;\">Orvello is a free app that helps you manage everyday life admin in one place "
            "&mdash; split bills with friends and family, track shared expenses, manage to-do lists, plan shopping, "
            "track your budget, record expense claims, manage your household, and much more.</p>"_s;
    html += u"</div>"_s;
    html += paragraph(u"Create your free account to join the group and start collaborating with "_s
        + EmailService::escapeHtml(inviter) + u':');
    html += u"<div style=\"text-align:center;margin:32px 0;\">"_s;
    html += link(callToAction(settings, recipient), u"Join on the Web"_s,
        u"background:"_s + kAccent
            + u";color:#ffffff;padding:12px 32px;text-decoration:none;border-radius:6px;display:inline-block;"_s);
    html += u"</div>"_s;
    html += u"<hr style=\"border:none;border-top:1px solid #eee;margin:32px 0 16px;\">"_s;
    html += u"<p style=\"font-size:12px;color:#999;text-align:center;\">Orvello &middot; "_s
        + link(settings.webAddress, EmailService::escapeHtml(host), u"color:#999;"_s) + u"</p>"_s;
    html += u"</div>"_s;
    return html;
}

} // namespace

EmailSettings EmailSettings::current()
{
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    EmailSettings s;
    s.senderAddress = settingOr(core.get(), kSenderAddressKey, u"noreply@orvello.app"_s);
    s.supportAddress = settingOr(core.get(), kSupportAddressKey, u"support@orvello.app"_s);
    s.webAddress = settingOr(core.get(), kWebAddressKey, u"https://orvello.app"_s);
    return s;
}

EmailService::EmailService(std::shared_ptr<docstore::DocumentStore> store)
    : store_(std::move(store))
{
}

QString EmailService::escapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;"_s;
            break;
        case '<':
            out += u"&lt;"_s;
            break;
        case '>':
            out += u"&gt;"_s;
            break;
        case '"':
            out += u"&quot;"_s;
            break;
        case '\'':
            out += u"&#39;"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QCoro::Task<> EmailService::queue(QString recipientEmail, QString subject, QString html,
    std::optional<QString> from, std::optional<QString> replyTo) const
{
    const docstore::Map document = mailDocument(recipientEmail, subject, html, from, replyTo);
    const std::shared_ptr<docstore::DocumentStore> store = store_ ? store_ : defaultStore();
    const docstore::CollectionReference mail = store->collection(u"mail"_s);
    co_await mail.add(document);
}

QCoro::Task<> EmailService::sendNotice(QString recipientEmail, QString subject, QString heading, QString body) const
{
    const EmailSettings settings = EmailSettings::current();
    const QString html = u"<h2>"_s + heading + u"</h2>"_s + body + openAppLink(settings, recipientEmail);
    co_await queue(recipientEmail, subject, html);
}

QCoro::Task<> EmailService::sendInvitation(QString groupName, QString inviterName, QString recipientEmail) const
{
    const EmailSettings settings = EmailSettings::current();
    const QString subject = u"You've been invited to join "_s + oneLine(groupName) + u" on Orvello"_s;
    const QString html = invitationHtml(settings, groupName, inviterName, recipientEmail);
    const std::optional<QString> from = sender(settings);
    co_await queue(recipientEmail, subject, html, from);
}

QCoro::Task<> EmailService::sendContactRequestEmail(QString requesterName, QString recipientEmail) const
{
    const QString subject = oneLine(requesterName) + u" wants to add you as a contact"_s;
    const QString body = paragraph(bold(requesterName) + u" wants to add you as a contact in Orvello."_s)
        + paragraph(u"Open the app and go to "_s + bold(u"Contacts"_s) + u" to accept or decline the request."_s);
    const QString heading = u"Contact Request"_s;
    co_await sendNotice(recipientEmail, subject, heading, body);
}

QCoro::Task<> EmailService::sendHouseholdInvitation(
    QString householdName, QString inviterName, QString recipientEmail) const
{
    const QString subject = oneLine(inviterName) + u" has invited you to join their household on Orvello"_s;
    const QString body = paragraph(bold(inviterName) + u" has invited you to join their household \""_s
                             + bold(householdName) + u"\" on Orvello."_s)
        + paragraph(u"Open the app or create a free account to view and manage your shared household:"_s);
    const QString heading = u"Household Invitation"_s;
    co_await sendNotice(recipientEmail, subject, heading, body);
}

QCoro::Task<> EmailService::sendRelationshipRequestEmail(
    QString relationshipLabel, QString requesterName, QString recipientEmail) const
{
    const QString subject = oneLine(requesterName) + u" has set their relationship with you on Orvello"_s;
    const QString body = paragraph(bold(requesterName) + u" has set their relationship with you as "_s
                             + bold(relationshipLabel) + u" on Orvello."_s)
        + paragraph(u"Open the app to accept or decline."_s);
    const QString heading = u"Relationship Request"_s;
    co_await sendNotice(recipientEmail, subject, heading, body);
}

QCoro::Task<> EmailService::sendGroupAddedNotification(QString groupName, QString recipientEmail) const
{
    const QString subject = u"You've been added to "_s + oneLine(groupName) + u" on Orvello"_s;
    const QString body = paragraph(u"You've been added to "_s + bold(groupName) + u" on Orvello."_s)
        + paragraph(u"The group is available the next time you log in."_s);
    const QString heading = u"You've been added to a new group!"_s;
    co_await sendNotice(recipientEmail, subject, heading, body);
}

QCoro::Task<> EmailService::sendPasswordChangedNotification(QString recipientEmail) const
{
    const EmailSettings settings = EmailSettings::current();
    const QString support = escapeHtml(settings.supportAddress);
    const QString html = u"<h2>Password Changed</h2>"_s
        + paragraph(u"Your password for Orvello was successfully changed."_s)
        + paragraph(u"If you made this change, no further action is needed."_s)
        + paragraph(u"If you did not change your password, please contact us immediately at "_s
            + link(u"mailto:"_s + settings.supportAddress, support) + u'.')
        + paragraph(link(settings.webAddress, u"Sign in to the app"_s,
            u"background:"_s + kAccent
                + u";color:#ffffff;padding:12px 24px;text-decoration:none;border-radius:6px;display:inline-block;"_s));
    const QString subject = u"Your Orvello password has been changed"_s;
    const std::optional<QString> from = sender(settings);
    co_await queue(recipientEmail, subject, html, from);
}

QCoro::Task<> EmailService::sendHtml(
    QString recipientEmail, QString subject, QString html, std::optional<QString> replyTo) const
{
    const EmailSettings settings = EmailSettings::current();
    const std::optional<QString> from = sender(settings);
    co_await queue(recipientEmail, subject, html, from, replyTo);
}

} // namespace orvello
