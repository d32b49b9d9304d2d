/*
 * Holds the values and runs the writes behind the add and edit task dialogs. The state classes
 * reach the repository, the reminders and the notifications through the functions in
 * TaskDialogServices. AddTaskDialogState loads history and templates for its title suggestions and
 * creates a task in add(); EditTaskDialogState starts from an existing task and updates it in
 * save(). Both copy their inputs before the first await and check a QPointer before touching
 * members afterwards. If the main write fails the result is failed with a text in error_; if a
 * later step fails, a banner tells of it and the result stays a success.
 */
#include "app/features/todo/dialogs/task_dialog_state.h"

#include "app/features/todo/services/todo_notification_service.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <QTime>

#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace orvello {

namespace {

// Each call gets the repository by value, so a write still running after
// the dialog (and its services) went away keeps what it uses.
QCoro::Task<QList<TodoTask>> historyOf(TodoRepository repository)
{
    QCoro::Task<QList<TodoTask>> pending = repository.fetchTaskHistory();
    QList<TodoTask> tasks = co_await std::move(pending);
    co_return tasks;
}

QCoro::Task<QList<TodoList>> templatesOf(TodoRepository repository)
{
    QCoro::Task<QList<TodoList>> pending = repository.getTemplateLists();
    QList<TodoList> lists = co_await std::move(pending);
    co_return lists;
}

// The strings and fields are taken by value as well: they live in the coroutine frame until the
// write ends, while a reference could outlast the caller's variables.
QCoro::Task<QString> createIn(TodoRepository repository, QString listId, QString title,
    std::optional<QString> description, TodoTaskFields fields)
{
    QCoro::Task<QString> pending = repository.createTask(listId, title, description, fields);
    QString id = co_await std::move(pending);
    co_return id;
}

QCoro::Task<> updateIn(TodoRepository repository, QString listId, QString taskId, TodoTaskEdit edit)
{
    QCoro::Task<> pending = repository.updateTask(listId, taskId, edit);
    co_await std::move(pending);
}

QCoro::Task<> scheduleFor(TodoTask task)
{
    QCoro::Task<> pending = TodoNotificationService::instance().scheduleForTask(task);
    co_await std::move(pending);
}

QCoro::Task<> cancelFor(QString taskId)
{
    QCoro::Task<> pending = TodoNotificationService::instance().cancelForTask(taskId);
    co_await std::move(pending);
}

QCoro::Task<> notifyAll(QStringList recipients, AppNotification notice)
{
    // A local of the coroutine, so the repository exists until the sending has finished.
    const AppNotificationRepository notifications;
    QCoro::Task<> pending = notifications.sendToAll(recipients, notice);
    co_await std::move(pending);
}

// A step after the task is written: its failure reaches the user as a
// banner on the list screen, while that screen is still there.
void bannerIfFailed(const TaskBannerTarget& target, QStringView where, const QString& prefix,
    const std::exception_ptr& failure)
{
    // Logged before the banner is tried, so the failure leaves a trace even when no screen is left
    // to show it.
    log::logFailure(log::ui(), where, failure);
    target.show(prefix + log::describe(failure));
}

// Turns a task into one that reports its own failure, so that callers need not await it. `where`
// is an owned QString rather than a view because the frame can outlive the caller. A result, such
// as the id of a template copy, is dropped.
template <typename T>
QCoro::Task<> backgroundStep(QCoro::Task<T> step, TaskBannerTarget target, QString where, QString prefix)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(step);
        else
            static_cast<void>(co_await std::move(step));
    } catch (...) {
        bannerIfFailed(target, where, prefix, std::current_exception());
    }
}

// An unset service is a failed call, thrown where the caller catches it.
template <typename F, typename... Args>
auto invoke(const F& service, Args... args) -> decltype(service(std::move(args)...))
{
    if (!service)
        throw std::logic_error("task dialog: service not set");
    // The arguments are copies made for this call, so moving them on leaves the caller's title,
    // description and fields intact for the steps that follow.
    return service(std::move(args)...);
}

// A template copy takes over no dates and no assignee, and its subtasks start unticked even if
// some were ticked in the dialog.
TodoTaskFields templateFields(const TaskFormValues& values)
{
    TodoTaskFields fields;
    fields.priority = values.priority;
    fields.estimatedMinutes = values.estimatedMinutes;
    fields.recurrence = values.recurrence;
    for (TodoSubtask subtask : values.subtasks) {
        subtask.completed = false;
        fields.subtasks.append(subtask);
    }
    return fields;
}

