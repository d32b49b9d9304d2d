/*
 * Checks the two time formatters against tables of input and expected text: whole seconds for the
 * timer, milliseconds for the stopwatch, with the input printed when a row fails.
 */
#include "app/features/countdown/screens/countdown_time_formats.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace countdown_time_formats_test {

using namespace orvello;

TEST(CountdownTimeFormatsTest, TheTimerShowsMinutesUnderAnHourAndHoursFromOne)
{
    // Hours don't wrap at a day or at 100: 360000 s gives three hour digits. A negative input
    // shows as zero.
    const struct {
        qint64 seconds;
        const char* shown;
    } cases[] = {
        {0, "00:00"},
        {5, "00:05"},
        {59, "00:59"},
        {60, "01:00"},
        {3599, "59:59"},
        {3600, "01:00:00"},
        {3723, "01:02:03"},
        {99 * 3600 + 59 * 60 + 59, "99:59:59"},
        {100 * 3600, "100:00:00"},
        {-3, "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmtTimer(c.seconds), QString::fromLatin1(c.shown)) << c.seconds;
}

TEST(CountdownTimeFormatsTest, TheStopwatchShowsTruncatedHundredthsAndHoursFromOne)
{
    // Truncation matters at 59'999 ms: rounding the hundredths would give 60 seconds instead of
    // 59.99.
    const struct {
        qint64 ms;
        const char* shown;
    } cases[] = {
        {0, "00:00.00"},
        {9, "00:00.00"},
        {12'345, "00:12.34"},
        {59'999, "00:59.99"},
        {60'000, "01:00.00"},
        {3'599'999, "59:59.99"},
        {3'600'000, "01:00:00.00"},
        {3'723'456, "01:02:03.45"},
        {-1, "00:00.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmtStopwatch(c.ms), QString::fromLatin1(c.shown)) << c.ms;
}

} // namespace countdown_time_formats_test
