// The books' homes: how the four streams join into the tabs and their
// counts, search, the five filters of each book and the order, the card's
// marks and icon, the menu and the metadata banner, the Shared merge that
// only its newest run may set, the cook book's household repair and the
// cocktail book's failure banners over a real local store, and what a person
// sees on both screens.
#include "app/features/cookbook/cookbook_feature.h"
#include "app/features/cookbook/screens/recipe_book_home_screen.h"
#include "app/features/cookbook/screens/recipe_book_home_state.h"
#include "app/features/cookbook/screens/recipe_card_delegate.h"
#include "app/features/cookbook/screens/recipe_share_dialog.h"
#include "app/features/cookbook/screens/recipe_share_dialog_state.h"
#include "app/features/cookbook/services/cookbook_admin_service.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/floating_action_button.h"
#include "tests/support/app_fixture.h"
#include "tests/support/pass_through_engine.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTabBar>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_book_home_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// A recipe with only what a case sets.
struct RecipeShape {
    // May stay empty, in which case recipeOf takes the title as the id. The cases set fields by
    // name, and C++ wants such names in the order of declaration, so moving a field here breaks
    // them.
    QString id {};
    QString title {};
    // Somebody other than "me", so a case about ownership has to name the owner itself.
    QString owner = u"other"_s;
    std::optional<int> prep {};
    std::optional<int> cook {};
    QStringList tags {};
    QStringList ingredients {};
    std::optional<QString> cuisine {};
    std::optional<QString> difficulty {};
    QStringList diets {};
    AccessLevel level = AccessLevel::private_;
};

// Fields that the shape does not know keep the defaults of Recipe. The "4 servings" chip expected
// further down comes from there.
Recipe recipeOf(const RecipeShape& shape)
{
    Recipe r;
    r.id = shape.id.isEmpty() ? shape.title : shape.id;
    r.title = shape.title;
    r.ownerId = shape.owner;
    r.prepMinutes = shape.prep;
    r.cookMinutes = shape.cook;
    r.tags = shape.tags;
    r.cuisineType = shape.cuisine;
    r.difficulty = shape.difficulty;
    r.dietaryFlags = shape.diets;
    r.access.level = shape.level;
    // The lines are numbered from 0 in the order given. The name doubles as the line's id, so the
    // names within one recipe should differ.
    int order = 0;
    for (const QString& name : shape.ingredients) {
        RecipeIngredient line;
        line.id = name;
        line.ingredientName = name;
        line.sortOrder = order++;
        r.ingredients.push_back(line);
    }
    return r;
}

Recipe titled(const QString& id, const QString& title, const QString& owner = u"other"_s)
{
    return recipeOf({.id = id, .title = title, .owner = owner});
}

// Keeps the order and any repeats, so comparing with a list of ids checks joining, duplicates and
// order in one go.
QStringList idsOf(const std::vector<Recipe>& recipes)
{
    QStringList out;
    for (const Recipe& r : recipes)
        out << r.id;
    return out;
}

QStringList titlesOf(const std::vector<Recipe>& recipes)
{
    QStringList out;
    for (const Recipe& r : recipes)
        out << r.title;
    return out;
}

} // namespace

// ---- the lists ----

TEST(RecipeBookLists, TheFourStreamsJoinWithoutDuplicatesWhileEachTabCountsItsOwn)
{
    // The lists are handed to the state directly, without start(), so this needs no store, sources
    // or signed-in user.
    RecipeBookHomeState state(RecipeBook::cookbook);
    // The same id goes in through Mine and through Global with different titles, which shows
    // afterwards which copy the joined list kept.
    Recipe ownPublished = titled(u"pub"_s, u"Own published"_s, u"me"_s);
    Recipe publishedCopy = ownPublished;
    publishedCopy.title = u"Own published (as published)"_s;
    state.applyMine({titled(u"m1"_s, u"Mine only"_s, u"me"_s), ownPublished});
    state.applySharedWithMe({titled(u"s1"_s, u"Viewer only"_s), titled(u"both"_s, u"Viewer and editor"_s)});
    state.applyEditable({titled(u"both"_s, u"Viewer and editor"_s), titled(u"e1"_s, u"Editor only"_s)});
    state.applyGlobal({publishedCopy, titled(u"g1"_s, u"Someone's published"_s)});

    // Recipes shared for viewing come first, then those shared for editing. Two and two make
    // three, because "both" is in each.
    EXPECT_EQ(idsOf(state.shared()), (QStringList {u"s1"_s, u"both"_s, u"e1"_s}));
    // Mine, Shared and Global bring 2 + 3 + 2 = 7 entries, and "pub" is in two of them, which
    // leaves 6.
    EXPECT_EQ(idsOf(state.all()), (QStringList {u"m1"_s, u"pub"_s, u"s1"_s, u"both"_s, u"e1"_s, u"g1"_s}));
    // At its first place, with the later list's copy.
    EXPECT_EQ(state.all()[1].title, u"Own published (as published)"_s);
    EXPECT_EQ(state.tabTexts(), (QStringList {u"All (6)"_s, u"Mine (2)"_s, u"Shared (3)"_s, u"Global (2)"_s}));

    // Search and filters narrow the lists, never the counts.
    state.setQueryText(u"only"_s);
    // None of these recipes has a difficulty, so "Hard" empties the list even where the title
    // holds "only".
    state.setFilter(RecipeFilterField::difficulty, u"Hard"_s);
    EXPECT_TRUE(state.visible(RecipeBookTab::all).empty());
    EXPECT_EQ(state.tabTexts(), (QStringList {u"All (6)"_s, u"Mine (2)"_s, u"Shared (3)"_s, u"Global (2)"_s}));
    // Clears the filters but not the search text: "only" still picks three of the six titles, now
    // sorted by title rather than in the order of the streams.
    state.clearFilters();
    EXPECT_EQ(titlesOf(state.visible(RecipeBookTab::all)),
        (QStringList {u"Editor only"_s, u"Mine only"_s, u"Viewer only"_s}));
}

TEST(RecipeBookLists, TheCocktailBookCountsItsInspirationTabWithoutANumber)
{
    RecipeBookHomeState state(RecipeBook::cocktailbook);
    state.applyMine({titled(u"a"_s, u"Negroni"_s, u"me"_s)});
    // The other four tabs show their number even when it is 0; the fifth has its name alone.
    EXPECT_EQ(state.tabTexts(),
        (QStringList {u"All (1)"_s, u"Mine (1)"_s, u"Shared (0)"_s, u"Global (0)"_s, u"Inspiration"_s}));
}

TEST(RecipeBookLists, SortsByLowerCasedTitleInCharacterCodeOrder)
{
    // Lower-casing puts "apple" before "Apple pie", since it is the beginning of the longer title.
    // The accented letter has a higher character code than z and so comes last, where a sort by
    // language rules would put it before "zucchini".
    const std::vector<Recipe> recipes {titled(u"1"_s, u"banana bread"_s), titled(u"2"_s, u"\u00c9clair"_s),
        titled(u"3"_s, u"Apple pie"_s), titled(u"4"_s, u"zucchini"_s), titled(u"5"_s, u"apple"_s)};
    EXPECT_EQ(titlesOf(RecipeBookHomeState::filtered(recipes, RecipeBook::cookbook, {}, {})),
        (QStringList {u"apple"_s, u"Apple pie"_s, u"banana bread"_s, u"zucchini"_s, u"\u00c9clair"_s}));
}

