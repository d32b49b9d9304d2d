/*
 * Maps a task's status to its stored name, label, colour and icon, and reads a stored name back.
 * Each switch names every status and has no default; not started shares the return after the
 * switch with any value outside the enumeration.
 */
#include "app/features/todo/models/todo_status.h"

namespace orvello {

QString todoStatusStoredName(TodoStatus status)
{
    switch (status) {
    case TodoStatus::inProgress:
        return QStringLiteral("in_progress");
    case TodoStatus::completed:
        return QStringLiteral("completed");
    case TodoStatus::notStarted:
        break;
    }
    return QStringLiteral("not_started");
}

QString todoStatusLabel(TodoStatus status)
{
    switch (status) {
    case TodoStatus::inProgress:
        return QStringLiteral("In progress");
    case TodoStatus::completed:
        return QStringLiteral("Completed");
    case TodoStatus::notStarted:
        break;
    }
    return QStringLiteral("Not started");
}

std::uint32_t todoStatusColor(TodoStatus status)
{
    switch (status) {
    case TodoStatus::inProgress:
        return 0xFFFF9800u;
    case TodoStatus::completed:
        return 0xFF4CAF50u;
    case TodoStatus::notStarted:
        break;
    }
    return 0xFF9E9E9Eu;
}

QString todoStatusIcon(TodoStatus status)
{
    switch (status) {
    case TodoStatus::inProgress:
        return QStringLiteral("timelapse");
    case TodoStatus::completed:
        return QStringLiteral("check_circle");
    case TodoStatus::notStarted:
        break;
    }
    return QStringLiteral("radio_button_unchecked");
}

TodoStatus todoStatusFromStored(const QString& stored)
{
    for (const TodoStatus status : kTodoStatuses) {
        if (stored == todoStatusStoredName(status))
            return status;
    }
    return TodoStatus::notStarted;
}

} // namespace orvello