// Unlike templateFields() this keeps the dates, the assignee and the ticks of the subtasks. The
// form's status is not passed on.
TodoTaskFields newTaskFields(const TaskFormValues& values)
{
    TodoTaskFields fields;
    fields.priority = values.priority;
    fields.startByDate = values.startByDate;
    fields.completeByDate = values.completeByDate;
    fields.estimatedMinutes = values.estimatedMinutes;
    fields.subtasks = values.subtasks;
    fields.recurrence = values.recurrence;
    fields.assignedTo = values.assignedTo;
    return fields;
}

QStringList memberIds(const TodoMemberLabels& labels)
{
    QStringList ids;
    for (const TodoMemberLabel& entry : labels)
        ids.append(entry.uid);
    return ids;
}

} // namespace

TaskDialogServices TaskDialogServices::standard(TodoRepository repository)
{
    TaskDialogServices services;
    // The lambdas are plain functions that hand their copy of the repository to a coroutine. Were
    // they coroutines themselves, their captures would live in the std::function and not in the
    // frame, and would be gone if the services were destroyed during a write.
    services.fetchHistory = [repository] { return historyOf(repository); };
    services.templateLists = [repository] { return templatesOf(repository); };
    services.createTask = [repository](QString listId, QString title, std::optional<QString> description,
                              TodoTaskFields fields) {
        return createIn(repository, std::move(listId), std::move(title), std::move(description), std::move(fields));
    };
    services.updateTask = [repository](QString listId, QString taskId, TodoTaskEdit edit) {
        return updateIn(repository, std::move(listId), std::move(taskId), std::move(edit));
    };
    services.scheduleReminders = [](TodoTask task) { return scheduleFor(std::move(task)); };
    services.cancelReminders = [](QString taskId) { return cancelFor(std::move(taskId)); };
    services.notifyMembers = [](QStringList recipients, AppNotification notice) {
        return notifyAll(std::move(recipients), std::move(notice));
    };
    return services;
}

// For the list Groceries the title reads: New task in "Groceries". The list's id and name also
// travel in `data`, so a receiver can find the list without parsing the text.
AppNotification taskAddedNotice(const QString& listId, const QString& listName, const QString& title)
{
    AppNotification notice;
    notice.type = QStringLiteral("todo_task_added");
    notice.title = QStringLiteral("New task in \"") + listName + u'"';
    notice.body = title.trimmed();
    notice.data[QStringLiteral("listId")] = listId;
    notice.data[QStringLiteral("listName")] = listName;
    return notice;
}

// ---- Shared ----

TaskDialogStateBase::TaskDialogStateBase(TaskDialogContext context, TaskDialogServices services, QObject* parent)
    : QObject(parent)
    , context_(std::move(context))
    , services_(std::move(services))
{
    // Read from context_, since the parameter has been moved from by now. hadScreen records
    // whether there was a screen at the start, which a null pointer alone can't tell later.
    banners_.screen = context_.parent;
    banners_.hadScreen = !context_.parent.isNull();
    banners_.banner = context_.showBanner;
}

// A picked day is stored as its midnight in local time, so converting back with toLocalTime()
// gives the same day.
QDateTime TaskDialogStateBase::dateValue(QDate day) { return QDateTime(day, QTime(0, 0)); }

// Reads the live values_, so it has to be called before the first await, as save() does. add()
// can't use it: the id exists only after the write, when this object may already be gone.
TodoTask TaskDialogStateBase::reminderTask(const QString& taskId, const std::optional<QString>& description) const
{
    TodoTask task;
    task.id = taskId;
    task.title = values_.title.trimmed();
    task.description = description;
    task.status = values_.status;
    task.priority = values_.priority;
    task.startByDate = values_.startByDate;
    task.completeByDate = values_.completeByDate;
    task.listId = context_.listId;
    return task;
}

