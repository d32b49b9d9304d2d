// The plan detail screen: its days and slots, the meals outside the plan's
// dates, the menus' flows and their dialogs, and the shopping-list dialog.
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/menu_planner/menu_planner_feature.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/features/menu_planner/screens/menu_planner_detail_screen.h"
#include "app/features/menu_planner/screens/menu_planner_detail_state.h"
#include "app/features/menu_planner/screens/menu_planner_recipe_picker.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/shopping/widgets/shop_picker_field.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"

#include "tests/support/app_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace menu_planner_detail_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

    // Local midnight in 2025, with the month first: localDay(3, 12) is 12 March. Days and stored
    // meals are both built through this, so the tests can compare their dates with plain equality.
    QDateTime localDay(int month, int day) { return QDateTime(QDate(2025, month, day), QTime(0, 0)); }

    // The defaults cover seven days, since both ends count: 3, 4, 5, 6, 7, 8 and 9 March. The
    // creation date of 1 March is there so that the edit test can see that a save carries it over.
    MealPlan marchPlan(QDateTime start = localDay(3, 3), QDateTime end = localDay(3, 9))
    {
        MealPlan plan;
        plan.id = u"plan1"_s;
        plan.ownerId = u"alice"_s;
        plan.name = u"Week of 3 Mar"_s;
        plan.startDate = std::move(start);
        plan.endDate = std::move(end);
        plan.createdAt = localDay(3, 1);
        return plan;
    }

    // The recipe's id follows from the meal's: the meal "away" points at "r_away". A test that
    // looks the recipe up must therefore store it under that id. The last two numbers differ:
    // recipeServings is what the recipe makes, servings is what was set for this meal.
    PlannedMeal recipeMeal(QString id, QDateTime day, MealType slot, int order, QString title,
        std::optional<int> recipeServings = std::nullopt, std::optional<int> servings = std::nullopt)
    {
        PlannedMeal meal;
        meal.id = std::move(id);
        meal.date = std::move(day);
        meal.mealType = slot;
        meal.sortOrder = order;
        // Reads meal.id and not the parameter, which was moved from above and no longer holds a
        // known value.
        meal.recipeId = u"r_"_s + meal.id;
        meal.recipeTitle = std::move(title);
        meal.recipeServings = recipeServings;
        meal.servings = servings;
        return meal;
    }

    // Leaves the recipe fields empty and fills only customText, which makes the planner treat the
    // meal as a note and offer "Change note" in place of the recipe entries.
    PlannedMeal noteMeal(QString id, QDateTime day, MealType slot, int order, QString text)
    {
        PlannedMeal meal;
        meal.id = std::move(id);
        meal.date = std::move(day);
        meal.mealType = slot;
        meal.sortOrder = order;
        meal.customText = std::move(text);
        return meal;
    }

    // Zero servings is a real case here: the picker test uses it for a recipe that gets no
    // servings label.
    Recipe recipe(QString id, QString title, int servings = 4, std::optional<QString> cuisine = std::nullopt)
    {
        Recipe r;
        r.id = std::move(id);
        r.title = std::move(title);
        r.servings = servings;
        r.cuisineType = std::move(cuisine);
        return r;
    }

    // One write the screen asked for, as the fake saw it.
    struct Write {
        // One of "assign", "update" or "remove". Fields that a call doesn't carry stay empty: an
        // update has no day or slot, because the backend's updateMeal takes none, and a remove has
        // only the meal's id.
        QString kind {};
        QString mealId {};
        std::optional<QDateTime> day {};
        std::optional<MealType> slot {};
        std::optional<QString> recipeId {};
        std::optional<QString> recipeTitle {};
        std::optional<int> recipeServings {};
        std::optional<int> servings {};
        std::optional<QString> customText {};
    };

    // The plan's meals held in memory: the writes are recorded and, unless
    // told to fail, applied and delivered as the live stream would.
    struct FakeMenuStore {
        std::vector<PlannedMeal> meals;
        std::vector<Recipe> recipes;
        std::vector<Write> writes;
        // Refuses assign, update, remove and the plan's own update alike. The three meal writes
        // are still recorded first, so writes counts attempts and not successes.
        bool failWrites = false;
        bool failGenerate = false;
        bool failPdf = false;
        int pdfCalls = 0;
        // Holds period, plan id, plan name and shop name, in that order. A call is added even when
        // failGenerate makes it throw afterwards.
        std::vector<std::tuple<ShoppingPeriod, QString, QString, QString>> generated;
        std::optional<std::tuple<QString, QDateTime, QDateTime>> planUpdate;
        // Holds one listener only. When a test opens a second state or screen over the same store,
        // that one takes over the stream and the first keeps the meals it last received.
        MenuPlannerDetailBackend::MealsHandler handler;

        // Passes the whole list, not just the change, and runs the handler before returning.
        // Before a listener has subscribed it does nothing.
        void deliver()
        {
            if (handler)
                handler(meals);
        }
    };

    // Called inside the backend's coroutines, so the error is kept in the task and comes out where
    // the caller awaits it, as a failed store call would.
    [[noreturn]] void refuse() { throw docstore::StoreError::unavailable(u"the store cannot be reached"_s); }

    // Builds a backend whose callbacks share one store through the shared pointer each of them
    // copies, so the store lives as long as any callback does. The coroutines take their arguments
    // by value and await nothing, so a write is recorded, applied and delivered in one go.
    MenuPlannerDetailBackend fakeBackend(std::shared_ptr<FakeMenuStore> store)
    {
        MenuPlannerDetailBackend backend;
        // Delivers at once on subscribing, so meals put into the store before a screen is built
        // are there as soon as it is, with no waiting. The empty registration has no link to the
        // store.
        backend.streamMeals = [store](QString, MenuPlannerDetailBackend::MealsHandler onMeals) {
            store->handler = std::move(onMeals);
            store->deliver();
            return docstore::ListenerRegistration();
        };
        backend.assignMeal = [store](QString, QDateTime day, MealType slot, std::optional<QString> recipeId,
                                 std::optional<QString> recipeTitle, std::optional<int> recipeServings,
                                 std::optional<QString> customText) -> QCoro::Task<QString> {
            // The values go by position. The two empty braces are the meal's id, which doesn't
            // exist yet, and the servings, which an assign doesn't carry. Recording comes before
            // the refusal so that a failed attempt can still be seen.
            store->writes.push_back({u"assign"_s, {}, day, slot, recipeId, recipeTitle, recipeServings, {}, customText});
            if (store->failWrites)
                refuse();
            PlannedMeal meal;
            // The write was recorded just above, so the count includes it: the first write of a
            // test gives "new1". Earlier updates and removes count too, so an assign after two of
            // them gives "new3".
            meal.id = u"new"_s + QString::number(store->writes.size());
            meal.date = day;
            meal.mealType = slot;
            meal.recipeId = recipeId;
            meal.recipeTitle = recipeTitle;
            meal.recipeServings = recipeServings;
            meal.customText = customText;
            store->meals.push_back(meal);
            store->deliver();
            co_return meal.id;
        };
        // Overwrites all five content fields, so an argument left empty clears what was there. A
        // caller that wants to change only the servings must send the recipe along again. Date,
        // slot and order are not touched, which is what keeps a changed meal in its place. An
        // unknown id changes nothing but is still recorded and delivered.
        backend.updateMeal = [store](QString, QString mealId, std::optional<QString> recipeId,
                                 std::optional<QString> recipeTitle, std::optional<int> recipeServings,
                                 std::optional<int> servings, std::optional<QString> customText) -> QCoro::Task<> {
            store->writes.push_back(
                {u"update"_s, mealId, {}, {}, recipeId, recipeTitle, recipeServings, servings, customText});
            if (store->failWrites)
                refuse();
            for (PlannedMeal& meal : store->meals) {
                if (meal.id != mealId)
                    continue;
                meal.recipeId = recipeId;
                meal.recipeTitle = recipeTitle;
                meal.recipeServings = recipeServings;
                meal.servings = servings;
                meal.customText = customText;
            }
            store->deliver();
            co_return;
        };
        backend.removeMeal = [store](QString, QString mealId) -> QCoro::Task<> {
            store->writes.push_back({u"remove"_s, mealId});
            if (store->failWrites)
                refuse();
            std::erase_if(store->meals, [&](const PlannedMeal& m) { return m.id == mealId; });
            store->deliver();
            co_return;
        };
        // Keeps the values only after the refusal check, so planUpdate stays empty when the save
        // fails. It adds nothing to writes and delivers no meals: the new name and dates on the
        // screen have to come from the state itself.
        backend.updatePlan = [store](QString, QString name, QDateTime start, QDateTime end) -> QCoro::Task<> {
            if (store->failWrites)
                refuse();
            store->planUpdate = std::tuple(name, start, end);
            co_return;
        };
        backend.generateShoppingList = [store](ShoppingPeriod period, QString planId, QString planName,
                                           QString shopName) -> QCoro::Task<QString> {
            store->generated.emplace_back(period, planId, planName, shopName);
            if (store->failGenerate)
                throw docstore::StoreError::unavailable(u"no connection"_s);
            // A fixed id, which the tests look for in the parameters of the screen that opens
            // next.
            co_return u"list9"_s;
        };
        backend.getMyRecipes = [store]() -> QCoro::Task<std::vector<Recipe>> { co_return store->recipes; };
        backend.getRecipe = [store](QString id) -> QCoro::Task<std::optional<Recipe>> {
            for (const Recipe& r : store->recipes) {
                if (r.id == id)
                    co_return r;
            }
            co_return std::nullopt;
        };
        backend.sharePdf = [store](MealPlan, std::vector<PlannedMeal>) -> QCoro::Task<> {
            ++store->pdfCalls;
            if (store->failPdf)
                throw std::runtime_error("disk full");
            co_return;
        };
        return backend;
    }

    // What the prompts were asked and what they showed.
    struct Seen {
        // Banner texts in the order shown. A progress banner comes before the error that follows
        // it, so tests look at back() for the error and compare dismissed with the progress text.
        std::vector<QString> banners;
        std::vector<QString> dismissed;
        std::vector<std::pair<QString, QVariantMap>> opened;
        std::vector<MenuNoteDialogInput> notes;
        std::vector<int> servingsAsked;
        std::vector<std::vector<Recipe>> pickerOffers;
    };

    class MenuPlannerDetailTest : public AppFixture {
    protected:
        // The fixed time, Wednesday 5 March 2025 at 10:00, lies inside the default plan, so
        // exactly one of its seven days is today whenever the tests are run.
        void SetUp() override
        {
            AppFixture::SetUp();
            Clock::setFixed(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
        }
        // The responder and the clock are global, so both are put back here. A responder left
        // behind would answer the dialogs of the next test with this one's expectations.
        void TearDown() override
        {
            setAppDialogResponder({});
            Clock::reset();
            AppFixture::TearDown();
        }

        // Prompts that answer with what the test set and note what they saw.
        MenuPlannerDetailPrompts answering()
        {
            MenuPlannerDetailPrompts prompts;
            auto seen = seen_;
            prompts.showBanner = [seen](BannerRequest r) { seen->banners.push_back(r.text); };
            prompts.dismissBanner = [seen](QString text) { seen->dismissed.push_back(text); };
            prompts.openScreen = [seen](QString screen, QVariantMap params) { seen->opened.emplace_back(screen, params); };
            prompts.askNote = [this, seen](MenuNoteDialogInput input) -> QCoro::Task<std::optional<QString>> {
                seen->notes.push_back(input);
                // Copied before the return so that the fixture keeps its answer and the next
                // question gets the same one.
                auto answer = noteAnswer_;
                co_return answer;
            };
            prompts.askServings = [this, seen](int initial) -> QCoro::Task<std::optional<QString>> {
                seen->servingsAsked.push_back(initial);
                auto answer = servingsAnswer_;
                co_return answer;
            };
            prompts.pickRecipe = [this, seen](std::vector<Recipe> recipes) -> QCoro::Task<std::optional<Recipe>> {
                seen->pickerOffers.push_back(recipes);
                auto answer = pickAnswer_;
                co_return answer;
            };
            prompts.askGenerate = [this]() -> QCoro::Task<std::optional<MenuGenerateAnswer>> {
                auto answer = generateAnswer_;
                co_return answer;
            };
            return prompts;
        }

        // Sets the prompts before starting, so no flow can run without them. The fake stream
        // delivers on subscribing, so meals placed in store_ beforehand are already in the
        // returned state.
        std::unique_ptr<MenuPlannerDetailState> stateOver(MealPlan plan = marchPlan())
        {
            auto state = std::make_unique<MenuPlannerDetailState>(std::move(plan), fakeBackend(store_));
            state->setPrompts(answering());
            state->start();
            return state;
        }

        // Shared by all states and screens a test opens over the fake. Each test gets a new
        // fixture object, and with it an empty store and an empty record.
        std::shared_ptr<FakeMenuStore> store_ = std::make_shared<FakeMenuStore>();
        std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
        // These four start empty, and an empty answer stands for a cancelled dialog. An answer
        // that was set stays until the test changes it.
        std::optional<QString> noteAnswer_;
        std::optional<QString> servingsAnswer_;
        std::optional<Recipe> pickAnswer_;
        std::optional<MenuGenerateAnswer> generateAnswer_;
    };

    std::vector<QString> mealIds(const std::vector<PlannedMeal>& meals)
    {
        std::vector<QString> ids;
        for (const PlannedMeal& m : meals)
            ids.push_back(m.id);
        return ids;
    }

    // Finds the section by the date in its "day" property and gives null when the plan doesn't
    // show that day. Hidden sections are skipped, since a list built again can leave an old
    // section for the same date behind for a while.
    QWidget* daySectionOf(QWidget& screen, QDate day)
    {
        for (QWidget* section : screen.findChildren<QWidget*>(u"daySection"_s)) {
            if (section->isVisibleTo(&screen) && section->property("day").toDate() == day)
                return section;
        }
        return nullptr;
    }

    // The one on screen: a list built again leaves its old widgets hidden
    // until they are deleted.
    QWidget* shownChild(QWidget& screen, const QString& name)
    {
        for (QWidget* child : screen.findChildren<QWidget*>(name)) {
            // isVisibleTo asks whether the child would be visible if the screen were. Plain
            // isVisible would be false throughout the tests that never show their screen.
            if (child->isVisibleTo(&screen))
                return child;
        }
        return nullptr;
    }

    // Accepts a null section and passes the null on, so daySectionOf can be nested in it, also
    // inside waitUntil while the list is being rebuilt.
    QWidget* slotRowOf(QWidget* section, MealType slot)
    {
        if (!section)
            return nullptr;
        for (QWidget* row : section->findChildren<QWidget*>(u"slotRow"_s)) {
            if (row->property("slot").toString() == mealTypeName(slot))
                return row;
        }
        return nullptr;
    }

    // Texts in the order the tiles are found. Unlike slotRowOf it needs a real parent, so callers
    // that may have none check first.
    std::vector<QString> tileTexts(QWidget* parent)
    {
        std::vector<QString> texts;
        for (QWidget* tile : parent->findChildren<QWidget*>(u"mealTile"_s))
            texts.push_back(tile->findChild<QLabel*>(u"mealText"_s)->text());
        return texts;
    }

    // A red entry is a row widget of that name in the menu.
    void trigger(QMenu* menu, const QString& actionName)
    {
        // In a helper, a failed ASSERT ends only the helper and not the test that called it.
        // Triggering the action by code is no click on the menu, so tests that have the menu open
        // on screen close it themselves.
        ASSERT_NE(menu, nullptr);
        QAction* found = nullptr;
        for (QAction* action : menu->actions()) {
            auto* row = qobject_cast<QWidgetAction*>(action);
            // A plain entry carries the name on the action, a red one on the widget inside it. The
            // cast gives null for plain entries, hence the check of row before its widget is
            // asked.
            if (action->objectName() == actionName || (row && row->defaultWidget()->objectName() == actionName))
                found = action;
        }
        ASSERT_NE(found, nullptr) << actionName.toStdString();
        found->trigger();
    }

} // namespace

