/*
 * Turns recipes and their parts into docstore maps and back, and makes changed copies and display
 * texts of them. Reading goes through LenientRecipeReader: the outermost fromJson starts an empty
 * list of wrong keys, the nested readers add to that same list with paths built from a chain of
 * places, and the list is logged once at the end. Missing, null and wrong-kind values all end as
 * the field's default. Writing stores an unset optional as an explicit null, which reads back as
 * unset.
 */
#include "app/features/cookbook/models/recipe.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Indexed by the enum's value, so the order must match AccessLevel. The names are what documents
// store; renaming one makes recipes already stored under it read as private.
constexpr std::array<const char*, 4> kRecipeAccessLevelNames {"private", "household", "specific", "published"};

// Absent or null keys give nothing. A key holding a value of another kind
// gives nothing too, and its path is noted, so that one damaged field (a
// hand edit, an older client) costs that field its value and not a whole
// list its delivery; the caller logs the notes once per document.
// Where a map lies in a recipe document ("access.", "steps[2]."), spelled
// out only when something there is noted: a sound document costs no text.
struct RecipeFieldPlace {
    // Null for a place directly under the map the read started from. Parent and key are borrowed
    // from the callers' stack frames, so a place must not be kept after the read it was made for.
    const RecipeFieldPlace* parent = nullptr;
    const QString* key = nullptr;
    // -1 marks a map held directly under the key, as opposed to an element of an array.
    int index = -1;

    // Recursion puts the outermost key first. A place with key "steps" and index 2 gives
    // "steps[2].", so noting "order" there yields "steps[2].order"; a null place gives no prefix
    // and the key stands alone.
    static QString of(const RecipeFieldPlace* place)
    {
        if (!place)
            return {};
        QString text = of(place->parent) + *place->key;
        if (place->index >= 0)
            text += u'[' + QString::number(place->index) + u']';
        return text + u'.';
    }
};

// One reader serves one map. It holds references only, so the map and the list of wrong keys must
// outlive it. The typed getters all pass through typed(), which is where a value of the wrong kind
// is noted.
struct LenientRecipeReader {
    const docstore::Map& map;
    QStringList& wrong;
    const RecipeFieldPlace* place = nullptr;

    void note(const QString& key) { wrong << RecipeFieldPlace::of(place) + key; }
    // Null for a missing key and for a stored null alike, neither of which counts as damage.
    // Otherwise the pointer leads into the map itself and is valid as long as the map is
    // unchanged.
    const docstore::Value* value(const QString& key) const
    {
        const auto it = map.find(key);
        return it == map.end() || it->second.isNull() ? nullptr : &it->second;
    }
    // The kind test comes in as a member function pointer, so that each getter shares the same
    // rule: null means nothing usable, and the note has already been made if there was something
    // to note.
    const docstore::Value* typed(const QString& key, bool (docstore::Value::*is)() const)
    {
        const docstore::Value* v = value(key);
        if (v && !(v->*is)()) {
            note(key);
            return nullptr;
        }
        return v;
    }
    std::optional<QString> text(const QString& key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isString);
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
    // A whole number, also when a client stored it as a double.
    std::optional<int> whole(const QString& key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isNumber);
        if (!v)
            return std::nullopt;
        // A double holds every int exactly, so both stored forms can share one range check. 3 and
        // 3.0 read as 3; 3.5 is noted.
        double n = 0;
        if (v->isInteger()) {
            n = double(v->toInteger());
        } else {
            n = v->toDouble();
            // The finite test is needed besides the truncation test, because infinity equals its
            // own truncation.
            if (!std::isfinite(n) || n != std::trunc(n)) {
                note(key);
                return std::nullopt;
            }
        }
        // Must come before the cast, since converting a double outside int's range is undefined.
        // 3000000000, for instance, exceeds 2147483647 and is noted instead.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
            note(key);
            return std::nullopt;
        }
        return int(n);
    }
    std::optional<double> number(const QString& key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isNumber);
        return v ? std::optional<double>(v->toDouble()) : std::nullopt;
    }
    std::optional<bool> flag(const QString& key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isBool);
        return v ? std::optional<bool>(v->toBool()) : std::nullopt;
    }
    std::optional<QDateTime> time(const QString& key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isTimestamp);
        if (!v)
            return std::nullopt;
        // In the system's zone, as a local time shows, but through the
        // zone's own tables: a local-time conversion rereads the zone file
        // each time, which a list of thousands of recipes feels.
        static const QTimeZone zone = QTimeZone::systemTimeZone();
        // The zone is looked up at the first timestamp read and shared by all later ones.
        return QDateTime::fromMSecsSinceEpoch(v->asTimestamp()->toMillis(), zone);
    }
    // The text elements; any other element is left out and noted.
    QStringList texts(const QString& key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isArray);
        QStringList out;
        if (!v)
            return out;
        bool skipped = false;
        for (const docstore::Value& e : v->toArray()) {
            if (e.isString())
                out << e.toString();
            else
                skipped = true;
        }
        // One note per key, however many elements were dropped; the remaining texts keep their
        // order.
        if (skipped)
            note(key);
        return out;
    }
    const docstore::Map* nested(const QString& key)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isMap);
        return v ? &v->toMap() : nullptr;
    }
    // Each map element read by `read` with its own path; an element that is
    // not a map is left out and noted.
    template <typename Record, typename Read>
    std::vector<Record> records(const QString& key, Read read)
    {
        const docstore::Value* v = typed(key, &docstore::Value::isArray);
        std::vector<Record> out;
        if (!v)
            return out;
        const docstore::Array& list = v->toArray();
        out.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Lives for one pass of the loop, which is enough because the read below finishes
            // within it and turns the place into text at once if something is wrong.
            const RecipeFieldPlace at {place, &key, int(i)};
            // An element that is no map is noted by its own place: "steps[2]." loses its final dot
            // and becomes "steps[2]". Later elements keep their stored index in notes, even though
            // the result has closed the gap.
            if (list[i].isMap())
                out.push_back(read(list[i].toMap(), wrong, &at));
            else
                wrong << RecipeFieldPlace::of(&at).chopped(1);
        }
        return out;
    }
};

