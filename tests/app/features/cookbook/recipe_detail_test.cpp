// One recipe's detail screen and its state over the app's local store: Alice
// is signed in; a recipe is hers unless a case says another owner.
#include "app/features/cookbook/screens/cookbook_recipe_detail_screen.h"
#include "app/features/cookbook/screens/cookbook_recipe_detail_state.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"
#include "tests/support/app_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_detail_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Builds one ingredient line. An empty `unit` is never assigned, so the field keeps its default
// instead of holding an empty string. A quantity of `std::nullopt` means the line has no amount at
// all, which is different from an amount of 0.
RecipeIngredient detailIngredient(const QString& id, std::optional<double> qty, const QString& unit, const QString& name,
    std::optional<QString> section = std::nullopt, bool optional = false)
{
    RecipeIngredient i;
    i.id = id;
    i.quantity = qty;
    if (!unit.isEmpty())
        i.unit = unit;
    i.ingredientName = name;
    i.section = std::move(section);
    i.optional = optional;
    return i;
}

// Builds one method step. The position is passed in explicitly and is not worked out from where
// the step stands in the list, so callers have to number their steps themselves. The timer is in
// seconds.
RecipeStep detailStep(const QString& id, int order, const QString& text, std::optional<int> timer = std::nullopt)
{
    RecipeStep s;
    s.id = id;
    s.order = order;
    s.text = text;
    s.timerSeconds = timer;
    return s;
}

// Four servings of pancakes: flour, an egg, salt without a quantity and
// optional lemon; two steps.
Recipe pancakes(const QString& ownerId)
{
    // No id is set here. A test that goes to the store passes the recipe through `stored()` first,
    // which gives it one. Difficulty, rating, source and cover are left unset too, so cases can
    // add just the field they are about.
    Recipe r;
    r.ownerId = ownerId;
    r.title = u"Pancakes"_s;
    r.servings = 4;
    r.prepMinutes = 10;
    r.cookMinutes = 15;
    // The order matters to several tests. Flour stands first because they read
    // `ingredients.front()` and expect 200, and lemon stands last because one of them removes it
    // with `pop_back()`.
    r.ingredients = {
        detailIngredient(u"flour"_s, 200, u"g"_s, u"flour"_s),
        detailIngredient(u"egg"_s, 1, QString(), u"egg"_s),
        detailIngredient(u"salt"_s, std::nullopt, QString(), u"salt"_s),
        detailIngredient(u"lemon"_s, 1, QString(), u"lemon"_s, std::nullopt, true),
    };
    r.steps = {detailStep(u"s1"_s, 1, u"Whisk everything."_s), detailStep(u"s2"_s, 2, u"Fry."_s, 90)};
    // A fixed creation time instead of the current one, because the information block is compared
    // with the literal text 07/03/2025.
    r.createdAt = QDateTime(QDate(2025, 3, 7), QTime(12, 0));
    return r;
}

} // namespace
} // namespace recipe_detail_test

namespace orvello {
// gtest prints the rows of a failed comparison by these.
void PrintTo(const RecipeDetailNutritionRow& row, std::ostream* os) { *os << row.name.toStdString() << '=' << row.value.toStdString(); }
// Has to live in the namespace of `RecipeDetailMetaItem`, since gtest finds `PrintTo` through
// argument-dependent lookup. From the test's own namespace it would not be found, and a failure
// would print raw bytes.
void PrintTo(const RecipeDetailMetaItem& item, std::ostream* os)
{
    *os << item.iconName.toStdString() << ':' << item.label.toStdString() << '=' << item.value.toStdString();
}
} // namespace orvello

namespace recipe_detail_test {
namespace {

// Keeps the order of the entries, so comparing the result with an expected list checks their
// sequence as well as their presence.
QStringList entryTexts(const std::vector<RecipeDetailMenuEntry>& entries)
{
    QStringList texts;
    for (const RecipeDetailMenuEntry& e : entries)
        texts << e.text;
    return texts;
}

// Reads the texts of a built menu in order. An entry may be a `QWidgetAction`, whose visible text
// sits in labels inside its widget and not in the action itself, so those labels are collected
// instead. Labels of a single character are left out, which keeps them from appearing as entries
// of their own. A plain action gives its own text.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (auto* row = qobject_cast<QWidgetAction*>(action); row && row->defaultWidget()) {
            for (const QLabel* label : row->defaultWidget()->findChildren<QLabel*>())
                if (!label->text().isEmpty() && label->text().size() > 1)
                    texts << label->text();
        } else {
            texts << action->text();
        }
    }
    return texts;
}

// Gives the text shown in one row of the information block. A missing row and a row without a
// value label return different marker texts, so a failed comparison tells the two apart and
// nothing dereferences a null pointer.
QString infoValue(QWidget& screen, const QString& rowName)
{
    QWidget* row = screen.findChild<QWidget*>(rowName);
    if (!row)
        return u"<none>"_s;
    const QLabel* value = row->findChild<QLabel*>(u"recipeInfoValue"_s);
    return value ? value->text() : u"<no value>"_s;
}

// Shared ground for the cases below: a signed-in Alice, one repository for each book, and a list
// that collects banner texts. Tests work either on a bare state from `detail()` or on a whole
// screen, which owns its state and exposes it through `state()`.
class RecipeDetailTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the sign-up, which already relies on it. The uid is
        // kept because ownership and roles are expressed by uid and not by address.
        AppFixture::SetUp();
        alice_ = signUp(u"alice@example.com"_s).uid;
    }
    void TearDown() override
    {
        // A responder may hold references to a test's local variables, and those are gone by now.
        // It is cleared here so that it does not outlast the test, even when a fatal assertion
        // ended that test early.
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // Who may publish to each book.
    void publishers(const QString& book, const QStringList& uids)
    {
        // The uids go in as editors while the admins stay empty. Passing an empty list therefore
        // writes a roles document that names nobody, which is how a case takes a role away again.
        Array editors;
        for (const QString& uid : uids)
            editors.emplace_back(uid);
        put(u"app_config/"_s + book + u"_roles"_s, Map {{u"admins"_s, Array {}}, {u"editors"_s, editors}});
    }

    // `recipe` stored in `repo` as Alice's and read back, as a list hands it over.
    Recipe stored(Recipe recipe, const RecipeRepository& repo)
    {
        // The round trip gives the recipe its id and the version the store holds, which later
        // checks count from. `value()` throws if the recipe cannot be read back, so a failed setup
        // ends the test here and not in a misleading comparison.
        const QString id = await(repo.createRecipe(std::move(recipe)));
        return await(repo.getRecipe(id)).value();
    }

    // Makes a state without a screen, with its banners going to `banners_`. It does not call
    // `start()`, so a test that depends on the publishing permission has to call that itself and
    // wait for the result. The banner callback captures the fixture, so the state must not outlive
    // the test.
    std::unique_ptr<CookbookRecipeDetailState> detail(Recipe recipe, bool isCocktail = false)
    {
        auto state = std::make_unique<CookbookRecipeDetailState>(
            std::move(recipe), isCocktail ? cocktails_ : cookbook_, isCocktail);
        state->setShowBanner([this](const QString& text) { banners_ << text; });
        return state;
    }

    // Counts the documents in the recipe's `versions` subcollection, which is addressed by path
    // below the recipe's own document. This shows whether a write also kept an earlier version.
    size_t versionCount(const RecipeRepository& repo, const QString& id)
    {
        return await(store().collection(repo.collection() + u'/' + id + u"/versions"_s).get()).docs().size();
    }

    // The first argument is the collection the recipes are stored in. The delete test spells out
    // the same name in its path when it asks whether the document still exists, so the two have to
    // agree.
    const RecipeRepository cookbook_ {u"recipes"_s, u"recipe_images"_s};
    const RecipeRepository cocktails_ {u"cocktails"_s, u"cocktail_images"_s};
    QString alice_;
    // Banner texts in the order they were shown. Tests also wait on its size, because a banner
    // marks the end of an action started from a menu.
    QStringList banners_;
};

} // namespace