TEST_F(MenuPlannerDetailTest, ThePlanDatesGiveOneLabelledDayEachAndNoneWhenTheEndIsBeforeTheStart)
{
    // Both ends count, so 3 to 9 March gives seven labels and a plan that starts and ends on 12
    // March gives one. An end before the start gives an empty list and no error.
    const struct {
        QDateTime start, end;
        std::vector<const char*> labels;
    } cases[] = {
        {localDay(3, 3), localDay(3, 9),
            {"Monday  3 Mar", "Tuesday  4 Mar", "Wednesday  5 Mar", "Thursday  6 Mar", "Friday  7 Mar",
                "Saturday  8 Mar", "Sunday  9 Mar"}},
        {localDay(3, 12), localDay(3, 12), {"Wednesday  12 Mar"}},
        {localDay(3, 9), localDay(3, 3), {}},
        // Across the clock change of 30 March in Europe: still one day each.
        {localDay(3, 29), localDay(3, 31), {"Saturday  29 Mar", "Sunday  30 Mar", "Monday  31 Mar"}},
    };
    for (const auto& c : cases) {
        // Not started, so no meals are read: the days follow from the plan's dates alone.
        MenuPlannerDetailState state(marchPlan(c.start, c.end), fakeBackend(store_));
        std::vector<QString> labels;
        for (const QDateTime& day : state.days()) {
            // Shows that days are counted by calendar and not in steps of 24 hours. In a zone
            // where 30 March has only 23 hours, 48 hours after midnight on the 29th is 01:00 on
            // the 31st, which would fail here. The machine's zone is used as it is, so the case
            // bites only where the clocks change that night.
            EXPECT_EQ(day.time(), QTime(0, 0));
            labels.push_back(MenuPlannerDetailState::dayLabel(day));
        }
        std::vector<QString> expected;
        for (const char* label : c.labels)
            expected.push_back(QString::fromUtf8(label));
        EXPECT_EQ(labels, expected) << c.start.toString().toStdString();
    }
}

