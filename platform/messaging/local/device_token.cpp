/*
 * Creates a random token, checks its form and keeps it in a file below the data directory. read()
 * gives empty text when there is no usable token and writes nothing itself; storing a new one is
 * left to makeAndKeep().
 */
#include "platform/messaging/local/device_token.h"

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/service_error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <sodium.h>

namespace platform::device_token {

QString pathIn(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("messaging/device_token"));
}

bool isWellFormed(const QString& text)
{
    // Admits both results of make(): 43 characters of unpadded base64url for 32 bytes, or 64 hex
    // digits from two UUIDs.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{32,200}$"));
    return form.match(text).hasMatch();
}

QString make()
{
    unsigned char bytes[32];
    // sodium_init() returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0)
        return QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString read(const QString& path, QStringView where)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An overlong token cut at 1024 bytes still exceeds the 200 allowed and is rejected.
    const QString stored = QString::fromLatin1(file.read(1024)).trimmed();
    if (isWellFormed(stored))
        return stored;
    log::logFailure(log::service(), where, QStringLiteral("the stored token is malformed; a new one replaces it"));
    return {};
}

QString makeAndKeep(const QString& path, const QString& what)
{
    const QString made = make();
    const QString error = writeFileAtomically(path, made.toLatin1());
    // Thrown before the token is returned, so callers never receive one that was not stored.
    if (!error.isEmpty())
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot keep the %1 in %2: %3").arg(what, path, error));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return made;
}

} // namespace platform::device_token
