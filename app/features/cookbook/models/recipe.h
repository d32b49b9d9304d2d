#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QMetaType>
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

    // What a copy changes; what is not given stays. `clearHousehold` wins
    // over a householdId given with it.
    struct Changes {
        std::optional<AccessLevel> level {};
        std::optional<QString> householdId {};
        std::optional<QStringList> viewerUids {};
        std::optional<QStringList> editorUids {};
        bool clearHousehold = false;
    };
    RecipeAccess copyWith(const Changes& changes) const;

    docstore::Map toJson() const;
    // Never throws: a missing, null or wrong-kind key takes its default, and
    // wrong kinds are logged in one line.
    static RecipeAccess fromJson(const docstore::Map& map);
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

    // The name, the flag and the line always replace the current ones; the
    // rest change when given, and each clear flag wins over its value.
    struct Changes {
        QString ingredientName {};
        bool optional = false;
        QString originalText {};
        std::optional<double> quantity {};
        std::optional<QString> unit {};
        std::optional<QString> prep {};
        std::optional<QString> section {};
        bool clearQuantity = false;
        bool clearUnit = false;
        bool clearPrep = false;
        bool clearSection = false;
    };
    RecipeIngredient copyWith(const Changes& changes) const;

    // For another number of servings: only the quantity changes, and a line
    // without one stays without.
    RecipeIngredient scale(double factor) const;
    // "2 tbsp sugar", "1.5 lemons, halved (optional)".
    QString displayText() const;

    docstore::Map toJson() const;
    static RecipeIngredient fromJson(const docstore::Map& map);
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

    // `clearTimer` wins over timerSeconds given with it.
    struct Changes {
        std::optional<int> order {};
        std::optional<QString> text {};
        std::optional<int> timerSeconds {};
        std::optional<QStringList> ingredientIds {};
        bool clearTimer = false;
    };
    RecipeStep copyWith(const Changes& changes) const;

    // "1m 30s", "2 min", "45s"; none without a timer.
    std::optional<QString> timerLabel() const;

    docstore::Map toJson() const;
    static RecipeStep fromJson(const docstore::Map& map);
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

    // What a copy changes; what is not given stays, and each clear flag
    // wins over its value. id, ownerId, collections, rating and createdAt
    // always carry over; the copy's updatedAt is now.
    struct Changes {
        std::optional<QString> title {};
        std::optional<QString> description {};
        std::optional<int> servings {};
        std::optional<int> prepMinutes {};
        std::optional<int> cookMinutes {};
        std::optional<QString> cuisineType {};
        std::optional<QString> difficulty {};
        std::optional<QStringList> tags {};
        std::optional<std::vector<RecipeIngredient>> ingredients {};
        std::optional<std::vector<RecipeStep>> steps {};
        std::optional<QString> coverImageUrl {};
        std::optional<QString> notes {};
        std::optional<QString> source {};
        std::optional<QStringList> allergens {};
        std::optional<QStringList> dietaryFlags {};
        std::optional<RecipeAccess> access {};
        std::optional<int> version {};
        std::optional<int> cookedCount {};
        bool clearDescription = false;
        bool clearNotes = false;
        bool clearSource = false;
    };
    Recipe copyWith(const Changes& changes) const;

    // A number of minutes as the cards show it: "" for none or 0, "45m",
    // "1h", "2h 15m".
    static QString fmtTime(std::optional<int> minutes);

    // Every key but the two timestamps, which the repository writes.
    docstore::Map toJson() const;
    // Never throws. Missing or null keys take their defaults (createdAt:
    // now). A value of another kind than the key holds (text under
    // `servings`, a number under `title`) is not converted either: it takes
    // the default too, and the document's wrong keys are logged in one line,
    // so one damaged recipe never empties a whole list.
    static Recipe fromJson(const QString& id, const docstore::Map& map);
};

} // namespace orvello

// Carried in screen params and in the edit screen's result.
Q_DECLARE_METATYPE(orvello::Recipe)
