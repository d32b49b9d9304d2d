#include "app/features/cookbook/models/recipe.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include <algorithm>
#include <array>
#include <limits>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<const char*, 4> kRecipeAccessLevelNames {"private", "household", "specific", "published"};

// Absent or null keys are fine and give nothing; a key holding a value of
// another kind marks the whole map unreadable, as the books' documents are
// read strictly.
struct StrictRecipeReader {
    const docstore::Map& map;
    bool bad = false;

    const docstore::Value* value(const char* key) const
    {
        const auto it = map.find(QString::fromLatin1(key));
        return it == map.end() || it->second.isNull() ? nullptr : &it->second;
    }
    const docstore::Value* typed(const char* key, bool (docstore::Value::*is)() const)
    {
        const docstore::Value* v = value(key);
        if (v && !(v->*is)()) {
            bad = true;
            return nullptr;
        }
        return v;
    }
    std::optional<QString> text(const char* key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isString);
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
    std::optional<int> whole(const char* key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isInteger);
        if (!v)
            return std::nullopt;
        const qint64 n = v->toInteger();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
            bad = true;
            return std::nullopt;
        }
        return int(n);
    }
    std::optional<double> number(const char* key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isNumber);
        return v ? std::optional<double>(v->toDouble()) : std::nullopt;
    }
    std::optional<bool> flag(const char* key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isBool);
        return v ? std::optional<bool>(v->toBool()) : std::nullopt;
    }
    std::optional<QDateTime> time(const char* key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isTimestamp);
        return v ? std::optional<QDateTime>(fields::fromTimestamp(*v->asTimestamp())) : std::nullopt;
    }
    QStringList texts(const char* key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isArray);
        QStringList out;
        if (!v)
            return out;
        for (const docstore::Value& e : v->toArray()) {
            if (!e.isString()) {
                bad = true;
                return {};
            }
            out << e.toString();
        }
        return out;
    }
    // Each element read with Record::fromJson; an element that is not a
    // map, or that cannot be read, spoils the whole list.
    template <typename Record>
    std::vector<Record> records(const char* key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isArray);
        std::vector<Record> out;
        if (!v)
            return out;
        for (const docstore::Value& e : v->toArray()) {
            std::optional<Record> record = e.isMap() ? Record::fromJson(e.toMap()) : std::nullopt;
            if (!record) {
                bad = true;
                return {};
            }
            out.push_back(std::move(*record));
        }
        return out;
    }
};

docstore::Value recipeOrNull(const std::optional<QString>& v) { return v ? docstore::Value(*v) : docstore::Value(nullptr); }
docstore::Value recipeOrNull(const std::optional<int>& v) { return v ? docstore::Value(qint64(*v)) : docstore::Value(nullptr); }
docstore::Value recipeOrNull(const std::optional<double>& v) { return v ? docstore::Value(*v) : docstore::Value(nullptr); }

} // namespace

QString accessLevelName(AccessLevel level) { return QString::fromLatin1(kRecipeAccessLevelNames[std::size_t(level)]); }

AccessLevel accessLevelFromName(const QString& name)
{
    for (std::size_t i = 0; i < kRecipeAccessLevelNames.size(); ++i) {
        if (name == QLatin1String(kRecipeAccessLevelNames[i]))
            return AccessLevel(i);
    }
    return AccessLevel::private_;
}

// ---- RecipeAccess ----

bool RecipeAccess::canEdit(const QString& uid, const QString& ownerId) const
{
    return uid == ownerId || editorUids.contains(uid);
}

docstore::Map RecipeAccess::toJson() const
{
    return {
        {u"level"_s, accessLevelName(level)},
        {u"householdId"_s, recipeOrNull(householdId)},
        {u"viewerUids"_s, fields::stringArray(viewerUids)},
        {u"editorUids"_s, fields::stringArray(editorUids)},
        {u"inviterUids"_s, fields::stringArray(inviterUids)},
    };
}

std::optional<RecipeAccess> RecipeAccess::fromJson(const docstore::Map& map)
{
    StrictRecipeReader read {map};
    RecipeAccess access;
    access.level = accessLevelFromName(read.text("level").value_or(u"private"_s));
    access.householdId = read.text("householdId");
    access.viewerUids = read.texts("viewerUids");
    access.editorUids = read.texts("editorUids");
    access.inviterUids = read.texts("inviterUids");
    if (read.bad)
        return std::nullopt;
    return access;
}

// ---- RecipeIngredient ----

docstore::Map RecipeIngredient::toJson() const
{
    return {
        {u"id"_s, id},
        {u"quantity"_s, recipeOrNull(quantity)},
        {u"unit"_s, recipeOrNull(unit)},
        {u"ingredientName"_s, ingredientName},
        {u"prep"_s, recipeOrNull(prep)},
        {u"optional"_s, optional},
        {u"originalText"_s, originalText},
        {u"sortOrder"_s, qint64(sortOrder)},
        {u"section"_s, recipeOrNull(section)},
    };
}

