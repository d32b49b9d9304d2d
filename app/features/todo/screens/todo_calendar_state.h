#pragma once

#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvello {

// One open task on the calendar with the list it came from.
struct CalendarEntry {
    qint64 listColor = 0;
    QString listId;
    QString listName;
    TodoTask task;
    friend bool operator==(const CalendarEntry&, const CalendarEntry&) = default;
};

// One block of the agenda under the grid.
struct CalendarSection {
    QString label;
    QList<CalendarEntry> entries;
    bool overdue = false;
};

// The four boxes of the summary strip.
enum class CalendarFilter { overdue, today, thisWeek, undated };

// How a row's due date is coloured against the current date.
enum class CalendarDueTone { past, today, later };

// What the calendar reads; the app's one goes to the repository.
class TodoCalendarBackend {
public:
    virtual ~TodoCalendarBackend() = default;
    // The user's own lists, templates included, in their home order.
    virtual QCoro::Task<QList<TodoListSummary>> myLists() = 0;
    virtual QCoro::Task<QList<TodoTask>> tasksForList(QString listId) = 0;
};

std::unique_ptr<TodoCalendarBackend> makeTodoCalendarBackend();

// The calendar's data and rules, without widgets.
class TodoCalendarState : public QObject {
    Q_OBJECT
public:
    static constexpr int kAgendaDays = 30;
    static constexpr int kMaxDots = 3;

    // `today` is fixed now, from the app's clock.
    explicit TodoCalendarState(std::unique_ptr<TodoCalendarBackend> backend, QObject* parent = nullptr);
    ~TodoCalendarState() override;

    // Failures go to a banner; the view shows them in the window's queue.
    void setBannerHandler(std::function<void(QString)> show) { showBanner_ = std::move(show); }

    bool isLoading() const { return loading_; }
    const QList<CalendarEntry>& entries() const { return entries_; }
    QDate focusedMonth() const { return focusedMonth_; }
    std::optional<QDate> selectedDay() const { return selectedDay_; }
    QDate today() const { return today_; }

    // The due date when set, else the start date, as a local date.
    static std::optional<QDate> taskDate(const TodoTask& task);
    QList<CalendarEntry> tasksForDay(QDate day) const;
    int overdueCount() const;
    int todayCount() const;
    int thisWeekCount() const;
    int undatedCount() const;
    QList<CalendarSection> sections() const;

    // The grid's shape: empty cells before the 1st (weeks start on
    // Monday), and the number of week rows.
    static int leadingBlanks(QDate month);
    static int weekRows(QDate month);
    // The dots of one day (at most three) and whether a "+" follows.
    static QList<QColor> dotColors(const QList<CalendarEntry>& entries, bool selected);
    static bool hasMoreDots(const QList<CalendarEntry>& entries) { return entries.size() > kMaxDots; }
    static CalendarDueTone dueTone(const QDateTime& due, const QDate& currentDate);
    // "Today — 6 Mar", "Tomorrow — 7 Mar", "Saturday 8 March".
    static QString dayLabel(QDate day, QDate today);
    static QString longDayLabel(QDate day);
    static QString shortDayLabel(QDate day);
    static QString monthLabel(QDate month);

    // Reads every list's tasks again. Never fails: a failure ends the
    // loading with a banner, so Refresh can try again.
    QCoro::Task<> load();
    void tapDay(QDate day);
    void previousMonth();
    void nextMonth();
    void tapFilter(CalendarFilter filter);

signals:
    void changed();

private:
    QList<CalendarEntry> entriesWhere(const std::function<bool(const std::optional<QDate>&)>& keep) const;

    std::shared_ptr<TodoCalendarBackend> backend_;
    std::function<void(QString)> showBanner_;
    bool loading_ = true;
    QList<CalendarEntry> entries_;
    QDate today_;
    QDate focusedMonth_;
    std::optional<QDate> selectedDay_;
};

} // namespace orvello
