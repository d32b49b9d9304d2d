#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace orvello {

// How urgent a task is, most urgent first: every priority sort ranks by
// this order.
enum class TodoPriority { yesterday, asap, makeItQuick, whenICan, ifICanBeBothered, unlikelyButHey };

inline constexpr std::array<TodoPriority, 6> kTodoPriorities = {TodoPriority::yesterday, TodoPriority::asap,
    TodoPriority::makeItQuick, TodoPriority::whenICan, TodoPriority::ifICanBeBothered, TodoPriority::unlikelyButHey};

// "yesterday", "asap", "make_it_quick", …: what task documents hold.
QString todoPriorityStoredName(TodoPriority priority);
// "Yesterday", "ASAP", "Make it Quick", …: what users see.
QString todoPriorityLabel(TodoPriority priority);
// ARGB.
std::uint32_t todoPriorityColor(TodoPriority priority);
// The Material icon name ("priority_high", "bolt", …).
QString todoPriorityIcon(TodoPriority priority);
// Exactly a stored name; anything else (a label included) is no priority.
std::optional<TodoPriority> todoPriorityFromStored(const QString& stored);

} // namespace orvello
