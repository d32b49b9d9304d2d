/*
 * Reads, writes and names the user's categories of claim items, and supplies the built-in set. One
 * constant table feeds both builtIn() and the icon look-up, so an icon is derived from the id and
 * is not stored with the category. Reading is lenient: apart from id and name, a missing field
 * falls back to a default.
 */
#include "app/features/expense_claims/models/expense_category.h"

#include "app/shared/models/document_fields.h"

#include <algorithm>
#include <array>
#include <limits>

namespace orvello {

namespace {

// Plain C strings let the table below be constexpr; they become QString when used.
struct ExpenseCategoryBuiltIn {
    const char* id;
    const char* name;
    bool isMileage;
    const char* icon;
};

// Row order matters, as builtIn() numbers the rows from 0: "hotel" gets 0, "car_mileage" 2 and
// "other" 10. The size must match too, because removing a row without lowering it leaves a last
// entry with null texts.
constexpr std::array<ExpenseCategoryBuiltIn, 11> kExpenseCategoryBuiltIns {{
    {"hotel", "Hotel", false, "hotel"},
    {"train", "Train", false, "train"},
    {"car_mileage", "Car Mileage", true, "directions_car"},
    {"taxi", "Taxi", false, "local_taxi"},
    {"parking", "Parking", false, "local_parking"},
    {"food", "Food", false, "restaurant"},
    {"bar", "Bar", false, "local_bar"},
    {"printing", "Printing", false, "print"},
    {"conference", "Conference / Event", false, "event"},
    {"equipment", "Equipment", false, "devices"},
    {"other", "Other", false, "more_horiz"},
}};

QString expenseCategoryKey(const char* name) { return QString::fromLatin1(name); }

} // namespace

std::optional<ExpenseCategory> ExpenseCategory::fromJson(const docstore::Map& data)
{
    const std::optional<QString> id = fields::optString(data, "id");
    const std::optional<QString> name = fields::optString(data, "name");
    if (!id || !name)
        return std::nullopt;
    ExpenseCategory category;
    category.id = *id;
    category.name = *name;
    category.isMileage = fields::boolean(data, "isMileage", false);
    category.isActive = fields::boolean(data, "isActive", true);
    const std::optional<qint64> order = fields::optInteger(data, "sortOrder");
    // Clamped so that a stored number beyond int does not wrap: 3000000000 becomes 2147483647.
    // Without a stored number the member's initial value stays.
    if (order)
        category.sortOrder = int(std::clamp<qint64>(*order, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return category;
}

docstore::Map ExpenseCategory::toJson() const
{
    docstore::Map map;
    map[expenseCategoryKey("id")] = id;
    map[expenseCategoryKey("name")] = name;
    map[expenseCategoryKey("isMileage")] = isMileage;
    map[expenseCategoryKey("isActive")] = isActive;
    map[expenseCategoryKey("sortOrder")] = qint64(sortOrder);
    return map;
}

ExpenseCategory ExpenseCategory::copyWith(std::optional<bool> active, std::optional<int> order) const
{
    ExpenseCategory copy = *this;
    // Tests whether a value was given, not what it is, so passing false does switch the category
    // off.
    if (active)
        copy.isActive = *active;
    if (order)
        copy.sortOrder = *order;
    return copy;
}

QString ExpenseCategory::icon() const { return iconFor(id); }

QString ExpenseCategory::iconFor(const QString& categoryId)
{
    for (const ExpenseCategoryBuiltIn& row : kExpenseCategoryBuiltIns) {
        // The match is exact, so "Hotel" gets the fallback icon. Since the id decides, the
        // displayed name has no influence.
        if (categoryId == QLatin1String(row.id))
            return QString::fromLatin1(row.icon);
    }
    return QStringLiteral("receipt_long");
}

std::vector<ExpenseCategory> ExpenseCategory::builtIn()
{
    std::vector<ExpenseCategory> list;
    list.reserve(kExpenseCategoryBuiltIns.size());
    int order = 0;
    for (const ExpenseCategoryBuiltIn& row : kExpenseCategoryBuiltIns) {
        ExpenseCategory category;
        category.id = QString::fromLatin1(row.id);
        category.name = QString::fromLatin1(row.name);
        category.isMileage = row.isMileage;
        category.isActive = true;
        category.sortOrder = order++;
        list.push_back(std::move(category));
    }
    return list;
}

// Inactive categories match too, so older items keep their readable name after a category is
// switched off.
QString expenseCategoryName(const std::vector<ExpenseCategory>& categories, const QString& id)
{
    for (const ExpenseCategory& category : categories) {
        if (category.id == id)
            return category.name;
    }
    return id;
}

} // namespace orvello