TEST_F(MenuPlannerDetailTest, APlanEndingCenturiesLaterOpensWithNoDaysAndItsMealsWithinReach)
{
    // A damaged document: listing each day to 9999 would build millions of
    // widgets on every delivery.
    const MealPlan plan = marchPlan(localDay(3, 3), QDateTime(QDate(9999, 12, 31), QTime(0, 0)));
    // The plan gives no list at all here, which differs from the empty list of a plan that ends
    // before it starts. datesUnshowable below reports this case.
    EXPECT_FALSE(plan.days().has_value());
    // The 4th of March lies between the plan's two dates, yet the meal is expected in the outside
    // section: with no days listed there is no slot to put it in, and it must stay reachable.
    store_->meals = {recipeMeal(u"m"_s, localDay(3, 4), MealType::dinner, 0, u"Chilli"_s)};

    MenuPlannerDetailScreen screen(plan, fakeBackend(store_));
    EXPECT_TRUE(screen.state()->datesUnshowable());
    EXPECT_TRUE(screen.findChildren<QWidget*>(u"daySection"_s).isEmpty());
    auto* line = screen.findChild<QLabel*>(u"unshowableDates"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), u"This plan\u2019s dates cannot be shown"_s);
    auto* outside = shownChild(screen, u"outsideSection"_s);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(tileTexts(outside), (std::vector<QString> {u"Chilli"_s}));

    // Mended dates list the days again.
    screen.state()->replacePlan(marchPlan());
    EXPECT_FALSE(screen.state()->datesUnshowable());
    // Looked up straight after replacePlan with no waiting, so the list has to be rebuilt within
    // that call. The message is searched with shownChild because its old label may still exist,
    // hidden.
    EXPECT_NE(daySectionOf(screen, QDate(2025, 3, 9)), nullptr);
    EXPECT_EQ(shownChild(screen, u"unshowableDates"_s), nullptr);
}

TEST_F(MenuPlannerDetailTest, TheScreenShowsEachDayWithItsFourSlotsAndTodayStandsOut)
{
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    EXPECT_EQ(screen.findChild<AppHeader*>()->titleLabel()->text(), u"Week of 3 Mar"_s);
    const auto sections = screen.findChildren<QWidget*>(u"daySection"_s);
    ASSERT_EQ(sections.size(), 7);
    for (QWidget* section : sections) {
        std::vector<QString> slotNames;
        for (QWidget* row : section->findChildren<QWidget*>(u"slotRow"_s))
            slotNames.push_back(row->findChild<QLabel*>(u"slotLabel"_s)->text());
        // An empty plan still shows four slots a day, in this fixed order.
        EXPECT_EQ(slotNames, (std::vector<QString> {u"Breakfast"_s, u"Lunch"_s, u"Dinner"_s, u"Snack"_s}));
        auto* band = section->findChild<QLabel*>(u"dayBand"_s);
        // Compares the flag on each of the seven bands, so it fails both when 5 March isn't marked
        // and when another day is.
        EXPECT_EQ(band->property("today").toBool(), section->property("day").toDate() == QDate(2025, 3, 5))
            << band->text().toStdString();
    }
    // With no meal outside the dates the section is absent, not shown empty.
    EXPECT_EQ(shownChild(screen, u"outsideSection"_s), nullptr);
}

TEST_F(MenuPlannerDetailTest, MealsOfASlotFollowTheirOrderAndEndInOneAddButton)
{
    // Chilli has order 1 but is stored before Tacos with order 0, so a list shown as stored would
    // fail. Soup shares the slot but not the day, and must not slip in.
    store_->meals = {
        recipeMeal(u"late"_s, localDay(3, 4), MealType::dinner, 1, u"Chilli"_s),
        recipeMeal(u"early"_s, localDay(3, 4), MealType::dinner, 0, u"Tacos"_s, 2, 6),
        noteMeal(u"lunch"_s, localDay(3, 4), MealType::lunch, 0, u"Leftovers"_s),
        recipeMeal(u"other"_s, localDay(3, 5), MealType::dinner, 0, u"Soup"_s),
    };
    auto state = stateOver();
    // The check after this one asks with 13:00 on 5 March and finds the meal kept at midnight:
    // only the date part of the question counts.
    EXPECT_EQ(mealIds(state->mealsFor(localDay(3, 4), MealType::dinner)), (std::vector<QString> {u"early"_s, u"late"_s}));
    // A meal stored at another hour of the same day still belongs to it.
    EXPECT_EQ(mealIds(state->mealsFor(localDay(3, 5).addSecs(3600 * 13), MealType::dinner)),
        (std::vector<QString> {u"other"_s}));

    // This screen takes over the fake's stream from the state above, which is no longer needed by
    // now.
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    QWidget* dinner = slotRowOf(daySectionOf(screen, QDate(2025, 3, 4)), MealType::dinner);
    ASSERT_NE(dinner, nullptr);
    EXPECT_EQ(tileTexts(dinner), (std::vector<QString> {u"Tacos"_s, u"Chilli"_s}));
    EXPECT_EQ(dinner->findChildren<QPushButton*>(u"addSlotButton"_s).size(), 1);
    const auto tiles = dinner->findChildren<QWidget*>(u"mealTile"_s);
    ASSERT_EQ(tiles.size(), 2);
    // Servings show only where they are set.
    EXPECT_EQ(tiles[0]->findChild<QLabel*>(u"mealServings"_s)->text(), u"6 srv"_s);
    // No label is made at all, where a hidden or empty one would fail. Tacos above shows 6 and not
    // 2: the number set for the meal is printed, not the recipe's own.
    EXPECT_EQ(tiles[1]->findChild<QLabel*>(u"mealServings"_s), nullptr);
}