// ---- The serving scaler ----

TEST_F(RecipeDetailTest, TheScalerStaysWithinItsBoundsAndEachButtonIsEnabledOnlyWhereItMoves)
{
    CookbookRecipeDetailScreen screen(pancakes(alice_), cookbook_);
    CookbookRecipeDetailState& state = screen.state();
    EXPECT_EQ(state.factor(), 1.0);
    EXPECT_TRUE(screen.minusButton()->isEnabled());
    EXPECT_TRUE(screen.plusButton()->isEnabled());
    EXPECT_FALSE(screen.resetButton()->isEnabled());

    screen.minusButton()->click();
    EXPECT_EQ(state.factor(), 0.5);
    EXPECT_FALSE(screen.minusButton()->isEnabled());
    EXPECT_TRUE(screen.resetButton()->isEnabled());
    // A disabled button ignores clicks, so the state is called directly here. This shows that the
    // lower bound is kept by the state itself and not merely by the button being disabled.
    state.decrease();
    EXPECT_EQ(state.factor(), 0.5);

    screen.resetButton()->click();
    EXPECT_EQ(state.factor(), 1.0);
    // One press adds 0.5, so 18 presses lead from 1.0 to exactly the upper bound: 1.0 + 18 × 0.5 =
    // 10.0. Four servings then show as 40.
    for (int i = 0; i < 18; ++i)
        screen.plusButton()->click();
    EXPECT_EQ(state.factor(), 10.0);
    EXPECT_FALSE(screen.plusButton()->isEnabled());
    EXPECT_EQ(screen.servingsLabel()->text(), u"40"_s);
    // As at the lower end, the state is asked directly to go past its bound and has to stay at
    // 10.0.
    state.increase();
    EXPECT_EQ(state.factor(), 10.0);
}

