#pragma once

#include "app/features/todo/dialogs/task_dialogs.h"
#include "app/shared/models/app_notification.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvello {

// The outside calls of the two dialogs, so tests can make one fail or
// record it. standard() wires the repository, the reminders and the
// members' inboxes.
struct TaskDialogServices {
    std::function<QCoro::Task<QList<TodoTask>>()> fetchHistory;
    std::function<QCoro::Task<QList<TodoList>>()> templateLists;
    std::function<QCoro::Task<QString>(QString listId, QString title, std::optional<QString> description,
        TodoTaskFields fields)>
        createTask;
    std::function<QCoro::Task<>(QString listId, QString taskId, TodoTaskEdit edit)> updateTask;
    std::function<QCoro::Task<>(TodoTask task)> scheduleReminders;
    std::function<QCoro::Task<>(QString taskId)> cancelReminders;
    std::function<QCoro::Task<>(QStringList recipients, AppNotification notice)> notifyMembers;

    static TaskDialogServices standard(TodoRepository repository);
};

// The notice the list's other members get for a new task.
AppNotification taskAddedNotice(const QString& listId, const QString& listName, const QString& title);

// Where a failure after the write goes: the list screen's banner, while
// the screen that opened the dialog is still there.
struct TaskBannerTarget {
    QPointer<QWidget> screen;
    bool hadScreen = false;
    std::function<void(const QString& message)> banner;

    bool screenGone() const { return hadScreen && screen.isNull(); }
    void show(const QString& message) const
    {
        if (banner && !screenGone())
            banner(message);
    }
};

// What both dialogs hold while open.
struct TaskFormValues {
    QString title;
    QString description;
    TodoStatus status = TodoStatus::notStarted;
    std::optional<TodoPriority> priority;
    std::optional<QDateTime> startByDate;
    std::optional<QDateTime> completeByDate;
    std::optional<qint64> estimatedMinutes;
    std::optional<TodoRecurrence> recurrence;
    QList<TodoSubtask> subtasks;
    std::optional<QString> assignedTo;
};

// The shared half of the two dialogs: the values, the date rules and the
// reminder step.
class TaskDialogStateBase : public QObject {
    Q_OBJECT
public:
    TaskDialogStateBase(TaskDialogContext context, TaskDialogServices services, QObject* parent);

    const TaskDialogContext& context() const { return context_; }
    TaskFormValues& values() { return values_; }
    const TaskFormValues& values() const { return values_; }

    // The assignee picker and the subtasks' assign buttons.
    bool offersAssignee() const { return context_.memberLabels.size() >= 2; }
    // A chosen calendar day, as a local date at midnight.
    static QDateTime dateValue(QDate day);
    const TaskBannerTarget& banners() const { return banners_; }

    // Why the last write failed, for the dialog to show.
    const QString& error() const { return error_; }

signals:
    // The values were replaced from outside the pickers (a suggestion): the
    // view hands them to the pickers again.
    void valuesReplaced();

protected:
    // The task the reminders are planned for.
    TodoTask reminderTask(const QString& taskId, const std::optional<QString>& description) const;
    std::optional<QString> trimmedDescription() const;

    TaskDialogContext context_;
    TaskBannerTarget banners_;
    TaskDialogServices services_;
    TaskFormValues values_;
    QString error_;
};

class AddTaskDialogState : public TaskDialogStateBase {
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 6;

    AddTaskDialogState(TaskDialogContext context, TaskDialogServices services, QObject* parent = nullptr);

    // The history and the template lists, side by side; a failure of either
    // leaves it empty, unreported. False when the screen went away meanwhile.
    QCoro::Task<bool> load();

    const QList<TodoTask>& history() const { return history_; }
    const std::optional<TodoList>& templateList() const { return templateList_; }
    bool isTemplateTask(const TodoTask& task) const;

    // Every change of the title text.
    void setTitle(const QString& text);
    const QList<TodoTask>& suggestions() const { return suggestions_; }
    void applySuggestion(int index);

    bool saveToTemplates() const { return saveToTemplates_; }
    void setSaveToTemplates(bool on) { saveToTemplates_ = on; }
    // The add dialog's calendar opens on today.
    QDate pickerDate() const;

    enum class Result { nothingToDo, failed, added };
    // Creates the task and plans its reminders; the template copy and the
    // notice follow in the background. Once the task is written the result
    // is `added` whatever comes later: a later failure is a banner, so the
    // dialog closes and no second "Add" can write the task twice.
    QCoro::Task<Result> add();
    const QString& addedId() const { return addedId_; }

signals:
    void suggestionsChanged();

private:
    QList<TodoTask> history_;
    QSet<QString> templateIds_;
    std::optional<TodoList> templateList_;
    QList<TodoTask> suggestions_;
    bool saveToTemplates_ = false;
    QString addedId_;
};

class EditTaskDialogState : public TaskDialogStateBase {
    Q_OBJECT
public:
    EditTaskDialogState(TaskDialogContext context, TaskDialogServices services, TodoTask task, QObject* parent = nullptr);

    const TodoTask& task() const { return task_; }
    // The edit dialog's calendar opens on the date set, else today.
    static QDate pickerDate(const std::optional<QDateTime>& date);

    enum class Result { nothingToDo, failed, saved };
    // Writes the fields; a changed status then goes through the screen's
    // status change (the timer, the end of the list, the next occurrence,
    // the reminders), so completing here is completing on the card. Once
    // the fields are written the result is `saved`: a later failure is a
    // banner.
    QCoro::Task<Result> save();

private:
    TodoTask task_;
};

// The two dialogs on given services (runAddTaskDialog and runEditTaskDialog
// use the standard ones).
QCoro::Task<std::optional<QString>> runAddTaskDialog(TaskDialogContext context, TaskDialogServices services);
QCoro::Task<bool> runEditTaskDialog(TaskDialogContext context, TodoTask task, TaskDialogServices services);

} // namespace orvello
