/*
 * Checks how recipe records are read from and written to document-store maps, and how they copy,
 * scale, show themselves as text and decide who may edit. Reading tests hand literal maps to
 * Recipe::fromJson and look at the resulting fields, while a guard around Qt's message handler
 * collects the warnings this logs. The fixture fixes the shared clock, because both a recipe read
 * without a creation time and a copied recipe take the current time. Tests of texts, scaling and
 * edit rights build their records directly and do without that fixture.
 */
#include "app/features/cookbook/models/recipe.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_records_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;

namespace {

class RecipeRecords : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(now_); }
    // The fixed time is shared by the whole process, so it has to be undone or later tests would
    // run at this moment. TearDown also runs after a failed assertion.
    void TearDown() override { Clock::reset(); }
    const QDateTime now_ = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

// The id doubles as the name, and the sort order is given apart from the position in the list, so
// that a test can store entries out of order.
Map ingredient(const char* id, qint64 sortOrder)
{
    return {{u"id"_s, id}, {u"ingredientName"_s, id}, {u"sortOrder"_s, sortOrder}};
}

// The warnings logged while one of these lives.
class RecipeRecordWarnings {
public:
    // The list is static and outlives each guard, so it is emptied here; otherwise the lines of an
    // earlier guard would be counted again.
    RecipeRecordWarnings() { previous_ = qInstallMessageHandler(&RecipeRecordWarnings::keep); lines_().clear(); }
    // Puts back the handler found at construction. Guards therefore have to end in the reverse
    // order of their creation, which scopes ensure.
    ~RecipeRecordWarnings() { qInstallMessageHandler(previous_); }
    // Returns a copy, so a caller can keep the lines after the guard is gone and the next one has
    // cleared the list.
    QStringList lines() const { return lines_(); }

private:
    // Qt takes a plain function as its handler, with no object attached, so the lines have to live
    // in static storage that keep() can reach.
    static QStringList& lines_()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Other kinds of message are dropped while a guard lives, as nothing is passed on to the
        // previous handler.
        if (type == QtWarningMsg)
            lines_() << message;
    }
    QtMessageHandler previous_ = nullptr;
};

Map step(const char* id, qint64 order) { return {{u"id"_s, id}, {u"text"_s, id}, {u"order"_s, order}}; }

} // namespace

TEST_F(RecipeRecords, MissingKeysTakeTheirDefaults)
{
    // The id is an argument of its own because it is not part of the stored map.
    const Recipe recipe = Recipe::fromJson(u"r1"_s, Map {{u"title"_s, "Soup"}});
    EXPECT_EQ(recipe.id, u"r1"_s);
    EXPECT_EQ(recipe.title, u"Soup"_s);
    EXPECT_EQ(recipe.ownerId, QString());
    EXPECT_EQ(recipe.servings, 4);
    EXPECT_EQ(recipe.version, 1);
    EXPECT_EQ(recipe.cookedCount, 0);
    EXPECT_FALSE(recipe.rating);
    // A missing creation time falls back to the clock, here the fixed time, whereas a missing
    // update time stays empty.
    EXPECT_EQ(recipe.createdAt, now_);
    EXPECT_FALSE(recipe.updatedAt);
    // No access map at all: private to its owner.
    EXPECT_EQ(recipe.access.level, AccessLevel::private_);
    EXPECT_FALSE(recipe.access.householdId);
    EXPECT_TRUE(recipe.access.viewerUids.isEmpty());
    EXPECT_TRUE(recipe.access.editorUids.isEmpty());
    EXPECT_TRUE(recipe.access.inviterUids.isEmpty());
    // Null is as good as missing.
    const Recipe nulls = Recipe::fromJson(u"r2"_s,
        Map {{u"servings"_s, nullptr}, {u"access"_s, nullptr}, {u"tags"_s, nullptr}, {u"updatedAt"_s, nullptr}});
    // Here the keys exist but hold null, and they give the same defaults as absent ones: 4
    // servings and private access.
    EXPECT_EQ(nulls.servings, 4);
    EXPECT_EQ(nulls.access.level, AccessLevel::private_);
}

