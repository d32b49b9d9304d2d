/*
 * Checks the shared ticker that drives relative time labels: how long it waits for the next
 * minute, and whom it calls. Screens are stood in for by plain QObjects, whose destruction ends
 * their subscription. Ticks are triggered by hand, so no test waits for a real minute.
 */
#include "app/shared/utils/relative_time_ticker.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace relative_time_ticker_test {

using namespace orvello;

namespace {

TEST(RelativeTimeTicker, TicksFallOnTheWholeMinute)
{
    const qint64 minute = 60 * 1000;
    // Rounds down to a whole minute: 1700000000 s is 20 s past one, so base becomes 1699999980000
    // ms.
    const qint64 base = 1700000000LL * 1000 - (1700000000LL * 1000) % minute;
    struct Case {
        qint64 at;
        int wait;
    };
    // Exactly on the minute the wait is a full 60000 ms, never 0, which would tick again at once.
    const Case cases[] = {
        {base, 60000},
        {base + 1, 59999},
        {base + 59999, 1},
        {base + 30500, 29500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeTimeTicker::msecsToNextTick(c.at), c.wait) << c.at - base;
}

TEST(RelativeTimeTicker, RunsOnlyWhileAScreenListensAndStopsCallingOneThatClosed)
{
    RelativeTimeTicker& ticker = RelativeTimeTicker::instance();
    // The ticker is one instance per process and may already have subscribers, so counts are
    // compared with this start value.
    const int before = ticker.subscriberCount();
    int firstTicks = 0;
    int secondTicks = 0;
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    ticker.subscribe(first.get(), [&] { ++firstTicks; });
    ticker.subscribe(second.get(), [&] { ++secondTicks; });
    EXPECT_EQ(ticker.subscriberCount(), before + 2);
    EXPECT_TRUE(ticker.isRunning());

    ticker.tickForTesting();
    EXPECT_EQ(firstTicks, 1);
    EXPECT_EQ(secondTicks, 1);

    // There is no unsubscribe call; destroying the object is what removes its callback.
    first.reset();
    ticker.tickForTesting();
    EXPECT_EQ(firstTicks, 1) << "a closed screen is not called";
    EXPECT_EQ(secondTicks, 2);
    EXPECT_TRUE(ticker.isRunning());

    second.reset();
    EXPECT_EQ(ticker.subscriberCount(), before);
    // With earlier subscribers still present the timer rightly keeps running, so the stop can be
    // checked only from zero.
    if (before == 0) {
        EXPECT_FALSE(ticker.isRunning()) << "no timer runs for nobody";
    }
}

} // namespace

} // namespace relative_time_ticker_test
