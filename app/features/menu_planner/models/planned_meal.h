#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace orvello {

// The four slots of a day, always handled in this order.
enum class MealType { breakfast, lunch, dinner, snack };

inline constexpr std::array<MealType, 4> kMealTypes {
    MealType::breakfast, MealType::lunch, MealType::dinner, MealType::snack};

// "breakfast", "lunch", "dinner", "snack".
QString mealTypeName(MealType type);
// "Breakfast", "Lunch", "Dinner", "Snack".
QString mealTypeLabel(MealType type);
// Exact, case-sensitive; anything else (the empty text included) is dinner.
MealType mealTypeFromString(const QString& text);

// One meal of a plan, meal_plans/{plan}/meals/{id}: a recipe of the user's
// cook book or a free-text note, on one day and in one slot.
class PlannedMeal {
public:
    QString id;
    // The local midnight of the meal's day.
    QDateTime date;
    MealType mealType = MealType::dinner;
    std::optional<QString> recipeId;
    std::optional<QString> recipeTitle;
    std::optional<int> recipeServings;
    // What the person set for this meal; unset counts as the recipe's own.
    std::optional<int> servings;
    std::optional<QString> customText;
    int sortOrder = 0;

    bool isRecipeMeal() const { return recipeId.has_value(); }
    // The recipe's title, else the note, else nothing.
    QString displayText() const;

    // The five keys of what the meal is (its recipe or note, and the
    // servings), null where they hold nothing: what changing a meal writes.
    docstore::Map choiceJson() const;
    // All nine keys, null where they hold nothing; createdAt the server's
    // time.
    docstore::Map toJson() const;
    // Never fails: a missing or wrongly kept key takes its default (the
    // date now, the slot dinner, the order 0).
    static PlannedMeal fromJson(const QString& id, const docstore::Map& map);
};

} // namespace orvello
