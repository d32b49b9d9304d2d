/*
 * Computes one-time codes from a shared secret and checks a typed code against them. matchStep
 * turns the clock into a step number, and hotp turns secret and step into decimal digits; the
 * Base32 pair converts secrets between bytes and text. No state is kept: nothing here remembers a
 * step that already matched, but the caller gets its number back.
 */
#include "platform/auth/local/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

namespace platform::totp {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

QString base32Encode(const QByteArray& bytes)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(kAlphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // Left-over bits are padded with zeros on the right: the byte 0x66 gives 01100 (M), then 110
    // becomes 11000 (Y).
    if (bits > 0)
        out += QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

std::optional<QByteArray> base32Decode(const QString& text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('='))
            continue;
        const char c = char(ch.toUpper().unicode());
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= '2' && c <= '7')
            v = c - '2' + 26;
        // Narrowing to char drops the high byte, so U+0141 would pass as 'A' without the test on
        // the full code.
        if (v < 0 || ch.unicode() > 127)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return out;
}

QString hotp(const QByteArray& secret, quint64 counter, int digits)
{
    unsigned char message[8];
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(counter & 0xff);
        counter >>= 8;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.constData(), int(secret.size()), message, sizeof message, digest, &length);
    // Four bits give an offset of 0 to 15, so the last byte read is at most number 18 of SHA-1's 0
    // to 19.
    const int offset = digest[length - 1] & 0x0f;
    const quint32 binary = (quint32(digest[offset] & 0x7f) << 24) | (quint32(digest[offset + 1]) << 16)
        | (quint32(digest[offset + 2]) << 8) | quint32(digest[offset + 3]);
    quint64 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return QString::number(binary % modulus).rightJustified(digits, QLatin1Char('0'));
}

std::optional<quint64> matchStep(const QByteArray& secret, qint64 unixSeconds, const QString& candidate, int digits, int period)
{
    const QByteArray given = candidate.trimmed().toLatin1();
    if (given.size() != digits)
        return std::nullopt;
    const quint64 now = timeStep(unixSeconds, period);
    std::optional<quint64> found;
    // At step 0, now - 1 would wrap round. The loop goes on after a match, and the earliest match
    // is kept.
    for (quint64 step = now == 0 ? 0 : now - 1; step <= now + 1; ++step) {
        const QByteArray expected = hotp(secret, step, digits).toLatin1();
        if (sodium_memcmp(expected.constData(), given.constData(), size_t(digits)) == 0 && !found)
            found = step;
    }
    return found;
}

} // namespace platform::totp
