#pragma once

#include "app/features/todo/screens/todo_calendar_state.h"
#include "app/shared/help/help_section.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QGridLayout;

namespace orvello {

class AppHeader;

// One day of the month grid: its number and up to three dots and a "+".
class CalendarDayCell : public QAbstractButton {
    Q_OBJECT
public:
    CalendarDayCell(QDate day, bool isToday, bool selected, QList<QColor> dots, bool more, QWidget* parent = nullptr);
    QDate day() const { return day_; }
    bool isSelectedDay() const { return selected_; }
    const QList<QColor>& dots() const { return dots_; }
    bool showsMore() const { return more_; }
    QSize sizeHint() const override { return QSize(40, 44); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDate day_;
    bool today_ = false;
    bool selected_ = false;
    QList<QColor> dots_;
    bool more_ = false;
};

// One task of the agenda: its list's bar, title, list and date, priority
// and status.
class CalendarTaskRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit CalendarTaskRow(CalendarEntry entry, QWidget* parent = nullptr);
    const CalendarEntry& entry() const { return entry_; }
    // The line under the title: the list's name and the date shown.
    QString detailText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CalendarEntry entry_;
};

// The open tasks of the user's own lists by date: counts, a month grid and
// an agenda.
class TodoCalendarScreen : public QWidget {
    Q_OBJECT
public:
    explicit TodoCalendarScreen(QWidget* parent = nullptr);
    // Tests and screenshots hand their own backend.
    explicit TodoCalendarScreen(std::unique_ptr<TodoCalendarBackend> backend, QWidget* parent = nullptr);
    ~TodoCalendarScreen() override;

    TodoCalendarState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QToolButton* refreshButton() const { return refresh_; }
    // The strip's four boxes, in order: overdue, today, this week, undated.
    QList<QAbstractButton*> summaryBoxes() const { return boxes_; }
    QList<CalendarDayCell*> dayCells() const;
    QLabel* monthLabel() const { return month_; }
    QToolButton* previousMonthButton() const { return previous_; }
    QToolButton* nextMonthButton() const { return next_; }
    // The agenda's section headers, top to bottom.
    QStringList sectionLabels() const;
    QList<CalendarTaskRow*> taskRows() const;
    bool showsNoUpcomingTasks() const;
    bool showsSpinner() const;

    static std::vector<HelpSection> helpSections();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildGrid(QWidget* parent);
    void refreshView();
    void updateStrip();
    void updateGrid();
    void updateAgenda();
    void openList(const CalendarEntry& entry);

    TodoCalendarState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QList<QAbstractButton*> boxes_;
    QLabel* month_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QWidget* days_ = nullptr;
    QGridLayout* dayGrid_ = nullptr;
    QScrollArea* agenda_ = nullptr;
    QWidget* agendaContent_ = nullptr;
    QVBoxLayout* agendaColumn_ = nullptr;
    QWidget* noUpcoming_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
