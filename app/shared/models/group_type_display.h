#pragma once

#include "app/shared/models/group_type.h"

#include <QString>

#include <array>

namespace orvello {

// Every kind, in the order choosers list them.
inline constexpr std::array<GroupType, 6> kAllGroupTypes = {
    GroupType::home, GroupType::college, GroupType::trip, GroupType::meal, GroupType::couple, GroupType::other};

// "Home", "College", "Trip", "Meal", "Couple", "Other".
QString groupTypeDisplayLabel(GroupType type);
// The icon-font name of the kind's badge (a house, a graduation cap, a
// departing plane, a knife and fork, a heart, a group of people).
QString groupTypeIconName(GroupType type);

} // namespace orvello