// ---- search and filters ----

struct FilterCase {
    // Tells the cases apart in the trace when one of them fails.
    const char* name;
    RecipeShape recipe;
    QString query;
    RecipeBookFilters filters;
    bool kept;
};

TEST(RecipeBookFilters, TheCookBookSearchesAndFiltersAsItsChoosersSay)
{
    // The shared recipe of the text, cuisine, difficulty and diet cases. Cases about times and
    // tags make smaller ones, so that nothing else in the recipe can decide the result.
    const RecipeShape pasta {.title = u"Pesto Pasta"_s, .prep = 10, .tags = {u"Dinner"_s, u"Party Food"_s},
        .ingredients = {u"Fresh Basil"_s, u"Spaghetti"_s}, .cuisine = u"Italian"_s, .difficulty = u"Easy"_s,
        .diets = {u"Vegetarian"_s}};
    // The limit applies to preparation and cooking together and includes its own value: 20 + 15 =
    // 35 fails a maximum of 30, and cooking for exactly 30 passes. One missing time counts as
    // nothing, but a recipe with neither time is dropped. Tags must equal the meal time as a
    // whole, in any letter case, while the search text may stand anywhere in a title, ingredient
    // or tag.
    const std::vector<FilterCase> cases {
        {"query trimmed", pasta, u"pasta"_s, {}, true},
        {"query in an ingredient", pasta, u"basil"_s, {}, true},
        {"query in a tag", pasta, u"party"_s, {}, true},
        {"query nowhere", pasta, u"curry"_s, {}, false},
        {"cuisine equal", pasta, {}, {.cuisine = u"Italian"_s}, true},
        {"cuisine is not containment", pasta, {}, {.cuisine = u"Ital"_s}, false},
        {"difficulty equal", pasta, {}, {.difficulty = u"Easy"_s}, true},
        {"difficulty other", pasta, {}, {.difficulty = u"Hard"_s}, false},
        {"diet listed", pasta, {}, {.diet = u"Vegetarian"_s}, true},
        {"diet not listed", pasta, {}, {.diet = u"Vegan"_s}, false},
        {"max 30, prep 10 only", {.title = u"a"_s, .prep = 10}, {}, {.maxMinutes = 30}, true},
        {"max 30, prep 20 and cook 15", {.title = u"a"_s, .prep = 20, .cook = 15}, {}, {.maxMinutes = 30}, false},
        {"max 30, no times", {.title = u"a"_s}, {}, {.maxMinutes = 30}, false},
        {"max 30, cook 30 only", {.title = u"a"_s, .cook = 30}, {}, {.maxMinutes = 30}, true},
        {"meal time in lower case", {.title = u"a"_s, .tags = {u"party food"_s}}, {}, {.mealTime = u"Party Food"_s},
            true},
        {"meal time only contained", {.title = u"a"_s, .tags = {u"party food ideas"_s}}, {},
            {.mealTime = u"Party Food"_s}, false},
        {"all together", pasta, u"spag"_s,
            {.cuisine = u"Italian"_s, .difficulty = u"Easy"_s, .maxMinutes = 15, .diet = u"Vegetarian"_s,
                .mealTime = u"dinner"_s},
            true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, so no filter or search text is left over from the one
        // before.
        RecipeBookHomeState state(RecipeBook::cookbook);
        // The Mine tab holds this one recipe, so its visible size of 1 or 0 is the answer. Cases
        // without a query end up with a text of three blanks, which must narrow nothing.
        state.applyMine({recipeOf(c.recipe)});
        // The field's text, as typed with blanks around it.
        state.setQueryText(u"  "_s + c.query + u" "_s);
        state.setFilter(RecipeFilterField::cuisine, c.filters.cuisine);
        state.setFilter(RecipeFilterField::difficulty, c.filters.difficulty);
        // Filters are set as text, whichever the field, so the minutes go in as digits; no value
        // clears the filter.
        state.setFilter(RecipeFilterField::maxMinutes,
            c.filters.maxMinutes ? std::optional<QString>(QString::number(*c.filters.maxMinutes)) : std::nullopt);
        state.setFilter(RecipeFilterField::diet, c.filters.diet);
        state.setFilter(RecipeFilterField::mealTime, c.filters.mealTime);
        // Reads the filters back as a whole. A value stored under the wrong field, or minutes not
        // turned back into a number, shows here and not just as a strange result below.
        EXPECT_EQ(state.filters(), c.filters);
        EXPECT_EQ(state.visible(RecipeBookTab::mine).size(), c.kept ? 1u : 0u);
    }
}

TEST(RecipeBookFilters, TheCocktailBookReadsSpiritTypeAndPreparationTime)
{
    // In this book the cuisine field holds the spirit and the meal-time filter looks for the type
    // of drink among the tags.
    const RecipeShape highball {.title = u"Gin Highball"_s, .prep = 5, .tags = {u"long drink"_s},
        .ingredients = {u"Gin"_s, u"Tonic"_s}, .cuisine = u"Gin"_s, .difficulty = u"Easy"_s, .diets = {u"Vegan"_s}};
    // Cooking for 3 minutes is below each of the limits tried, yet the recipe is dropped every
    // time: without a preparation time there is nothing to compare.
    const RecipeShape cookOnly {.title = u"Mulled wine"_s, .cook = 3};
    // Preparation alone counts against the limit. With 5 minutes of it a maximum of 5 keeps the
    // drink even if it cooks for 60, while 12 fails a maximum of 10 with no cooking at all.
    const std::vector<FilterCase> cases {
        {"spirit equal", highball, {}, {.cuisine = u"Gin"_s}, true},
        {"spirit other", highball, {}, {.cuisine = u"Rum"_s}, false},
        {"type Long Drink in lower case", highball, {}, {.mealTime = u"Long Drink"_s}, true},
        {"type other", highball, {}, {.mealTime = u"Shooter"_s}, false},
        {"max prep 5 keeps prep 5", highball, {}, {.maxMinutes = 5}, true},
        {"cook only dropped by 5", cookOnly, {}, {.maxMinutes = 5}, false},
        {"cook only dropped by 10", cookOnly, {}, {.maxMinutes = 10}, false},
        {"cook only dropped by 15", cookOnly, {}, {.maxMinutes = 15}, false},
        {"cook only dropped by 30", cookOnly, {}, {.maxMinutes = 30}, false},
        {"prep over the max", {.title = u"a"_s, .prep = 12, .cook = 0}, {}, {.maxMinutes = 10}, false},
        {"cook time plays no part", {.title = u"a"_s, .prep = 5, .cook = 60}, {}, {.maxMinutes = 5}, true},
        {"diet", highball, {}, {.diet = u"Vegan"_s}, true},
        {"query in an ingredient", highball, u"tonic"_s, {}, true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks the static matcher directly, so neither a stored filter nor the search field of a
        // state takes part.
        EXPECT_EQ(RecipeBookHomeState::matches(recipeOf(c.recipe), RecipeBook::cocktailbook, c.query, c.filters), c.kept);
    }
}

TEST(RecipeBookFilters, ChoosersOfEachBookInTheirOrderWithTheirFirstEntries)
{
    // Hint and first entry are joined into one string for each chooser, so a single comparison
    // covers the wording and the order.
    QStringList cook;
    for (const RecipeFilterChooser& c : RecipeBookHomeState::choosers(RecipeBook::cookbook))
        cook << c.hint + u'/' + c.anyText;
    EXPECT_EQ(cook, (QStringList {u"Cuisine/Any cuisine"_s, u"Difficulty/Any difficulty"_s, u"Max time/Any time"_s,
                        u"Dietary/Any diet"_s, u"Meal time/Any meal time"_s}));
    QStringList cocktail;
    for (const RecipeFilterChooser& c : RecipeBookHomeState::choosers(RecipeBook::cocktailbook))
        cocktail << c.hint + u'/' + c.anyText;
    // Type stands second here and pushes the difficulty to third place, whereas the cook book has
    // it second. Code that picks a chooser by position must know the book.
    EXPECT_EQ(cocktail, (QStringList {u"Spirit/Any spirit"_s, u"Type/Any type"_s, u"Difficulty/Any difficulty"_s,
                            u"Max prep/Any prep time"_s, u"Dietary/Any diet"_s}));
    // A reference into the list that choosers() returns, so that list has to outlive this
    // statement; returned by value, it would leave the reference dangling.
    const RecipeFilterChooser& time = RecipeBookHomeState::choosers(RecipeBook::cookbook)[2];
    // Stops the test before the index below if the list is shorter than expected.
    ASSERT_EQ(time.entries.size(), 4u);
    // The label is for people, the second part is the text setFilter takes: the limit in minutes.
    EXPECT_EQ(time.entries[2], std::make_pair(u"\u2264 1 hour"_s, u"60"_s));
}

// ---- the card ----

TEST(RecipeBookCard, TheShareButtonShowsOnTheOwnersSharedRecipesOutsideGlobal)
{
    struct Case {
        const char* name;
        QString owner;
        AccessLevel level;
        RecipeBookTab tab;
        bool shown;
    };
    // Three conditions have to hold together: the user owns the recipe, it is not private, and the
    // tab is not Global. Each of the last three cases breaks just one of them.
    const std::vector<Case> cases {
        {"own household in All", u"me"_s, AccessLevel::household, RecipeBookTab::all, true},
        {"own specific in Mine", u"me"_s, AccessLevel::specific, RecipeBookTab::mine, true},
        {"own published in Shared", u"me"_s, AccessLevel::published, RecipeBookTab::shared, true},
        {"own published in Global", u"me"_s, AccessLevel::published, RecipeBookTab::global, false},
        {"own private in Mine", u"me"_s, AccessLevel::private_, RecipeBookTab::mine, false},
        {"someone else's in Shared", u"bob"_s, AccessLevel::specific, RecipeBookTab::shared, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recipe r = recipeOf({.title = u"t"_s, .owner = c.owner, .level = c.level});
        EXPECT_EQ(RecipeBookHomeState::showsShareButton(r, u"me"_s, c.tab), c.shown);
    }
}

TEST(RecipeBookCard, ThePlaceholderIconFollowsTheFirstMealTagAndTheTimerChipEachBooksTime)
{
    struct Case {
        QStringList tags;
        RecipeBook book;
        QString icon;
    };
    // The first tag that names a meal decides, in any letter case: "quick" is passed over for
    // "DESSERT", and Dinner wins over the Dessert after it. Without such a tag the icon is
    // "restaurant". The cocktail book shows its own icon even for a recipe tagged Dinner.
    const std::vector<Case> icons {
        {{u"Dinner"_s, u"Dessert"_s}, RecipeBook::cookbook, u"dinner_dining"_s},
        {{u"quick"_s, u"DESSERT"_s}, RecipeBook::cookbook, u"cake"_s},
        {{u"Breakfast"_s}, RecipeBook::cookbook, u"free_breakfast"_s},
        {{u"summer"_s}, RecipeBook::cookbook, u"restaurant"_s},
        {{}, RecipeBook::cookbook, u"restaurant"_s},
        {{u"Dinner"_s}, RecipeBook::cocktailbook, u"local_bar"_s},
    };
    for (const Case& c : icons) {
        SCOPED_TRACE(c.tags.join(u',').toStdString());
        EXPECT_EQ(RecipeBookHomeState::cardIconName(recipeOf({.title = u"t"_s, .tags = c.tags}), c.book), c.icon);
    }
    // The cook book adds both times, 10 + 15 = 25 minutes, and writes 75 as one hour and a
    // quarter. The cocktail book reads the preparation alone, so the same recipe shows 10m and one
    // with just a cooking time has no timer.
    const Recipe both = recipeOf({.title = u"t"_s, .prep = 10, .cook = 15});
    const Recipe cookOnly = recipeOf({.title = u"t"_s, .cook = 75});
    const Recipe none = recipeOf({.title = u"t"_s});
    EXPECT_EQ(RecipeBookHomeState::timerText(both, RecipeBook::cookbook), u"25m"_s);
    EXPECT_EQ(RecipeBookHomeState::timerText(cookOnly, RecipeBook::cookbook), u"1h 15m"_s);
    EXPECT_EQ(RecipeBookHomeState::timerText(none, RecipeBook::cookbook), std::nullopt);
    EXPECT_EQ(RecipeBookHomeState::timerText(both, RecipeBook::cocktailbook), u"10m"_s);
    EXPECT_EQ(RecipeBookHomeState::timerText(cookOnly, RecipeBook::cocktailbook), std::nullopt);
    // The chips come in the order time, servings, difficulty.
    QStringList chips;
    for (const RecipeMetaChip& chip : recipeMetaChips(recipeOf({.title = u"t"_s, .cook = 75, .difficulty = u"Hard"_s}),
             RecipeBook::cookbook))
        chips << chip.text;
    EXPECT_EQ(chips, (QStringList {u"1h 15m"_s, u"4 servings"_s, u"Hard"_s}));
}

// ---- the menu and the metadata update ----

TEST(RecipeBookMenu, EntriesFollowTheBookAndItsFlag)
{
    // Joins each entry's value with its text. The value is what runMenuEntry takes, so both are
    // pinned.
    const auto texts = [](RecipeBook book, bool flag) {
        QStringList out;
        for (const RecipeBookMenuEntry& e : RecipeBookHomeState::menuEntries(book, flag))
            out << e.value + u'=' + e.text;
        return out;
    };
    EXPECT_EQ(texts(RecipeBook::cookbook, false),
        (QStringList {u"nlp=Import from text / URL / image"_s, u"sync=Sync recipe metadata"_s}));
    EXPECT_EQ(texts(RecipeBook::cookbook, true), (QStringList {u"nlp=Import from text / URL / image"_s,
                                                     u"sync=Sync recipe metadata"_s, u"admin=Cookbook Admin"_s}));
    EXPECT_EQ(texts(RecipeBook::cocktailbook, false), (QStringList {u"nlp=Import from text / URL"_s}));
    // The flag adds the administration entry at the end and leaves the others in place. This book
    // has no metadata entry, flag or not, and its import offers no images.
    EXPECT_EQ(texts(RecipeBook::cocktailbook, true),
        (QStringList {u"nlp=Import from text / URL"_s, u"admin=Cocktail Book Admin"_s}));
}

TEST(RecipeBookMenu, TheMetadataUpdateShowsProgressThenItsBanner)
{
    struct Case {
        const char* name;
        // No counts means that the update throws instead of returning.
        std::optional<RecipeMetadataCounts> counts;
        QString banner;
    };
    const std::vector<Case> cases {
        {"none skipped", RecipeMetadataCounts {.skipped = 0, .updated = 3}, u"Updated 3 recipes"_s},
        {"some skipped", RecipeMetadataCounts {.skipped = 64, .updated = 3}, u"Updated 3 recipes (64 not matched)"_s},
        {"one skipped", RecipeMetadataCounts {.skipped = 1, .updated = 0}, u"Updated 0 recipes (1 not matched)"_s},
        {"failure", std::nullopt, u"Sync failed: Not signed in"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecipeBookHomeState state(RecipeBook::cookbook);
        // The three prompts write into one list, so the comparison at the end checks their order
        // as well as their texts.
        QStringList seen;
        RecipeBookHomePrompts prompts;
        prompts.showBanner = [&seen](BannerRequest r) { seen << u"banner: "_s + r.text; };
        prompts.showSyncProgress = [&seen] { seen << u"progress"_s; };
        prompts.closeSyncProgress = [&seen] { seen << u"closed"_s; };
        state.setPrompts(prompts);
        RecipeBookHomeSources sources;
        const std::optional<RecipeMetadataCounts> counts = c.counts;
        // The co_return makes this lambda a coroutine, so the exception is kept in its task and
        // comes out where the task is awaited, not at the call.
        sources.applyMetadata = [counts]() -> QCoro::Task<RecipeMetadataCounts> {
            if (!counts)
                throw std::runtime_error("Not signed in");
            RecipeMetadataCounts out = *counts;
            co_return out;
        };
        state.setSources(sources);
        await(state.syncMetadata());
        // The progress is closed before the banner shows, after a failure too; otherwise it would
        // stay open over the screen.
        EXPECT_EQ(seen, (QStringList {u"progress"_s, u"closed"_s, u"banner: "_s + c.banner}));
    }
}

// ---- the cocktail book's Shared merge ----

TEST(RecipeBookSharedMerge, AStaleMergeFinishingLastLeavesTheFresherList)
{
    RecipeBookHomeState state(RecipeBook::cocktailbook);
    // Each gate holds back one editable read until the test opens it, which fixes the order in
    // which the two merges finish.
    testing_support::TestGate first;
    testing_support::TestGate second;
    int reads = 0;
    RecipeBookHomeSources sources;
    // The first merge's editable read answers only after the second's.
    sources.firstEditable = [&]() -> QCoro::Task<std::vector<Recipe>> {
        // Goes by the order of the calls: the first read gets the first gate and the old id, the
        // next one the second gate and the new id.
        const bool older = reads++ == 0;
        // The gate and the id are passed as parameters, not captured. A coroutine copies its
        // parameters into its own frame, but captures live in the lambda object, which is gone by
        // the time the gate opens.
        return [](testing_support::TestGate* gate, QString id) -> QCoro::Task<std::vector<Recipe>> {
            co_await qCoro(gate, &testing_support::TestGate::opened);
            std::vector<Recipe> out {titled(id, u"Editable "_s + id)};
            co_return out;
        }(older ? &first : &second, older ? u"e-old"_s : u"e-new"_s);
    };
    state.setSources(sources);

    auto stale = std::make_shared<bool>(false);
    auto fresh = std::make_shared<bool>(false);
    // Awaits a task and then sets its flag. It captures nothing and takes both by value, so they
    // live in the coroutine's frame for as long as it waits.
    const auto track = [](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await std::move(task);
        *done = true;
    };
    // Both merges are started before a gate opens, so both are waiting when the newer one is let
    // through.
    auto older = track(state.mergeShared({titled(u"old"_s, u"Old delivery"_s)}), stale);
    auto newer = track(state.mergeShared({titled(u"new"_s, u"New delivery"_s)}), fresh);
    second.open();
    ASSERT_TRUE(waitUntil([&] { return *fresh; }));
    // The newer merge sets the list while the older is still waiting.
    EXPECT_EQ(idsOf(state.shared()), (QStringList {u"new"_s, u"e-new"_s}));
    first.open();
    // Waits until the older merge has run to its end. Checking earlier would prove nothing, as it
    // would not have had its chance to overwrite the list.
    ASSERT_TRUE(waitUntil([&] { return *stale; }));
    EXPECT_EQ(idsOf(state.shared()), (QStringList {u"new"_s, u"e-new"_s}));
    // The count on the tab follows the kept list: one recipe from the delivery and one from the
    // editable read.
    EXPECT_EQ(state.tabTexts()[2], u"Shared (2)"_s);
}

TEST(RecipeBookSharedMerge, JoinsViewerEditorAndHouseholdPartsOnceEach)
{
    RecipeBookHomeState state(RecipeBook::cocktailbook);
    RecipeBookHomeSources sources;
    // Answers at once with two recipes, one of which is also in the delivery below.
    sources.firstEditable = []() -> QCoro::Task<std::vector<Recipe>> {
        return []() -> QCoro::Task<std::vector<Recipe>> {
            std::vector<Recipe> out {titled(u"both"_s, u"Both"_s), titled(u"e"_s, u"Editor"_s)};
            co_return out;
        }();
    };
    state.setSources(sources);
    // Without households the household part is empty and not read.
    await(state.mergeShared({titled(u"v"_s, u"Viewer"_s), titled(u"both"_s, u"Both"_s)}));
    // The delivered recipes keep their order and come first, then the editable ones not yet in the
    // list, so 2 + 2 gives three.
    EXPECT_EQ(idsOf(state.shared()), (QStringList {u"v"_s, u"both"_s, u"e"_s}));
}

// ---- over a real local store ----

namespace {

// Queries of the households fail, as a store that refuses them would;
// everything else goes through.
class RecipeHomeHouseholdFailingEngine final : public PassThroughEngine {
public:
    using PassThroughEngine::PassThroughEngine;

    // As this is a coroutine, the error travels in the returned task like that of a real store and
    // surfaces where the query is awaited.
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        // Compares the whole path, so queries of recipes and cocktails pass through and one test
        // can see a failed part next to working ones.
        if (query.collectionPath == u"households"_s)
            throw docstore::StoreError::unavailable(u"the households cannot be reached"_s);
        co_return co_await PassThroughEngine::runQuery(std::move(query));
    }
};

// The time of the last change is fixed, so a test can tell an untouched document from one that was
// written again. The access map is stored as given, which lets a case leave out a key on purpose.
Map recipeDoc(const QString& owner, const QString& title, const Map& access)
{
    return Map {{u"ownerId"_s, owner}, {u"title"_s, title}, {u"access"_s, access},
        {u"updatedAt"_s, docstore::Timestamp {1700000000, 0}}};
}

class RecipeBookHomeStore : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(u"bob@example.com"_s).uid;
        cara_ = signUp(u"cara@example.com"_s).uid;
        // Signed up last, because the tests start their states without naming a user and expect
        // the recipes and roles of me_; this has to be the account left signed in.
        me_ = signUp(u"me@example.com"_s).uid;
    }

    // The app's store refuses queries of the households from now on.
    void useCookbookHouseholdFailingStore()
    {
        // Registered under the store's usual name and over the fixture's own file, so documents
        // put before the switch can still be read. It has to happen before a state starts, since
        // its first reads should already meet the failure.
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore),
            std::make_shared<docstore::DocumentStore>(std::make_shared<RecipeHomeHouseholdFailingEngine>(filePath())));
    }

    // The prompt captures the fixture, so it is for states that live inside the test body. The
    // progress prompts stay unset.
    RecipeBookHomePrompts recordingPrompts()
    {
        RecipeBookHomePrompts prompts;
        prompts.showBanner = [this](BannerRequest r) { banners_ << r.text; };
        return prompts;
    }

    QString me_, bob_, cara_;
    // Gathers the banners of the whole test; a test that starts several states clears it between
    // them.
    QStringList banners_;
};

} // namespace

