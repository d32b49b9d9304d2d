#pragma once

#include "app/features/todo/models/todo_member_labels.h"
#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

// What the list screen hands its two task dialogs.
struct TaskDialogContext {
    QPointer<QWidget> parent;
    QString listId;
    QString listName;
    TodoMemberLabels memberLabels;
    TodoRepository repository;
    // The screen's status change (timer, bottom of the list, next
    // occurrence, reminders): the edit dialog runs it when its status
    // changes, so completing there does what completing on the card does.
    std::function<QCoro::Task<>(TodoTask task, TodoStatus status)> changeStatus;
    // A failure the dialog could not show itself ("Error: …" banners).
    std::function<void(const QString& message)> showBanner;
};

// "New task": proposes earlier titles, may copy the task into the template
// list and tells the list's other members. The new task's id once it is
// written (the dialog then closes, whatever later steps report); none when
// cancelled.
QCoro::Task<std::optional<QString>> runAddTaskDialog(TaskDialogContext context);
// "Edit task": true once the task was saved.
QCoro::Task<bool> runEditTaskDialog(TaskDialogContext context, TodoTask task);

} // namespace orvello
