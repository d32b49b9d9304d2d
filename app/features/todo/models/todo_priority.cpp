#include "app/features/todo/models/todo_priority.h"

namespace orvello {

namespace {

struct PriorityFacts {
    const char* stored;
    const char* label;
    std::uint32_t color;
    const char* icon;
};

// Indexed by the enumeration, most urgent first.
constexpr std::array<PriorityFacts, kTodoPriorities.size()> kFacts = {{
    {"yesterday", "Yesterday", 0xFFF44336u, "priority_high"},
    {"asap", "ASAP", 0xFFFF5722u, "bolt"},
    // The darker amber: the plain one is too pale for white chip text.
    {"make_it_quick", "Make it Quick", 0xFFFFA000u, "speed"},
    {"when_i_can", "When I can", 0xFF2196F3u, "schedule"},
    {"if_i_can_be_bothered", "If I can be bothered", 0xFF009688u, "low_priority"},
    {"unlikely_but_hey", "Unlikely but hey!", 0xFF9E9E9Eu, "sentiment_dissatisfied"},
}};

// A value outside the enumeration takes the last row instead of reading past the table: 9 gives
// index 5, the least urgent.
const PriorityFacts& factsOf(TodoPriority priority)
{
    const auto index = std::size_t(priority);
    return kFacts[index < kFacts.size() ? index : kFacts.size() - 1];
}

} // namespace

QString todoPriorityStoredName(TodoPriority priority) { return QString::fromLatin1(factsOf(priority).stored); }

QString todoPriorityLabel(TodoPriority priority) { return QString::fromUtf8(factsOf(priority).label); }

std::uint32_t todoPriorityColor(TodoPriority priority) { return factsOf(priority).color; }

QString todoPriorityIcon(TodoPriority priority) { return QString::fromLatin1(factsOf(priority).icon); }

std::optional<TodoPriority> todoPriorityFromStored(const QString& stored)
{
    // Compares exactly, case included: "asap" is found, "ASAP" is not.
    for (const TodoPriority priority : kTodoPriorities) {
        if (stored == QLatin1String(factsOf(priority).stored))
            return priority;
    }
    return std::nullopt;
}

} // namespace orvello
