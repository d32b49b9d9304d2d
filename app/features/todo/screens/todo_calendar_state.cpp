/*
 * Turns the open tasks of the user's lists into what a calendar shows: counts, agenda sections,
 * dots and labels. load() fills entries_ through the backend, and the counts and sections are
 * worked out from it on demand by filtering on taskDate(), so no cached total can fall out of
 * step. today_ is read once at construction and anchors overdue, today and the coming week. Taps
 * and month steps change only the selected day and focused month, then emit changed() so that a
 * listener reads the values again.
 */
#include "app/features/todo/screens/todo_calendar_state.h"

#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_status.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <QColor>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

const QLocale& english()
{
    // Month and weekday names are English whatever the system's language.
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

class AppTodoCalendarBackend : public TodoCalendarBackend {
public:
    QCoro::Task<QList<TodoListSummary>> myLists() override { return repository_.getLists(); }
    QCoro::Task<QList<TodoTask>> tasksForList(QString listId) override
    {
        return repository_.getTasksForList(std::move(listId));
    }

private:
    // Lives as long as the backend, which load() holds on to across its awaits.
    TodoRepository repository_;
};

} // namespace

std::unique_ptr<TodoCalendarBackend> makeTodoCalendarBackend() { return std::make_unique<AppTodoCalendarBackend>(); }

