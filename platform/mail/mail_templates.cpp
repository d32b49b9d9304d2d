/*
 * Builds the subject and HTML of the app's own mails from a kind and a few names, and decides
 * whether a given subject and HTML are such a mail. Both directions go through render():
 * recognise() renders one kind after another with placeholder names, turns the result into a
 * pattern, reads the names back out of the HTML and renders again to compare. So render() has to
 * depend on its arguments alone, and after a change to a template's wording, mails rendered with
 * the former wording are no longer recognised. Names travel as plain text and are escaped where
 * they enter the HTML.
 */
#include "platform/mail/mail_templates.h"

#include <QRegularExpression>
#include <QUrl>

namespace platform {

using namespace Qt::StringLiterals;

namespace {

// Takes plain text and escapes it here; a name escaped beforehand would show its entities to the
// reader.
QString bold(const QString& name) { return u"<strong>"_s + MailTemplates::escapeHtml(name) + u"</strong>"_s; }

// Inserts its argument as HTML, so plain text has to be escaped before it gets here.
QString paragraph(const QString& html) { return u"<p>"_s + html + u"</p>"_s; }

QString callToAction(const MailAddresses& addresses, const QString& recipient)
{
    // The listed characters stay as they are, along with letters, digits and "-._"; the rest is
    // percent-encoded, so a recipient a+b@c gives ?email=a%2Bb%40c. The web address must not carry
    // a query of its own, because the question mark is added here.
    return addresses.webAddress + u"?email="_s + QString::fromLatin1(QUrl::toPercentEncoding(recipient, "!~*'()"));
}

// Only the target is escaped, for its place inside a quoted attribute. The text and the style go
// in unchanged, so callers escape link text that comes from the settings.
QString link(const QString& target, const QString& text, const QString& style = {})
{
    QString out = u"<a href=\""_s + MailTemplates::escapeHtml(target) + u'"';
    if (!style.isEmpty())
        out += u" style=\""_s + style + u'"';
    return out + u'>' + text + u"</a>"_s;
}

// A short notice: the heading, the body's paragraphs and a link that opens
// the app for the recipient.
QString notice(const MailAddresses& addresses, const QString& recipient, const QString& heading, const QString& body)
{
    return u"<h2>"_s + heading + u"</h2>"_s + body + paragraph(link(callToAction(addresses, recipient), u"Open Orvello"_s));
}

const QString kAccent = u"#001A4D"_s;

QString invitationHtml(const MailAddresses& addresses, const QString& group, const QString& inviter, const QString& recipient)
{
    // Serves as the footer's link text. QUrl finds a host only in an address with a scheme;
    // without one the link would have no text.
    const QString host = QUrl(addresses.webAddress).host();
    QString html;
    html += u"<div style=\"max-width:600px;margin:0 auto;font-family:Arial,sans-serif;color:#333;\">"_s;
    html += u"<div style=\"text-align:center;padding:24px 0;\">"_s;
    html += u"<h1 style=\"color:"_s + kAccent + u";margin:0;\">Orvello</h1>"_s;
    html += u"<p style=\"color:#888;margin:4px 0 0;\">Your personal productivity &amp; finance companion</p>"_s;
    html += u"</div>"_s;
    html += u"<h2 style=\"color:"_s + kAccent + u";\">You've been invited!</h2>"_s;
    html += paragraph(bold(inviter) + u" has added you to the group "_s + bold(group) + u'.');
    html += u"<div style=\"background:#f4f6fa;border-left:4px solid "_s + kAccent + u";padding:16px;margin:24px 0;\">"_s;
    html += u"<p style=\"margin:0 0 8px;\"><strong>What is Orvello?</strong></p>"_s;
    html += u"<p style=\"margin:0;\">Orvello is a free app that helps you manage everyday life admin in one place "
            "&mdash; split bills with friends and family, track shared expenses, manage to-do lists, plan shopping, "
            "track your budget, record expense claims, manage your household, and much more.</p>"_s;
    html += u"</div>"_s;
    // The inviter appears here a second time, so the pattern for this kind has three captures for
    // two names.
    html += paragraph(u"Create your free account to join the group and start collaborating with "_s
        + MailTemplates::escapeHtml(inviter) + u':');
    html += u"<div style=\"text-align:center;margin:32px 0;\">"_s;
    html += link(callToAction(addresses, recipient), u"Join on the Web"_s,
        u"background:"_s + kAccent
            + u";color:#ffffff;padding:12px 32px;text-decoration:none;border-radius:6px;display:inline-block;"_s);
    html += u"</div>"_s;
    html += u"<hr style=\"border:none;border-top:1px solid #eee;margin:32px 0 16px;\">"_s;
    html += u"<p style=\"font-size:12px;color:#999;text-align:center;\">Orvello &middot; "_s
        + link(addresses.webAddress, MailTemplates::escapeHtml(host), u"color:#999;"_s) + u"</p>"_s;
    html += u"</div>"_s;
    return html;
}

// Depends on the addresses alone; with no names to insert, its pattern in recognise() is one
// literal without captures.
QString passwordChangedHtml(const MailAddresses& addresses)
{
    return u"<h2>Password Changed</h2>"_s + paragraph(u"Your password for Orvello was successfully changed."_s)
        + paragraph(u"If you made this change, no further action is needed."_s)
        + paragraph(u"If you did not change your password, please contact us immediately at "_s
            + link(u"mailto:"_s + addresses.supportAddress, MailTemplates::escapeHtml(addresses.supportAddress)) + u'.')
        + paragraph(link(addresses.webAddress, u"Sign in to the app"_s,
            u"background:"_s + kAccent
                + u";color:#ffffff;padding:12px 24px;text-decoration:none;border-radius:6px;display:inline-block;"_s));
}

QString unescapeHtml(QString text)
{
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#39;"_s, u"'"_s);
    // The ampersand comes last, so that each entity is undone once: "&amp;lt;" becomes "&lt;", the
    // text that was escaped. Done first, it would leave "&lt;" for the replacement above to turn
    // into "<".
    text.replace(u"&amp;"_s, u"&"_s);
    return text;
}

// Stand-ins for the names while a kind is rendered as a pattern: private-use
// characters, which escaping leaves alone.
constexpr char16_t kFirstMark = 0xE000;

} // namespace

// Has to agree with the indices render() uses for the kind. A name not counted here gets no mark
// in recognise(), renders empty in the pattern, and a mail that has it filled in no longer
// matches.
qsizetype MailTemplates::nameCount(Kind kind)
{
    switch (kind) {
    case Kind::GroupInvitation:
    case Kind::HouseholdInvitation:
    case Kind::RelationshipRequest:
        return 2;
    case Kind::ContactRequest:
    case Kind::GroupAdded:
        return 1;
    case Kind::PasswordChanged:
        return 0;
    }
    return 0;
}

// A name is plain text in a subject, but a line break there would start a
// header of its own, and the worker refuses such a message outright.
QString MailTemplates::oneLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        // Characters are replaced one for one, so a CR LF pair becomes two blanks. Only subjects
        // pass through here; the HTML keeps a name's line breaks, which lets recognise() recover
        // the name and derive the same subject from it.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return out;
}