TEST_F(MenuPlannerDetailTest, AMealOutsideThePlanDatesIsListedApartWithItsOptionsWorking)
{
    // "r_away" is the id that recipeMeal derives for the meal "away", so viewing that meal finds
    // this recipe.
    store_->recipes = {recipe(u"r_away"_s, u"Roast"_s, 6), recipe(u"r_new"_s, u"Stew"_s, 3)};
    store_->meals = {
        recipeMeal(u"in"_s, localDay(3, 3), MealType::lunch, 0, u"Salad"_s),
        recipeMeal(u"away"_s, localDay(3, 12), MealType::dinner, 0, u"Roast"_s),
        noteMeal(u"before"_s, localDay(3, 1), MealType::breakfast, 0, u"Pancakes"_s),
    };
    auto state = stateOver();
    // Sorted by date: the 1st comes before the 12th, though it was stored after it. Salad on the
    // 3rd is inside the plan and left out.
    EXPECT_EQ(mealIds(state->outsideMeals()), (std::vector<QString> {u"before"_s, u"away"_s}));

    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    screen.state()->setPrompts(answering());
    auto* outside = shownChild(screen, u"outsideSection"_s);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->findChild<QLabel*>(u"outsideBand"_s)->text(), u"Outside the plan\u2019s dates"_s);
    EXPECT_EQ(tileTexts(outside), (std::vector<QString> {u"Pancakes"_s, u"Roast"_s}));
    EXPECT_EQ(outside->findChildren<QPushButton*>(u"addSlotButton"_s).size(), 0);

    // A copy, which stays as it was while the stored meal changes. It still says Roast when it is
    // removed further down, which works because the remove goes by the meal's id.
    const PlannedMeal away = state->outsideMeals()[1];
    // View: the recipe opens in the cook book.
    std::unique_ptr<QMenu> menu(screen.mealMenu(away, &screen));
    trigger(menu.get(), u"viewRecipeAction"_s);
    // Triggering only starts the flow, which reads the recipe before it opens the screen, so the
    // test waits for the result.
    ASSERT_TRUE(waitUntil([&] { return !seen_->opened.empty(); }));
    EXPECT_EQ(seen_->opened[0].first, screens::kCookbookRecipeDetail);
    EXPECT_EQ(seen_->opened[0].second.value(u"recipe"_s).value<Recipe>().id, u"r_away"_s);
    EXPECT_EQ(seen_->opened[0].second.value(u"collection"_s).toString(), u"recipes"_s);

    // Change: another recipe in the same place.
    pickAnswer_ = store_->recipes[1];
    menu.reset(screen.mealMenu(away, &screen));
    screen.state()->setPrompts(answering());
    trigger(menu.get(), u"changeMealAction"_s);
    ASSERT_TRUE(waitUntil([&] { return !store_->writes.empty(); }));
    EXPECT_EQ(store_->writes.back().kind, u"update"_s);
    EXPECT_EQ(store_->writes.back().mealId, u"away"_s);
    EXPECT_EQ(store_->writes.back().recipeId, u"r_new"_s);
    // The write is recorded before it is applied and delivered, so the tile needs a wait of its
    // own. Pancakes is still outside the dates, so the section exists throughout and can be read
    // without a null check.
    ASSERT_TRUE(waitUntil([&] { return tileTexts(shownChild(screen, u"outsideSection"_s)).back() == u"Stew"_s; }));

    // Remove: gone, without a question.
    menu.reset(screen.mealMenu(away, &screen));
    trigger(menu.get(), u"removeMealAction"_s);
    ASSERT_TRUE(waitUntil([&] { return store_->writes.back().kind == u"remove"_s; }));
    // One tile is left, the Pancakes note.
    ASSERT_TRUE(waitUntil([&] { return tileTexts(shownChild(screen, u"outsideSection"_s)).size() == 1; }));
}

TEST_F(MenuPlannerDetailTest, TheMenusOfferTheEntriesThatFitTheMeal)
{
    const PlannedMeal dish = recipeMeal(u"m"_s, localDay(3, 3), MealType::dinner, 0, u"Chilli"_s);
    const PlannedMeal note = noteMeal(u"n"_s, localDay(3, 3), MealType::dinner, 1, u"Out"_s);
    // Actions and entry texts come from static functions of the state, so no state, store or
    // screen is needed to check them.
    const auto texts = [](const PlannedMeal& meal) {
        std::vector<QString> result;
        for (const MenuMealAction action : MenuPlannerDetailState::mealActions(meal))
            result.push_back(MenuPlannerDetailState::mealEntry(meal, action).text);
        return result;
    };
    EXPECT_EQ(texts(dish), (std::vector<QString> {u"View recipe"_s, u"Change recipe"_s, u"Set servings"_s, u"Remove"_s}));
    EXPECT_EQ(texts(note), (std::vector<QString> {u"Change note"_s, u"Remove"_s}));
    EXPECT_TRUE(MenuPlannerDetailState::mealEntry(note, MenuMealAction::remove).destructive);
    std::vector<QString> assign;
    for (const MenuAssignAction action : MenuPlannerDetailState::assignActions())
        assign.push_back(MenuPlannerDetailState::assignEntry(action).text);
    EXPECT_EQ(assign, (std::vector<QString> {u"Choose from cookbook"_s, u"Add a note"_s}));
}

