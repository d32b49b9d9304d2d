/*
 * Works out the dates, labels and measures that agenda views draw from, with no widgets involved.
 * An absent Day travels through the same lists as dated ones and stands for unscheduled items.
 * Trip lists are built from a start and an end date with the absent entry last, and the label and
 * tab functions read such lists. Other lists are derived from the items' own days. Clock texts are
 * turned into minutes first and into pixels after that.
 */
#include "app/features/agenda/screens/agenda_days.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace orvello::agenda {

namespace {

// English month and weekday names, whatever the system's locale.
const QLocale& agendaEnglish()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

std::vector<QDate> agendaTripDatesOf(const std::vector<Day>& days)
{
    std::vector<QDate> out;
    for (const Day& d : days)
        if (d)
            out.push_back(*d);
    return out;
}

} // namespace

bool isSameDay(const Day& a, const Day& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

std::vector<Day> buildDays(const std::optional<QDate>& start, const std::optional<QDate>& end)
{
    std::vector<Day> out;
    if (start && end && start->isValid() && end->isValid() && *start <= *end) {
        // 3 to 5 March gives three dates, then the absent entry below: four in all.
        for (QDate d = *start; d <= *end; d = d.addDays(1))
            out.emplace_back(d);
    }
    out.emplace_back(std::nullopt);
    return out;
}

int initialTabIndex(const std::vector<Day>& days, const QDate& today)
{
    for (std::size_t i = 0; i < days.size(); ++i)
        if (days[i] && *days[i] == today)
            return int(i);
    // This is also the answer for an empty list, so check the list before indexing with it.
    return 0;
}

Day firstTimelineDay(const std::vector<Day>& days, const QDate& today)
{
    const std::vector<QDate> trip = agendaTripDatesOf(days);
    if (std::find(trip.begin(), trip.end(), today) != trip.end())
        return today;
    if (!trip.empty())
        return trip.front();
    return std::nullopt;
}

// The index counts positions in days from zero, so index 1 reads "Day 2". An index out of range
// reads as unscheduled instead of failing.
QString tabLabel(const std::vector<Day>& days, int index)
{
    if (index < 0 || index >= int(days.size()) || !days[std::size_t(index)])
        return QStringLiteral("Unscheduled");
    return QStringLiteral(u"Day %1 \u00B7 %2")
        .arg(index + 1)
        .arg(agendaEnglish().toString(*days[std::size_t(index)], QStringLiteral("d MMM")));
}

QString dayLabel(const Day& day, const std::vector<Day>& days)
{
    if (!day)
        return QStringLiteral("Unscheduled");
    // The day number counts dated entries alone, so an absent entry in the list does not shift it.
    const std::vector<QDate> trip = agendaTripDatesOf(days);
    const auto it = std::find(trip.begin(), trip.end(), *day);
    if (it != trip.end())
        return QStringLiteral(u"Day %1  \u00B7  %2")
            .arg(int(it - trip.begin()) + 1)
            .arg(agendaEnglish().toString(*day, QStringLiteral("ddd d MMM")));
    return agendaEnglish().toString(*day, QStringLiteral("dddd d MMMM yyyy"));
}

std::vector<AgendaItem> itemsForDay(const std::vector<AgendaItem>& items, const Day& day)
{
    std::vector<AgendaItem> out;
    for (const AgendaItem& item : items)
        if (isSameDay(item.day(), day))
            out.push_back(item);
    return out;
}

std::vector<Day> chipDays(const std::vector<AgendaItem>& items)
{
    std::vector<Day> out;
    bool undated = false;
    for (const AgendaItem& item : items) {
        const Day d = item.day();
        if (!d) {
            undated = true;
            continue;
        }
        // Compares with the last day added only, so equal dates must stand together in items: 3,
        // 4, 3 March would give three chips. Undated items may stand anywhere.
        if (out.empty() || !isSameDay(out.back(), d))
            out.push_back(d);
    }
    if (undated)
        out.emplace_back(std::nullopt);
    return out;
}

std::vector<Day> pickerDays(const std::vector<AgendaItem>& items, const std::vector<Day>& days)
{
    // buildDays returns at least the absent entry, so a single entry means there are no trip dates
    // to offer.
    if (days.size() > 1)
        return days;
    std::vector<QDate> dated;
    bool undated = false;
    for (const AgendaItem& item : items) {
        if (const Day d = item.day())
            dated.push_back(*d);
        else
            undated = true;
    }
    // unique drops only neighbouring repeats, so the dates are sorted first.
    std::sort(dated.begin(), dated.end());
    dated.erase(std::unique(dated.begin(), dated.end()), dated.end());
    std::vector<Day> out(dated.begin(), dated.end());
    if (undated || dated.empty())
        out.emplace_back(std::nullopt);
    return out;
}

Day shownTimelineDay(const std::vector<Day>& offered, const Day& chosen)
{
    for (const Day& d : offered)
        if (isSameDay(d, chosen))
            return d;
    return offered.empty() ? Day() : offered.front();
}

std::optional<int> minutesOf(const std::optional<QString>& time)
{
    if (!time)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(*time);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    // "9:05" gives 545, while "24:00" and "12:60" fit the pattern but are refused here.
    if (h > 23 || min > 59)
        return std::nullopt;
    return h * 60 + min;
}

double timeToY(const std::optional<QString>& time)
{
    const std::optional<int> minutes = minutesOf(time);
    if (!minutes)
        return 0;
    // "09:30" is 570 minutes, or 9.5 hours; less 6 that is 3.5 hours, so y is 224.
    return (*minutes / 60.0 - kTimelineFirstHour) * kTimelineHourHeight;
}

double itemHeight(const AgendaItem& item)
{
    const std::optional<int> start = minutesOf(item.startTime);
    const std::optional<int> end = minutesOf(item.endTime);
    // An item that runs past midnight has an end before its start and gets the height of one hour.
    if (!start || !end || *end <= *start)
        return kTimelineHourHeight;
    // Half an hour would be 32 and is raised to 48; 90 minutes give 96.
    return std::max<double>(kTimelineMinBlock, (*end - *start) / 60.0 * kTimelineHourHeight);
}

int MonthGrid::dayAt(int row, int column) const
{
    // In a month that starts on a Wednesday the offset is 2, so row 0, column 2 gives 1, and
    // column 1 gives 0, an empty cell.
    const int n = row * 7 + column - offset + 1;
    return n >= 1 && n <= daysInMonth ? n : 0;
}

MonthGrid monthGrid(const QDate& anyDayOfMonth)
{
    MonthGrid g;
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    g.daysInMonth = first.daysInMonth();
    g.offset = first.dayOfWeek() - 1;
    // Adding 6 rounds the division up: 5 blanks and 31 days make 42 / 7 = 6 rows, 0 and 28 make 34
    // / 7 = 4.
    g.rows = (g.offset + g.daysInMonth + 6) / 7;
    return g;
}

QDate previousMonth(const QDate& firstOfMonth)
{
    // Stepping from the 1st lands on a 1st; from 31 March, addMonths would stop at the last day of
    // February.
    const QDate first(firstOfMonth.year(), firstOfMonth.month(), 1);
    return first.addMonths(-1);
}

QDate nextMonth(const QDate& firstOfMonth)
{
    const QDate first(firstOfMonth.year(), firstOfMonth.month(), 1);
    return first.addMonths(1);
}

QString linkLabel(const QString& location)
{
    const QUrl url(location, QUrl::StrictMode);
    QString host = url.isValid() ? url.host() : QString();
    // A place name, or an address without a scheme, has no host and is returned as it was typed.
    if (host.isEmpty())
        return location;
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    return host;
}

QString costText(const AgendaItem& item)
{
    if (!item.estimatedCost)
        return {};
    // llround takes halves away from zero, so 12.5 shows as 13. Without a currency the text begins
    // with the blank.
    return QStringLiteral("%1 %2").arg(item.costCurrency.value_or(QString())).arg(std::llround(*item.estimatedCost));
}

} // namespace orvello::agenda