std::optional<RecipeIngredient> RecipeIngredient::fromJson(const docstore::Map& map)
{
    StrictRecipeReader read {map};
    RecipeIngredient ingredient;
    ingredient.id = read.text("id").value_or(QString());
    ingredient.quantity = read.number("quantity");
    ingredient.unit = read.text("unit");
    ingredient.ingredientName = read.text("ingredientName").value_or(QString());
    ingredient.prep = read.text("prep");
    ingredient.optional = read.flag("optional").value_or(false);
    ingredient.originalText = read.text("originalText").value_or(QString());
    ingredient.sortOrder = read.whole("sortOrder").value_or(0);
    ingredient.section = read.text("section");
    if (read.bad)
        return std::nullopt;
    return ingredient;
}

// ---- RecipeStep ----

docstore::Map RecipeStep::toJson() const
{
    return {
        {u"id"_s, id},
        {u"order"_s, qint64(order)},
        {u"text"_s, text},
        {u"timerSeconds"_s, recipeOrNull(timerSeconds)},
        {u"imageUrl"_s, recipeOrNull(imageUrl)},
        {u"ingredientIds"_s, fields::stringArray(ingredientIds)},
    };
}

std::optional<RecipeStep> RecipeStep::fromJson(const docstore::Map& map)
{
    StrictRecipeReader read {map};
    RecipeStep step;
    step.id = read.text("id").value_or(QString());
    step.order = read.whole("order").value_or(0);
    step.text = read.text("text").value_or(QString());
    step.timerSeconds = read.whole("timerSeconds");
    step.imageUrl = read.text("imageUrl");
    step.ingredientIds = read.texts("ingredientIds");
    if (read.bad)
        return std::nullopt;
    return step;
}

// ---- Recipe ----

docstore::Map Recipe::toJson() const
{
    docstore::Array ingredientMaps;
    for (const RecipeIngredient& i : ingredients)
        ingredientMaps.emplace_back(i.toJson());
    docstore::Array stepMaps;
    for (const RecipeStep& s : steps)
        stepMaps.emplace_back(s.toJson());
    return {
        {u"ownerId"_s, ownerId},
        {u"title"_s, title},
        {u"description"_s, recipeOrNull(description)},
        {u"servings"_s, qint64(servings)},
        {u"prepMinutes"_s, recipeOrNull(prepMinutes)},
        {u"cookMinutes"_s, recipeOrNull(cookMinutes)},
        {u"cuisineType"_s, recipeOrNull(cuisineType)},
        {u"difficulty"_s, recipeOrNull(difficulty)},
        {u"tags"_s, fields::stringArray(tags)},
        {u"collections"_s, fields::stringArray(collections)},
        {u"ingredients"_s, std::move(ingredientMaps)},
        {u"steps"_s, std::move(stepMaps)},
        {u"coverImageUrl"_s, recipeOrNull(coverImageUrl)},
        {u"notes"_s, recipeOrNull(notes)},
        {u"source"_s, recipeOrNull(source)},
        {u"allergens"_s, fields::stringArray(allergens)},
        {u"dietaryFlags"_s, fields::stringArray(dietaryFlags)},
        {u"access"_s, access.toJson()},
        {u"version"_s, qint64(version)},
        {u"cookedCount"_s, qint64(cookedCount)},
        {u"rating"_s, recipeOrNull(rating)},
    };
}

std::optional<Recipe> Recipe::fromJson(const QString& id, const docstore::Map& map)
{
    StrictRecipeReader read {map};
    Recipe recipe;
    recipe.id = id;
    recipe.ownerId = read.text("ownerId").value_or(QString());
    recipe.title = read.text("title").value_or(QString());
    recipe.description = read.text("description");
    recipe.servings = read.whole("servings").value_or(4);
    recipe.prepMinutes = read.whole("prepMinutes");
    recipe.cookMinutes = read.whole("cookMinutes");
    recipe.cuisineType = read.text("cuisineType");
    recipe.difficulty = read.text("difficulty");
    recipe.tags = read.texts("tags");
    recipe.collections = read.texts("collections");
    recipe.ingredients = read.records<RecipeIngredient>("ingredients");
    std::stable_sort(recipe.ingredients.begin(), recipe.ingredients.end(),
        [](const RecipeIngredient& a, const RecipeIngredient& b) { return a.sortOrder < b.sortOrder; });
    recipe.steps = read.records<RecipeStep>("steps");
    std::stable_sort(recipe.steps.begin(), recipe.steps.end(),
        [](const RecipeStep& a, const RecipeStep& b) { return a.order < b.order; });
    recipe.coverImageUrl = read.text("coverImageUrl");
    recipe.notes = read.text("notes");
    recipe.source = read.text("source");
    recipe.allergens = read.texts("allergens");
    recipe.dietaryFlags = read.texts("dietaryFlags");
    if (const docstore::Value* access = read.typed("access", &docstore::Value::isMap)) {
        const std::optional<RecipeAccess> parsed = RecipeAccess::fromJson(access->toMap());
        if (!parsed)
            return std::nullopt;
        recipe.access = *parsed;
    }
    recipe.version = read.whole("version").value_or(1);
    recipe.cookedCount = read.whole("cookedCount").value_or(0);
    recipe.rating = read.number("rating");
    recipe.createdAt = read.time("createdAt").value_or(Clock::now());
    recipe.updatedAt = read.time("updatedAt");
    if (read.bad)
        return std::nullopt;
    return recipe;
}

} // namespace orvello
