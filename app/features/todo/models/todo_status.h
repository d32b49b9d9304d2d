#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace orvello {

// Where a task stands. Every view of a task's status takes its label,
// colour and icon from here, so the card, the archive and the editor agree.
enum class TodoStatus { notStarted, inProgress, completed };

inline constexpr std::array<TodoStatus, 3> kTodoStatuses = {
    TodoStatus::notStarted, TodoStatus::inProgress, TodoStatus::completed};

// "not_started", "in_progress", "completed": what task documents hold.
QString todoStatusStoredName(TodoStatus status);
QString todoStatusLabel(TodoStatus status);
// ARGB.
std::uint32_t todoStatusColor(TodoStatus status);
// The Material icon name; the empty circle has none of its own and is
// "radio_button_unchecked".
QString todoStatusIcon(TodoStatus status);
// "in_progress" and "completed" are recognised; anything else, an absent
// status included, reads as not started.
TodoStatus todoStatusFromStored(const QString& stored);

// The statuses that count as still to do.
inline bool isOpen(TodoStatus status) { return status != TodoStatus::completed; }

} // namespace orvello
