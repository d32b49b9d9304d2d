#include "app/features/trip_admin/models/kit_categories.h"

namespace orvello {

using namespace Qt::StringLiterals;

const QStringList& kitCategories()
{
    static const QStringList categories = {u"Essential"_s, u"First Aid"_s, u"Clothing"_s, u"Hygiene"_s,
        u"Travel"_s, u"Vehicles"_s, u"Electronics"_s, u"Documents"_s, u"Food & Drink"_s, u"Camping"_s,
        u"Misc"_s, u"Other"_s};
    return categories;
}

std::optional<QString> matchKitCategory(const QString& text)
{
    const QString wanted = text.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    const QStringList& categories = kitCategories();
    for (const QString& category : categories) {
        if (category.toLower() == wanted)
            return category;
    }
    // Each category is tried both ways before the next, so "misc." (longer
    // than its name) and "camp" (shorter) both find theirs in table order.
    for (const QString& category : categories) {
        const QString lower = category.toLower();
        if (lower.startsWith(wanted) || wanted.startsWith(lower))
            return category;
    }
    return std::nullopt;
}

QString kitSectionName(const std::optional<QString>& category)
{
    if (!category || category->isEmpty())
        return u"General"_s;
    return *category;
}

} // namespace orvello
