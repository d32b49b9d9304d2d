#pragma once

#include <QString>

#include <optional>

namespace orvello {

// Choosers list the kinds in declaration order.
enum class GroupType { home, college, trip, meal, couple, other };

struct GroupTypeX {
    static QString name(GroupType type);
    // Exact, case-sensitive; anything else (or nothing) is `other`.
    static GroupType fromFirestore(const std::optional<QString>& stored);
};

} // namespace orvello