TEST_F(MenuPlannerDetailTest, TheServingsDialogStartsFromWhatIsKnownAndSavesOnlyAWholeNumberAboveZero)
{
    // The start value is the first one known: the meal's own 6 before the recipe's 2, then the
    // recipe's 2, and 4 when neither is set.
    const struct {
        std::optional<int> recipeServings, servings;
        int initial;
    } starts[] = {{2, 6, 6}, {2, std::nullopt, 2}, {std::nullopt, std::nullopt, 4}};
    for (const auto& c : starts) {
        const PlannedMeal meal = recipeMeal(u"m"_s, localDay(3, 3), MealType::dinner, 0, u"Chilli"_s, c.recipeServings, c.servings);
        EXPECT_EQ(MenuPlannerDetailState::initialServings(meal), c.initial);
    }

    store_->meals = {recipeMeal(u"m"_s, localDay(3, 3), MealType::dinner, 0, u"Chilli"_s, 2)};
    auto state = stateOver();
    // Input is trimmed, so " 3 " saves 3. Zero, negative numbers, fractions, words and an empty
    // field write nothing.
    const struct {
        const char* typed;
        std::optional<int> saved;
    } answers[] = {{"0", std::nullopt}, {"-1", std::nullopt}, {"six", std::nullopt}, {"2.5", std::nullopt},
        {"", std::nullopt}, {" 3 ", 3}};
    for (const auto& a : answers) {
        // Cleared each round, so that what is found afterwards was written by this answer.
        store_->writes.clear();
        servingsAnswer_ = QString::fromUtf8(a.typed);
        state->setPrompts(answering());
        await(state->setServings(store_->meals[0]));
        if (!a.saved) {
            EXPECT_TRUE(store_->writes.empty()) << a.typed;
            continue;
        }
        ASSERT_EQ(store_->writes.size(), 1u);
        const Write& w = store_->writes[0];
        EXPECT_EQ(w.servings, a.saved);
        // The recipe stays as it was.
        EXPECT_EQ(w.recipeId, u"r_m"_s);
        EXPECT_EQ(w.recipeTitle, u"Chilli"_s);
        EXPECT_EQ(w.recipeServings, 2);
    }
    EXPECT_EQ(seen_->servingsAsked.front(), 2);

    // The screen's own dialog opens at the start value and saves what is typed.
    store_->writes.clear();
    // Given no prompts, so the screen asks through its real dialog and the responder below plays
    // the user.
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    setAppDialogResponder([](AppDialog& d) {
        EXPECT_EQ(d.title(), u"Set servings"_s);
        std::vector<QString> labels;
        for (QLabel* label : d.findChildren<QLabel*>())
            labels.push_back(label->text());
        EXPECT_NE(std::find(labels.begin(), labels.end(), u"Number of servings"_s), labels.end());
        auto* field = d.findChild<QLineEdit*>(u"dialogField"_s);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), u"2"_s);
        field->setText(u"5"_s);
        d.findChild<QPushButton*>(u"confirmButton"_s)->click();
    });
    // A fresh meal and not the stored one, which has had 3 servings since the loop above. With
    // only the recipe's 2 known, the field must open at 2.
    await(screen.state()->setServings(recipeMeal(u"m"_s, localDay(3, 3), MealType::dinner, 0, u"Chilli"_s, 2)));
    ASSERT_EQ(store_->writes.size(), 1u);
    EXPECT_EQ(store_->writes[0].servings, 5);
}

TEST_F(MenuPlannerDetailTest, ChangingTheRecipeClearsTheServingsAndNoteAndAFailedWriteChangesNothing)
{
    store_->meals = {recipeMeal(u"m"_s, localDay(3, 3), MealType::dinner, 0, u"Chilli"_s, 4, 6)};
    store_->recipes = {recipe(u"r2"_s, u"Creamy pasta bake"_s, 3)};
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    // The picker prompt answers with this recipe for the rest of the test, also for
    // chooseFromCookbook further down.
    pickAnswer_ = store_->recipes[0];
    screen.state()->setPrompts(answering());
    QWidget* dinner = slotRowOf(daySectionOf(screen, QDate(2025, 3, 3)), MealType::dinner);
    EXPECT_EQ(dinner->findChild<QLabel*>(u"mealServings"_s)->text(), u"6 srv"_s);

    await(screen.state()->changeRecipe(store_->meals[0]));
    ASSERT_EQ(store_->writes.size(), 1u);
    EXPECT_EQ(store_->writes[0].recipeTitle, u"Creamy pasta bake"_s);
    EXPECT_EQ(store_->writes[0].recipeServings, 3);
    // The 6 servings were set for Chilli and must not carry over to another dish, so the update
    // sends none and the tile loses its label. The new recipe's own 3 is sent as recipeServings.
    EXPECT_FALSE(store_->writes[0].servings);
    EXPECT_FALSE(store_->writes[0].customText);
    // The picker offered the user's own recipes as read.
    ASSERT_EQ(seen_->pickerOffers.size(), 1u);
    EXPECT_EQ(seen_->pickerOffers[0].size(), 1u);
    // The row is fetched anew on each try, because the delivery rebuilds the list and the pointer
    // taken earlier may be to a hidden or deleted widget.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = slotRowOf(daySectionOf(screen, QDate(2025, 3, 3)), MealType::dinner);
        return row && tileTexts(row) == std::vector<QString> {u"Creamy pasta bake"_s}
            && !row->findChild<QLabel*>(u"mealServings"_s);
    }));

    // A failed write is silent: the screen keeps what the stream gave.
    store_->failWrites = true;
    // Both calls reach the store and are refused there. The awaits don't throw, so the state has
    // to catch the error itself. The count of one below shows that neither the removal nor the new
    // lunch was shown ahead of the store's answer.
    await(screen.state()->removeMeal(store_->meals[0]));
    await(screen.state()->chooseFromCookbook(localDay(3, 4), MealType::lunch));
    EXPECT_EQ(screen.state()->meals().size(), 1u);
    EXPECT_TRUE(seen_->banners.empty());
}

TEST_F(MenuPlannerDetailTest, NotesAreAddedAndChangedInTheirPlaceAndABlankNoteIsIgnored)
{
    store_->meals = {
        noteMeal(u"a"_s, localDay(3, 6), MealType::lunch, 0, u"Sandwich"_s),
        noteMeal(u"b"_s, localDay(3, 6), MealType::lunch, 1, u"Fruit"_s),
    };
    auto state = stateOver();

    // Saved as "Soup", without the blanks at either end.
    noteAnswer_ = u"  Soup  "_s;
    state->setPrompts(answering());
    await(state->editNote(store_->meals[0]));
    ASSERT_EQ(seen_->notes.size(), 1u);
    EXPECT_EQ(seen_->notes[0].title, u"Edit note"_s);
    EXPECT_EQ(seen_->notes[0].text, u"Sandwich"_s);
    ASSERT_EQ(store_->writes.size(), 1u);
    EXPECT_EQ(store_->writes[0].kind, u"update"_s);
    EXPECT_EQ(store_->writes[0].customText, u"Soup"_s);
    // A changed note stays a note: no recipe is sent with it.
    EXPECT_FALSE(store_->writes[0].recipeId);
    // Same day, same slot, still first.
    EXPECT_EQ(mealIds(state->mealsFor(localDay(3, 6), MealType::lunch)), (std::vector<QString> {u"a"_s, u"b"_s}));
    // The order within the slot is not part of an update, so the changed note is still ahead of
    // "Fruit".
    EXPECT_EQ(state->mealsFor(localDay(3, 6), MealType::lunch)[0].customText, u"Soup"_s);

    noteAnswer_ = u"Pizza"_s;
    state->setPrompts(answering());
    await(state->addNote(localDay(3, 7), MealType::snack));
    EXPECT_EQ(seen_->notes.back().title, u"Add note"_s);
    EXPECT_EQ(seen_->notes.back().text, QString());
    ASSERT_EQ(store_->writes.size(), 2u);
    EXPECT_EQ(store_->writes[1].kind, u"assign"_s);
    EXPECT_EQ(store_->writes[1].day, localDay(3, 7));
    EXPECT_EQ(store_->writes[1].slot, MealType::snack);
    EXPECT_EQ(store_->writes[1].customText, u"Pizza"_s);

    // A note of blanks and a cancelled dialog end the same way. With add and edit tried for each,
    // the count below must still be two.
    for (const std::optional<QString>& answer : {std::optional<QString>(u"   "_s), std::optional<QString>()}) {
        noteAnswer_ = answer;
        state->setPrompts(answering());
        await(state->addNote(localDay(3, 7), MealType::snack));
        await(state->editNote(store_->meals[0]));
    }
    EXPECT_EQ(store_->writes.size(), 2u);
}