// Only the kind of `level` is checked here. A text that names no level falls back to private
// inside accessLevelFromName, without a note.
RecipeAccess readRecipeAccess(const docstore::Map& map, QStringList& wrong, const RecipeFieldPlace* place)
{
    LenientRecipeReader read {map, wrong, place};
    RecipeAccess access;
    access.level = accessLevelFromName(read.text(u"level"_s).value_or(u"private"_s));
    access.householdId = read.text(u"householdId"_s);
    access.viewerUids = read.texts(u"viewerUids"_s);
    access.editorUids = read.texts(u"editorUids"_s);
    access.inviterUids = read.texts(u"inviterUids"_s);
    return access;
}

// Quantity, unit, prep and section stay unset when nothing usable is stored, so "no amount"
// remains distinct from an amount of 0; the other fields take a plain default.
RecipeIngredient readRecipeIngredient(const docstore::Map& map, QStringList& wrong, const RecipeFieldPlace* place)
{
    LenientRecipeReader read {map, wrong, place};
    RecipeIngredient ingredient;
    ingredient.id = read.text(u"id"_s).value_or(QString());
    ingredient.quantity = read.number(u"quantity"_s);
    ingredient.unit = read.text(u"unit"_s);
    ingredient.ingredientName = read.text(u"ingredientName"_s).value_or(QString());
    ingredient.prep = read.text(u"prep"_s);
    ingredient.optional = read.flag(u"optional"_s).value_or(false);
    ingredient.originalText = read.text(u"originalText"_s).value_or(QString());
    ingredient.sortOrder = read.whole(u"sortOrder"_s).value_or(0);
    ingredient.section = read.text(u"section"_s);
    return ingredient;
}

RecipeStep readRecipeStep(const docstore::Map& map, QStringList& wrong, const RecipeFieldPlace* place)
{
    LenientRecipeReader read {map, wrong, place};
    RecipeStep step;
    step.id = read.text(u"id"_s).value_or(QString());
    step.order = read.whole(u"order"_s).value_or(0);
    step.text = read.text(u"text"_s).value_or(QString());
    // Stays unset without a usable value, unlike `order`, since a step without a timer differs
    // from one of 0 seconds.
    step.timerSeconds = read.whole(u"timerSeconds"_s);
    step.imageUrl = read.text(u"imageUrl"_s);
    step.ingredientIds = read.texts(u"ingredientIds"_s);
    return step;
}

// The one line a damaged record costs the log.
void logWrongRecipeFields(const QString& what, const QStringList& wrong)
{
    if (!wrong.isEmpty())
        qCWarning(log::recipes()).noquote() << what << "has values of the wrong kind, read as their defaults:"
                                          << wrong.join(u", ");
}