// today_ must stay declared before focusedMonth_ in the class: members are initialised in that
// order, and the month is built from today_. focusedMonth_ is the 1st of its month from here on.
TodoCalendarState::TodoCalendarState(std::unique_ptr<TodoCalendarBackend> backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
    , today_(Clock::now().toLocalTime().date())
    , focusedMonth_(today_.year(), today_.month(), 1)
{
}

TodoCalendarState::~TodoCalendarState() = default;

// A task has one place on the calendar: with a start of 3 March and a due date of 10 March it
// counts for the 10th only. The conversion to local time comes before the date is cut out, so
// 23:30 UTC on 5 March is 6 March at UTC+2.
std::optional<QDate> TodoCalendarState::taskDate(const TodoTask& task)
{
    if (task.completeByDate)
        return task.completeByDate->toLocalTime().date();
    if (task.startByDate)
        return task.startByDate->toLocalTime().date();
    return std::nullopt;
}

// Keeps the order of entries_, which is list by list. The predicate also sees undated tasks, as
// nullopt, and has to test for that before dereferencing.
QList<CalendarEntry> TodoCalendarState::entriesWhere(
    const std::function<bool(const std::optional<QDate>&)>& keep) const
{
    QList<CalendarEntry> out;
    for (const CalendarEntry& entry : entries_)
        if (keep(taskDate(entry.task)))
            out << entry;
    return out;
}

QList<CalendarEntry> TodoCalendarState::tasksForDay(QDate day) const
{
    return entriesWhere([day](const std::optional<QDate>& date) { return date && *date == day; });
}

int TodoCalendarState::overdueCount() const
{
    const QDate today = today_;
    return int(entriesWhere([today](const std::optional<QDate>& d) { return d && *d < today; }).size());
}

int TodoCalendarState::todayCount() const { return int(tasksForDay(today_).size()); }

// Counts the seven days after today, not a calendar week: on 6 March that is 7 to 13 March. Today
// is left out because it has its own count.
int TodoCalendarState::thisWeekCount() const
{
    const QDate today = today_;
    return int(entriesWhere([today](const std::optional<QDate>& d) {
        return d && *d > today && *d <= today.addDays(7);
    }).size());
}

int TodoCalendarState::undatedCount() const
{
    return int(entriesWhere([](const std::optional<QDate>& d) { return !d; }).size());
}

// A selected day gives exactly one section, even with no tasks in it. Otherwise the order is
// overdue, then day by day, then undated, and empty groups are dropped.
QList<CalendarSection> TodoCalendarState::sections() const
{
    QList<CalendarSection> out;
    if (selectedDay_) {
        out << CalendarSection{longDayLabel(*selectedDay_), tasksForDay(*selectedDay_), false};
        return out;
    }
    const QDate today = today_;
    QList<CalendarEntry> overdue = entriesWhere([today](const std::optional<QDate>& d) { return d && *d < today; });
    // Oldest first, and tasks of the same date keep their list order. The dereferences rely on the
    // filter above having let through dated entries only.
    std::stable_sort(overdue.begin(), overdue.end(),
        [](const CalendarEntry& a, const CalendarEntry& b) { return *taskDate(a.task) < *taskDate(b.task); });
    if (!overdue.isEmpty())
        out << CalendarSection{QStringLiteral("Overdue"), overdue, true};
    // The upper bound is included, so this covers today and the 30 days after it.
    for (int offset = 0; offset <= kAgendaDays; ++offset) {
        const QDate day = today.addDays(offset);
        const QList<CalendarEntry> dayEntries = tasksForDay(day);
        if (!dayEntries.isEmpty())
            out << CalendarSection{dayLabel(day, today), dayEntries, false};
    }
    const QList<CalendarEntry> undated = entriesWhere([](const std::optional<QDate>& d) { return !d; });
    if (!undated.isEmpty())
        out << CalendarSection{QStringLiteral("No due date"), undated, false};
    return out;
}

// Qt numbers Monday 1 to Sunday 7. 1 March 2025 is a Saturday, 6, which leaves 5 blanks.
int TodoCalendarState::leadingBlanks(QDate month)
{
    return QDate(month.year(), month.month(), 1).dayOfWeek() - 1;
}

int TodoCalendarState::weekRows(QDate month)
{
    const int cells = month.daysInMonth() + leadingBlanks(month);
    // Rounds up to whole weeks: March 2025 needs 31 + 5 = 36 cells, and (36 + 6) / 7 gives 6 rows.
    return (cells + 6) / 7;
}

// Dots follow the order of the entries, so the first three tasks decide the colours. Selection
// overrides both colours, and a priority overrides the list's colour.
QList<QColor> TodoCalendarState::dotColors(const QList<CalendarEntry>& entries, bool selected)
{
    QList<QColor> out;
    for (qsizetype i = 0; i < entries.size() && i < kMaxDots; ++i) {
        const CalendarEntry& entry = entries[i];
        if (selected)
            out << QColor(Qt::white);
        else if (entry.task.priority)
            out << QColor::fromRgba(todoPriorityColor(*entry.task.priority));
        else
            out << QColor::fromRgba(static_cast<QRgb>(entry.listColor));
    }
    return out;
}

// Compares days, not moments: something due at 09:00 today still has the tone today at noon.
CalendarDueTone TodoCalendarState::dueTone(const QDateTime& due, const QDate& currentDate)
{
    const QDate day = due.toLocalTime().date();
    if (day < currentDate)
        return CalendarDueTone::past;
    if (day == currentDate)
        return CalendarDueTone::today;
    return CalendarDueTone::later;
}

QString TodoCalendarState::longDayLabel(QDate day) { return english().toString(day, QStringLiteral("dddd d MMMM")); }

QString TodoCalendarState::shortDayLabel(QDate day) { return english().toString(day, QStringLiteral("d MMM")); }

QString TodoCalendarState::monthLabel(QDate month) { return english().toString(month, QStringLiteral("MMMM yyyy")); }

QString TodoCalendarState::dayLabel(QDate day, QDate today)
{
    if (day == today)
        return QStringLiteral("Today \u2014 ") + shortDayLabel(day);
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow \u2014 ") + shortDayLabel(day);
    return longDayLabel(day);
}

// Announces the change twice, once when loading begins and once when it ends. entries_ keeps its
// old content until every list has been read, so a failure halfway drops the partial result.
QCoro::Task<> TodoCalendarState::load()
{
    const QPointer<TodoCalendarState> self(this);
    // A share of its own keeps the backend alive if this object is destroyed during an await.
    const std::shared_ptr<TodoCalendarBackend> backend = backend_;
    loading_ = true;
    emit changed();
    QList<CalendarEntry> loaded;
    QString failure;
    try {
        const QList<TodoListSummary> lists = co_await backend->myLists();
        // One after another: the entries keep the lists' order and each
        // list's own order of tasks.
        for (const TodoListSummary& list : lists) {
            const QList<TodoTask> tasks = co_await backend->tasksForList(list.id);
            for (const TodoTask& task : tasks) {
                if (task.archived || task.deleted || task.status == TodoStatus::completed)
                    continue;
                loaded << CalendarEntry{list.colorValue, list.id, list.name, task};
            }
        }
    } catch (...) {
        failure = log::describe(std::current_exception());
    }
    // The object may have gone during the awaits; no member is touched between the first await and
    // this check.
    if (!self)
        co_return;
    loading_ = false;
    if (failure.isEmpty()) {
        entries_ = std::move(loaded);
    } else if (showBanner_) {
        // What was shown before stays; Refresh is back for another try.
        showBanner_(QStringLiteral("Could not load tasks: ") + failure);
    }
    emit changed();
}

void TodoCalendarState::tapDay(QDate day)
{
    if (selectedDay_ && *selectedDay_ == day)
        selectedDay_.reset();
    else
        selectedDay_ = day;
    emit changed();
}

// The selection is cleared, so the agenda returns to its full form instead of showing a day
// outside the visible month.
void TodoCalendarState::previousMonth()
{
    focusedMonth_ = focusedMonth_.addMonths(-1);
    selectedDay_.reset();
    emit changed();
}

void TodoCalendarState::nextMonth()
{
    focusedMonth_ = focusedMonth_.addMonths(1);
    selectedDay_.reset();
    emit changed();
}

// Today selects the day and brings its month into view; unlike tapDay(), a second tap does not
// clear it. The other filters all drop the selection, and sections() gives the whole agenda again.
void TodoCalendarState::tapFilter(CalendarFilter filter)
{
    if (filter == CalendarFilter::today) {
        selectedDay_ = today_;
        focusedMonth_ = QDate(today_.year(), today_.month(), 1);
    } else {
        selectedDay_.reset();
    }
    emit changed();
}

} // namespace orvello
