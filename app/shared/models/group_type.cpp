/*
 * Maps group kinds to their stored names and back.
 */
#include "app/shared/models/group_type.h"

#include "app/shared/models/document_fields.h"

#include <array>

namespace orvello {

namespace {
// Position is the only link between a name and its GroupType value, so a reordering or addition
// must be made in both places.
constexpr std::array<const char*, 6> kNames = {"home", "college", "trip", "meal", "couple", "other"};
}

QString GroupTypeX::name(GroupType type) { return fields::enumName(kNames, type); }

GroupType GroupTypeX::fromFirestore(const std::optional<QString>& stored)
{
    if (!stored)
        return GroupType::other;
    return fields::enumFromName<GroupType>(kNames, *stored).value_or(GroupType::other);
}

} // namespace orvello
