#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct MailAddress {
    QString name;
    QString address;
};

struct MailContent {
    MailAddress from;
    QList<MailAddress> to;
    std::optional<MailAddress> replyTo;
    QString subject;
    QString html;
    QString text;
};

// Parses "addr@example.org" or "Display Name <addr@example.org>". Throws
// platform::ServiceError "invalid-argument" for anything else, for any line
// break (a header of its own in disguise) or other control character, and for
// an address longer than SMTP carries (254).
MailAddress parseMailAddress(const QString& text);

// An RFC 5322 message: headers with encoded words where they are not ASCII,
// folded so that no line passes 998 characters, and a UTF-8 body in base64
// (html, text, or both as alternatives).
QByteArray buildMailMessage(const MailContent& content, const QString& messageId, const QDateTime& date);

// A file name made of the letters, digits, spaces, "-", "_" and "." of
// `text`; never "." or ".."; `fallback` when nothing is left.
QString safeFileName(const QString& text, const QString& fallback);

} // namespace platform