TEST_F(RecipeBookHomeStore, TheCookBookRepairsItsHouseholdRecipesForNewMembers)
{
    // The members include the owner, who must not turn up among the viewers of the repaired
    // recipe.
    put(u"households/h1"_s, Map {{u"name"_s, "Home"}, {u"members"_s, textList({me_, bob_, cara_})}});
    // Shared before Cara joined, and before the household was recorded.
    put(u"recipes/r1"_s, recipeDoc(me_, u"Soup"_s, Map {{u"level"_s, "household"}, {u"viewerUids"_s, textList({bob_})}}));
    // Another household's, a private one and one already complete stay.
    put(u"recipes/r2"_s, recipeDoc(me_, u"Stew"_s,
        Map {{u"level"_s, "household"}, {u"householdId"_s, "h2"}, {u"viewerUids"_s, textList({bob_})}}));
    // A private recipe has no list of viewers, and the repair must not give it one.
    put(u"recipes/r3"_s, recipeDoc(me_, u"Salad"_s, Map {{u"level"_s, "private"}}));
    put(u"recipes/r4"_s, recipeDoc(me_, u"Pie"_s,
        Map {{u"level"_s, "household"}, {u"householdId"_s, "h1"}, {u"viewerUids"_s, textList({bob_, cara_})}}));

    RecipeBookHomeState state(RecipeBook::cookbook);
    state.setPrompts(recordingPrompts());
    RecipeBookHomeSources sources;
    // Answers the question about the administrator flag with no, without reading a document, so
    // the test is about the households alone.
    sources.loadFlag = [](QString) -> QCoro::Task<bool> { return []() -> QCoro::Task<bool> { co_return false; }(); };
    state.setSources(sources);
    state.start();

    // Watches the stored document, since the repair shows as a write and not in the state. The
    // missing householdId is what makes the change visible.
    ASSERT_TRUE(waitUntil([&] { return read(u"recipes/r1"_s)[u"access"_s].toMap().count(u"householdId"_s) == 1; }));
    const Map r1 = read(u"recipes/r1"_s)[u"access"_s].toMap();
    EXPECT_EQ(r1.at(u"householdId"_s).toString(), u"h1"_s);
    // The viewers are the members without the owner, in the order of the household: Bob stays and
    // Cara is added.
    EXPECT_EQ(strings(r1.at(u"viewerUids"_s)), (QStringList {bob_, cara_}));
    // The household h2 is not one of this user's, so its recipe keeps Bob as the one viewer,
    // although Cara is missing there too.
    EXPECT_EQ(strings(read(u"recipes/r2"_s)[u"access"_s].toMap().at(u"viewerUids"_s)), QStringList {bob_});
    EXPECT_EQ(read(u"recipes/r3"_s)[u"access"_s].toMap().count(u"viewerUids"_s), 0u);
    // Untouched: its updatedAt is still the one it was written with.
    EXPECT_EQ(read(u"recipes/r4"_s)[u"updatedAt"_s].asTimestamp(), (docstore::Timestamp {1700000000, 0}));
    EXPECT_EQ(state.householdIds(), QStringList {u"h1"_s});
    // The user's own recipes all arrive, whatever their access level, so private and household
    // ones count alike.
    ASSERT_TRUE(waitUntil([&] { return state.mine().size() == 4; }));
    // An empty list shows that the streams and the repair ran without reporting a failure.
    EXPECT_TRUE(banners_.isEmpty());
}

