#pragma once

#include "app/features/todo/models/todo_member_labels.h"
#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_task.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

// ---- What the pickers decide, without widgets ----

// The subtask editor's working list and its one inline edit. Every
// operation that changes the list returns true; the editor then reports the
// whole list.
class SubtaskEditorState {
public:
    explicit SubtaskEditorState(QList<TodoSubtask> items = {})
        : items_(std::move(items))
    {
    }

    const QList<TodoSubtask>& items() const { return items_; }
    // The dialog's list, taken when it differs from what was last reported
    // (a title suggestion); the inline edit ends.
    bool take(const QList<TodoSubtask>& items);

    // A blank text adds nothing. The id is the time in microseconds, kept
    // unique within the list when two adds fall in the same microsecond.
    bool add(const QString& text);
    // Leaves the others' sortOrder as it was.
    bool remove(const QString& id);
    // Both renumber sortOrder 0, 1, 2 … from the new order.
    bool moveUp(int row);
    bool moveDown(int row);
    // Clears the assignee for none.
    bool assign(int row, std::optional<QString> uid);

    std::optional<int> editingRow() const { return editing_; }
    const QString& editText() const { return editText_; }
    void startEdit(int row);
    void setEditText(QString text) { editText_ = std::move(text); }
    // A blank edit is a cancel (false); else the title changes (true).
    bool confirmEdit();
    void cancelEdit();

private:
    QList<TodoSubtask> items_;
    std::optional<int> editing_;
    QString editText_;
};

class RecurrencePickerState {
public:
    explicit RecurrencePickerState(const std::optional<TodoRecurrence>& given = std::nullopt) { take(given); }

    // As at the start: on with the rule's values, or off with those kept.
    void take(const std::optional<TodoRecurrence>& given);

    bool isOn() const { return on_; }
    RecurrenceType type() const { return type_; }
    qint64 interval() const { return interval_; }
    bool isDaySelected(int weekday) const { return days_.contains(weekday); }

    void setOn(bool on) { on_ = on; }
    void setType(RecurrenceType type) { type_ = type; }
    // Only a whole number of 1 or more changes the interval.
    void setIntervalText(const QString& text);
    void toggleDay(int weekday);

    // None when off; weekdays ascending for weekly rules, empty otherwise
    // (the selection is kept for a return to weekly).
    std::optional<TodoRecurrence> value() const;

private:
    bool on_ = false;
    RecurrenceType type_ = RecurrenceType::weekly;
    qint64 interval_ = 1;
    QSet<int> days_;
};

// Hours × 60 + minutes; unreadable text counts as 0, a total below 1 is no
// estimate. Neither field has an upper bound.
std::optional<qint64> durationFromTexts(const QString& hours, const QString& minutes);
// The two field texts for an estimate; 0 leaves a field empty.
std::pair<QString, QString> durationTexts(std::optional<qint64> minutes);

// "Label" alone, or "Label: 3 Mar 2025".
QString dateRowText(const QString& label, const std::optional<QDateTime>& date);

// ---- The six controls ----

// "Subtasks": rows with move, assign and remove buttons, an inline title
// edit and the "Add subtask…" field.
class SubtaskEditor : public QWidget {
    Q_OBJECT
public:
    SubtaskEditor(QList<TodoSubtask> subtasks, TodoMemberLabels labels,
        std::function<void(QList<TodoSubtask>)> onChanged, QWidget* parent = nullptr);

    // The dialog's value after a redraw: taken only when it is not the list
    // this editor reported last.
    void setSubtasks(const QList<TodoSubtask>& subtasks);
    const SubtaskEditorState& state() const { return state_; }
    QLineEdit* newSubtaskField() const { return newField_; }

private:
    void rebuild();
    void report();
    void addFromField();
    void confirmEdit();

    SubtaskEditorState state_;
    TodoMemberLabels labels_;
    std::function<void(QList<TodoSubtask>)> onChanged_;
    QVBoxLayout* rows_ = nullptr;
    QLineEdit* newField_ = nullptr;
};

// "Recurring task" with its switch, "Repeat", "Every N" and the weekday
// buttons.
class RecurrencePicker : public QWidget {
    Q_OBJECT
public:
    RecurrencePicker(std::optional<TodoRecurrence> recurrence,
        std::function<void(std::optional<TodoRecurrence>)> onChanged, QWidget* parent = nullptr);

    void setRecurrence(const std::optional<TodoRecurrence>& recurrence);
    const RecurrencePickerState& state() const { return state_; }

private:
    void refresh();
    void report();

    RecurrencePickerState state_;
    std::optional<TodoRecurrence> reported_;
    std::function<void(std::optional<TodoRecurrence>)> onChanged_;
    QCheckBox* switch_ = nullptr;
    QWidget* details_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QWidget* days_ = nullptr;
    QList<QToolButton*> dayButtons_;
};

// "Estimated time (optional)": hours and minutes fields.
class DurationPicker : public QWidget {
    Q_OBJECT
public:
    DurationPicker(const QString& label, std::optional<qint64> minutes,
        std::function<void(std::optional<qint64>)> onChanged, QWidget* parent = nullptr);

    void setMinutes(std::optional<qint64> minutes);
    QLineEdit* hoursField() const { return hours_; }
    QLineEdit* minutesField() const { return minutes_; }

private:
    void fill(std::optional<qint64> minutes);
    void notify();

    std::optional<qint64> reported_;
    std::function<void(std::optional<qint64>)> onChanged_;
    QLineEdit* hours_ = nullptr;
    QLineEdit* minutes_ = nullptr;
};

// A full-width date button and, once a date is set, its clear button. The
// calendar is the dialog's: the row only runs the actions.
class DatePickerRow : public QWidget {
    Q_OBJECT
public:
    DatePickerRow(QString label, std::function<void()> onPick, std::function<void()> onClear, QWidget* parent = nullptr);

    void setDate(const std::optional<QDateTime>& date);
    QPushButton* button() const { return button_; }
    QToolButton* clearButton() const { return clear_; }

private:
    QString label_;
    QPushButton* button_ = nullptr;
    QToolButton* clear_ = nullptr;
};

// "Priority (optional)": "None", then the six priorities with their icons.
class PriorityPicker : public QWidget {
    Q_OBJECT
public:
    PriorityPicker(std::function<void(std::optional<TodoPriority>)> onChanged, QWidget* parent = nullptr);

    void setPriority(const std::optional<TodoPriority>& priority);
    QComboBox* box() const { return box_; }

private:
    std::function<void(std::optional<TodoPriority>)> onChanged_;
    QComboBox* box_ = nullptr;
};

// "Assigned to": "No one", then the members in the labels' order. An
// assignee outside the labels shows as "No one".
class AssigneePicker : public QWidget {
    Q_OBJECT
public:
    AssigneePicker(TodoMemberLabels labels, std::function<void(std::optional<QString>)> onChanged,
        QWidget* parent = nullptr);

    void setAssignee(const std::optional<QString>& uid);
    QComboBox* box() const { return box_; }

private:
    std::function<void(std::optional<QString>)> onChanged_;
    QComboBox* box_ = nullptr;
};

} // namespace orvello