// These overloads write the null that LenientRecipeReader::value treats as absent, so an unset
// optional survives a round trip.
docstore::Value recipeOrNull(const std::optional<QString>& v) { return v ? docstore::Value(*v) : docstore::Value(nullptr); }
docstore::Value recipeOrNull(const std::optional<int>& v) { return v ? docstore::Value(qint64(*v)) : docstore::Value(nullptr); }
docstore::Value recipeOrNull(const std::optional<double>& v) { return v ? docstore::Value(*v) : docstore::Value(nullptr); }

} // namespace

// There is no range check on the index, so the level must be one of the enumerators.
QString accessLevelName(AccessLevel level) { return QString::fromLatin1(kRecipeAccessLevelNames[std::size_t(level)]); }

AccessLevel accessLevelFromName(const QString& name)
{
    // The match is exact and case-sensitive: "Household" is not "household" and reads as private.
    for (std::size_t i = 0; i < kRecipeAccessLevelNames.size(); ++i) {
        if (name == QLatin1String(kRecipeAccessLevelNames[i]))
            return AccessLevel(i);
    }
    return AccessLevel::private_;
}

// ---- RecipeAccess ----

bool RecipeAccess::canEdit(const QString& uid, const QString& ownerId) const
{
    // The level plays no part, and being a viewer is not enough; only the owner and the listed
    // editors pass.
    return uid == ownerId || editorUids.contains(uid);
}