TEST_F(RecipeBookHomeStore, BothBooksReportAFailedHouseholdReadAndTheCocktailBookStillSharesViewersAndEditors)
{
    // One cocktail reaches the user as a viewer and the other as an editor, so each of the two
    // parts of the Shared list brings one.
    put(u"cocktails/c1"_s, recipeDoc(bob_, u"Shared Sour"_s, Map {{u"level"_s, "specific"}, {u"viewerUids"_s, textList({me_})}}));
    put(u"cocktails/c2"_s, recipeDoc(cara_, u"Edited Fizz"_s, Map {{u"level"_s, "specific"}, {u"editorUids"_s, textList({me_})}}));
    // The documents above are written first; from here on the store refuses the households.
    useCookbookHouseholdFailingStore();
    for (const RecipeBook book : {RecipeBook::cookbook, RecipeBook::cocktailbook}) {
        SCOPED_TRACE(book == RecipeBook::cookbook ? "cook book" : "cocktail book");
        // The banners belong to the fixture. Without this the second book would pass on the banner
        // of the first.
        banners_.clear();
        RecipeBookHomeState state(book);
        state.setPrompts(recordingPrompts());
        state.start();
        ASSERT_TRUE(waitUntil([&] { return !banners_.isEmpty(); }));
        // Compares the beginning alone, as the rest of the text comes from the error.
        EXPECT_TRUE(banners_.first().startsWith(u"Could not load households: "_s)) << banners_.first().toStdString();
        if (book == RecipeBook::cocktailbook) {
            // The failed household part is left out, and the merge still completes with the other
            // two, the viewer's recipe first.
            ASSERT_TRUE(waitUntil([&] { return state.shared().size() == 2; }));
            EXPECT_EQ(idsOf(state.shared()), (QStringList {u"c1"_s, u"c2"_s}));
        }
    }
}

