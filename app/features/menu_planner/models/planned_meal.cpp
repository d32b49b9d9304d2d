/*
 * Maps a planned meal to and from its stored document, and its slot to and from text. What the
 * meal is (recipe or note, and servings) forms a map of its own, which the full map extends with
 * day, slot, order and creation time.
 */
#include "app/features/menu_planner/models/planned_meal.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// In the order of MealType's enumerators. These texts are stored and queried, so renaming one
// would make meals already saved under it read back as dinner.
constexpr std::array<const char*, 4> kPlannedMealTypeNames {"breakfast", "lunch", "dinner", "snack"};
constexpr std::array<const char*, 4> kPlannedMealTypeLabels {"Breakfast", "Lunch", "Dinner", "Snack"};

// An explicit null keeps the key in the map, so changing a recipe meal into a note writes null
// over the old recipeId.
docstore::Value plannedMealOrNull(const std::optional<QString>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

docstore::Value plannedMealOrNull(const std::optional<int>& value)
{
    return value ? docstore::Value(qint64(*value)) : docstore::Value(nullptr);
}

} // namespace

QString mealTypeName(MealType type) { return fields::enumName(kPlannedMealTypeNames, type); }

QString mealTypeLabel(MealType type) { return fields::enumName(kPlannedMealTypeLabels, type); }

MealType mealTypeFromString(const QString& text)
{
    return fields::enumFromName<MealType>(kPlannedMealTypeNames, text).value_or(MealType::dinner);
}

QString PlannedMeal::displayText() const
{
    // Presence decides, not content: a title that is set but empty still hides the note.
    if (recipeTitle)
        return *recipeTitle;
    return customText.value_or(QString());
}

// Day, slot, order and creation time stay out, so updating a meal with this map doesn't move it.
docstore::Map PlannedMeal::choiceJson() const
{
    return {
        {u"recipeId"_s, plannedMealOrNull(recipeId)},
        {u"recipeTitle"_s, plannedMealOrNull(recipeTitle)},
        {u"recipeServings"_s, plannedMealOrNull(recipeServings)},
        {u"servings"_s, plannedMealOrNull(servings)},
        {u"customText"_s, plannedMealOrNull(customText)},
    };
}

docstore::Map PlannedMeal::toJson() const
{
    docstore::Map map = choiceJson();
    map[u"date"_s] = fields::timestamp(date);
    map[u"mealType"_s] = mealTypeName(mealType);
    map[u"sortOrder"_s] = qint64(sortOrder);
    map[u"createdAt"_s] = docstore::FieldValue::serverTimestamp();
    return map;
}

PlannedMeal PlannedMeal::fromJson(const QString& id, const docstore::Map& map)
{
    PlannedMeal meal;
    meal.id = id;
    // The fallback carries the time of day, so sorted by date such a meal comes after today's
    // meals kept at midnight and before tomorrow's.
    meal.date = fields::optTimestamp(map, "date").value_or(Clock::now());
    meal.mealType = mealTypeFromString(fields::string(map, "mealType"));
    meal.recipeId = fields::optString(map, "recipeId");
    meal.recipeTitle = fields::optString(map, "recipeTitle");
    meal.recipeServings = fields::optInt(map, "recipeServings");
    meal.servings = fields::optInt(map, "servings");
    meal.customText = fields::optString(map, "customText");
    meal.sortOrder = fields::optInt(map, "sortOrder").value_or(0);
    return meal;
}

} // namespace orvello
