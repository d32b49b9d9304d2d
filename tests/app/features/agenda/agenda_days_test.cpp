// The day arithmetic of the agenda's views: trip days across clock changes,
// labels, chips, the timeline's geometry and the month grid.

#include "app/features/agenda/screens/agenda_days.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_days_test {

using namespace orvello;
using namespace orvello::agenda;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// An item without a day leaves scheduledDate unset, which puts it under Unscheduled; with a day it
// gets local midnight, the way trip dates are stored.
AgendaItem itemOn(const char* id, std::optional<QDate> day, std::optional<QString> start = std::nullopt,
    std::optional<QString> end = std::nullopt)
{
    AgendaItem item;
    item.id = s(id);
    if (day)
        item.scheduledDate = QDateTime(*day, QTime(0, 0));
    item.startTime = start;
    item.endTime = end;
    return item;
}

QStringList labelsOf(const std::vector<Day>& days)
{
    QStringList out;
    for (std::size_t i = 0; i < days.size(); ++i)
        out << tabLabel(days, int(i));
    return out;
}

} // namespace

TEST(AgendaDaysTest, TripDaysAreOnePerCalendarDayAcrossTheClockChanges)
{
    // Stored trip dates are local midnights; in London the clocks change on
    // the last Sundays of March and October. A day counted as 24 hours would
    // repeat 25 October or lose the last day.
    const QTimeZone london("Europe/London");
    ASSERT_TRUE(london.isValid());
    const struct {
        QDate start;
        QDate end;
        int tripDays;
    } trips[] = {
        {QDate(2026, 3, 27), QDate(2026, 3, 31), 5},
        {QDate(2026, 10, 23), QDate(2026, 10, 27), 5},
        {QDate(2026, 10, 25), QDate(2026, 10, 25), 1},
        {QDate(2026, 3, 5), QDate(2026, 3, 3), 0},
    };
    for (const auto& t : trips) {
        const QDateTime storedStart(t.start, QTime(0, 0), london);
        const QDateTime storedEnd(t.end, QTime(0, 0), london);
        // The dates are read in the zone they were stored in; reading them in the machine's zone
        // could shift midnight to the day before.
        const std::vector<Day> days = buildDays(storedStart.toTimeZone(london).date(), storedEnd.toTimeZone(london).date());
        // A trip of n days gives n + 1 entries, the last an empty one for unscheduled items: 23 to
        // 27 October 2026 gives 6, though one of its days is 25 hours long. An end before the
        // start leaves only the empty entry.
        ASSERT_EQ(int(days.size()), t.tripDays + 1) << t.start.toString(Qt::ISODate).toStdString();
        EXPECT_FALSE(days.back());
        for (int i = 0; i < t.tripDays; ++i)
            EXPECT_EQ(*days[std::size_t(i)], t.start.addDays(i));
    }
    // With the start missing there are no trip days, even though an end is given.
    EXPECT_EQ(buildDays(std::nullopt, QDate(2026, 3, 3)).size(), 1u);
}

TEST(AgendaDaysTest, TabsLabelsAndTheFirstTabFollowToday)
{
    const std::vector<Day> days = buildDays(QDate(2025, 3, 3), QDate(2025, 3, 5));
    EXPECT_EQ(labelsOf(days),
        (QStringList {s("Day 1 · 3 Mar"), s("Day 2 · 4 Mar"), s("Day 3 · 5 Mar"), s("Unscheduled")}));
    // 4 March is the second day, so index 1; a today outside the trip falls back to the first tab,
    // and the timeline to the trip's first day in the same way.
    EXPECT_EQ(initialTabIndex(days, QDate(2025, 3, 4)), 1);
    EXPECT_EQ(initialTabIndex(days, QDate(2025, 3, 10)), 0);
    EXPECT_EQ(firstTimelineDay(days, QDate(2025, 3, 5)), QDate(2025, 3, 5));
    EXPECT_EQ(firstTimelineDay(days, QDate(2025, 3, 10)), QDate(2025, 3, 3));
    EXPECT_FALSE(firstTimelineDay(buildDays(std::nullopt, std::nullopt), QDate(2025, 3, 10)));

    // A trip day is named by its number in the trip; a date outside it gets the full date.
    EXPECT_EQ(dayLabel(QDate(2025, 3, 4), days), s("Day 2  ·  Tue 4 Mar"));
    EXPECT_EQ(dayLabel(QDate(2025, 3, 7), days), s("Friday 7 March 2025"));
    EXPECT_EQ(dayLabel(std::nullopt, days), s("Unscheduled"));
}