TEST_F(RecipeDetailTest, TheFactorScalesServingsAndQuantitiesButNotTheUnquantified)
{
    struct Case {
        const char* name;
        int servings;
        // Presses of plus (positive) or minus (negative) from 1.0.
        int presses;
        QString servingsShown;
        QString flour, egg, salt;
    };
    // One press of plus gives 1.5, so 4 servings become 6 and 200 g become 300 g. Servings are
    // shown as whole numbers with halves rounded up: 1 × 0.5 = 0.5 shows 1, and 3 × 0.5 = 1.5
    // shows 2. Quantities keep their fraction, as in 0.5 egg. Salt has no quantity and reads the
    // same at every factor.
    const std::vector<Case> cases {
        {"one and a half times", 4, 1, u"6"_s, u"300 g flour"_s, u"1.5 egg"_s, u"salt"_s},
        {"a half", 4, -1, u"2"_s, u"100 g flour"_s, u"0.5 egg"_s, u"salt"_s},
        {"ten times", 4, 18, u"40"_s, u"2000 g flour"_s, u"10 egg"_s, u"salt"_s},
        {"half of one serving rounds up", 1, -1, u"1"_s, u"100 g flour"_s, u"0.5 egg"_s, u"salt"_s},
        {"half of three", 3, -1, u"2"_s, u"100 g flour"_s, u"0.5 egg"_s, u"salt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recipe recipe = pancakes(alice_);
        recipe.servings = c.servings;
        CookbookRecipeDetailScreen screen(recipe, cookbook_);
        for (int i = 0; i < std::abs(c.presses); ++i)
            (c.presses > 0 ? screen.plusButton() : screen.minusButton())->click();
        EXPECT_EQ(screen.servingsLabel()->text(), c.servingsShown);
        // Looks up a line by ingredient id and reads its text. A missing tile gives a marker text,
        // so the comparison fails with a readable message instead of a crash.
        const auto shown = [&](const char* id) {
            QWidget* tile = screen.ingredientTile(QString::fromLatin1(id));
            return tile ? tile->findChild<QLabel*>(u"ingredientText"_s)->text() : u"<no tile>"_s;
        };
        EXPECT_EQ(shown("flour"), c.flour);
        EXPECT_EQ(shown("egg"), c.egg);
        EXPECT_EQ(shown("salt"), c.salt);
        // Nothing is written.
        EXPECT_EQ(screen.state().recipe().ingredients.front().quantity, 200);
    }
}

TEST_F(RecipeDetailTest, ATickBelongsToItsIngredientAndOutlivesAChangeOfFactor)
{
    CookbookRecipeDetailScreen screen(pancakes(alice_), cookbook_);
    // The screen gets a size and is shown so that the tiles have a real layout. The click below is
    // placed by the row's width and height, which mean little before that.
    screen.resize(900, 1400);
    screen.show();
    QWidget* flour = screen.ingredientTile(u"flour"_s);
    ASSERT_NE(flour, nullptr);
    QLabel* text = flour->findChild<QLabel*>(u"ingredientText"_s);
    EXPECT_FALSE(text->font().strikeOut());

    // Anywhere on the row, not only on its circle.
    QTest::mouseClick(flour, Qt::LeftButton, {}, QPoint(flour->width() - 20, flour->height() / 2));
    EXPECT_TRUE(screen.state().isTicked(u"flour"_s));
    EXPECT_FALSE(screen.state().isTicked(u"egg"_s));
    EXPECT_TRUE(text->font().strikeOut());

    screen.plusButton()->click();
    // The same row, updated in place.
    EXPECT_EQ(screen.ingredientTile(u"flour"_s), flour);
    EXPECT_EQ(text->text(), u"300 g flour"_s);
    EXPECT_TRUE(screen.state().isTicked(u"flour"_s));
    EXPECT_TRUE(text->font().strikeOut());

    // Without a position `QTest` clicks the centre of the widget. The second click on the row
    // removes the tick and the strike-through again.
    QTest::mouseClick(flour, Qt::LeftButton);
    EXPECT_FALSE(screen.state().isTicked(u"flour"_s));
    EXPECT_FALSE(text->font().strikeOut());
}

TEST_F(RecipeDetailTest, LinesWithoutAnIdOrWithARepeatedOneAreTickedOneByOne)
{
    Recipe recipe = pancakes(alice_);
    // Two lines have no id and two share the id x. If ids alone were the keys, ticking one line of
    // either pair would tick its partner as well.
    recipe.ingredients = {detailIngredient(QString(), 1, QString(), u"apple"_s), detailIngredient(QString(), 2, QString(), u"pear"_s),
        detailIngredient(u"x"_s, 3, QString(), u"plum"_s), detailIngredient(u"x"_s, 4, QString(), u"fig"_s)};
    CookbookRecipeDetailScreen screen(recipe, cookbook_);
    QStringList keys;
    for (const RecipeDetailIngredientRow& row : screen.state().ingredientRows())
        keys << row.ingredientId;
    // The first line with an id keeps it as its key. A line whose id is empty or already taken
    // gets # and its zero-based position in the list. Apple and pear become #0 and #1, plum keeps
    // x, and fig, the second x, becomes #3.
    EXPECT_EQ(keys, (QStringList {u"#0"_s, u"#1"_s, u"x"_s, u"#3"_s}));
    for (const QString& key : keys)
        ASSERT_NE(screen.ingredientTile(key), nullptr) << key.toStdString();
    // Ticks one line of each pair, so the checks below can show that its partner stays untouched.
    QTest::mouseClick(screen.ingredientTile(u"#1"_s), Qt::LeftButton);
    QTest::mouseClick(screen.ingredientTile(u"#3"_s), Qt::LeftButton);
    const auto struck = [&](const QString& key) {
        return screen.ingredientTile(key)->findChild<QLabel*>(u"ingredientText"_s)->font().strikeOut();
    };
    EXPECT_FALSE(struck(u"#0"_s));
    EXPECT_TRUE(struck(u"#1"_s));
    EXPECT_FALSE(struck(u"x"_s));
    EXPECT_TRUE(struck(u"#3"_s));
}

// ---- The ingredient list ----

TEST_F(RecipeDetailTest, SectionsComeInTheOrderTheyFirstOccurWithGeneralForThoseWithout)
{
    struct Case {
        const char* name;
        std::vector<std::optional<QString>> sections;
        // "#" before a header's name; ids otherwise.
        QStringList rows;
    };
    // A section is placed where it first occurs and then gathers its later lines. In the first
    // case a opens General and c joins it, although b of Sauce stands between them, so the rows
    // read General, a, c, Sauce, b, Garnish, d. General gets no fixed place: in the second case it
    // comes after Dough. If no line has a section, not even General is shown.
    const std::vector<Case> cases {
        {"none, Sauce, none, Garnish", {std::nullopt, u"Sauce"_s, std::nullopt, u"Garnish"_s},
            {u"#General"_s, u"a"_s, u"c"_s, u"#Sauce"_s, u"b"_s, u"#Garnish"_s, u"d"_s}},
        {"a section first", {u"Dough"_s, std::nullopt, u"Dough"_s, std::nullopt},
            {u"#Dough"_s, u"a"_s, u"c"_s, u"#General"_s, u"b"_s, u"d"_s}},
        {"no sections: no headers at all", {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recipe recipe = pancakes(alice_);
        recipe.ingredients.clear();
        const QStringList ids {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
        // Pairs the four ids with the case's sections by index, so a new case has to give exactly
        // four sections. With fewer, `c.sections[i]` would read past the end of the vector.
        for (int i = 0; i < ids.size(); ++i)
            recipe.ingredients.push_back(detailIngredient(ids[i], 1, QString(), ids[i], c.sections[i]));
        const auto state = detail(recipe);
        QStringList rows;
        // Turns headers and lines into one flat list. The # keeps a header apart from an
        // ingredient, which works because the ids used here are plain letters.
        for (const RecipeDetailIngredientRow& row : state->ingredientRows())
            rows << (row.isHeader ? u"#"_s + row.text : row.ingredientId);
        EXPECT_EQ(rows, c.rows);

        CookbookRecipeDetailScreen screen(recipe, cookbook_);
        // The same recipe is checked on the screen as well. `findChildren` walks the widget tree
        // in child order, so this comparison covers the order of the section labels too, and the
        // third case expects none.
        QStringList bands;
        for (const QLabel* band : screen.findChildren<QLabel*>(u"recipeIngredientSection"_s))
            bands << u"#"_s + band->text();
        QStringList expected;
        for (const QString& row : c.rows)
            if (row.startsWith(u'#'))
                expected << row;
        EXPECT_EQ(bands, expected);
    }
}

TEST_F(RecipeDetailTest, AnOptionalIngredientSaysSoTwiceAndAnEmptyListSaysItHasNone)
{
    CookbookRecipeDetailScreen screen(pancakes(alice_), cookbook_);
    QWidget* lemon = screen.ingredientTile(u"lemon"_s);
    ASSERT_NE(lemon, nullptr);
    // The word appears as a suffix of the text and again in a label of its own. Flour, which is
    // not optional, must not have that label.
    EXPECT_EQ(lemon->findChild<QLabel*>(u"ingredientText"_s)->text(), u"1 lemon (optional)"_s);
    ASSERT_NE(lemon->findChild<QLabel*>(u"ingredientOptional"_s), nullptr);
    EXPECT_EQ(lemon->findChild<QLabel*>(u"ingredientOptional"_s)->text(), u"optional"_s);
    EXPECT_EQ(screen.ingredientTile(u"flour"_s)->findChild<QLabel*>(u"ingredientOptional"_s), nullptr);
    EXPECT_EQ(screen.findChild<QLabel*>(u"recipeNoIngredients"_s), nullptr);

    Recipe bare = pancakes(alice_);
    bare.ingredients.clear();
    CookbookRecipeDetailScreen empty(bare, cookbook_);
    ASSERT_NE(empty.findChild<QLabel*>(u"recipeNoIngredients"_s), nullptr);
    EXPECT_EQ(empty.findChild<QLabel*>(u"recipeNoIngredients"_s)->text(), u"No ingredients listed."_s);
}

// ---- Nutrition ----

TEST_F(RecipeDetailTest, NutritionIsEstimatedFromTheRecipeAsStoredWhateverTheFactor)
{
    Recipe recipe = pancakes(alice_);
    recipe.servings = 2;
    const auto state = detail(recipe);
    // Notes what the estimator is given on each call: the quantity of the first ingredient, which
    // is flour, and the number of servings.
    std::vector<std::pair<double, int>> asked;
    // Replaces the estimator with one that gives a fixed answer. `matched` has to be above 0,
    // because otherwise `nutritionRows()` returns nothing and the two results would be equal
    // merely by being empty.
    state->setEstimate([&](const std::vector<RecipeIngredient>& ingredients, int servings) {
        asked.emplace_back(ingredients.front().quantity.value_or(0), servings);
        NutritionEstimate e;
        e.kcal = 412.5;
        e.matched = 1;
        return e;
    });
    const auto first = CookbookRecipeDetailState::nutritionRows(state->nutrition());
    // Two steps bring the factor to 2.0. If scaled values reached the estimator, its second call
    // would see 400 g and 4 servings instead of 200 g and 2. The count of two calls also shows
    // that `nutrition()` asks the estimator each time.
    state->increase();
    state->increase();
    const auto second = CookbookRecipeDetailState::nutritionRows(state->nutrition());
    EXPECT_EQ(first, second);
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& [flour, servings] : asked) {
        EXPECT_EQ(flour, 200.0);
        EXPECT_EQ(servings, 2);
    }

    // Over the built-in table: flour and egg are known foods.
    CookbookRecipeDetailScreen screen(recipe, cookbook_);
    // Reads the values of the nutrition table in a fixed order, with a marker text for a missing
    // row. Energy comes first, so `front()` below is the value in kcal.
    const auto panel = [&] {
        QStringList lines;
        for (const char* name : {"Energy", "Fat", "Carbohydrate", "Fibre", "Protein", "Salt"}) {
            QWidget* row = screen.findChild<QWidget*>(u"recipeNutrition_"_s + QString::fromLatin1(name));
            lines << (row ? row->findChild<QLabel*>(u"nutritionValue"_s)->text() : u"<none>"_s);
        }
        return lines;
    };
    const QStringList before = panel();
    EXPECT_FALSE(before.contains(u"<none>"_s));
    EXPECT_TRUE(before.front().endsWith(u" kcal"_s));
    screen.plusButton()->click();
    screen.plusButton()->click();
    EXPECT_EQ(panel(), before);
}

TEST_F(RecipeDetailTest, TheNutritionRowsRoundEachValueTheirOwnWayAndNoMatchShowsNone)
{
    NutritionEstimate e;
    e.kcal = 412.5;
    e.fat = 12.345;
    e.carbs = 40.06;
    e.fibre = 2;
    e.protein = 9.96;
    e.salt = 1.236;
    e.matched = 3;
    e.counted = 4;
    // Energy is rounded to a whole number, so 412.5 becomes 413. Fat, carbohydrate, fibre and
    // protein keep one decimal, shown even when it is zero: 2 becomes 2.0 and 9.96 becomes 10.0.
    // Salt keeps two, so 1.236 becomes 1.24.
    const std::vector<RecipeDetailNutritionRow> expected {
        {u"Energy"_s, u"413 kcal"_s},
        {u"Fat"_s, u"12.3 g"_s},
        {u"Carbohydrate"_s, u"40.1 g"_s},
        {u"Fibre"_s, u"2.0 g"_s},
        {u"Protein"_s, u"10.0 g"_s},
        {u"Salt"_s, u"1.24 g"_s},
    };
    EXPECT_EQ(CookbookRecipeDetailState::nutritionRows(e), expected);
    EXPECT_EQ(CookbookRecipeDetailState::nutritionFootnote(e), u"Based on 3 of 4 quantified ingredients. For guidance only."_s);
    // The nutrient values are still filled in at this point. The rows disappear because `matched`
    // is 0, not because there are no numbers to show.
    e.matched = 0;
    EXPECT_TRUE(CookbookRecipeDetailState::nutritionRows(e).empty());

    // Names no table knows match nothing.
    Recipe odd = pancakes(alice_);
    odd.ingredients = {detailIngredient(u"x"_s, 2, u"g"_s, u"zqxv blorf"_s)};
    CookbookRecipeDetailScreen screen(odd, cookbook_);
    ASSERT_NE(screen.findChild<QLabel*>(u"recipeNutritionUnavailable"_s), nullptr);
    EXPECT_EQ(screen.findChild<QLabel*>(u"recipeNutritionUnavailable"_s)->text(),
        u"Nutritional estimate unavailable \u2014 ingredient names could not be matched."_s);
    EXPECT_EQ(screen.findChild<QWidget*>(u"recipeNutritionTable"_s), nullptr);
}

// ---- The facts bar, the cover and the information block ----

TEST_F(RecipeDetailTest, TheFactsBarShowsWhatIsSetAndTheCocktailBookLeavesOutCookAndTotal)
{
    struct Case {
        const char* name;
        bool cocktail;
        std::optional<int> prep, cook;
        std::vector<RecipeDetailMetaItem> items;
    };
    const RecipeDetailMetaItem cooked {u"star_border"_s, u"Cooked"_s, u"2\u00d7"_s};
    const RecipeDetailMetaItem made {u"star_border"_s, u"Made"_s, u"2\u00d7"_s};
    const RecipeDetailMetaItem level {u"signal_cellular_alt"_s, u"Level"_s, u"Easy"_s};
    const RecipeDetailMetaItem rating {u"star"_s, u"Rating"_s, u"4.5"_s};
    // The total treats a missing time as 0: 10 + 75 = 85 minutes reads 1h 25m, and a cook time of
    // 30 alone gives a total of 30m. What counts is whether a time is set, so a prep time of 0
    // keeps both its own item and the total, with empty values. A cocktail leaves out the cook
    // time even though 30 is set, and names the count Made.
    const std::vector<Case> cases {
        {"both times", false, 10, 75,
            {{u"timer"_s, u"Prep"_s, u"10m"_s}, {u"local_fire_department"_s, u"Cook"_s, u"1h 15m"_s},
                {u"schedule"_s, u"Total"_s, u"1h 25m"_s}, level, cooked, rating}},
        {"only a cook time", false, std::nullopt, 30,
            {{u"local_fire_department"_s, u"Cook"_s, u"30m"_s}, {u"schedule"_s, u"Total"_s, u"30m"_s}, level, cooked, rating}},
        {"a prep time of 0", false, 0, std::nullopt,
            {{u"timer"_s, u"Prep"_s, QString()}, {u"schedule"_s, u"Total"_s, QString()}, level, cooked, rating}},
        {"no times", false, std::nullopt, std::nullopt, {level, cooked, rating}},
        {"a cocktail", true, 5, 30, {{u"timer"_s, u"Prep"_s, u"5m"_s}, level, made, rating}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recipe recipe = pancakes(alice_);
        recipe.prepMinutes = c.prep;
        recipe.cookMinutes = c.cook;
        recipe.difficulty = u"Easy"_s;
        recipe.cookedCount = 2;
        recipe.rating = 4.5;
        EXPECT_EQ(detail(recipe, c.cocktail)->metaItems(), c.items);
    }

    // No cook time and no rating here, so neither may have a widget. The caption holds the label
    // and the value in one text, separated by a line break.
    Recipe plain = pancakes(alice_);
    plain.cookMinutes.reset();
    CookbookRecipeDetailScreen screen(plain, cookbook_);
    QWidget* prep = screen.findChild<QWidget*>(u"recipeMeta_Prep"_s);
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(prep->findChild<QLabel*>(u"recipeMetaCaption"_s)->text(), u"Prep\n10m"_s);
    EXPECT_EQ(screen.findChild<QWidget*>(u"recipeMeta_Cook"_s), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(u"recipeMeta_Rating"_s), nullptr);
}

TEST_F(RecipeDetailTest, TheCoverPlaceholderShowsTheFirstMealTagsIconInEitherBook)
{
    struct Case {
        QStringList tags;
        bool cocktail;
        QString icon;
    };
    // The tags are searched in order, without regard to case, for the first one that names a meal.
    // In the first case quick is passed over and DESSERT wins over the later Dinner. Without such
    // a tag the icon is restaurant. The cocktail book looks its tags up in the same way, as Brunch
    // shows.
    const std::vector<Case> cases {
        {{u"quick"_s, u"DESSERT"_s, u"Dinner"_s}, false, u"cake"_s},
        {{u"Soup"_s}, false, u"soup_kitchen"_s},
        {{u"quick"_s}, false, u"restaurant"_s},
        {{}, false, u"restaurant"_s},
        {{u"Drinks"_s}, true, u"local_bar"_s},
        {{u"Brunch"_s}, true, u"brunch_dining"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.join(u',').toStdString());
        Recipe recipe = pancakes(alice_);
        recipe.tags = c.tags;
        EXPECT_EQ(detail(recipe, c.cocktail)->mealIconName(), c.icon);
    }
    CookbookRecipeDetailScreen screen(pancakes(alice_), cookbook_);
    QWidget* placeholder = screen.findChild<QWidget*>(u"recipeDetailCoverPlaceholder"_s);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->height(), 120);
    Recipe covered = pancakes(alice_);
    // The address is on the local machine, so the test depends on no outside host. The height is
    // checked right after construction, without waiting for an image, and has to be that of a
    // cover and not of the placeholder.
    covered.coverImageUrl = u"https://127.0.0.1:1/none.jpg"_s;
    CookbookRecipeDetailScreen withCover(covered, cookbook_);
    ASSERT_NE(withCover.findChild<QWidget*>(u"recipeDetailCover"_s), nullptr);
    EXPECT_EQ(withCover.findChild<QWidget*>(u"recipeDetailCover"_s)->height(), 220);
}

TEST_F(RecipeDetailTest, OnlyASourceWithAWebSchemeIsALink)
{
    struct Case {
        QString source;
        bool link;
    };
    // Http and https make a link. A bare host name, a www prefix, free text and ftp do not. The
    // source row is shown in all these cases, and what changes is whether it contains the link
    // widget.
    const std::vector<Case> cases {
        {u"https://example.com/pancakes"_s, true},
        {u"http://example.com"_s, true},
        {u"example.com/pancakes"_s, false},
        {u"www.example.com"_s, false},
        {u"Grandma's notebook"_s, false},
        {u"ftp://example.com/recipe"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(CookbookRecipeDetailState::isUrl(c.source), c.link);
        Recipe recipe = pancakes(alice_);
        recipe.source = c.source;
        CookbookRecipeDetailScreen screen(recipe, cookbook_);
        QWidget* row = screen.findChild<QWidget*>(u"recipeInfoSource"_s);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QWidget*>(u"recipeSourceLink"_s) != nullptr, c.link);
    }
}

TEST_F(RecipeDetailTest, TheInformationBlockShowsWhatIsSetAndTheDatesDayFirst)
{
    // Day and month are padded to two digits. The times lie five minutes from midnight, so a shift
    // to another time zone during formatting could move the date to a neighbouring day and be
    // noticed.
    EXPECT_EQ(CookbookRecipeDetailState::fmtDate(QDateTime(QDate(2025, 3, 7), QTime(0, 5))), u"07/03/2025"_s);
    EXPECT_EQ(CookbookRecipeDetailState::fmtDate(QDateTime(QDate(2024, 12, 31), QTime(23, 55))), u"31/12/2024"_s);

    Recipe recipe = pancakes(alice_);
    recipe.cuisineType = u"French"_s;
    recipe.version = 3;
    recipe.allergens = {u"Egg"_s, u"Gluten"_s};
    CookbookRecipeDetailScreen screen(recipe, cookbook_);
    EXPECT_EQ(infoValue(screen, u"recipeInfoCreated"_s), u"07/03/2025"_s);
    EXPECT_EQ(infoValue(screen, u"recipeInfoVersion"_s), u"3"_s);
    EXPECT_EQ(infoValue(screen, u"recipeInfoCuisine"_s), u"French"_s);
    // The fields behind these rows were never set, so the rows have to be absent altogether and
    // not present with an empty value.
    EXPECT_EQ(screen.findChild<QWidget*>(u"recipeInfoUpdated"_s), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(u"recipeInfoDescription"_s), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(u"recipeInfoTags"_s), nullptr);
    QStringList chips;
    for (const QLabel* chip : screen.findChild<QWidget*>(u"recipeInfoAllergens"_s)->findChildren<QLabel*>(u"recipeInfoChip"_s))
        chips << chip->text();
    EXPECT_EQ(chips, (QStringList {u"Egg"_s, u"Gluten"_s}));
}

// ---- Who sees which action ----

TEST_F(RecipeDetailTest, TheHeaderOffersEachPersonWhatTheirPartAllows)
{
    const QString other = u"someoneElseUid"_s;
    struct Case {
        const char* name;
        bool owner;
        bool editor;
        bool published;
        bool cocktail;
        // The books whose roles Alice holds.
        QStringList roles;
        bool edit, share;
        QStringList menu;
    };
    // Sharing, recording and deleting belong to the owner, while an editor may edit. Publishing
    // needs the role for the recipe's own book, so the cook book's role gives nothing on a
    // cocktail. A publisher who does not own the recipe can take a published one back but is
    // offered nothing on a private one.
    const std::vector<Case> cases {
        {"a non-owner editor without a role", false, true, false, false, {}, true, false, {}},
        {"a publisher of another's published recipe", false, false, true, false, {u"cookbook"_s}, false, false,
            {u"Remove from Global Cookbook"_s}},
        {"a publisher of another's private recipe", false, false, false, false, {u"cookbook"_s}, false, false, {}},
        {"the owner without a role", true, false, false, false, {}, true, true, {u"Record cooked"_s, u"Delete recipe"_s}},
        {"the owner with the role", true, false, false, false, {u"cookbook"_s}, true, true,
            {u"Record cooked"_s, u"Publish to Global Cookbook"_s, u"Delete recipe"_s}},
        {"the owner of a published recipe with the role", true, false, true, false, {u"cookbook"_s}, true, true,
            {u"Record cooked"_s, u"Remove from Global Cookbook"_s, u"Delete recipe"_s}},
        {"a cocktail's owner with only the cook book's role", true, false, false, true, {u"cookbook"_s}, true, true,
            {u"Record made"_s, u"Delete recipe"_s}},
        {"a cocktail's owner with the cocktail book's role", true, false, false, true, {u"cocktailbook"_s}, true, true,
            {u"Record made"_s, u"Publish to Global Cookbook"_s, u"Delete recipe"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the roles of both books for every case, also when nobody holds them. Otherwise a
        // role given in an earlier case would still be in the store and change the later menus.
        for (const QString& book : {u"cookbook"_s, u"cocktailbook"_s})
            publishers(book, c.roles.contains(book) ? QStringList {alice_} : QStringList {});
        Recipe recipe = pancakes(c.owner ? alice_ : other);
        if (c.editor)
            recipe.access.editorUids = {alice_};
        if (c.published)
            recipe.access.level = AccessLevel::published;

        CookbookRecipeDetailScreen screen(recipe, c.cocktail ? cocktails_ : cookbook_, c.cocktail);
        // The permission is read asynchronously after the screen is built. Checking the menu
        // before that read has settled could miss the publishing entry.
        ASSERT_TRUE(waitUntil([&] { return screen.state().isPermissionSettled(); }));
        EXPECT_EQ(screen.editButton() != nullptr, c.edit);
        EXPECT_EQ(screen.shareButton() != nullptr, c.share);
        EXPECT_EQ(screen.menuButton() != nullptr, !c.menu.isEmpty());
        EXPECT_EQ(entryTexts(screen.state().menuEntries()), c.menu);
        if (screen.menuButton()) {
            // The menu has the screen as its parent but is owned by this pointer. It is destroyed
            // at the end of the block, before the screen, and a `QObject` leaves its parent when
            // it is deleted, so it is not deleted twice.
            std::unique_ptr<QMenu> menu(screen.buildMenu(&screen));
            EXPECT_EQ(menuTexts(menu.get()), c.menu);
        }
        if (screen.editButton()) {
            EXPECT_EQ(screen.editButton()->toolTip(), u"Edit"_s);
        }
        if (screen.shareButton()) {
            EXPECT_EQ(screen.shareButton()->toolTip(), u"Share"_s);
        }
    }
}

TEST_F(RecipeDetailTest, AFailedPermissionReadLeavesTheMenuWithoutPublishing)
{
    // Alice does hold the role, and it is written before reads begin to fail. A missing publishing
    // entry can therefore come from the failed read alone. The permission still has to settle, or
    // the wait below would run out.
    publishers(u"cookbook"_s, {alice_});
    setReadsFail(true);
    const auto state = detail(pancakes(alice_));
    state->start();
    ASSERT_TRUE(waitUntil([&] { return state->isPermissionSettled(); }));
    setReadsFail(false);
    EXPECT_FALSE(state->canPublish());
    EXPECT_EQ(entryTexts(state->menuEntries()), (QStringList {u"Record cooked"_s, u"Delete recipe"_s}));
}

// ---- Publishing ----

TEST_F(RecipeDetailTest, PublishingAndTakingBackChangeOnlyTheLevelAndSayWhatHappened)
{
    publishers(u"cookbook"_s, {alice_});
    Recipe recipe = pancakes(alice_);
    // Starts from household access with a viewer, so the test can tell a change of the level from
    // a replacement of the whole access record.
    recipe.access.level = AccessLevel::household;
    recipe.access.householdId = u"home1"_s;
    recipe.access.viewerUids = {u"vi"_s};
    const Recipe shown = stored(recipe, cookbook_);
    CookbookRecipeDetailScreen screen(shown, cookbook_);
    screen.state().setShowBanner([this](const QString& text) { banners_ << text; });
    ASSERT_TRUE(waitUntil([&] { return screen.state().canPublish(); }));

    await(screen.state().togglePublish());
    Recipe now = await(cookbook_.getRecipe(shown.id)).value();
    EXPECT_EQ(now.access.level, AccessLevel::published);
    // Publishing counts as a write of its own: it raises the stored version by one and leaves one
    // document among the earlier versions.
    EXPECT_EQ(now.version, shown.version + 1);
    EXPECT_EQ(versionCount(cookbook_, shown.id), 1u);
    EXPECT_EQ(screen.state().recipe().access.level, AccessLevel::published);
    // The version shown is the one read.
    EXPECT_EQ(screen.state().recipe().version, shown.version);
    EXPECT_EQ(banners_, QStringList {u"Recipe published to Global Cookbook"_s});
    EXPECT_TRUE(entryTexts(screen.state().menuEntries()).contains(u"Remove from Global Cookbook"_s));

    await(screen.state().togglePublish());
    now = await(cookbook_.getRecipe(shown.id)).value();
    // Checks the stored recipe and the screen's copy alike. Taking back sets the level to private
    // and does not return to the household level it had before, while the household id and the
    // viewers remain.
    for (const RecipeAccess& access : {now.access, screen.state().recipe().access}) {
        EXPECT_EQ(access.level, AccessLevel::private_);
        EXPECT_EQ(access.householdId, u"home1"_s);
        EXPECT_EQ(access.viewerUids, QStringList {u"vi"_s});
    }
    EXPECT_EQ(now.version, shown.version + 2);
    EXPECT_EQ(banners_.last(), u"Recipe removed from Global Cookbook"_s);
    EXPECT_TRUE(entryTexts(screen.state().menuEntries()).contains(u"Publish to Global Cookbook"_s));
}

TEST_F(RecipeDetailTest, TheMenusEntriesRunTheirActions)
{
    publishers(u"cookbook"_s, {alice_});
    const Recipe shown = stored(pancakes(alice_), cookbook_);
    CookbookRecipeDetailScreen screen(shown, cookbook_);
    screen.state().setShowBanner([this](const QString& text) { banners_ << text; });
    ASSERT_TRUE(waitUntil([&] { return screen.state().canPublish(); }));
    // Builds a new menu for each choice, because the entries depend on the current state. A text
    // that matches no entry triggers nothing, and the wait that follows then fails.
    const auto choose = [&](const QString& text) {
        std::unique_ptr<QMenu> menu(screen.buildMenu(&screen));
        for (QAction* action : menu->actions())
            if (action->text() == text)
                action->trigger();
    };
    choose(u"Publish to Global Cookbook"_s);
    // `trigger()` returns before the write is finished. The banner comes after a successful write,
    // so the stored recipe is read once it has appeared.
    ASSERT_TRUE(waitUntil([&] { return banners_.size() == 1; }));
    EXPECT_EQ(await(cookbook_.getRecipe(shown.id))->access.level, AccessLevel::published);
    choose(u"Record cooked"_s);
    ASSERT_TRUE(waitUntil([&] { return banners_.size() == 2; }));
    EXPECT_EQ(await(cookbook_.getRecipe(shown.id))->cookedCount, 1);
    EXPECT_EQ(banners_, (QStringList {u"Recipe published to Global Cookbook"_s, u"Cooked count updated!"_s}));
}

TEST_F(RecipeDetailTest, AnEditStoredElsewhereAfterTheScreenOpenedSurvivesPublishing)
{
    publishers(u"cookbook"_s, {alice_});
    const Recipe shown = stored(pancakes(alice_), cookbook_);
    const auto state = detail(shown);
    state->start();
    ASSERT_TRUE(waitUntil([&] { return state->canPublish(); }));

    // Stands for an edit made on another device: the title changes and lemon is dropped, and it
    // goes straight to the repository so the open state does not hear of it. Publishing must not
    // write the state's older copy over it.
    Recipe elsewhere = shown;
    elsewhere.title = u"Lemon pancakes"_s;
    elsewhere.ingredients.pop_back();
    await(cookbook_.updateRecipe(elsewhere));

    await(state->togglePublish());
    const Recipe now = await(cookbook_.getRecipe(shown.id)).value();
    EXPECT_EQ(now.access.level, AccessLevel::published);
    EXPECT_EQ(now.title, u"Lemon pancakes"_s);
    EXPECT_EQ(now.ingredients.size(), 3u);
    // One version for the edit and one for publishing.
    EXPECT_EQ(now.version, shown.version + 2);
    // The screen keeps its copy; it reads the edit when opened again.
    EXPECT_EQ(state->recipe().title, u"Pancakes"_s);
}

TEST_F(RecipeDetailTest, AFailedWriteChangesNothingAndSaysNothing)
{
    // Alice may not publish: the store refuses, the screen stays as it was.
    const Recipe shown = stored(pancakes(alice_), cookbook_);
    // The state is not started and Alice has no role. `togglePublish()` is called directly, past
    // the menu that would not offer it, so the refusal has to come from the write.
    const auto state = detail(shown);
    await(state->togglePublish());
    EXPECT_EQ(state->recipe().access.level, AccessLevel::private_);
    EXPECT_EQ(await(cookbook_.getRecipe(shown.id))->access.level, AccessLevel::private_);

    // Recording on an id the store does not know makes the write fail. The shown count must stay
    // at 0, so it may not be raised ahead of the write. Both states report to the same list, which
    // has to be empty at the end.
    Recipe gone = shown;
    gone.id = u"noSuchRecipe"_s;
    const auto missing = detail(gone);
    await(missing->recordCooked());
    EXPECT_EQ(missing->recipe().cookedCount, 0);
    EXPECT_TRUE(banners_.isEmpty());
}

// ---- The other actions ----

TEST_F(RecipeDetailTest, RecordingACookingRaisesTheShownCountWithTheBooksBanner)
{
    for (const bool cocktail : {false, true}) {
        SCOPED_TRACE(cocktail ? "cocktail" : "cook book");
        // Both rounds share the fixture, so the banner of the first has to go before the second is
        // compared with a list of one.
        banners_.clear();
        const RecipeRepository& repo = cocktail ? cocktails_ : cookbook_;
        const Recipe shown = stored(pancakes(alice_), repo);
        CookbookRecipeDetailScreen screen(shown, repo, cocktail);
        screen.state().setShowBanner([this](const QString& text) { banners_ << text; });
        await(screen.state().recordCooked());
        EXPECT_EQ(await(repo.getRecipe(shown.id))->cookedCount, 1);
        EXPECT_EQ(screen.state().recipe().cookedCount, 1);
        EXPECT_EQ(banners_, QStringList {cocktail ? u"Made count updated!"_s : u"Cooked count updated!"_s});
        QWidget* count = screen.findChild<QWidget*>(cocktail ? u"recipeMeta_Made"_s : u"recipeMeta_Cooked"_s);
        ASSERT_NE(count, nullptr);
        // The screen has to redraw its facts after recording. The caption ends with the new count
        // on its second line, and the widget's name follows the book's wording.
        EXPECT_TRUE(count->findChild<QLabel*>(u"recipeMetaCaption"_s)->text().endsWith(u"\n1\u00d7"_s));
    }
}

TEST_F(RecipeDetailTest, TheCoverIsKeptWhenOnlyTheRestOfTheRecipeChanges)
{
    Recipe covered = pancakes(alice_);
    covered.coverImageUrl = u"https://127.0.0.1:1/none.jpg"_s;
    const Recipe shown = stored(covered, cookbook_);
    CookbookRecipeDetailScreen screen(shown, cookbook_);
    // A `QPointer` turns null when its widget is destroyed, so a cover that was rebuilt is noticed
    // even if the new widget happens to get the same address.
    const QPointer<QWidget> cover = screen.findChild<QWidget*>(u"recipeDetailCover"_s);
    ASSERT_FALSE(cover.isNull());
    await(screen.state().recordCooked());
    EXPECT_EQ(screen.findChild<QWidget*>(u"recipeDetailCover"_s), cover.data());
    // Needed besides the comparison above, which would also hold if the cover had gone and both
    // sides were null.
    EXPECT_FALSE(cover.isNull());
}

TEST_F(RecipeDetailTest, DeleteAsksWithTheTitleAndOnlyYesDeletesAndCloses)
{
    const Recipe shown = stored(pancakes(alice_), cookbook_);
    QStackedWidget stack;
    stack.addWidget(new QLabel(u"home"_s));
    Navigator::instance().attach(&stack);
    auto* screen = new CookbookRecipeDetailScreen(shown, cookbook_);
    // `push()` does not finish until the page closes, so it cannot be awaited here without
    // blocking the test. The page is passed as a parameter and not captured: a coroutine's
    // parameters are copied into its frame, while captures would be lost with the temporary
    // lambda.
    runInBackground(
        [](QWidget* page) -> QCoro::Task<> { static_cast<void>(co_await Navigator::instance().push(page)); }(screen), {});
    ASSERT_EQ(Navigator::instance().pushedCount(), 1);
    QPointer<CookbookRecipeDetailScreen> guard(screen);

    QStringList asked;
    bool yes = false;
    // One responder serves both rounds. It holds `yes` by reference, so changing that variable
    // later changes which button is pressed. It notes the texts before clicking, while the dialog
    // is still open.
    setAppDialogResponder([&](AppDialog& d) {
        asked << d.title() << d.findChild<QLabel*>(u"dialogMessage"_s)->text()
              << d.findChild<QPushButton*>(u"cancelButton"_s)->text() << d.findChild<QPushButton*>(u"confirmButton"_s)->text();
        d.findChild<QPushButton*>(yes ? u"confirmButton"_s : u"cancelButton"_s)->click();
    });
    EXPECT_FALSE(await(screen->state().deleteRecipe()));
    EXPECT_EQ(asked, (QStringList {u"Delete recipe?"_s, u"This will permanently delete \"Pancakes\"."_s, u"Cancel"_s, u"Delete"_s}));
    EXPECT_TRUE(exists(u"recipes/"_s + shown.id));
    EXPECT_EQ(Navigator::instance().pushedCount(), 1);

    yes = true;
    EXPECT_TRUE(await(screen->state().deleteRecipe()));
    EXPECT_FALSE(exists(u"recipes/"_s + shown.id));
    EXPECT_TRUE(waitUntil([&] { return Navigator::instance().pushedCount() == 0; }));
    // Delivers pending deferred deletions at once. Without this the closed page could still exist
    // when `guard` is checked, since such deletions otherwise wait for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    // The navigator is a singleton and outlives this test, while the stack is a local variable. It
    // is detached so that no pointer to a destroyed stack stays behind.
    Navigator::instance().attach(nullptr);
}

TEST_F(RecipeDetailTest, TheEditorsRecipeReplacesTheShownOneAndNothingKeepsIt)
{
    CookbookRecipeDetailScreen screen(pancakes(alice_), cookbook_);
    // Empty at first, which stands for an editor closed without saving. The lambda holds it by
    // reference, so the same editor returns the saved recipe in the second round.
    std::optional<Recipe> answer;
    // Starts as the opposite of the expected value, so the check below also proves that the editor
    // was really opened.
    bool askedCocktail = true;
    screen.state().setOpenEditor([&](Recipe r, RecipeRepository, bool cocktail) -> QCoro::Task<std::optional<Recipe>> {
        askedCocktail = cocktail;
        EXPECT_EQ(r.title, u"Pancakes"_s);
        co_return answer;
    });
    await(screen.state().edit());
    EXPECT_FALSE(askedCocktail);
    EXPECT_EQ(screen.state().recipe().title, u"Pancakes"_s);

    // This recipe is never stored. The screen has to take it from the editor's answer and not from
    // a read, and it refreshes its header, method and start button from it.
    Recipe saved = pancakes(alice_);
    saved.title = u"Crêpes"_s;
    saved.steps.clear();
    answer = saved;
    await(screen.state().edit());
    EXPECT_EQ(screen.state().recipe().title, u"Crêpes"_s);
    EXPECT_EQ(screen.header()->titleLabel()->text(), u"Crêpes"_s);
    // Without steps the method says so and there is nothing to cook.
    ASSERT_NE(screen.findChild<QLabel*>(u"recipeNoSteps"_s), nullptr);
    EXPECT_EQ(screen.findChild<QLabel*>(u"recipeNoSteps"_s)->text(), u"No method steps added yet."_s);
    EXPECT_EQ(screen.startButton(), nullptr);
}

TEST_F(RecipeDetailTest, TheShareDialogsAccessReplacesTheCopysAccess)
{
    publishers(u"cookbook"_s, {alice_});
    CookbookRecipeDetailScreen screen(pancakes(alice_), cookbook_);
    // The dialog is told whether Alice may publish, so the permission must have been read before
    // it opens. Otherwise it would be told no.
    ASSERT_TRUE(waitUntil([&] { return screen.state().canPublish(); }));
    bool toldCanPublish = false;
    screen.state().setOpenShare([&](Recipe, RecipeRepository, bool canPublish, CookbookRecipeDetailState::AccessChanged onAccess)
                                    -> QCoro::Task<> {
        toldCanPublish = canPublish;
        RecipeAccess access;
        access.level = AccessLevel::specific;
        access.viewerUids = {u"vi"_s};
        // The new access reaches the state through this callback while the dialog's coroutine is
        // still running, and not through a return value. The state replaces its copy's access with
        // it.
        onAccess(access);
        co_return;
    });
    await(screen.state().showShareDialog());
    EXPECT_TRUE(toldCanPublish);
    EXPECT_EQ(screen.state().recipe().access.level, AccessLevel::specific);
    EXPECT_EQ(screen.state().recipe().access.viewerUids, QStringList {u"vi"_s});
}

TEST_F(RecipeDetailTest, TheStartButtonNamesTheBookAndCooksTheRecipeAsStored)
{
    for (const bool cocktail : {false, true}) {
        SCOPED_TRACE(cocktail ? "cocktail" : "cook book");
        CookbookRecipeDetailScreen screen(pancakes(alice_), cocktail ? cocktails_ : cookbook_, cocktail);
        screen.resize(1000, 800);
        screen.show();
        ASSERT_NE(screen.startButton(), nullptr);
        EXPECT_EQ(screen.startButton()->text(), cocktail ? u"Start Mixing"_s : u"Start Cooking"_s);
        std::optional<Recipe> cooked;
        screen.state().setStartCooking([&](Recipe r, RecipeRepository) { cooked = std::move(r); });
        // Raises the factor to 1.5 before cooking starts. Passing on the scaled list would give
        // 300 g of flour, whereas the recipe handed over has to keep its stored 200.
        screen.plusButton()->click();
        screen.startButton()->click();
        // Checked straight after the click without waiting, so the callback has to run within the
        // click itself. The assertion is fatal because the next line dereferences the optional.
        ASSERT_TRUE(cooked);
        EXPECT_EQ(cooked->ingredients.front().quantity, 200);
    }
}

} // namespace recipe_detail_test
