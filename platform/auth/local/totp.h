#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform::totp {

// RFC 4648 Base32 without padding, as authenticator apps take secrets.
QString base32Encode(const QByteArray& bytes);
// Accepts lower case, blanks and padding; nothing on a bad character.
std::optional<QByteArray> base32Decode(const QString& text);

// RFC 4226 HOTP over HMAC-SHA-1, `digits` long with leading zeros.
QString hotp(const QByteArray& secret, quint64 counter, int digits);
// RFC 6238: the time step holding `unixSeconds`.
inline quint64 timeStep(qint64 unixSeconds, int period = 30) { return quint64(unixSeconds / period); }
inline QString code(const QByteArray& secret, qint64 unixSeconds, int digits = 6, int period = 30)
{
    return hotp(secret, timeStep(unixSeconds, period), digits);
}

// The step among (now - 1, now, now + 1) whose code is `candidate`, or
// nothing. Compared in constant time.
std::optional<quint64> matchStep(const QByteArray& secret, qint64 unixSeconds, const QString& candidate, int digits = 6, int period = 30);

} // namespace platform::totp