TEST_F(RecipeBookHomeStore, AnEditorOfTheCocktailBookGetsItsAdminEntry)
{
    // The user is an editor here and not among the admins, which is what tells the rules of the
    // two books apart.
    put(u"app_config/cocktailbook_roles"_s, Map {{u"admins"_s, textList({bob_})}, {u"editors"_s, textList({me_})}});
    RecipeBookHomeState cocktail(RecipeBook::cocktailbook);
    cocktail.start();
    // No sources are set, so the state finds out about the flag by its own means from the document
    // above.
    ASSERT_TRUE(waitUntil([&] { return cocktail.flag(); }));
    EXPECT_EQ(cocktail.menuEntries().back().text, u"Cocktail Book Admin"_s);

    // An editor of the cocktail book is no administrator of the cook book.
    put(u"app_config/cookbook_roles"_s, Map {{u"admins"_s, textList({bob_})}, {u"editors"_s, textList({me_})}});
    RecipeBookHomeState cook(RecipeBook::cookbook);
    // The flag is false before the check has run as well, so the test needs its own sign that the
    // question was answered. Without it the expectation of false could pass too early.
    bool answered = false;
    RecipeBookHomeSources sources;
    sources.loadFlag = [&answered](QString uid) -> QCoro::Task<bool> {
        // The id and the pointer are parameters so that they stay valid across the await; the
        // outer lambda's own parameter is gone once it returns.
        return [](QString id, bool* done) -> QCoro::Task<bool> {
            const bool admin = co_await CookbookAdminService::isAdmin(id);
            *done = true;
            co_return admin;
        }(std::move(uid), &answered);
    };
    cook.setSources(sources);
    cook.start();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(cook.flag());
    // Import and metadata update, without the administration entry.
    EXPECT_EQ(cook.menuEntries().size(), 2u);
}