TEST_F(MenuPlannerDetailTest, ThePickerSearchesLowerCaseTitlesWithTheTextAsTyped)
{
    const std::vector<Recipe> recipes {
        recipe(u"1"_s, u"Creamy pasta bake"_s, 4, u"Italian"_s), recipe(u"2"_s, u"Pasta"_s, 0), recipe(u"3"_s, u"Curry"_s, 2)};
    // The matches are pointers into the list that was searched, so that list has to outlive them;
    // here it lasts for the whole test.
    const auto titles = [](const std::vector<const Recipe*>& found) {
        std::vector<QString> result;
        for (const Recipe* r : found)
            result.push_back(r->title);
        return result;
    };
    // The typed text is lowered in case as well as the titles, so capitals find the same two.
    EXPECT_EQ(titles(menuRecipePickerMatches(recipes, u"PASTA"_s)), (std::vector<QString> {u"Creamy pasta bake"_s, u"Pasta"_s}));
    // The text isn't trimmed. "pasta " with its blank is found inside "creamy pasta bake" but not
    // in the title "pasta", which ends where the blank would be.
    EXPECT_EQ(titles(menuRecipePickerMatches(recipes, u"pasta "_s)), (std::vector<QString> {u"Creamy pasta bake"_s}));
    EXPECT_EQ(titles(menuRecipePickerMatches(recipes, u"pasta b"_s)), (std::vector<QString> {u"Creamy pasta bake"_s}));
    EXPECT_EQ(menuRecipePickerMatches(recipes, QString()).size(), 3u);

    // Built without being shown and without a parent, so the test deletes it at the end.
    AppDialog* dialog = makeMenuRecipePicker(recipes, nullptr);
    EXPECT_EQ(dialog->title(), u"Choose recipe"_s);
    auto* search = dialog->findChild<QLineEdit*>(u"recipePickerSearch"_s);
    EXPECT_EQ(search->placeholderText(), u"Search recipes\u2026"_s);
    EXPECT_LE(dialog->findChild<QWidget*>(u"recipePickerList"_s)->maximumHeight(), 360);
    // Counts hidden rows as well. The zero expected right after the search text is set therefore
    // means that the old rows are gone from the dialog at once, not just hidden.
    const auto rows = [&] { return dialog->findChildren<QWidget*>(u"recipePickerRow"_s).size(); };
    EXPECT_EQ(rows(), 3);
    // The cuisine and the servings show where there are some.
    const QWidget* first = dialog->findChildren<QWidget*>(u"recipePickerRow"_s)[0];
    EXPECT_EQ(first->findChild<QLabel*>(u"recipePickerCuisine"_s)->text(), u"Italian"_s);
    EXPECT_EQ(first->findChild<QLabel*>(u"recipePickerServings"_s)->text(), u"4 srv"_s);
    // Pasta has zero servings, which counts as none: its row has no label.
    EXPECT_EQ(dialog->findChildren<QWidget*>(u"recipePickerRow"_s)[1]->findChild<QLabel*>(u"recipePickerServings"_s), nullptr);
    search->setText(u"zzz"_s);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"recipePickerEmpty"_s)->text(), u"No recipes found"_s);

    // A click on a row closes the picker with that recipe.
    setAppDialogResponder([](AppDialog& d) {
        // "cur" leaves Curry as the only row, so the first row found is the one with id 3.
        d.findChild<QLineEdit*>(u"recipePickerSearch"_s)->setText(u"cur"_s);
        QTest::mouseClick(d.findChild<QWidget*>(u"recipePickerRow"_s), Qt::LeftButton);
    });
    const std::optional<Recipe> chosen = await(showMenuRecipePicker(recipes, nullptr));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, u"3"_s);
    dialog->deleteLater();
}

TEST_F(MenuPlannerDetailTest, GeneratingAListNeedsAShopAndOpensTheNewListOrTellsTheError)
{
    auto state = stateOver();

    // A shop name of blanks counts as missing, even though the dialog was confirmed. The request
    // stops at the banner, before anything is generated.
    generateAnswer_ = MenuGenerateAnswer {u"   "_s, ShoppingPeriod::weekly};
    state->setPrompts(answering());
    await(state->generateShoppingList());
    EXPECT_EQ(seen_->banners, (std::vector<QString> {u"Please enter a shop name"_s}));
    EXPECT_TRUE(store_->generated.empty());

    seen_->banners.clear();
    generateAnswer_ = MenuGenerateAnswer {u" Tesco "_s, ShoppingPeriod::daily};
    state->setPrompts(answering());
    await(state->generateShoppingList());
    ASSERT_EQ(store_->generated.size(), 1u);
    // The shop name arrives trimmed, both here and in the parameters of the opened screen. The new
    // list is named after the plan.
    EXPECT_EQ(store_->generated[0], std::tuple(ShoppingPeriod::daily, u"plan1"_s, u"Week of 3 Mar"_s, u"Tesco"_s));
    EXPECT_EQ(seen_->banners, (std::vector<QString> {u"Generating list\u2026"_s}));
    // The progress banner is dismissed by its text, so the text shown and the text dismissed have
    // to be the same string.
    EXPECT_EQ(seen_->dismissed, (std::vector<QString> {u"Generating list\u2026"_s}));
    ASSERT_EQ(seen_->opened.size(), 1u);
    EXPECT_EQ(seen_->opened[0].first, screens::kShoppingListDetail);
    const QVariantMap& params = seen_->opened[0].second;
    EXPECT_EQ(params.value(u"listId"_s).toString(), u"list9"_s);
    EXPECT_EQ(params.value(u"listName"_s).toString(), u"Week of 3 Mar"_s);
    EXPECT_EQ(params.value(u"shopName"_s).toString(), u"Tesco"_s);
    EXPECT_EQ(params.value(u"period"_s).toString(), u"daily"_s);
    // The key itself is absent, not present with an empty value.
    EXPECT_FALSE(params.contains(u"householdId"_s));

    seen_->banners.clear();
    seen_->opened.clear();
    store_->failGenerate = true;
    // The shop and period from the round before still stand as the answer, so this run gets as far
    // as the backend and fails there.
    state->setPrompts(answering());
    await(state->generateShoppingList());
    // The last banner, since the progress banner is shown again before the failure.
    EXPECT_TRUE(seen_->banners.back().startsWith(u"Error generating list: "_s)) << seen_->banners.back().toStdString();
    EXPECT_TRUE(seen_->banners.back().contains(u"no connection"_s));
    EXPECT_TRUE(seen_->opened.empty());

    // Cancelling the dialog does nothing.
    seen_->banners.clear();
    generateAnswer_.reset();
    state->setPrompts(answering());
    await(state->generateShoppingList());
    EXPECT_TRUE(seen_->banners.empty());
}

TEST_F(MenuPlannerDetailTest, TheGenerateDialogAnswersWithTheShopAndThePeriodChosen)
{
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    // Made only to look at its fields. The answer further down comes from a second dialog, because
    // this one is on its way to being deleted.
    AppDialog* dialog = screen.makeGenerateDialog();
    EXPECT_EQ(dialog->title(), u"Generate shopping list"_s);
    auto* period = dialog->findChild<QComboBox*>(u"periodField"_s);
    ASSERT_NE(period, nullptr);
    std::vector<QString> periods;
    for (int i = 0; i < period->count(); ++i)
        periods.push_back(period->itemText(i));
    EXPECT_EQ(periods, (std::vector<QString> {u"Monthly"_s, u"Weekly"_s, u"Daily"_s, u"Ad-hoc"_s}));
    // Weekly is the choice a user gets without touching the field, though Monthly is first in the
    // list.
    EXPECT_EQ(period->currentText(), u"Weekly"_s);
    dialog->deleteLater();

    setAppDialogResponder([](AppDialog& d) {
        d.findChild<ShopPickerField*>()->setShopName(u"Aldi"_s);
        auto* box = d.findChild<QComboBox*>(u"periodField"_s);
        // Chosen by its label, so the responder doesn't depend on the order of the periods.
        box->setCurrentIndex(box->findText(u"Ad-hoc"_s));
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == u"Generate"_s)
                b->click();
    });
    const std::optional<MenuGenerateAnswer> answer = await(showAppDialog<MenuGenerateAnswer>(screen.makeGenerateDialog()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->shopName, u"Aldi"_s);
    EXPECT_EQ(answer->period, ShoppingPeriod::adhoc);
}

