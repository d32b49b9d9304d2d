#include "platform/mail/local/mail_message.h"

#include "platform/core/service_error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace platform {

namespace {

ServiceError invalid(const QString& why)
{
    return ServiceError(QStringLiteral("invalid-argument"), why);
}

void refuseLineBreaks(const QString& value, const char* what)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        throw invalid(QStringLiteral("the %1 contains a line break").arg(QLatin1String(what)));
}

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32)
            return false;
    return true;
}

// RFC 2047 words of at most 75 characters, cut between characters.
QByteArray encodedWords(const QString& text)
{
    QByteArray out;
    QString chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString next = text.mid(i, text.at(i).isHighSurrogate() ? 2 : 1);
        if ((chunk + next).toUtf8().size() > 45)
            flush();
        chunk += next;
        i += next.size() - 1;
    }
    flush();
    return out;
}

QByteArray headerText(const QString& text)
{
    return isAscii(text) ? text.toUtf8() : encodedWords(text);
}

QByteArray addressHeader(const MailAddress& a)
{
    if (a.name.isEmpty())
        return a.address.toUtf8();
    QByteArray name;
    if (isAscii(a.name)) {
        QString quoted = a.name;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        name = "\"" + quoted.toUtf8() + "\"";
    } else {
        name = encodedWords(a.name);
    }
    return name + " <" + a.address.toUtf8() + ">";
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

QByteArray part(const char* type, const QString& body)
{
    return QByteArray("Content-Type: ") + type + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(body.toUtf8());
}

} // namespace

MailAddress parseMailAddress(const QString& text)
{
    refuseLineBreaks(text, "address");
    static const QRegularExpression addressPattern(QStringLiteral(R"(^[^\s<>()\[\],;:"@]+@[^\s<>()\[\],;:"@]+\.[^\s<>()\[\],;:"@]+$)"));
    static const QRegularExpression named(QStringLiteral(R"(^\s*(.*?)\s*<([^<>]+)>\s*$)"));
    const QString trimmed = text.trimmed();
    MailAddress result;
    if (const auto m = named.match(trimmed); m.hasMatch()) {
        result.name = m.captured(1);
        if (result.name.size() >= 2 && result.name.startsWith(u'"') && result.name.endsWith(u'"'))
            result.name = result.name.mid(1, result.name.size() - 2);
        result.address = m.captured(2).trimmed();
    } else {
        result.address = trimmed;
    }
    if (!addressPattern.match(result.address).hasMatch())
        throw invalid(QStringLiteral("not an e-mail address: %1").arg(text));
    if (result.name.contains(u'<') || result.name.contains(u'>'))
        throw invalid(QStringLiteral("not an e-mail address: %1").arg(text));
    return result;
}

QByteArray buildMailMessage(const MailContent& content, const QString& messageId, const QDateTime& date)
{
    refuseLineBreaks(content.subject, "subject");
    refuseLineBreaks(messageId, "message id");
    if (content.to.isEmpty())
        throw invalid(QStringLiteral("the message has no recipient"));
    QByteArrayList to;
    for (const MailAddress& a : content.to)
        to << addressHeader(a);

    QByteArray m;
    m += "From: " + addressHeader(content.from) + "\r\n";
    m += "To: " + to.join(", ") + "\r\n";
    if (content.replyTo)
        m += "Reply-To: " + addressHeader(*content.replyTo) + "\r\n";
    m += "Subject: " + headerText(content.subject) + "\r\n";
    m += "Date: " + QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1()
        + " +0000\r\n";
    m += "Message-ID: <" + messageId.toUtf8() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    if (!content.html.isEmpty() && !content.text.isEmpty()) {
        const QByteArray boundary = "=_orvello_" + QUuid::createUuid().toByteArray(QUuid::Id128);
        m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
        m += "--" + boundary + "\r\n" + part("text/plain", content.text);
        m += "--" + boundary + "\r\n" + part("text/html", content.html);
        m += "--" + boundary + "--\r\n";
    } else if (!content.html.isEmpty()) {
        m += part("text/html", content.html);
    } else {
        m += part("text/plain", content.text);
    }
    return m;
}

QString safeFileName(const QString& text, const QString& fallback)
{
    QString name;
    for (const QChar c : text)
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.')
            name += c;
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1String("..")))
        return fallback;
    return name;
}

} // namespace platform