TEST_F(RecipeBookHomeStore, TheCocktailBookNamesTheListWhoseStreamFailed)
{
    RecipeBookHomeState state(RecipeBook::cocktailbook);
    state.setPrompts(recordingPrompts());
    // Set before the start, so there is a list that a failing stream could wrongly empty.
    state.applyMine({titled(u"kept"_s, u"Kept"_s, me_)});
    // Has to come before start(), so that the first reads of the streams already fail.
    setReadsFail(true);
    state.start();
    // Looks for a banner by how it begins and wherever it stands in the list, since the failures
    // may be reported in any order and end with the text of the error.
    const auto bannerStarting = [this](const QString& start) {
        return std::any_of(banners_.begin(), banners_.end(), [&](const QString& b) { return b.startsWith(start); });
    };
    ASSERT_TRUE(waitUntil([&] { return bannerStarting(u"My Cocktails failed to load: "_s); }));
    ASSERT_TRUE(waitUntil([&] { return bannerStarting(u"Global failed to load: "_s); }));
    ASSERT_TRUE(waitUntil([&] { return bannerStarting(u"Could not load households: "_s); }));
    // The list keeps what it had.
    EXPECT_EQ(idsOf(state.mine()), QStringList {u"kept"_s});
}

TEST_F(RecipeBookHomeStore, CoversAreReadOnceInTheBackgroundAndAFailedOneIsNotAskedAgain)
{
    // Wider than high and larger than a card needs, so both the square crop and the reduction in
    // size can be seen in the result.
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    await(storage_->putData(u"recipe_images/shot/r1/cover.jpg"_s, jpeg, u"image/jpeg"_s));
    const QString address = await(storage_->downloadUrl(u"recipe_images/shot/r1/cover.jpg"_s));
    // An address with nothing stored behind it, for the read that must fail.
    const QString broken = address + u"-missing"_s;

    RecipeCoverCache cache;
    QStringList ready;
    QObject::connect(&cache, &RecipeCoverCache::coverReady, [&ready](const QString& a) { ready << a; });
    // The first call returns an empty image at once and starts the read; coverReady tells later
    // that the address is settled.
    EXPECT_TRUE(cache.cover(address).isNull());
    EXPECT_TRUE(cache.cover(broken).isNull());
    // Asked again, whether or not the first read has ended: still one
    // read (the reads run elsewhere and may already be done).
    cache.cover(address);
    // One signal for each address: a failed read reports as well, so a waiting card can stop
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 2; }));
    const QImage kept = cache.cover(address);
    ASSERT_FALSE(kept.isNull());
    // Cropped square and kept small.
    EXPECT_EQ(kept.width(), kept.height());
    EXPECT_LE(kept.width(), RecipeCoverCache::kKeptSide);
    EXPECT_TRUE(cache.hasFailed(broken));
    // Asking for the failed address again gives an empty image and must not start another read.
    EXPECT_TRUE(cache.cover(broken).isNull());
    // Gives a signal from an unwanted second read the chance to arrive before the count is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), 2);
}

// ---- what a person sees ----

namespace {

class RecipeBookHomeScreenTest : public RecipeBookHomeStore {
protected:
    void TearDown() override
    {
        // The responder and the banner queue are shared by the whole process. A responder left
        // behind could refer to variables of a finished test, and a banner could show up in the
        // next one.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        // Comes last, so the store is still there while dialogs and banners are cleared away.
        RecipeBookHomeStore::TearDown();
    }

    // Gives a shown screen of fixed size, which the scroll positions and the clicks on cards rely
    // on. The caller owns it.
    template <typename Screen>
    std::unique_ptr<Screen> open()
    {
        auto screen = std::make_unique<Screen>();
        // Has to come before show(), which would otherwise start the streams. The lists then hold
        // what the test applies and nothing from the store.
        screen->setStartsOnShow(false);
        screen->resize(1000, 800);
        screen->show();
        return screen;
    }

    // Reads the model behind the cards, so the result is what the tab, the search and the filters
    // leave, in the order shown.
    static QStringList shownTitles(const RecipeBookHomeScreen& screen)
    {
        QStringList out;
        for (int row = 0; row < screen.cardModel()->rowCount(); ++row)
            out << screen.cardModel()->recipeAt(row)->title;
        return out;
    }
};

} // namespace

