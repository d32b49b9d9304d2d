#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// Who sees a recipe beyond its owner, stored by name in this order.
// `private_`: "private" is a keyword.
enum class AccessLevel { private_, household, specific, published };

QString accessLevelName(AccessLevel level);
// Any name that is not one of the four reads as private.
AccessLevel accessLevelFromName(const QString& name);

// The `access` map of a recipe. The two user lists count at every level: a
// viewer sees the recipe and an editor may edit it, whatever the level.
class RecipeAccess {
public:
    AccessLevel level = AccessLevel::private_;
    std::optional<QString> householdId;
    QStringList viewerUids;
    QStringList editorUids;
    // Carried unchanged; nothing adds to it.
    QStringList inviterUids;

    bool canEdit(const QString& uid, const QString& ownerId) const;

    docstore::Map toJson() const;
    // None for a value of the wrong kind anywhere in the map.
    static std::optional<RecipeAccess> fromJson(const docstore::Map& map);
};

// One ingredient line of a recipe.
class RecipeIngredient {
public:
    QString id;
    std::optional<double> quantity;
    std::optional<QString> unit;
    QString ingredientName;
    std::optional<QString> prep;
    bool optional = false;
    QString originalText;
    int sortOrder = 0;
    // The heading of a group of ingredients ("Garnish").
    std::optional<QString> section;

    docstore::Map toJson() const;
    static std::optional<RecipeIngredient> fromJson(const docstore::Map& map);
};

// One method step, with an optional timer.
class RecipeStep {
public:
    QString id;
    int order = 0;
    QString text;
    std::optional<int> timerSeconds;
    std::optional<QString> imageUrl;
    QStringList ingredientIds;

    docstore::Map toJson() const;
    static std::optional<RecipeStep> fromJson(const docstore::Map& map);
};

// One recipe of either book: recipes/{id} in the cook book, cocktails/{id}
// in the cocktail book, one layout for both. `id` is the document id ("" for
// a recipe not stored yet) and is not kept inside the document.
class Recipe {
public:
    QString id;
    QString ownerId;
    QString title;
    std::optional<QString> description;
    int servings = 4;
    std::optional<int> prepMinutes;
    std::optional<int> cookMinutes;
    // The cuisine in the cook book, the base spirit in the cocktail book.
    std::optional<QString> cuisineType;
    std::optional<QString> difficulty;
    QStringList tags;
    QStringList collections;
    // By sortOrder once read.
    std::vector<RecipeIngredient> ingredients;
    // By order once read.
    std::vector<RecipeStep> steps;
    std::optional<QString> coverImageUrl;
    std::optional<QString> notes;
    std::optional<QString> source;
    QStringList allergens;
    QStringList dietaryFlags;
    RecipeAccess access;
    int version = 1;
    int cookedCount = 0;
    std::optional<double> rating;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    // Every key but the two timestamps, which the repository writes.
    docstore::Map toJson() const;
    // Never throws. Missing or null keys take their defaults (createdAt:
    // now); a value of another kind than the key holds (text under
    // `servings`, a number under `title`) is not converted: the document
    // cannot be read and the result is none.
    static std::optional<Recipe> fromJson(const QString& id, const docstore::Map& map);
};

} // namespace orvello