std::optional<QString> TaskDialogStateBase::trimmedDescription() const
{
    const QString text = values_.description.trimmed();
    // A description of blanks alone counts as none and is stored as nullopt, not as an empty
    // string.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// ---- Add ----

AddTaskDialogState::AddTaskDialogState(TaskDialogContext context, TaskDialogServices services, QObject* parent)
    : TaskDialogStateBase(std::move(context), std::move(services), parent)
{
}

// Returns false when this object or its screen went away during the loading. A failed load does
// not count as that: it is logged and leaves its list empty, and the dialog works on with fewer
// suggestions.
QCoro::Task<bool> AddTaskDialogState::load()
{
    QPointer<AddTaskDialogState> self(this);
    // The copy keeps the service functions alive while their tasks run, even if this object is
    // destroyed.
    const TaskDialogServices services = services_;
    QList<TodoTask> history;
    QList<TodoList> templates;
    std::exception_ptr historyFailure;
    std::exception_ptr templatesFailure;
    // Both start before either is awaited, so they run side by side.
    std::optional<QCoro::Task<>> historyDone;
    std::optional<QCoro::Task<>> templatesDone;
    try {
        // This try covers a call that throws before there is a task, such as an unset service; a
        // failure during the loading arrives in historyFailure through collect().
        QCoro::Task<QList<TodoTask>> historyTask = invoke(services.fetchHistory);
        historyDone.emplace(collect(std::move(historyTask), history, historyFailure));
    } catch (...) {
        historyFailure = std::current_exception();
    }
    try {
        QCoro::Task<QList<TodoList>> templatesTask = invoke(services.templateLists);
        templatesDone.emplace(collect(std::move(templatesTask), templates, templatesFailure));
    } catch (...) {
        templatesFailure = std::current_exception();
    }
    // Both tasks are awaited before `self` is checked, because collect() writes into locals of
    // this frame. Returning earlier would leave a running task with nowhere to write.
    if (historyDone)
        co_await std::move(*historyDone);
    if (templatesDone)
        co_await std::move(*templatesDone);
    if (!self)
        co_return false;
    if (historyFailure) {
        log::logFailure(log::ui(), u"AddTaskDialogState.load history", historyFailure);
        history.clear();
    }
    if (templatesFailure) {
        log::logFailure(log::ui(), u"AddTaskDialogState.load templates", templatesFailure);
        templates.clear();
    }
    history_ = history;
    // These ids let isTemplateTask() tell template tasks from ordinary ones in the joint history.
    templateIds_.clear();
    for (const TodoList& list : templates)
        templateIds_.insert(list.id);
    // Reset first, so that a repeated load without templates leaves no old list behind. The first
    // template list is the one add() copies into.
    templateList_.reset();
    if (!templates.isEmpty())
        templateList_ = templates.first();
    // The list screen may have closed while the loads ran.
    co_return !banners_.screenGone();
}

bool AddTaskDialogState::isTemplateTask(const TodoTask& task) const
{
    // A task without a list id counts as an ordinary one.
    return task.listId && templateIds_.contains(*task.listId);
}

void AddTaskDialogState::setTitle(const QString& text)
{
    values_.title = text;
    // Old suggestions go even when the text is empty, and the signal is sent in each case, so a
    // view can hide its list.
    suggestions_.clear();
    if (!text.isEmpty()) {
        const QString search = text.toLower();
        QSet<QString> seen;
        // Walks the history twice, template tasks first, so they are listed first. `seen` and the
        // limit span both walks: if a template "Milk" matches "mil", an ordinary "milk" is
        // skipped, and a full list ends the second walk at once.
        const auto walk = [&](bool templates) {
            for (const TodoTask& task : history_) {
                if (suggestions_.size() >= kMaxSuggestions)
                    return;
                if (isTemplateTask(task) != templates)
                    continue;
                const QString title = task.title.toLower();
                if (!title.contains(search) || seen.contains(title))
                    continue;
                seen.insert(title);
                suggestions_.append(task);
            }
        };
        walk(true);
        walk(false);
    }
    emit suggestionsChanged();
}

void AddTaskDialogState::applySuggestion(int index)
{
    // An index that no longer fits, for instance after the suggestions have changed, does nothing.
    if (index < 0 || index >= suggestions_.size())
        return;
    const TodoTask task = suggestions_.at(index);
    // Dates, assignee and status are not taken over from the old task, so what the form holds for
    // them stays.
    values_.title = task.title;
    values_.description = task.description.value_or(QString());
    values_.priority = task.priority;
    values_.estimatedMinutes = task.estimatedMinutes;
    values_.recurrence = task.recurrence;
    values_.subtasks.clear();
    for (TodoSubtask subtask : task.subtasks) {
        subtask.completed = false;
        values_.subtasks.append(subtask);
    }
    // The signals come after values_ is complete, so a slot that reads it sees the whole
    // suggestion.
    suggestions_.clear();
    emit suggestionsChanged();
    emit valuesReplaced();
}

QDate AddTaskDialogState::pickerDate() const { return Clock::now().toLocalTime().date(); }

// Creates the task, then starts the template copy, waits for the reminders and starts the notice
// to the members. Once the task is written the result is added, whatever becomes of the later
// steps; a blank title returns nothingToDo before anything is written.
QCoro::Task<AddTaskDialogState::Result> AddTaskDialogState::add()
{
    QPointer<AddTaskDialogState> self(this);
    const QString title = values_.title.trimmed();
    if (title.isEmpty())
        co_return Result::nothingToDo;
    // Everything the later steps need is copied first: they go on even if
    // the dialog is closed while the task is written.
    const TaskDialogContext context = context_;
    const TaskDialogServices services = services_;
    const TaskBannerTarget banners = banners_;
    const TaskFormValues values = values_;
    const std::optional<QString> description = trimmedDescription();
    const std::optional<TodoList> templateList = templateList_;
    // Without a loaded template list there is no place for the copy, so the user's choice then has
    // no effect.
    const bool copyToTemplates = saveToTemplates_ && templateList.has_value();
    error_.clear();

    QString id;
    try {
        const TodoTaskFields fields = newTaskFields(values);
        QCoro::Task<QString> created = invoke(services.createTask, context.listId, title, description, fields);
        id = co_await std::move(created);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), u"AddTaskDialogState.add", failure);
        if (self)
            error_ = QStringLiteral("Error adding task: ") + log::describe(failure);
        co_return Result::failed;
    }
    // The dialog may have been closed during the write; the later steps use the local `id` and
    // don't depend on this member.
    if (self)
        addedId_ = id;

    if (copyToTemplates) {
        try {
            QCoro::Task<QString> copy
                = invoke(services.createTask, templateList->id, title, description, templateFields(values));
            // Not awaited, so add() goes on at once; a QCoro task keeps running after its Task
            // object is dropped. The catch below is for a call that throws before there is a task,
            // while backgroundStep() reports what fails afterwards.
            backgroundStep(std::move(copy), banners, QStringLiteral("AddTaskDialogState.add template copy"),
                QStringLiteral("Error saving to templates: "));
        } catch (...) {
            bannerIfFailed(banners, u"AddTaskDialogState.add template copy",
                QStringLiteral("Error saving to templates: "), std::current_exception());
        }
    }

    // Filled from the copied `values`, not from values_, because this object may be gone by now.
    TodoTask reminder;
    reminder.id = id;
    reminder.title = title;
    reminder.description = description;
    reminder.status = TodoStatus::notStarted;
    reminder.priority = values.priority;
    reminder.startByDate = values.startByDate;
    reminder.completeByDate = values.completeByDate;
    reminder.listId = context.listId;
    try {
        QCoro::Task<> planned = invoke(services.scheduleReminders, reminder);
        // Awaited, unlike the template copy and the notice, so add() does not return before the
        // reminders are planned or have failed.
        co_await std::move(planned);
    } catch (...) {
        bannerIfFailed(banners, u"AddTaskDialogState.add reminders", QStringLiteral("Error setting reminders: "),
            std::current_exception());
    }

    // A list with one member label or none sends no notice.
    if (context.memberLabels.size() >= 2) {
        const QStringList recipients = memberIds(context.memberLabels);
        const AppNotification notice = taskAddedNotice(context.listId, context.listName, title);
        try {
            QCoro::Task<> notified = invoke(services.notifyMembers, recipients, notice);
            backgroundStep(std::move(notified), banners, QStringLiteral("AddTaskDialogState.add notice"),
                QStringLiteral("Error notifying members: "));
        } catch (...) {
            bannerIfFailed(banners, u"AddTaskDialogState.add notice", QStringLiteral("Error notifying members: "),
                std::current_exception());
        }
    }
    co_return Result::added;
}