TEST_F(MenuPlannerDetailTest, EditingThePlanRenamesTheHeaderAndAFailedSaveKeepsTheDialogOpen)
{
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    std::vector<bool> closed;
    MenuPlannerDetailPrompts prompts = answering();
    // Stands in for the edit dialog. It calls save as the dialog's confirm button would and notes
    // the answer: true means saved and the dialog may close, false means it stays open.
    prompts.editPlan = [&closed](MealPlan plan, MenuPlanSave save) -> QCoro::Task<> {
        EXPECT_EQ(plan.name, u"Week of 3 Mar"_s);
        closed.push_back(co_await save(u"Spring week"_s, localDay(3, 10), localDay(3, 12)));
    };
    store_->failWrites = true;
    screen.state()->setPrompts(prompts);
    await(screen.state()->editPlan());
    EXPECT_EQ(closed, (std::vector<bool> {false}));
    // The plan changes only once the store has accepted it, so after a refused save the old name
    // is still there.
    EXPECT_EQ(screen.state()->plan().name, u"Week of 3 Mar"_s);

    store_->failWrites = false;
    await(screen.state()->editPlan());
    EXPECT_EQ(closed, (std::vector<bool> {false, true}));
    const MealPlan& plan = screen.state()->plan();
    EXPECT_EQ(plan.name, u"Spring week"_s);
    // The save carries only the name and the dates. Id, owner and creation date must be taken over
    // from the old plan, or later calls would go to a plan without an id.
    EXPECT_EQ(plan.id, u"plan1"_s);
    EXPECT_EQ(plan.ownerId, u"alice"_s);
    EXPECT_EQ(plan.createdAt, localDay(3, 1));
    // Looks for a header that is visible, as the old one may still exist, hidden, after the
    // rebuild.
    ASSERT_TRUE(waitUntil([&] {
        auto* header = screen.findChild<AppHeader*>(u"menuPlanHeader"_s);
        return header && header->isVisibleTo(&screen) && header->titleLabel()->text() == u"Spring week"_s;
    }));
    int shown = 0;
    for (QWidget* section : screen.findChildren<QWidget*>(u"daySection"_s))
        shown += section->isVisibleTo(&screen) ? 1 : 0;
    // The new dates, 10 to 12 March, make three days with both ends counted. Old sections that
    // wait for deletion are hidden and not counted.
    EXPECT_EQ(shown, 3);
}

TEST_F(MenuPlannerDetailTest, ExportingThePdfShowsItsProgressAndAFailure)
{
    auto state = stateOver();
    await(state->exportPdf());
    EXPECT_EQ(store_->pdfCalls, 1);
    EXPECT_EQ(seen_->banners, (std::vector<QString> {u"Generating PDF\u2026"_s}));
    // The progress banner is taken down after a successful export and no other banner follows it.
    EXPECT_EQ(seen_->dismissed, (std::vector<QString> {u"Generating PDF\u2026"_s}));

    store_->failPdf = true;
    await(state->exportPdf());
    // The export doesn't throw: the exception's text goes into the banner after a fixed beginning.
    EXPECT_EQ(seen_->banners.back(), u"Error generating PDF: disk full"_s);
}

TEST_F(MenuPlannerDetailTest, TheMenusOpenFromTheTileAndTheAddButtonAndTheirDialogsWrite)
{
    store_->meals = {noteMeal(u"n"_s, localDay(3, 3), MealType::lunch, 0, u"Sandwich"_s)};
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    screen.resize(1280, 800);
    screen.show();
    // Uses isVisible, which is true only for a menu really open. That is why this test shows its
    // screen, where most others leave it hidden.
    const auto openMenu = [&](const QString& name) -> QMenu* {
        for (QMenu* menu : screen.findChildren<QMenu*>(name)) {
            if (menu->isVisible())
                return menu;
        }
        return nullptr;
    };

    // "Add" opens the slot's menu; "Add a note" asks for the note and adds it there.
    QWidget* snack = slotRowOf(daySectionOf(screen, QDate(2025, 3, 4)), MealType::snack);
    snack->findChild<QPushButton*>(u"addSlotButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return openMenu(u"assignMenu"_s) != nullptr; }));
    // Set before the entry is triggered, because the dialog it opens is answered by whatever
    // responder is in place at that time.
    setAppDialogResponder([](AppDialog& d) {
        EXPECT_EQ(d.title(), u"Add note"_s);
        auto* field = d.findChild<QLineEdit*>(u"dialogField"_s);
        EXPECT_EQ(field->placeholderText(), u"e.g. Pasta bake"_s);
        field->setText(u"Apples"_s);
        auto* save = d.findChild<QPushButton*>(u"confirmButton"_s);
        EXPECT_EQ(save->text(), u"Save"_s);
        save->click();
    });
    QMenu* assign = openMenu(u"assignMenu"_s);
    trigger(assign, u"addNoteAction"_s);
    assign->close();
    ASSERT_TRUE(waitUntil([&] { return !store_->writes.empty(); }));
    EXPECT_EQ(store_->writes[0].kind, u"assign"_s);
    EXPECT_EQ(store_->writes[0].day, localDay(3, 4));
    EXPECT_EQ(store_->writes[0].slot, MealType::snack);
    EXPECT_EQ(store_->writes[0].customText, u"Apples"_s);

    // A click on a tile opens its menu; "Change note" edits it in place.
    QWidget* tile = nullptr;
    // Fetched only now, and again on each try: the added note was delivered to the screen, which
    // may have replaced the tiles it had before.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* lunch = slotRowOf(daySectionOf(screen, QDate(2025, 3, 3)), MealType::lunch);
        tile = lunch ? lunch->findChild<QWidget*>(u"mealTile"_s) : nullptr;
        return tile != nullptr;
    }));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(waitUntil([&] { return openMenu(u"mealMenu"_s) != nullptr; }));
    setAppDialogResponder([](AppDialog& d) {
        EXPECT_EQ(d.title(), u"Edit note"_s);
        auto* field = d.findChild<QLineEdit*>(u"dialogField"_s);
        EXPECT_EQ(field->text(), u"Sandwich"_s);
        field->setText(u"Soup"_s);
        d.findChild<QPushButton*>(u"confirmButton"_s)->click();
    });
    QMenu* options = openMenu(u"mealMenu"_s);
    // Closed and waited for, so that the next visible menu can only be the one opened by the
    // button.
    options->close();
    // The tile's ⋮ button opens the same menu.
    ASSERT_TRUE(waitUntil([&] { return openMenu(u"mealMenu"_s) == nullptr; }));
    tile->findChild<QToolButton*>(u"mealMoreButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return openMenu(u"mealMenu"_s) != nullptr; }));
    options = openMenu(u"mealMenu"_s);
    trigger(options, u"changeMealAction"_s);
    options->close();
    ASSERT_TRUE(waitUntil([&] { return store_->writes.size() == 2; }));
    EXPECT_EQ(store_->writes[1].mealId, u"n"_s);
    // The update names the meal's id and carries the new text, which makes it a change of the same
    // note and not a second one.
    EXPECT_EQ(store_->writes[1].customText, u"Soup"_s);
}

