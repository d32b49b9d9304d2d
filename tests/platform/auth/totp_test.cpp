/*
 * Checks time-based one-time codes against the RFC 6238 SHA-1 test vectors, the window in which a
 * code is accepted, and the Base32 form of the secret.
 */
#include "platform/auth/local/totp.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Totp, Rfc6238Sha1Vectors)
{
    const QByteArray secret("12345678901234567890");
    const struct {
        qint64 time;
        const char* eight;
    } cases[] = {
        {59, "94287082"}, {1111111109, "07081804"}, {1111111111, "14050471"}, {1234567890, "89005924"}, {2000000000, "69279037"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(totp::code(secret, c.time, 8), QString(c.eight)) << c.time;
        // Both lengths come from one number cut modulo a power of ten, so 94287082 must end in the
        // six-digit code 287082.
        EXPECT_EQ(totp::code(secret, c.time, 6), QString(c.eight).right(6)) << c.time;
    }
}

TEST(Totp, OneStepWindowEitherSide)
{
    const QByteArray secret("12345678901234567890");
    const QString code = totp::code(secret, 1111111109);
    const quint64 step = totp::timeStep(1111111109);
    EXPECT_EQ(totp::matchStep(secret, 1111111109 - 30, code), step);
    EXPECT_EQ(totp::matchStep(secret, 1111111109 + 30, code), step);
    // With 30-second steps 1111111109 is the last second of step 37037036, so 60 seconds on lies
    // two steps later and the code no longer matches.
    EXPECT_FALSE(totp::matchStep(secret, 1111111109 + 60, code));
    EXPECT_FALSE(totp::matchStep(secret, 1111111109, "12345"));
    EXPECT_FALSE(totp::matchStep(secret, 1111111109, "abcdef"));
}

TEST(Totp, Base32RoundTripAndRefusal)
{
    const QByteArray secret("12345678901234567890");
    EXPECT_EQ(totp::base32Encode(secret), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    EXPECT_EQ(totp::base32Decode("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"), secret);
    EXPECT_FALSE(totp::base32Decode("GEZ1").has_value());
}
