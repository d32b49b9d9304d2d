#pragma once

#include <QColor>
#include <QString>

#include <array>

namespace orvello {

// How often a list or template is meant to be used; stored by name.
enum class ShoppingPeriod { monthly, weekly, daily, adhoc };

// Every period choice offers the four in this order.
inline constexpr std::array<ShoppingPeriod, 4> kShoppingPeriods {
    ShoppingPeriod::monthly, ShoppingPeriod::weekly, ShoppingPeriod::daily, ShoppingPeriod::adhoc};

// "monthly", "weekly", "daily", "adhoc".
QString shoppingPeriodName(ShoppingPeriod period);
// Exact, case-sensitive; anything else (a missing value included) is adhoc.
ShoppingPeriod shoppingPeriodFromName(const QString& name);
// "Monthly", "Weekly", "Daily", "Ad-hoc".
QString shoppingPeriodLabel(ShoppingPeriod period);
// A Material icon name: a month, a week, a one-day calendar, a shopping bag.
QString shoppingPeriodIcon(ShoppingPeriod period);
// Purple, blue, teal, orange.
QColor shoppingPeriodColour(ShoppingPeriod period);

} // namespace orvello
