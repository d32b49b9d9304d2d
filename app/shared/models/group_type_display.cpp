/*
 * Gives each group kind its visible label and the icon name of its badge. Both switches name every
 * kind and have no default, so a compiler that warns about unhandled enum values can point out a
 * newly added one. The final return serves other and any value outside the enum.
 */
#include "app/shared/models/group_type_display.h"

namespace orvello {

QString groupTypeDisplayLabel(GroupType type)
{
    switch (type) {
    case GroupType::home: return QStringLiteral("Home");
    case GroupType::college: return QStringLiteral("College");
    case GroupType::trip: return QStringLiteral("Trip");
    case GroupType::meal: return QStringLiteral("Meal");
    case GroupType::couple: return QStringLiteral("Couple");
    case GroupType::other: break;
    }
    return QStringLiteral("Other");
}

QString groupTypeIconName(GroupType type)
{
    switch (type) {
    case GroupType::home: return QStringLiteral("home");
    case GroupType::college: return QStringLiteral("school");
    case GroupType::trip: return QStringLiteral("flight_takeoff");
    case GroupType::meal: return QStringLiteral("restaurant");
    case GroupType::couple: return QStringLiteral("favorite");
    case GroupType::other: break;
    }
    return QStringLiteral("groups");
}

} // namespace orvello