TEST_F(RecipeRecords, AccessLevelsReadByNameAndAnUnknownOneIsPrivate)
{
    // Names match exactly, including case, so "Published" is as unknown as "public". An unknown
    // name falls back to the narrowest level and so cannot open a recipe to more people.
    const std::vector<std::pair<Value, AccessLevel>> cases = {
        {"private", AccessLevel::private_},
        {"household", AccessLevel::household},
        {"specific", AccessLevel::specific},
        {"published", AccessLevel::published},
        {"Published", AccessLevel::private_},
        {"public", AccessLevel::private_},
        {"", AccessLevel::private_},
    };
    for (const auto& [stored, level] : cases) {
        SCOPED_TRACE(stored.debugString().toStdString());
        const Recipe recipe = Recipe::fromJson(
            u"r"_s, Map {{u"access"_s, Map {{u"level"_s, stored}, {u"viewerUids"_s, Array {Value("v")}}}}});
            EXPECT_EQ(recipe.access.level, level);
        // An unknown level costs only the level; the viewers beside it are still read.
        EXPECT_EQ(recipe.access.viewerUids, QStringList {u"v"_s});
    }
    for (const AccessLevel level : {AccessLevel::private_, AccessLevel::household, AccessLevel::specific, AccessLevel::published})
        EXPECT_EQ(accessLevelFromName(accessLevelName(level)), level);
}