MailTemplates::Rendered MailTemplates::render(
    Kind kind, const QStringList& names, const QString& recipient, const MailAddresses& addresses)
{
    // Names beyond those a kind uses are ignored.
    const auto name = [&](qsizetype i) { return i < names.size() ? names.at(i) : QString(); };
    Rendered r;
    switch (kind) {
    case Kind::GroupInvitation:
        r.subject = u"You've been invited to join "_s + oneLine(name(0)) + u" on Orvello"_s;
        r.html = invitationHtml(addresses, name(0), name(1), recipient);
        r.namesSender = true;
        break;
    case Kind::ContactRequest:
        r.subject = oneLine(name(0)) + u" wants to add you as a contact"_s;
        r.html = notice(addresses, recipient, u"Contact Request"_s,
            paragraph(bold(name(0)) + u" wants to add you as a contact in Orvello."_s)
                + paragraph(u"Open the app and go to "_s + bold(u"Contacts"_s) + u" to accept or decline the request."_s));
        break;
    case Kind::HouseholdInvitation:
        r.subject = oneLine(name(1)) + u" has invited you to join their household on Orvello"_s;
        r.html = notice(addresses, recipient, u"Household Invitation"_s,
            paragraph(bold(name(1)) + u" has invited you to join their household \""_s + bold(name(0)) + u"\" on Orvello."_s)
                + paragraph(u"Open the app or create a free account to view and manage your shared household:"_s));
        break;
    case Kind::RelationshipRequest:
        r.subject = oneLine(name(1)) + u" has set their relationship with you on Orvello"_s;
        r.html = notice(addresses, recipient, u"Relationship Request"_s,
            paragraph(bold(name(1)) + u" has set their relationship with you as "_s + bold(name(0)) + u" on Orvello."_s)
                + paragraph(u"Open the app to accept or decline."_s));
        break;
    case Kind::GroupAdded:
        r.subject = u"You've been added to "_s + oneLine(name(0)) + u" on Orvello"_s;
        r.html = notice(addresses, recipient, u"You've been added to a new group!"_s,
            paragraph(u"You've been added to "_s + bold(name(0)) + u" on Orvello."_s)
                + paragraph(u"The group is available the next time you log in."_s));
        break;
    case Kind::PasswordChanged:
        r.subject = u"Your Orvello password has been changed"_s;
        r.html = passwordChangedHtml(addresses);
        r.namesSender = true;
        break;
    }
    return r;
}

