#pragma once

// The day arithmetic every agenda view shares: trip days, labels, the items
// of a day, the timeline's geometry and the month grid. A day is a local
// calendar date; an absent day stands for "Unscheduled".

#include "app/shared/models/agenda_item.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace orvello::agenda {

using Day = std::optional<QDate>;

// Both absent, or the same year, month and day.
bool isSameDay(const Day& a, const Day& b);

// Each calendar day from start to end inclusive (stepped by date, so a
// change of the clocks neither drops nor repeats one), then the absent
// entry; only the absent entry without both dates or with the end first.
std::vector<Day> buildDays(const std::optional<QDate>& start, const std::optional<QDate>& end);
// The trip day that is today, else 0.
int initialTabIndex(const std::vector<Day>& days, const QDate& today);
// Today when it is a trip day, else the first trip day, else none.
Day firstTimelineDay(const std::vector<Day>& days, const QDate& today);
// "Day 1 · 3 Mar", or "Unscheduled".
QString tabLabel(const std::vector<Day>& days, int index);
// "Day 2  ·  Tue 4 Mar" for a trip day, "Friday 7 March 2025" for another,
// "Unscheduled" for none.
QString dayLabel(const Day& day, const std::vector<Day>& days);
// In the items' order.
std::vector<AgendaItem> itemsForDay(const std::vector<AgendaItem>& items, const Day& day);

// The Days mode: one chip per day that has items, in order, then the
// absent entry when some item has no date.
std::vector<Day> chipDays(const std::vector<AgendaItem>& items);
// The Timeline's chips: the trip days when there are any, else the items'
// distinct dates; the absent entry last whenever an item is undated or
// none is dated.
std::vector<Day> pickerDays(const std::vector<AgendaItem>& items, const std::vector<Day>& days);
// The chosen day when it is offered, else the first offered one.
Day shownTimelineDay(const std::vector<Day>& offered, const Day& chosen);

inline constexpr int kTimelineFirstHour = 6;
inline constexpr int kTimelineHours = 18;
inline constexpr int kTimelineHourHeight = 64;
inline constexpr int kTimelineMinBlock = 48;
// Hours and minutes of an "H:mm" or "HH:mm" text, or none.
std::optional<int> minutesOf(const std::optional<QString>& time);
// The top of a block starting at `time` on the grid (negative above 06:00);
// a time that cannot be read counts as 06:00, so the item still shows.
double timeToY(const std::optional<QString>& time);
// 64 without a usable duration, else the duration at 64 an hour, at least 48.
double itemHeight(const AgendaItem& item);

// The month grid, weeks from Monday.
struct MonthGrid {
    int offset = 0;      // empty cells before the 1st
    int daysInMonth = 0;
    int rows = 0;        // 4 to 6
    // The day number of row r, column c, or 0 for an empty cell.
    int dayAt(int row, int column) const;
};
MonthGrid monthGrid(const QDate& anyDayOfMonth);
QDate previousMonth(const QDate& firstOfMonth);
QDate nextMonth(const QDate& firstOfMonth);

// "host" without "www." of a web address, or the text itself.
QString linkLabel(const QString& location);
// The currency code (or nothing), a blank and the cost rounded to whole units.
QString costText(const AgendaItem& item);

} // namespace orvello::agenda
