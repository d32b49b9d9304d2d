/*
 * Maps a shopping period to its stored name and to the label, icon and colour shown for it, and
 * maps a stored name back. Adhoc doubles as the fallback in both directions.
 */
#include "app/features/shopping/models/shopping_period.h"

namespace orvello {

QString shoppingPeriodName(ShoppingPeriod period)
{
    // With no default branch a compiler can warn when a new period is not handled. Adhoc leaves
    // the switch and shares the final return with values outside the enum.
    switch (period) {
    case ShoppingPeriod::monthly: return QStringLiteral("monthly");
    case ShoppingPeriod::weekly: return QStringLiteral("weekly");
    case ShoppingPeriod::daily: return QStringLiteral("daily");
    case ShoppingPeriod::adhoc: break;
    }
    return QStringLiteral("adhoc");
}

ShoppingPeriod shoppingPeriodFromName(const QString& name)
{
    // Comparing with shoppingPeriodName keeps the spellings in one place. A period missing from
    // kShoppingPeriods would be written under its name but read back as adhoc. "Weekly" also gives
    // adhoc, as the case differs.
    for (const ShoppingPeriod period : kShoppingPeriods) {
        if (name == shoppingPeriodName(period))
            return period;
    }
    return ShoppingPeriod::adhoc;
}

QString shoppingPeriodLabel(ShoppingPeriod period)
{
    switch (period) {
    case ShoppingPeriod::monthly: return QStringLiteral("Monthly");
    case ShoppingPeriod::weekly: return QStringLiteral("Weekly");
    case ShoppingPeriod::daily: return QStringLiteral("Daily");
    case ShoppingPeriod::adhoc: break;
    }
    return QStringLiteral("Ad-hoc");
}

QString shoppingPeriodIcon(ShoppingPeriod period)
{
    switch (period) {
    case ShoppingPeriod::monthly: return QStringLiteral("calendar_month");
    case ShoppingPeriod::weekly: return QStringLiteral("calendar_view_week");
    case ShoppingPeriod::daily: return QStringLiteral("today");
    case ShoppingPeriod::adhoc: break;
    }
    return QStringLiteral("shopping_bag");
}

QColor shoppingPeriodColour(ShoppingPeriod period)
{
    // Material 500 shades, so the badges read the same on every theme.
    switch (period) {
    case ShoppingPeriod::monthly: return QColor(0x9C, 0x27, 0xB0);
    case ShoppingPeriod::weekly: return QColor(0x21, 0x96, 0xF3);
    case ShoppingPeriod::daily: return QColor(0x00, 0x96, 0x88);
    case ShoppingPeriod::adhoc: break;
    }
    return QColor(0xFF, 0x98, 0x00);
}

} // namespace orvello