// ---- Edit ----

EditTaskDialogState::EditTaskDialogState(
    TaskDialogContext context, TaskDialogServices services, TodoTask task, QObject* parent)
    : TaskDialogStateBase(std::move(context), std::move(services), parent)
    , task_(std::move(task))
{
    // Read from task_, since the parameter has been moved from. task_ itself stays as it was
    // opened, so save() can tell whether the status has changed.
    values_.title = task_.title;
    values_.description = task_.description.value_or(QString());
    values_.status = task_.status;
    values_.priority = task_.priority;
    values_.startByDate = task_.startByDate;
    values_.completeByDate = task_.completeByDate;
    values_.estimatedMinutes = task_.estimatedMinutes;
    values_.recurrence = task_.recurrence;
    values_.subtasks = task_.subtasks;
    values_.assignedTo = task_.assignedTo;
}

QDate EditTaskDialogState::pickerDate(const std::optional<QDateTime>& date)
{
    // The day is taken in local time: a date stored as 4 May 23:30 UTC opens the picker on 5 May
    // in a zone two hours ahead. A missing or invalid date opens it on today.
    if (date && date->isValid())
        return date->toLocalTime().date();
    return Clock::now().toLocalTime().date();
}

// Writes the edited fields first, then either hands a new status to the screen or brings the
// reminders in line. A failure of the first write stops everything; a later one is shown as a
// banner and the result is still saved.
QCoro::Task<EditTaskDialogState::Result> EditTaskDialogState::save()
{
    QPointer<EditTaskDialogState> self(this);
    const QString title = values_.title.trimmed();
    if (title.isEmpty())
        co_return Result::nothingToDo;
    const TaskDialogContext context = context_;
    const TaskDialogServices services = services_;
    const TaskBannerTarget banners = banners_;
    const TaskFormValues values = values_;
    const TodoTask original = task_;
    const std::optional<QString> description = trimmedDescription();
    // Without a changeStatus callback the new status goes into the edit itself. For a task set
    // from notStarted to completed, the edit carries notStarted if the callback exists and
    // completed if it doesn't.
    const bool statusChange = values.status != original.status && bool(context.changeStatus);
    // Built here, before the first await, because it reads values_, which may be gone afterwards.
    const TodoTask reminder = reminderTask(original.id, description);
    error_.clear();

    TodoTaskEdit edit;
    edit.title = title;
    edit.description = description;
    // A new status is the screen's status change to write, with its
    // completion time and everything that comes with it.
    edit.status = statusChange ? original.status : values.status;
    edit.priority = values.priority;
    edit.startByDate = values.startByDate;
    edit.completeByDate = values.completeByDate;
    edit.estimatedMinutes = values.estimatedMinutes;
    edit.subtasks = values.subtasks;
    edit.recurrence = values.recurrence;
    edit.assignedTo = values.assignedTo;
    try {
        QCoro::Task<> updated = invoke(services.updateTask, context.listId, original.id, edit);
        co_await std::move(updated);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), u"EditTaskDialogState.save", failure);
        if (self)
            error_ = QStringLiteral("Error saving task: ") + log::describe(failure);
        co_return Result::failed;
    }

    if (statusChange) {
        // `edited` carries the new field values but keeps the old status; the new one is passed
        // beside it, so the callback sees both ends of the change.
        TodoTask edited = original;
        edited.title = title;
        edited.description = description;
        edited.priority = values.priority;
        edited.startByDate = values.startByDate;
        edited.completeByDate = values.completeByDate;
        edited.estimatedMinutes = values.estimatedMinutes;
        edited.subtasks = values.subtasks;
        edited.recurrence = values.recurrence;
        edited.assignedTo = values.assignedTo;
        edited.listId = context.listId;
        const TodoStatus status = values.status;
        try {
            QCoro::Task<> changed = invoke(context.changeStatus, edited, status);
            co_await std::move(changed);
        } catch (...) {
            bannerIfFailed(banners, u"EditTaskDialogState.save status", QStringLiteral("Error updating status: "),
                std::current_exception());
        }
        // Returns before the reminder step below, which is for saves that did not go through the
        // callback.
        co_return Result::saved;
    }

    try {
        // Runs on each such save, even if no date was touched: a completed task has its reminders
        // cancelled, any other has them planned from the values just saved.
        if (values.status == TodoStatus::completed) {
            const QString taskId = original.id;
            QCoro::Task<> cancelled = invoke(services.cancelReminders, taskId);
            co_await std::move(cancelled);
        } else {
            QCoro::Task<> planned = invoke(services.scheduleReminders, reminder);
            co_await std::move(planned);
        }
    } catch (...) {
        bannerIfFailed(banners, u"EditTaskDialogState.save reminders", QStringLiteral("Error setting reminders: "),
            std::current_exception());
    }
    co_return Result::saved;
}

} // namespace orvello
