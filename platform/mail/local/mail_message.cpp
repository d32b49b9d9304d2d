#include "platform/mail/local/mail_message.h"

#include "platform/core/service_error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <optional>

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

// A NUL ends the string curl hands to the server, so the envelope would name
// another recipient than the header; other control characters have no place
// in an address either.
void refuseControlCharacters(const QString& value, const char* what)
{
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            throw invalid(QStringLiteral("the %1 contains a control character (U+%2)")
                              .arg(QLatin1String(what))
                              .arg(c.unicode(), 4, 16, QLatin1Char('0')));
}

// RFC 5321 4.5.3.1.3: a path holds at most 256 octets, angle brackets included.
constexpr qsizetype kMaxAddressLength = 254;
// RFC 5322 2.1.1: a line MUST NOT pass 998 characters and SHOULD NOT pass 78.
constexpr qsizetype kMaxLineLength = 998;
constexpr qsizetype kFoldedLineLength = 78;

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32)
            return false;
    return true;
}

// RFC 2047 words of at most 75 characters, cut between characters, with a
// space between them where the header may be folded.
QByteArray encodedWords(const QString& text)
{
    QByteArray out;
    QString chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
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

bool isFoldingSpace(char c)
{
    return c == ' ' || c == '\t';
}

// "Name: value" and its line end, folded (a line break put before a space)
// into lines of about 78 characters when it is longer than that. Nothing
// when a run without spaces is too long for any line: the caller encodes the
// text as words instead, which always fold.
std::optional<QByteArray> headerLine(const QByteArray& name, const QByteArray& value)
{
    const QByteArray line = name + ": " + value;
    if (line.size() <= kFoldedLineLength)
        return line + "\r\n";
    QByteArray out;
    qsizetype lineLength = 0;
    // Each piece is a run of spaces and the word after it; the first one
    // holds the field name, so no fold comes straight after the colon.
    qsizetype at = name.size() + 2;
    while (at < line.size() && isFoldingSpace(line.at(at)))
        ++at;
    qsizetype pieceStart = 0;
    while (pieceStart < line.size()) {
        qsizetype end = pieceStart == 0 ? at : pieceStart;
        while (end < line.size() && isFoldingSpace(line.at(end)))
            ++end;
        const bool onlySpaces = end == line.size();
        while (end < line.size() && !isFoldingSpace(line.at(end)))
            ++end;
        const qsizetype pieceLength = end - pieceStart;
        // A line of nothing but spaces would end the header: trailing
        // spaces stay on the line before.
        if (lineLength > 0 && !onlySpaces && lineLength + pieceLength > kFoldedLineLength) {
            out += "\r\n";
            lineLength = 0;
        }
        out += line.mid(pieceStart, pieceLength);
        lineLength += pieceLength;
        if (lineLength > kMaxLineLength)
            return std::nullopt;
        pieceStart = end;
    }
    return out + "\r\n";
}

QByteArray addressHeader(const MailAddress& a, bool encodeName)
{
    if (a.name.isEmpty())
        return a.address.toUtf8();
    QByteArray name;
    if (isAscii(a.name) && !encodeName) {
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
    refuseControlCharacters(text, "address");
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
    if (!addressPattern.match(result.address).hasMatch() || result.address.size() > kMaxAddressLength)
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
    // Plain where it fits on folded lines, else with names (or the subject)
    // as encoded words; an address alone always fits, being at most 254.
    const auto addresses = [](const QByteArray& name, const QList<MailAddress>& list) {
        for (const bool encode : {false, true}) {
            QByteArrayList parts;
            for (const MailAddress& a : list)
                parts << addressHeader(a, encode);
            if (auto line = headerLine(name, parts.join(", ")))
                return *line;
        }
        throw invalid(QStringLiteral("the %1 header cannot be written").arg(QLatin1String(name)));
    };
    QByteArray subject;
    if (isAscii(content.subject))
        subject = headerLine("Subject", content.subject.toUtf8()).value_or(QByteArray());
    if (subject.isEmpty())
        subject = headerLine("Subject", encodedWords(content.subject)).value();
    const auto messageIdLine = headerLine("Message-ID", "<" + messageId.toUtf8() + ">");
    if (!messageIdLine)
        throw invalid(QStringLiteral("the message id is too long"));

    QByteArray m;
    m += addresses("From", {content.from});
    m += addresses("To", content.to);
    if (content.replyTo)
        m += addresses("Reply-To", {*content.replyTo});
    m += subject;
    m += "Date: " + QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1()
        + " +0000\r\n";
    m += *messageIdLine;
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