TEST_F(RecipeBookHomeScreenTest, TheCookBookSearchesAndFiltersItsCardsWhileTheTabsKeepTheirCounts)
{
    auto screen = open<CookbookHomeScreen>();
    RecipeBookHomeState* state = screen->state();
    state->applyMine({recipeOf({.id = u"a"_s, .title = u"Pesto Pasta"_s, .owner = me_, .prep = 10,
                          .ingredients = {u"Fresh Basil"_s}, .difficulty = u"Easy"_s}),
        recipeOf({.id = u"b"_s, .title = u"Beef Stew"_s, .owner = me_, .cook = 120, .difficulty = u"Hard"_s})});
    EXPECT_EQ(screen->tabBar()->tabText(0), u"All (2)"_s);
    // Sorted by title, not in the order they were applied.
    EXPECT_EQ(shownTitles(*screen), (QStringList {u"Beef Stew"_s, u"Pesto Pasta"_s}));

    EXPECT_FALSE(screen->clearSearchAction()->isVisible());
    // The title does not contain the word; the match comes from the ingredient, after the blanks
    // have been trimmed.
    screen->searchField()->setText(u" basil "_s);
    EXPECT_EQ(shownTitles(*screen), QStringList {u"Pesto Pasta"_s});
    EXPECT_TRUE(screen->clearSearchAction()->isVisible());
    EXPECT_EQ(screen->tabBar()->tabText(0), u"All (2)"_s);
    screen->clearSearchAction()->trigger();
    EXPECT_EQ(screen->searchField()->text(), QString());
    // Clearing the field must reach the state as well, or the list would stay narrowed beside an
    // empty field.
    EXPECT_EQ(state->query(), QString());

    EXPECT_FALSE(screen->filterPanel()->isVisible());
    EXPECT_FALSE(screen->filterDot()->isVisible());
    screen->filterButton()->click();
    ASSERT_TRUE(screen->filterPanel()->isVisible());
    // The second chooser of the cook book is the difficulty.
    QComboBox* difficulty = screen->choosers()[1];
    EXPECT_EQ(difficulty->itemText(0), u"Any difficulty"_s);
    difficulty->setCurrentIndex(3);
    // Qt emits activated for a choice made by a person but not for setCurrentIndex, so the test
    // has to send the signal itself.
    emit difficulty->activated(3);
    EXPECT_EQ(state->filters().difficulty, u"Hard"_s);
    EXPECT_TRUE(screen->filterDot()->isVisible());
    EXPECT_EQ(shownTitles(*screen), QStringList {u"Beef Stew"_s});
    screen->clearFiltersButton()->click();
    EXPECT_FALSE(screen->filterDot()->isVisible());
    // Clearing the filters also puts the chooser back on its first entry; otherwise it would go on
    // showing "Hard".
    EXPECT_EQ(difficulty->currentIndex(), 0);

    // An empty tab says so.
    screen->tabBar()->setCurrentIndex(3);
    // Both recipes were applied to Mine, so the Global tab has none.
    EXPECT_TRUE(screen->showsEmptyText());
    EXPECT_EQ(screen->emptyLabel()->text(), u"No published recipes yet"_s);
    EXPECT_EQ(screen->newButton()->text(), u"New Recipe"_s);
}