TEST_F(RecipeRecords, IngredientsAndStepsComeBackInTheirStoredOrder)
{
    // Both lists are stored out of order. The ingredients c, a, b carry 2, 0, 1 and must come back
    // as a, b, c; the steps are sorted in the same way by "order".
    const Recipe recipe = Recipe::fromJson(u"r"_s,
        Map {{u"ingredients"_s, Array {Value(ingredient("c", 2)), Value(ingredient("a", 0)), Value(ingredient("b", 1))}},
            {u"steps"_s, Array {Value(step("two", 1)), Value(step("three", 2)), Value(step("one", 0))}}});
    QStringList ingredients;
    for (const RecipeIngredient& i : recipe.ingredients)
        ingredients << i.id;
    QStringList steps;
    for (const RecipeStep& s : recipe.steps)
        steps << s.id;
    EXPECT_EQ(ingredients, (QStringList {u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(steps, (QStringList {u"one"_s, u"two"_s, u"three"_s}));
}

TEST_F(RecipeRecords, AValueOfTheWrongKindReadsAsItsDefaultAndTheRestStays)
{
    using Check = std::function<void(const Recipe&)>;
    struct Case {
        const char* what;
        Map map;
        // A part of the expected warning: the path to the bad value, with the index in the stored
        // list, as in "ingredients[0].quantity".
        const char* loggedPath;
        // A std::function rather than a plain function pointer, because the creation time case
        // captures the fixture to compare with now_.
        Check check;
    };
    // The damage stays as small as the value that is wrong. A bad entry in a list is dropped and
    // its neighbours stay, so {"Quick", 1} reads as {"Quick"}. A bad field inside an ingredient or
    // step empties that field only and keeps the entry. A list or map that is itself of the wrong
    // kind reads as empty or as its default.
    const std::vector<Case> cases = {
        {"text under servings", {{u"servings"_s, "four"}}, "servings", [](const Recipe& r) { EXPECT_EQ(r.servings, 4); }},
        {"a number as the title", {{u"title"_s, qint64(3)}}, "title", [](const Recipe& r) { EXPECT_EQ(r.title, QString()); }},
        {"a decimal count", {{u"cookedCount"_s, 1.5}}, "cookedCount", [](const Recipe& r) { EXPECT_EQ(r.cookedCount, 0); }},
        {"a tag that is not text", {{u"tags"_s, Array {Value("Quick"), Value(qint64(1))}}}, "tags",
            [](const Recipe& r) { EXPECT_EQ(r.tags, QStringList {u"Quick"_s}); }},
        {"tags that are not a list", {{u"tags"_s, "Quick"}}, "tags", [](const Recipe& r) { EXPECT_TRUE(r.tags.isEmpty()); }},
        {"access that is not a map", {{u"access"_s, "published"}}, "access",
            [](const Recipe& r) { EXPECT_EQ(r.access.level, AccessLevel::private_); }},
        {"a level that is not text", {{u"access"_s, Map {{u"level"_s, qint64(3)}, {u"editorUids"_s, Array {Value("e")}}}}},
            "access.level", [](const Recipe& r) {
                EXPECT_EQ(r.access.level, AccessLevel::private_);
                EXPECT_EQ(r.access.editorUids, QStringList {u"e"_s});
            }},
        {"viewers that are not a list", {{u"access"_s, Map {{u"viewerUids"_s, "bob"}}}}, "access.viewerUids",
            [](const Recipe& r) { EXPECT_TRUE(r.access.viewerUids.isEmpty()); }},
        {"an ingredient that is not a map", {{u"ingredients"_s, Array {Value("salt"), Value(ingredient("pepper", 1))}}},
            "ingredients[0]", [](const Recipe& r) {
                // Guards the index below. A failure here leaves this lambda only, so the loop
                // still runs its common checks.
                ASSERT_EQ(r.ingredients.size(), 1u);
                EXPECT_EQ(r.ingredients[0].id, u"pepper"_s);
            }},
        {"a quantity in words", {{u"ingredients"_s, Array {Value(Map {{u"quantity"_s, "two"}, {u"ingredientName"_s, "eggs"}})}}},
            "ingredients[0].quantity", [](const Recipe& r) {
                ASSERT_EQ(r.ingredients.size(), 1u);
                EXPECT_FALSE(r.ingredients[0].quantity);
                EXPECT_EQ(r.ingredients[0].ingredientName, u"eggs"_s);
            }},
        {"a timer in words", {{u"steps"_s, Array {Value(Map {{u"timerSeconds"_s, "90"}, {u"text"_s, "Stir"}})}}},
            "steps[0].timerSeconds", [](const Recipe& r) {
                ASSERT_EQ(r.steps.size(), 1u);
                EXPECT_FALSE(r.steps[0].timerSeconds);
                EXPECT_EQ(r.steps[0].text, u"Stir"_s);
            }},
        {"a creation time as text", {{u"createdAt"_s, "2024-01-01"}}, "createdAt",
            [this](const Recipe& r) { EXPECT_EQ(r.createdAt, now_); }},
        {"a rating in words", {{u"rating"_s, "good"}}, "rating", [](const Recipe& r) { EXPECT_FALSE(r.rating); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map map = c.map;
        // Two good fields are added to each case, to show that the rest of the record is still
        // read beside the bad value.
        map[u"ownerId"_s] = "alice";
        map[u"notes"_s] = "kept";
        QStringList logged;
        // The lambda limits the guard to the one call under test. The lines are copied out before
        // the guard ends, and the checks below run with the normal handler back in place.
        const Recipe recipe = [&] {
            const RecipeRecordWarnings capture;
            Recipe r = Recipe::fromJson(u"r"_s, map);
            logged = capture.lines();
            return r;
        }();
        c.check(recipe);
        EXPECT_EQ(recipe.ownerId, u"alice"_s);
        EXPECT_EQ(recipe.notes, u"kept"_s);
        // Exactly one warning is expected, and the assertion also protects the access to
        // logged[0].
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].contains(QString::fromLatin1(c.loggedPath))) << logged[0].toStdString();
    }
    // Several wrong fields still cost one line.
    const RecipeRecordWarnings capture;
    (void)Recipe::fromJson(u"r"_s, Map {{u"servings"_s, "four"}, {u"title"_s, qint64(1)}, {u"tags"_s, "x"}});
    // Three wrong fields, one warning: it is logged per recipe and not per field.
    EXPECT_EQ(capture.lines().size(), 1);
    // Whole numbers are numbers too where a number is asked for, and a
    // whole number stored as a double is a whole number.
    const Recipe whole = Recipe::fromJson(u"r"_s,
        Map {{u"rating"_s, qint64(4)}, {u"servings"_s, 2.0}, {u"ingredients"_s, Array {Value(Map {{u"quantity"_s, qint64(2)}})}}});
    // The conversion goes both ways as long as nothing is lost: the integer 4 reads as 4.0 and the
    // double 2.0 as 2, while 1.5 as a count was refused above.
    EXPECT_EQ(whole.rating, 4.0);
    EXPECT_EQ(whole.servings, 2);
    EXPECT_EQ(whole.ingredients.at(0).quantity, 2.0);
}

TEST_F(RecipeRecords, WhatIsWrittenReadsBackAndCarriesNoTimestamps)
{
    Recipe recipe;
    recipe.id = u"r9"_s;
    recipe.ownerId = u"alice"_s;
    recipe.title = u"Mojito"_s;
    recipe.servings = 1;
    recipe.prepMinutes = 5;
    recipe.cuisineType = u"Rum"_s;
    recipe.tags = {u"Cocktail"_s};
    RecipeIngredient mint;
    mint.id = u"i1"_s;
    mint.quantity = 6;
    mint.unit = u"leaves"_s;
    mint.ingredientName = u"mint"_s;
    mint.section = u"garnish"_s;
    recipe.ingredients = {mint};
    RecipeStep muddle;
    muddle.id = u"s1"_s;
    muddle.text = u"Muddle"_s;
    muddle.timerSeconds = 30;
    muddle.ingredientIds = {u"i1"_s};
    recipe.steps = {muddle};
    recipe.access.level = AccessLevel::household;
    recipe.access.householdId = u"h"_s;
    recipe.access.viewerUids = {u"bob"_s};
    recipe.version = 3;
    recipe.rating = 4.5;

    const Map stored = recipe.toJson();
    // The times are left out so that writing a record cannot overwrite them with values held in
    // memory; creating through the repository adds them. The id is left out too and has to be
    // handed to fromJson again.
    EXPECT_EQ(stored.count(u"createdAt"_s), 0u);
    EXPECT_EQ(stored.count(u"updatedAt"_s), 0u);
    EXPECT_EQ(stored.count(u"id"_s), 0u);
    // An unset optional field is written as an explicit null and its key stays in the map. Reading
    // treats that null like a missing key, so the round trip holds.
    EXPECT_TRUE(stored.at(u"description"_s).isNull());
    EXPECT_TRUE(stored.at(u"cookMinutes"_s).isNull());

    const Recipe back = Recipe::fromJson(u"r9"_s, stored);
    // Comparing the two maps covers each written field at once. The creation time that reading
    // fills in from the clock does not disturb this, as it is not in the map.
    EXPECT_EQ(back.toJson(), stored);
    EXPECT_EQ(back.access.householdId, u"h"_s);
    EXPECT_EQ(back.steps.at(0).timerSeconds, 30);
    EXPECT_EQ(back.ingredients.at(0).section, u"garnish"_s);
}

TEST(RecipeTexts, AnIngredientLineShowsWhatItHas)
{
    struct Case {
        std::optional<double> quantity;
        std::optional<QString> unit;
        const char* name;
        std::optional<QString> prep;
        bool optional;
        const char* shown;
    };
    // Amounts are rounded to one decimal, so 1/3 shows as 0.3. An empty unit or preparation counts
    // as absent: "3 eggs" gets neither a double space nor a trailing comma. With nothing but the
    // flag set, "(optional)" stands without a leading space.
    const std::vector<Case> cases = {
        {2.0, u"tbsp"_s, "sugar", std::nullopt, false, "2 tbsp sugar"},
        {1.5, std::nullopt, "lemons", u"halved"_s, true, "1.5 lemons, halved (optional)"},
        {1.0 / 3, u"tsp"_s, "salt", std::nullopt, false, "0.3 tsp salt"},
        {std::nullopt, std::nullopt, "salt", u"to taste"_s, false, "salt, to taste"},
        {3.0, u""_s, "eggs", u""_s, false, "3 eggs"},
        {std::nullopt, std::nullopt, "", std::nullopt, true, "(optional)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RecipeIngredient i;
        i.quantity = c.quantity;
        i.unit = c.unit;
        i.ingredientName = QString::fromUtf8(c.name);
        i.prep = c.prep;
        i.optional = c.optional;
        EXPECT_EQ(i.displayText(), QString::fromUtf8(c.shown));
    }
}

TEST(RecipeTexts, ScalingChangesOnlyTheQuantity)
{
    RecipeIngredient i;
    i.id = u"i7"_s;
    i.sortOrder = 3;
    i.unit = u"g"_s;
    i.ingredientName = u"flour"_s;
    // A factor of 0 gives a quantity of 0, which differs from no quantity: a missing one stays
    // missing whatever the factor. The products, such as 200 × 1.5 = 300, are exact in a double,
    // so plain equality will do.
    const std::vector<std::tuple<std::optional<double>, double, std::optional<double>>> cases = {
        {200.0, 1.5, 300.0},
        {200.0, 0.5, 100.0},
        {1.0, 0.0, 0.0},
        {std::nullopt, 2.0, std::nullopt},
    };
    for (const auto& [quantity, factor, scaled] : cases) {
        i.quantity = quantity;
        const RecipeIngredient copy = i.scale(factor);
        EXPECT_EQ(copy.quantity, scaled);
        EXPECT_EQ(copy.id, u"i7"_s);
        EXPECT_EQ(copy.sortOrder, 3);
        Map a = copy.toJson();
        Map b = i.toJson();
        // With the quantity taken out of both maps the remainder must be equal, which also catches
        // a change in fields not named here.
        a.erase(u"quantity"_s);
        b.erase(u"quantity"_s);
        EXPECT_EQ(a, b);
    }
}

TEST(RecipeTexts, TimerLabelsAndTimes)
{
    // Minutes are not carried over into hours: 3605 seconds is 60 × 60 + 5 and shows as "60m 5s".
    // Whole minutes use the longer "min". A timer of 0 still has a label, and only a missing timer
    // has none.
    const std::vector<std::pair<std::optional<int>, std::optional<QString>>> timers = {
        {90, u"1m 30s"_s},
        {120, u"2 min"_s},
        {45, u"45s"_s},
        {0, u"0s"_s},
        {3605, u"60m 5s"_s},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [seconds, label] : timers) {
        RecipeStep step;
        step.timerSeconds = seconds;
        EXPECT_EQ(step.timerLabel(), label) << seconds.value_or(-1);
    }
    // Unlike a timer, a time of 0 shows nothing, just like a missing one. From 60 minutes on hours
    // are split off, so 135 is 2 × 60 + 15, and a remainder of zero is left out.
    const std::vector<std::pair<std::optional<int>, QString>> times = {
        {std::nullopt, u""_s},
        {0, u""_s},
        {45, u"45m"_s},
        {59, u"59m"_s},
        {60, u"1h"_s},
        {135, u"2h 15m"_s},
        {180, u"3h"_s},
    };
    for (const auto& [minutes, text] : times)
        EXPECT_EQ(Recipe::fmtTime(minutes), text) << minutes.value_or(-1);
}

TEST_F(RecipeRecords, ACopyTakesWhatIsGivenAndAClearFlagWins)
{
    Recipe recipe;
    recipe.id = u"r1"_s;
    recipe.ownerId = u"alice"_s;
    recipe.title = u"Soup"_s;
    recipe.notes = u"old"_s;
    recipe.source = u"Grandma"_s;
    recipe.description = u"Warm"_s;
    recipe.collections = {u"Winter"_s};
    recipe.rating = 4.0;
    recipe.createdAt = now_.addDays(-3);

    // A field left out of the changes keeps its old value, so emptying one needs a flag of its
    // own. The notes get both a new text and the flag, and the flag wins. The named initializers
    // must follow the order in which the fields are declared.
    const Recipe copy = recipe.copyWith({.title = u"Pea soup"_s, .servings = 2, .notes = u"new"_s, .clearNotes = true,
        .clearSource = true});
    EXPECT_EQ(copy.title, u"Pea soup"_s);
    EXPECT_EQ(copy.servings, 2);
    EXPECT_FALSE(copy.notes);
    EXPECT_FALSE(copy.source);
    EXPECT_EQ(copy.description, u"Warm"_s);
    EXPECT_EQ(copy.id, u"r1"_s);
    EXPECT_EQ(copy.ownerId, u"alice"_s);
    EXPECT_EQ(copy.collections, QStringList {u"Winter"_s});
    EXPECT_EQ(copy.rating, 4.0);
    // A copy counts as an update: it keeps the creation time of three days ago but takes the
    // clock's time as its update time.
    EXPECT_EQ(copy.createdAt, now_.addDays(-3));
    EXPECT_EQ(copy.updatedAt, now_);

    RecipeAccess access;
    access.householdId = u"h"_s;
    access.inviterUids = {u"i"_s};
    // The same rule for a nested record: the new household is given and cleared at once, and ends
    // up empty.
    const RecipeAccess shared = access.copyWith({.level = AccessLevel::specific, .householdId = u"h2"_s, .clearHousehold = true});
    EXPECT_EQ(shared.level, AccessLevel::specific);
    EXPECT_FALSE(shared.householdId);
    EXPECT_EQ(shared.inviterUids, QStringList {u"i"_s});

    RecipeStep step;
    step.id = u"s"_s;
    step.timerSeconds = 30;
    const RecipeStep untimed = step.copyWith({.text = u"Rest"_s, .timerSeconds = 60, .clearTimer = true});
    EXPECT_EQ(untimed.text, u"Rest"_s);
    EXPECT_FALSE(untimed.timerSeconds);
    EXPECT_EQ(untimed.id, u"s"_s);

    RecipeIngredient egg;
    egg.id = u"e"_s;
    egg.sortOrder = 2;
    egg.quantity = 2;
    egg.unit = u"pc"_s;
    const RecipeIngredient eggs
        = egg.copyWith({.ingredientName = u"eggs"_s, .originalText = u"3 eggs"_s, .quantity = 3, .clearUnit = true});
    EXPECT_EQ(eggs.quantity, 3.0);
    EXPECT_FALSE(eggs.unit);
    EXPECT_EQ(eggs.ingredientName, u"eggs"_s);
    EXPECT_EQ(eggs.sortOrder, 2);
}

TEST(RecipeAccessRules, TheOwnerAndTheEditorsMayEdit)
{
    RecipeAccess access;
    // The first argument is the user asking, the second the recipe's owner. The owner passes with
    // all lists empty, being a viewer is not enough, and an entry among the editors is. The level
    // is never set here, so the answers rest on the ids alone.
    EXPECT_TRUE(access.canEdit(u"owner"_s, u"owner"_s));
    EXPECT_FALSE(access.canEdit(u"bob"_s, u"owner"_s));
    access.viewerUids = {u"bob"_s};
    EXPECT_FALSE(access.canEdit(u"bob"_s, u"owner"_s));
    access.editorUids = {u"bob"_s};
    EXPECT_TRUE(access.canEdit(u"bob"_s, u"owner"_s));
}

} // namespace recipe_records_test