TEST(AgendaDaysTest, ChipsOfferTheDaysThatHaveItemsAndTheTimelineTheTripDays)
{
    const std::vector<AgendaItem> items {itemOn("a", QDate(2025, 3, 4), s("09:00")), itemOn("b", QDate(2025, 3, 4)),
        itemOn("c", QDate(2025, 3, 7)), itemOn("d", std::nullopt)};
    // Four items on two dates give three chips: items a and b share 4 March, and the empty day for
    // d comes last.
    const std::vector<Day> chips = chipDays(items);
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0], QDate(2025, 3, 4));
    EXPECT_EQ(chips[1], QDate(2025, 3, 7));
    EXPECT_FALSE(chips[2]);
    EXPECT_EQ(itemsForDay(items, QDate(2025, 3, 4)).size(), 2u);
    EXPECT_EQ(itemsForDay(items, std::nullopt).front().id, s("d"));

    // With trip days the timeline offers them; without, the items' dates.
    const std::vector<Day> trip = buildDays(QDate(2025, 3, 3), QDate(2025, 3, 5));
    EXPECT_EQ(pickerDays(items, trip), trip);
    const std::vector<Day> untripped = pickerDays(items, buildDays(std::nullopt, std::nullopt));
    ASSERT_EQ(untripped.size(), 3u);
    EXPECT_EQ(untripped.front(), QDate(2025, 3, 4));
    EXPECT_EQ(pickerDays({}, buildDays(std::nullopt, std::nullopt)).size(), 1u);
    EXPECT_EQ(shownTimelineDay(untripped, QDate(2025, 3, 7)), QDate(2025, 3, 7));
    EXPECT_EQ(shownTimelineDay(untripped, QDate(2025, 3, 9)), QDate(2025, 3, 4));
}

TEST(AgendaDaysTest, TimelineBlocksSitAtTheirTimesWithAFloorAndAnHourWithoutAnEnd)
{
    // The timeline starts at 06:00 with 64 per hour, so 09:30 is 3.5 * 64 = 224, and 05:30 comes
    // out at -32, unclamped. Heights have a floor of 48: 15 minutes would be 16. No end, an
    // unreadable end or an end before the start counts as one hour, 64; an unreadable start sits
    // at 0 and also gets an hour.
    const struct {
        const char* start;
        const char* end;
        double top;
        double height;
    } blocks[] = {
        {"09:30", nullptr, 224, 64},
        {"06:00", "07:00", 0, 64},
        {"09:00", "09:15", 192, 48},
        {"09:00", "11:15", 192, 144},
        {"09:30", "10:00", 224, 48},
        {"22:00", "01:00", 1024, 64},
        {"05:30", nullptr, -32, 64},
        {"9:05", "not a time", 3 * 64 + 64.0 * 5 / 60, 64},
        {"noon", "13:00", 0, 64},
    };
    for (const auto& b : blocks) {
        const AgendaItem item = itemOn("x", QDate(2025, 3, 4), s(b.start),
            b.end ? std::optional<QString>(s(b.end)) : std::nullopt);
        EXPECT_DOUBLE_EQ(timeToY(item.startTime), b.top) << b.start;
        EXPECT_DOUBLE_EQ(itemHeight(item), b.height) << b.start;
    }
    // 1152 / 64 = 18 hours, from 06:00 to midnight.
    EXPECT_EQ(kTimelineHours * kTimelineHourHeight, 1152);
}

TEST(AgendaDaysTest, TheMonthGridStartsOnMondayWithFourToSixRows)
{
    // The offset is the number of blank cells before the 1st, and rows is offset plus days over 7,
    // rounded up: (0 + 28) / 7 = 4, (5 + 31) / 7 gives 6, (1 + 31) / 7 gives 5.
    const struct {
        QDate month;
        int offset;
        int days;
        int rows;
    } months[] = {
        {QDate(2021, 2, 10), 0, 28, 4},
        {QDate(2025, 3, 1), 5, 31, 6},
        {QDate(2026, 12, 17), 1, 31, 5},
    };
    for (const auto& m : months) {
        const MonthGrid g = monthGrid(m.month);
        EXPECT_EQ(g.offset, m.offset) << m.month.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(g.daysInMonth, m.days);
        EXPECT_EQ(g.rows, m.rows);
    }
    const MonthGrid march = monthGrid(QDate(2025, 3, 1));
    // Cells outside the month answer 0. With an offset of 5, row 5 column 0 is cell 35, so 35 - 5
    // + 1 = 31; the next cell would be 32.
    EXPECT_EQ(march.dayAt(0, 4), 0);
    EXPECT_EQ(march.dayAt(0, 5), 1);
    EXPECT_EQ(march.dayAt(5, 0), 31);
    EXPECT_EQ(march.dayAt(5, 1), 0);
    EXPECT_EQ(previousMonth(QDate(2025, 1, 1)), QDate(2024, 12, 1));
    EXPECT_EQ(nextMonth(QDate(2025, 12, 1)), QDate(2026, 1, 1));
}

TEST(AgendaDaysTest, LocationLinksAndCostsShowAsTheCardWritesThem)
{
    EXPECT_EQ(linkLabel(s("https://www.example.org/tickets?id=3")), s("example.org"));
    EXPECT_EQ(linkLabel(s("http://museum.example.com")), s("museum.example.com"));
    // With no host to show, the text stays as written; so does a plain place name.
    EXPECT_EQ(linkLabel(s("https://")), s("https://"));
    EXPECT_EQ(linkLabel(s("Piazza Navona")), s("Piazza Navona"));
    AgendaItem item;
    item.estimatedCost = 119.6;
    // The cost is rounded to a whole number, and the space before it stays when no currency is
    // set.
    EXPECT_EQ(costText(item), s(" 120"));
    item.costCurrency = s("GBP");
    item.estimatedCost = 120;
    EXPECT_EQ(costText(item), s("GBP 120"));
}

} // namespace agenda_days_test