RecipeAccess RecipeAccess::copyWith(const Changes& changes) const
{
    // Starting from a full copy is what carries inviterUids over, as Changes has no entry for it.
    RecipeAccess copy = *this;
    if (changes.level)
        copy.level = *changes.level;
    if (changes.householdId)
        copy.householdId = changes.householdId;
    // Has to follow the assignment above, otherwise a householdId given together with the flag
    // would survive.
    if (changes.clearHousehold)
        copy.householdId.reset();
    if (changes.viewerUids)
        copy.viewerUids = *changes.viewerUids;
    if (changes.editorUids)
        copy.editorUids = *changes.editorUids;
    return copy;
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

RecipeAccess RecipeAccess::fromJson(const docstore::Map& map)
{
    QStringList wrong;
    // With no place given, paths start at the access map itself: a damaged list is logged as
    // "viewerUids" here, but as "access.viewerUids" when read as part of a recipe.
    RecipeAccess access = readRecipeAccess(map, wrong, nullptr);
    logWrongRecipeFields(u"A recipe's access"_s, wrong);
    return access;
}

// ---- RecipeIngredient ----

RecipeIngredient RecipeIngredient::copyWith(const Changes& changes) const
{
    RecipeIngredient copy = *this;
    // These three are replaced unconditionally. A caller that wants to change just the unit must
    // pass the current name, flag and original text along, or they become empty, false and empty.
    copy.ingredientName = changes.ingredientName;
    copy.optional = changes.optional;
    copy.originalText = changes.originalText;
    if (changes.quantity)
        copy.quantity = changes.quantity;
    if (changes.unit)
        copy.unit = changes.unit;
    if (changes.prep)
        copy.prep = changes.prep;
    if (changes.section)
        copy.section = changes.section;
    // The clear flags come after all the values, which is what lets them win. id and sortOrder
    // have no entry in Changes and stay as they were.
    if (changes.clearQuantity)
        copy.quantity.reset();
    if (changes.clearUnit)
        copy.unit.reset();
    if (changes.clearPrep)
        copy.prep.reset();
    if (changes.clearSection)
        copy.section.reset();
    return copy;
}

RecipeIngredient RecipeIngredient::scale(double factor) const
{
    RecipeIngredient copy = *this;
    // The product is not rounded: 1.5 scaled by 3 is stored as 4.5. originalText is left alone and
    // so still shows the amount as first written.
    if (copy.quantity)
        *copy.quantity *= factor;
    return copy;
}

QString RecipeIngredient::displayText() const
{
    QString line;
    if (quantity) {
        // Whole amounts lose their decimals and others are rounded to one: 2.0 gives "2", 1.5
        // gives "1.5" and 1.3333 gives "1.3". Just the text is rounded, not the stored quantity.
        const double q = *quantity;
        line += (q == std::trunc(q) ? QString::number(q, 'f', 0) : QString::number(q, 'f', 1)) + u' ';
    }
    if (unit && !unit->isEmpty())
        line += *unit + u' ';
    line += ingredientName;
    if (prep && !prep->isEmpty())
        line += u", "_s + *prep;
    if (optional)
        line += u" (optional)"_s;
    // With an empty name the space after the quantity or unit would be left dangling: "2 tbsp "
    // becomes "2 tbsp".
    return line.trimmed();
}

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

RecipeIngredient RecipeIngredient::fromJson(const docstore::Map& map)
{
    QStringList wrong;
    RecipeIngredient ingredient = readRecipeIngredient(map, wrong, nullptr);
    logWrongRecipeFields(u"A recipe ingredient"_s, wrong);
    return ingredient;
}

// ---- RecipeStep ----

RecipeStep RecipeStep::copyWith(const Changes& changes) const
{
    // id and imageUrl cannot be changed through Changes and come from this copy.
    RecipeStep copy = *this;
    if (changes.order)
        copy.order = *changes.order;
    if (changes.text)
        copy.text = *changes.text;
    if (changes.timerSeconds)
        copy.timerSeconds = changes.timerSeconds;
    if (changes.clearTimer)
        copy.timerSeconds.reset();
    if (changes.ingredientIds)
        copy.ingredientIds = *changes.ingredientIds;
    return copy;
}

std::optional<QString> RecipeStep::timerLabel() const
{
    if (!timerSeconds)
        return std::nullopt;
    // 90 seconds split into 1 and 30 for "1m 30s", 120 into 2 and 0 for "2 min", and 45 into 0 and
    // 45 for "45s". A timer of 0 seconds still gets a label, "0s".
    const int m = *timerSeconds / 60;
    const int sec = *timerSeconds % 60;
    if (m > 0 && sec > 0)
        return u"%1m %2s"_s.arg(m).arg(sec);
    if (m > 0)
        return u"%1 min"_s.arg(m);
    return u"%1s"_s.arg(sec);
}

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

RecipeStep RecipeStep::fromJson(const docstore::Map& map)
{
    QStringList wrong;
    RecipeStep step = readRecipeStep(map, wrong, nullptr);
    logWrongRecipeFields(u"A recipe step"_s, wrong);
    return step;
}

// ---- Recipe ----

Recipe Recipe::copyWith(const Changes& c) const
{
    Recipe copy = *this;
    // "Given" means the optional is set, not that its value is non-empty: a set but empty tag list
    // replaces the tags with none, while an unset one leaves them.
    const auto take = [](auto& field, const auto& given) {
        if (given)
            field = *given;
    };
    take(copy.title, c.title);
    if (c.description)
        copy.description = c.description;
    take(copy.servings, c.servings);
    if (c.prepMinutes)
        copy.prepMinutes = c.prepMinutes;
    if (c.cookMinutes)
        copy.cookMinutes = c.cookMinutes;
    if (c.cuisineType)
        copy.cuisineType = c.cuisineType;
    if (c.difficulty)
        copy.difficulty = c.difficulty;
    take(copy.tags, c.tags);
    take(copy.ingredients, c.ingredients);
    take(copy.steps, c.steps);
    if (c.coverImageUrl)
        copy.coverImageUrl = c.coverImageUrl;
    if (c.notes)
        copy.notes = c.notes;
    if (c.source)
        copy.source = c.source;
    take(copy.allergens, c.allergens);
    take(copy.dietaryFlags, c.dietaryFlags);
    take(copy.access, c.access);
    take(copy.version, c.version);
    take(copy.cookedCount, c.cookedCount);
    // Description, notes and source are the optional fields with a clear flag. The others, such as
    // prepMinutes or coverImageUrl, can be replaced through this method but not unset.
    if (c.clearDescription)
        copy.description.reset();
    if (c.clearNotes)
        copy.notes.reset();
    if (c.clearSource)
        copy.source.reset();
    // Stamped even if no change was given. The version, by contrast, is not raised here and moves
    // only when the caller passes one.
    copy.updatedAt = Clock::now();
    return copy;
}

QString Recipe::fmtTime(std::optional<int> minutes)
{
    // A time of 0 counts as not given, so callers get an empty text for both.
    if (!minutes || *minutes == 0)
        return {};
    if (*minutes < 60)
        return u"%1m"_s.arg(*minutes);
    // 135 minutes give 2 and 15, "2h 15m"; 120 give 2 and 0, and the empty rest is left out for
    // "2h".
    const int hours = *minutes / 60;
    const int rest = *minutes % 60;
    return rest == 0 ? u"%1h"_s.arg(hours) : u"%1h %2m"_s.arg(hours).arg(rest);
}

docstore::Map Recipe::toJson() const
{
    // Elements are written in vector order with their sortOrder and order numbers untouched. Since
    // fromJson sorts by those numbers, code that rearranges the vectors must renumber the elements
    // too, or the former order returns on the next read.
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

Recipe Recipe::fromJson(const QString& id, const docstore::Map& map)
{
    QStringList wrong;
    // Shares `wrong` with the nested readers below, so that everything noted anywhere in the
    // document ends up in one list.
    LenientRecipeReader read {map, wrong, nullptr};
    Recipe recipe;
    recipe.id = id;
    recipe.ownerId = read.text(u"ownerId"_s).value_or(QString());
    recipe.title = read.text(u"title"_s).value_or(QString());
    recipe.description = read.text(u"description"_s);
    // value_or overrides the member's initial value, so this 4, like the 1 for version further
    // down, repeats the class default; the two places need to change together.
    recipe.servings = read.whole(u"servings"_s).value_or(4);
    recipe.prepMinutes = read.whole(u"prepMinutes"_s);
    recipe.cookMinutes = read.whole(u"cookMinutes"_s);
    recipe.cuisineType = read.text(u"cuisineType"_s);
    recipe.difficulty = read.text(u"difficulty"_s);
    recipe.tags = read.texts(u"tags"_s);
    recipe.collections = read.texts(u"collections"_s);
    recipe.ingredients = read.records<RecipeIngredient>(u"ingredients"_s, readRecipeIngredient);
    // Mostly stored in order already; sorting anyway would cost a buffer.
    const auto bySortOrder = [](const RecipeIngredient& a, const RecipeIngredient& b) { return a.sortOrder < b.sortOrder; };
    // The sort must be stable: ingredients without a sortOrder all read as 0 and should keep their
    // stored order. Numbers 2, 0, 0 come out as 0, 0, 2 with the two zeros in the sequence they
    // had. Equal neighbours already count as sorted.
    if (!std::is_sorted(recipe.ingredients.begin(), recipe.ingredients.end(), bySortOrder))
        std::stable_sort(recipe.ingredients.begin(), recipe.ingredients.end(), bySortOrder);
    recipe.steps = read.records<RecipeStep>(u"steps"_s, readRecipeStep);
    const auto byOrder = [](const RecipeStep& a, const RecipeStep& b) { return a.order < b.order; };
    // Same rule for steps: 1, 3, 2 becomes 1, 2, 3. The numbers themselves are kept, gaps and
    // duplicates included.
    if (!std::is_sorted(recipe.steps.begin(), recipe.steps.end(), byOrder))
        std::stable_sort(recipe.steps.begin(), recipe.steps.end(), byOrder);
    recipe.coverImageUrl = read.text(u"coverImageUrl"_s);
    recipe.notes = read.text(u"notes"_s);
    recipe.source = read.text(u"source"_s);
    recipe.allergens = read.texts(u"allergens"_s);
    recipe.dietaryFlags = read.texts(u"dietaryFlags"_s);
    // Named rather than passed as a temporary, because accessPlace keeps its address and the
    // nested reader follows it when it notes a key.
    const QString accessKey = u"access"_s;
    const RecipeFieldPlace accessPlace {nullptr, &accessKey};
    // Without a usable map the recipe keeps a default RecipeAccess: private, no household and
    // empty user lists.
    if (const docstore::Map* access = read.nested(accessKey))
        recipe.access = readRecipeAccess(*access, wrong, &accessPlace);
    recipe.version = read.whole(u"version"_s).value_or(1);
    recipe.cookedCount = read.whole(u"cookedCount"_s).value_or(0);
    recipe.rating = read.number(u"rating"_s);
    const std::optional<QDateTime> created = read.time(u"createdAt"_s);
    // The fallback is the moment of reading, so a document without createdAt can get a different
    // time on each read. updatedAt has no such fallback and stays unset.
    recipe.createdAt = created ? *created : Clock::now();
    recipe.updatedAt = read.time(u"updatedAt"_s);
    // logWrongRecipeFields tests for an empty list itself; testing here as well spares a sound
    // recipe the cost of building the message text.
    if (!wrong.isEmpty())
        logWrongRecipeFields(u"The recipe %1"_s.arg(id), wrong);
    return recipe;
}

} // namespace orvello
