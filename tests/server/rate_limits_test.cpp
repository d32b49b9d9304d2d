#include "server/rate_limits.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace rate_limits_test {

using orvello::server::RateLimits;
using orvello::server::RateWindow;

TEST(RateWindow, LetsTheLimitThroughInAnyPeriodAndTakesBackWhatDidNotCount)
{
    constexpr qint64 kPeriod = 1000;
    RateWindow w;
    const struct {
        qint64 at;
        bool through;
    } steps[] = {
        {0, true}, {10, true}, {20, true},
        {30, false}, {999, false}, // refusals do not lengthen the wait
        {1000, true}, // the first has left the period
        {1005, false}, {1010, true},
    };
    for (const auto& s : steps)
        EXPECT_EQ(w.take(s.at, 3, kPeriod), s.through) << "at " << s.at;
    w.giveBack(1010);
    EXPECT_TRUE(w.take(1011, 3, kPeriod));
    w.giveBack(12345); // never let through: nothing changes
    EXPECT_FALSE(w.take(1012, 3, kPeriod));

    RateWindow closed;
    EXPECT_FALSE(closed.take(0, 0, kPeriod));
}

TEST(RateLimits, CountsEachKeyApartAndForgetsWhatLeftThePeriod)
{
    RateLimits limits(2, std::chrono::milliseconds(1000));
    EXPECT_TRUE(limits.take(QStringLiteral("ada@example.com"), 0));
    const auto second = limits.take(QStringLiteral("ada@example.com"), 1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(limits.take(QStringLiteral("ada@example.com"), 2));
    EXPECT_TRUE(limits.take(QStringLiteral("bob@example.com"), 2));
    limits.giveBack(QStringLiteral("ada@example.com"), *second);
    EXPECT_TRUE(limits.take(QStringLiteral("ada@example.com"), 3));

    for (int i = 0; i < 500; ++i)
        limits.take(QStringLiteral("p%1@example.com").arg(i), 10);
    EXPECT_EQ(limits.keys(), 502);
    EXPECT_TRUE(limits.take(QStringLiteral("late@example.com"), 1011));
    EXPECT_EQ(limits.keys(), 1);
}

TEST(RateLimits, AFloodOfNewKeysStaysWithinTheBound)
{
    constexpr qsizetype kMaxKeys = 1000;
    RateLimits limits(5, std::chrono::hours(1), kMaxKeys);
    qsizetype most = 0;
    for (int i = 0; i < 200000; ++i) {
        // Every one is new, so every one is let through.
        ASSERT_TRUE(limits.take(QStringLiteral("flood%1@example.com").arg(i), i));
        most = std::max(most, limits.keys());
    }
    EXPECT_LE(most, kMaxKeys);
    // What is kept is the most recent: the last key still counts.
    const QString last = QStringLiteral("flood199999@example.com");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(limits.take(last, 200000));
    EXPECT_FALSE(limits.take(last, 200000));
}

} // namespace rate_limits_test
