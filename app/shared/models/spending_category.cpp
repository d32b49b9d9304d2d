/*
 * Translates a stored category value into a current category id, using a fixed table for the older
 * keys.
 */
#include "app/shared/models/spending_category.h"

namespace orvello {

QString SpendingCategory::migrate(const std::optional<QString>& stored)
{
    if (!stored)
        return QStringLiteral("OTHER_MISC");
    // Matching is exact: "food" becomes "FOOD_GROCERIES", but "Food" passes through unchanged.
    static const std::pair<const char*, const char*> olderKeys[] = {
        {"food", "FOOD_GROCERIES"},
        {"transport", "TRANSPORT_PUBLIC"},
        {"accommodation", "HOUSING_RENT"},
        {"entertainment", "ENT_MOVIES"},
        {"shopping", "SHOP_CLOTHING"},
        {"utilities", "UTIL_ELECTRIC"},
        {"health", "HEALTH_PHARMACY"},
        {"other", "OTHER_MISC"},
    };
    for (const auto& [older, id] : olderKeys) {
        if (*stored == QLatin1String(older))
            return QString::fromLatin1(id);
    }
    // Current ids end up here, so migrating a value twice gives the same result as once.
    return *stored;
}

} // namespace orvello