TEST_F(RecipeBookHomeScreenTest, ADeliveryKeepsTheReadersPlaceWhileAnotherTabStartsAtItsTop)
{
    auto screen = open<CookbookHomeScreen>();
    std::vector<Recipe> many;
    // The numbers are padded to two digits, so that sorting by title gives the same order as
    // counting.
    for (int i = 0; i < 60; ++i)
        many.push_back(titled(u"r%1"_s.arg(i, 2, 10, QChar(u'0')), u"Recipe %1"_s.arg(i, 2, 10, QChar(u'0')), me_));
    screen->state()->applyMine(many);
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    bar->setValue(900);
    // A scroll bar limits its value to its range, so this proves that 60 cards are long enough for
    // the position to mean anything.
    ASSERT_EQ(bar->value(), 900);
    // Sorts after "Recipe 59" and is added at the end, so the cards above keep their places and
    // the old position still shows the same ones.
    screen->state()->applyGlobal({titled(u"zz"_s, u"Zucchini fritters"_s)});
    EXPECT_EQ(bar->value(), 900);
    screen->tabBar()->setCurrentIndex(1);
    // The place belongs to the tab that was being read; a different tab holds another list and
    // starts at the top.
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(RecipeBookHomeScreenTest, TheMenuOffersWhatTheFlagAllows)
{
    auto screen = open<CookbookHomeScreen>();
    // Builds the menu anew on each call, so a changed flag shows in the next one. The caller owns
    // the menu, hence the unique_ptr.
    const auto entries = [&] {
        std::unique_ptr<QMenu> menu(screen->buildMenu());
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text();
        return out;
    };
    EXPECT_EQ(entries(), (QStringList {u"Import from text / URL / image"_s, u"Sync recipe metadata"_s}));
    screen->state()->applyFlag(true);
    EXPECT_EQ(entries().last(), u"Cookbook Admin"_s);
}

TEST_F(RecipeBookHomeScreenTest, TheCocktailInspirationTabHidesSearchAndKeepsItForTheOtherTabs)
{
    auto screen = open<CocktailBookHomeScreen>();
    RecipeBookHomeState* state = screen->state();
    state->applyMine({titled(u"a"_s, u"Negroni"_s, me_), titled(u"b"_s, u"Mojito"_s, me_)});
    // Set before the tab is changed, so there is a search and an open filter panel to hide and
    // bring back.
    screen->searchField()->setText(u"neg"_s);
    screen->filterButton()->click();
    // Stops here if the fifth tab is missing, since the checks below go by its index.
    ASSERT_EQ(screen->tabBar()->count(), 5);
    EXPECT_EQ(screen->tabBar()->tabText(4), u"Inspiration"_s);

    screen->tabBar()->setCurrentIndex(4);
    EXPECT_FALSE(screen->searchRow()->isVisible());
    EXPECT_FALSE(screen->filterPanel()->isVisible());
    EXPECT_FALSE(screen->newButton()->isVisible());
    EXPECT_NE(screen->inspirationTab(), nullptr);

    screen->tabBar()->setCurrentIndex(1);
    EXPECT_TRUE(screen->searchRow()->isVisible());
    // The panel was open before, so it opens again, and the search text still narrows the list to
    // one of the two cocktails.
    EXPECT_TRUE(screen->filterPanel()->isVisible());
    EXPECT_EQ(screen->searchField()->text(), u"neg"_s);
    EXPECT_EQ(shownTitles(*screen), QStringList {u"Negroni"_s});
    EXPECT_EQ(screen->newButton()->text(), u"New Cocktail"_s);
}

TEST_F(RecipeBookHomeScreenTest, ACardsShareButtonAndItsMenuAskForSharingOnlyWhereOffered)
{
    auto screen = open<CookbookHomeScreen>();
    Recipe shared = recipeOf({.id = u"s"_s, .title = u"Shared Soup"_s, .owner = me_, .level = AccessLevel::published});
    // The same published recipe goes into Mine and Global, so the All tab and the Global tab show
    // the same card under different rules.
    screen->state()->applyMine({shared});
    screen->state()->applyGlobal({shared});
    RecipeCardDelegate* delegate = screen->cardDelegate();
    const QModelIndex first = screen->cardModel()->index(0);
    // Asks for the index on each call, because the model changes its rows with the tab.
    const auto entries = [&] {
        QStringList out;
        for (const RowAction& a : delegate->rowActions(screen->cardModel()->index(0)))
            out << a.text;
        return out;
    };
    EXPECT_EQ(entries(), (QStringList {u"Open"_s, u"Share"_s}));
    // The geometry for painting and for clicks tells which marks a card has: a part that is not
    // shown has an invalid rectangle. A published recipe carries the globe and not the people
    // mark.
    const RecipeCardLayout layout = RecipeCardDelegate::layoutOf(screen->listView()->visualRect(first), *screen->cardModel(), 0);
    EXPECT_TRUE(layout.share.isValid());
    EXPECT_TRUE(layout.globe.isValid());
    EXPECT_FALSE(layout.people.isValid());

    screen->tabBar()->setCurrentIndex(3);
    // The Global tab withholds sharing even from the owner, in the menu as well as on the card.
    EXPECT_EQ(entries(), QStringList {u"Open"_s});
    EXPECT_FALSE(RecipeCardDelegate::layoutOf(screen->listView()->visualRect(first), *screen->cardModel(), 0).share.isValid());
}

// The targets of the next screens are placeholders here: their builders
// record what the home hands them.
class RecipeBookHomeNavigation : public RecipeBookHomeScreenTest {
protected:
    // The fixture's store and user come first; then the navigator gets a stack to push on. The
    // label is the root that popUntilRoot leaves standing.
    void SetUp() override
    {
        RecipeBookHomeScreenTest::SetUp();
        stack_.resize(1000, 800);
        stack_.addWidget(new QLabel(u"root"_s));
        Navigator::instance().attach(&stack_);
        stack_.show();
        for (const QString& name : {screens::kCookbookRecipeDetail, screens::kRecipeNlpImport, screens::kCocktailbookAdmin}) {
            // Replaces the real builder for this name. The lambda holds a pointer to the fixture,
            // so it must be gone from the registry before the fixture is.
            ScreenRegistry::instance().setBuilder(name, [this, name](const QVariantMap& params) -> QWidget* {
                opened_.emplace_back(name, params);
                return new QLabel(name);
            });
        }
    }
    // Undoes the setup in an order that matters: the screens are closed while the stack is still
    // attached, then the navigator lets go of it, and the placeholders are removed before the
    // fixture they point to ends.
    void TearDown() override
    {
        Navigator::instance().popUntilRoot();
        QCoreApplication::processEvents();
        Navigator::instance().attach(nullptr);
        for (const QString& name : {screens::kCookbookRecipeDetail, screens::kRecipeNlpImport, screens::kCocktailbookAdmin})
            ScreenRegistry::instance().setBuilder(name, {});
        // Puts the real builders back, since the registry is shared with the tests that follow.
        registerCookbookFeature();
        RecipeBookHomeScreenTest::TearDown();
    }

    QStackedWidget stack_;
    // The name and the parameters of each placeholder opened, in order.
    std::vector<std::pair<QString, QVariantMap>> opened_;
};

TEST_F(RecipeBookHomeNavigation, ACardOpensItsRecipeItsShareButtonSharesAndTheMenuImportsInItsBook)
{
    auto screen = open<CocktailBookHomeScreen>();
    screen->state()->setCurrentUser([this] { return me_; });
    screen->state()->applyMine({recipeOf({.id = u"c1"_s, .title = u"Negroni"_s, .owner = me_, .level = AccessLevel::specific})});
    QListView* list = screen->listView();
    const QModelIndex first = screen->cardModel()->index(0);
    const QRect rect = list->visualRect(first);
    // Takes the places to click from the layout the card itself uses, so the test does not depend
    // on measurements of its own.
    const RecipeCardLayout layout = RecipeCardDelegate::layoutOf(rect, *screen->cardModel(), 0);
    ASSERT_TRUE(layout.share.isValid());

    // The share button opens the share dialog over the home, for this
    // recipe in this book and without the right to publish.
    QStringList shareDialogs;
    // Answers each dialog as it opens: notes the title, the recipe's id and whether publishing is
    // offered, then dismisses it so the test can go on. The null check covers a dialog that is not
    // the share dialog.
    setAppDialogResponder([&](AppDialog& dialog) {
        const RecipeShareDialogState* share = RecipeShareDialog::stateOf(&dialog);
        shareDialogs << dialog.title() + u"|"_s + (share ? share->recipe().id : QString())
                + (share && share->canPublish() ? u"|publish"_s : QString());
        dialog.dismiss();
    });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, layout.cover.center());
    // Waits for the detail screen before clicking again, so that the two clicks cannot mix.
    ASSERT_TRUE(waitUntil([&] { return opened_.size() == 1; }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, layout.share.center());
    ASSERT_TRUE(waitUntil([&] { return !shareDialogs.isEmpty(); }));
    // The responder refers to the local list above and has to be removed before that list goes out
    // of scope.
    setAppDialogResponder({});
    EXPECT_EQ(shareDialogs, QStringList {u"Share recipe|c1"_s});
    screen->runMenuEntry(u"nlp"_s);
    // Without the publisher flag the admin entry opens nothing.
    screen->runMenuEntry(u"admin"_s);
    // The detail screen and the import make two. An administration screen opened by mistake would
    // be a third.
    ASSERT_TRUE(waitUntil([&] { return opened_.size() == 2; }));

    EXPECT_EQ(opened_[0].first, screens::kCookbookRecipeDetail);
    EXPECT_EQ(opened_[0].second.value(u"recipe"_s).value<Recipe>().id, u"c1"_s);
    // The detail screen serves both books and learns from these parameters which collection and
    // picture folder to use.
    EXPECT_EQ(opened_[0].second.value(u"collection"_s).toString(), u"cocktails"_s);
    EXPECT_EQ(opened_[0].second.value(u"imageFolder"_s).toString(), u"cocktail_images"_s);
    EXPECT_EQ(opened_[0].second.value(u"isCocktail"_s), QVariant(true));
    EXPECT_EQ(opened_[1].first, screens::kRecipeNlpImport);
    // An import from the menu starts without a recipe; the key is absent, not just empty.
    EXPECT_FALSE(opened_[1].second.contains(u"recipe"_s));

    // With the flag set, the same menu entry that did nothing before now opens its screen.
    screen->state()->applyFlag(true);
    screen->runMenuEntry(u"admin"_s);
    ASSERT_TRUE(waitUntil([&] { return opened_.size() == 3; }));
    EXPECT_EQ(opened_[2].first, screens::kCocktailbookAdmin);

    // Enter on the focused card opens it too.
    list->setFocus();
    // Return acts on the current index, so the card has to be made current as well as the list
    // focused.
    list->setCurrentIndex(first);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return opened_.size() == 4; }));
    EXPECT_EQ(opened_[3].first, screens::kCookbookRecipeDetail);

    // The new-cocktail button opens the editor.
    screen->newButton()->click();
    // The editor has no placeholder, so it is not recorded in opened_; the test asks the navigator
    // for the screen on top instead. The first check guards against an empty stack.
    ASSERT_TRUE(waitUntil([&] { return Navigator::instance().top() && Navigator::instance().top()->objectName() == u"CookbookRecipeEditScreen"_s; }));
}

TEST(RecipeBookHomeRegistry, BothHomesOpenByName)
{
    // This test has no fixture and registers the builders itself, so it does not depend on another
    // test having run before.
    registerCookbookFeature();
    for (const QString& name : {screens::kCookbookHome, screens::kCocktailBookHome}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(ScreenRegistry::instance().hasBuilder(name));
        std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(name));
        // Stops before the pointer is used, should the registry give back nothing.
        ASSERT_NE(built, nullptr);
        // The registered name is also the name of the class inside its namespace, so renaming a
        // home screen has to keep the two in step.
        EXPECT_EQ(built->metaObject()->className(), QStringLiteral("orvello::") + name);
    }
}

} // namespace recipe_book_home_test