TEST_F(MenuPlannerDetailTest, TheEditDialogSavesTheNameAndDatesAndTheRegistryOpensAPlan)
{
    MenuPlannerDetailScreen screen(marchPlan(), fakeBackend(store_));
    setAppDialogResponder([](AppDialog& d) {
        EXPECT_EQ(d.title(), u"Edit plan"_s);
        auto* name = d.findChild<QLineEdit*>(u"menuPlanName"_s);
        EXPECT_EQ(name->text(), u"Week of 3 Mar"_s);
        // Only the name is edited, with blanks around it. The store gets it trimmed, together with
        // the two dates the dialog was opened with.
        name->setText(u"  Easter week "_s);
        d.findChild<QPushButton*>(u"menuPlanConfirm"_s)->click();
    });
    await(screen.state()->editPlan());
    ASSERT_TRUE(store_->planUpdate);
    EXPECT_EQ(std::get<0>(*store_->planUpdate), u"Easter week"_s);
    EXPECT_EQ(std::get<1>(*store_->planUpdate), localDay(3, 3));
    EXPECT_EQ(screen.state()->plan().name, u"Easter week"_s);

    registerMenuPlannerFeature();
    // Without a plan among the parameters there is nothing to show, and the registry gives null
    // instead of an empty screen.
    std::unique_ptr<QWidget> none(ScreenRegistry::instance().build(screens::kMenuPlannerDetail, {}));
    EXPECT_EQ(none, nullptr);
    QVariantMap params;
    params.insert(u"plan"_s, QVariant::fromValue(marchPlan()));
    // The registry gets only the screen's name and parameters, so the fake store has no part in
    // this screen. A user is signed up before it is built.
    signUp(u"cook@example.com"_s);
    std::unique_ptr<QWidget> opened(ScreenRegistry::instance().build(screens::kMenuPlannerDetail, params));
    auto* detail = dynamic_cast<MenuPlannerDetailScreen*>(opened.get());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->state()->plan().id, u"plan1"_s);
}

TEST_F(MenuPlannerDetailTest, OverTheStoreMealsArePlacedChangedAndTurnedIntoAShoppingList)
{
    const QString me = signUp(u"cook@example.com"_s).uid;
    // The id is left empty because the document's path gives it: the recipe stored at
    // recipes/pasta comes back with the id "pasta", as the picker's offer shows below.
    Recipe pasta = recipe(QString(), u"Creamy pasta bake"_s, 4, u"Italian"_s);
    RecipeIngredient penne;
    penne.ingredientName = u"Penne"_s;
    penne.quantity = 100;
    penne.unit = u"g"_s;
    pasta.ingredients.push_back(penne);
    docstore::Map stored = pasta.toJson();
    // The owner is the signed-up user, since the picker offers only that user's own recipes.
    stored[u"ownerId"_s] = me;
    stored[u"updatedAt"_s] = docstore::Timestamp::fromDateTime(localDay(3, 1));
    put(u"recipes/pasta"_s, stored);

    const MenuPlannerRepository plans;
    MealPlan plan = marchPlan();
    plan.ownerId = me;
    plan.id = await(plans.createPlan(plan.name, plan.startDate, plan.endDate));
    // A meal left behind by an earlier change of the dates.
    static_cast<void>(await(plans.assignMeal(plan.id, localDay(3, 20), MealType::lunch, std::nullopt, std::nullopt,
        std::nullopt, u"Picnic"_s)));

    // No backend is passed, so from here on the screen reads and writes the test's document store
    // instead of the fake.
    MenuPlannerDetailScreen screen(plan);
    pickAnswer_.reset();
    MenuPlannerDetailPrompts prompts = answering();
    // The picker takes the first recipe it is offered.
    prompts.pickRecipe = [seen = seen_](std::vector<Recipe> recipes) -> QCoro::Task<std::optional<Recipe>> {
        seen->pickerOffers.push_back(recipes);
        std::optional<Recipe> first;
        if (!recipes.empty())
            first = recipes.front();
        co_return first;
    };
    screen.state()->setPrompts(prompts);
    const auto dinnerOn3 = [&] {
        QWidget* section = daySectionOf(screen, QDate(2025, 3, 3));
        return section ? slotRowOf(section, MealType::dinner) : nullptr;
    };
    // The picnic appearing shows that the stream has delivered. Unlike the fake, this store isn't
    // relied on to answer while the screen is being built.
    ASSERT_TRUE(waitUntil([&] { return shownChild(screen, u"outsideSection"_s) != nullptr; }));

    await(screen.state()->chooseFromCookbook(localDay(3, 3), MealType::dinner));
    ASSERT_TRUE(waitUntil([&] { return dinnerOn3() && tileTexts(dinnerOn3()) == std::vector<QString> {u"Creamy pasta bake"_s}; }));
    ASSERT_EQ(seen_->pickerOffers.size(), 1u);
    EXPECT_EQ(seen_->pickerOffers[0][0].id, u"pasta"_s);

    // Uses at(), which throws when the slot is empty, so a missing meal fails the test instead of
    // reading past the end.
    const PlannedMeal placed = screen.state()->mealsFor(localDay(3, 3), MealType::dinner).at(0);
    EXPECT_EQ(placed.recipeServings, 4);
    EXPECT_EQ(MenuPlannerDetailState::initialServings(placed), 4);
    servingsAnswer_ = u"8"_s;
    screen.state()->setPrompts(prompts);
    await(screen.state()->setServings(placed));
    ASSERT_TRUE(waitUntil([&] {
        auto* label = dinnerOn3() ? dinnerOn3()->findChild<QLabel*>(u"mealServings"_s) : nullptr;
        return label && label->text() == u"8 srv"_s;
    }));

    // The meal outside the dates counts in the list too.
    generateAnswer_ = MenuGenerateAnswer {u"Harbour Foods"_s, ShoppingPeriod::weekly};
    screen.state()->setPrompts(prompts);
    await(screen.state()->generateShoppingList());
    ASSERT_EQ(seen_->opened.size(), 1u);
    EXPECT_EQ(seen_->opened[0].first, screens::kShoppingListDetail);
    const QString listId = seen_->opened[0].second.value(u"listId"_s).toString();
    const std::vector<ShoppingListItem> items = await(ShoppingRepository().getListItems(listId));
    // The picnic is a note without a recipe and adds no item, so the pasta's single ingredient is
    // the whole list.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, u"Penne"_s);
    // The recipe's 100 g are for 4 servings and the meal is set to 8, so 100 × 8 / 4 = 200.
    EXPECT_EQ(items[0].size, 200.0);

    // The note outside the dates is changed where it is, then removed.
    const PlannedMeal picnic = screen.state()->outsideMeals().at(0);
    noteAnswer_ = u"Beach picnic"_s;
    screen.state()->setPrompts(prompts);
    await(screen.state()->runMealAction(picnic, MenuMealAction::change));
    ASSERT_TRUE(waitUntil([&] {
        const auto outside = screen.state()->outsideMeals();
        return outside.size() == 1 && outside[0].customText == u"Beach picnic"_s;
    }));
    const PlannedMeal changed = screen.state()->outsideMeals().at(0);
    // Date, slot and order are compared with the meal as it was before, so a note outside the
    // dates isn't moved into the plan by changing its text.
    EXPECT_EQ(changed.date, picnic.date);
    EXPECT_EQ(changed.mealType, MealType::lunch);
    EXPECT_EQ(changed.sortOrder, picnic.sortOrder);
    await(screen.state()->runMealAction(changed, MenuMealAction::remove));
    // The picnic was the last meal outside the dates, so the whole section goes with it.
    ASSERT_TRUE(waitUntil([&] { return shownChild(screen, u"outsideSection"_s) == nullptr; }));
}

} // namespace menu_planner_detail_test