std::optional<MailTemplates::Kind> MailTemplates::recognise(
    const QString& subject, const QString& html, const QString& recipient, const MailAddresses& addresses)
{
    for (const Kind kind : kKinds) {
        const qsizetype count = nameCount(kind);
        QStringList marks;
        for (qsizetype i = 0; i < count; ++i)
            marks << QString(QChar(char16_t(kFirstMark + i)));
        // The kind as a pattern: its text literally, each name as escaped
        // text (which holds no markup characters). The match only proposes
        // the names; the rendering with them must then give exactly this
        // message, so a name that happens to look like the text around it,
        // or a mark in an address, cannot pass something else.
        const QString shape = render(kind, marks, recipient, addresses).html;
        // The pattern is anchored at both ends of the HTML. Unlike "$", the closing \z does not
        // let a final line break slip by.
        QString pattern = u"\\A"_s;
        QList<qsizetype> groupNames;
        QString literal;
        for (const QChar c : shape) {
            // Ordinary characters come out negative: "A" gives 0x41 - 0xE000 = -57279, while
            // U+E001 gives 1, the index of the second name.
            const qsizetype mark = c.unicode() - kFirstMark;
            if (mark >= 0 && mark < count) {
                // An escaped name may be empty and may hold line breaks, and this class matches
                // both. Ampersands are let through because entities begin with them.
                pattern += QRegularExpression::escape(literal) + u"([^<>\"']*)"_s;
                literal.clear();
                // Records which name each capture belongs to, in the order of the text. For
                // GroupInvitation that is 1, 0, 1: inviter, group, inviter again.
                groupNames << mark;
            } else {
                literal += c;
            }
        }
        pattern += QRegularExpression::escape(literal) + u"\\z"_s;
        const QRegularExpression re(pattern);
        const QRegularExpressionMatch m = re.match(html);
        if (!m.hasMatch())
            continue;
        QStringList names(count);
        QList<bool> seen(count, false);
        // The first capture of a name decides its value; capture 0 is the whole match, hence g +
        // 1. Later captures are not compared here: if the inviter reads "Ann" first and "Bob"
        // further on, the rendering below puts "Ann" in both places and differs from the HTML.
        for (qsizetype g = 0; g < groupNames.size(); ++g) {
            const qsizetype i = groupNames.at(g);
            if (!seen[i]) {
                names[i] = unescapeHtml(m.captured(int(g + 1)));
                seen[i] = true;
            }
        }
        // Also turns down names not escaped the way escapeHtml() does it: a bare "A & B" in the
        // HTML is rendered again as "A &amp; B". The subject is checked only at this point,
        // against the names found in the HTML.
        const Rendered again = render(kind, names, recipient, addresses);
        if (again.html == html && again.subject == subject)
            return kind;
    }
    return std::nullopt;
}

QString MailTemplates::sender(const MailAddresses& addresses) { return u"Orvello <"_s + addresses.senderAddress + u'>'; }

docstore::Map MailTemplates::document(const QString& recipient, const QString& subject, const QString& html,
    const std::optional<QString>& from, const std::optional<QString>& replyTo)
{
    docstore::Map message;
    message[u"subject"_s] = subject;
    message[u"html"_s] = html;
    docstore::Map doc;
    if (from)
        doc[u"from"_s] = *from;
    doc[u"to"_s] = docstore::Array {docstore::Value(recipient)};
    if (replyTo)
        doc[u"replyTo"_s] = *replyTo;
    doc[u"message"_s] = std::move(message);
    return doc;
}

// Works in a single pass, so the ampersands it writes are not escaped again. Its output holds none
// of < > " ', which the captures in recognise() rely on, and unescapeHtml() must undo exactly
// these five replacements; change the three together.
QString MailTemplates::escapeHtml(const QString& text)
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

} // namespace platform
