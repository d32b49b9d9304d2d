/*
 * Keeps one plan and its meals for the detail screen, sorts the meals into days and slots, and
 * runs the actions a person can start on them. Reads and writes go through a backend of functions
 * and questions through a set of prompts, so both can be swapped. After start(), each delivery
 * replaces the whole meal list, regroups it and signals the screen; adding, changing or removing a
 * meal just writes, and the result shows up with a later delivery. A plan edit is the exception
 * and is put in place as soon as its write succeeds. The actions are coroutines that may outlast
 * this object, so they copy what they need before a wait and check a QPointer before touching
 * members after it.
 */
#include "app/features/menu_planner/screens/menu_planner_detail_state.h"

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/features/menu_planner/services/menu_plan_pdf_service.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <chrono>
#include <tuple>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Call this and menuDetailLog from inside a catch block: elsewhere std::current_exception is null
// and there is no failure to describe.
QString menuDetailFailureText() { return log::shownText(std::current_exception()); }

void menuDetailLog(QStringView where)
{
    log::logFailure(log::recipes(), where, std::current_exception());
}

// Compares calendar days in local time, so 00:10 and 23:50 of one local day match, while two times
// twenty minutes apart across midnight do not.
bool menuDetailSameDay(const QDateTime& a, const QDateTime& b) { return a.toLocalTime().date() == b.toLocalTime().date(); }

BannerRequest menuDetailBanner(QString text, bool error = false)
{
    return BannerRequest {std::move(text), std::chrono::milliseconds(2000), std::nullopt, error};
}

// Runs on the edit dialog's "Save". Free of the state, so that a dialog
// outliving the screen still has something whole to run.
QCoro::Task<bool> menuDetailSavePlan(QPointer<MenuPlannerDetailState> self,
    std::function<QCoro::Task<>(QString, QString, QDateTime, QDateTime)> update, MealPlan plan, QString name,
    QDateTime start, QDateTime end)
{
    try {
        co_await update(plan.id, name, start, end);
    } catch (...) {
        // Silent for the person: the dialog stays open to try again.
        menuDetailLog(u"MenuPlannerDetailState.editPlan");
        co_return false;
    }
    // The write stands whether or not the screen is still there; without it just the update on
    // show is skipped. As this comes after the write, the header does not show a name or dates
    // that failed to save.
    if (self) {
        plan.name = name;
        plan.startDate = start;
        plan.endDate = end;
        self->replacePlan(std::move(plan));
    }
    co_return true;
}

} // namespace

// Each function captures its repositories by value, so the backend stays usable after this
// returns. The tasks may go on using those captured objects while they run, so a caller has to
// keep the function itself alive until its task is done; the actions below do so by copying it
// into a local before the wait.
MenuPlannerDetailBackend defaultMenuPlannerDetailBackend()
{
    const MenuPlannerRepository plans;
    const RecipeRepository recipes = RecipeRepository::cookBook();
    const ShoppingRepository shopping;
    MenuPlannerDetailBackend backend;
    backend.streamMeals = [plans](QString planId, MenuPlannerDetailBackend::MealsHandler onMeals) {
        // Stream errors are not shown: the screen keeps the last list.
        return plans.streamMeals(std::move(planId), std::move(onMeals), [](const QString& error) {
            qCWarning(log::recipes()) << "MenuPlannerDetailState.streamMeals:" << error;
        });
    };
    backend.assignMeal = [plans](QString planId, QDateTime day, MealType slot, std::optional<QString> recipeId,
                             std::optional<QString> recipeTitle, std::optional<int> recipeServings,
                             std::optional<QString> customText) {
        return plans.assignMeal(std::move(planId), std::move(day), slot, std::move(recipeId), std::move(recipeTitle),
            recipeServings, std::move(customText));
    };
    backend.updateMeal = [plans](QString planId, QString mealId, std::optional<QString> recipeId,
                             std::optional<QString> recipeTitle, std::optional<int> recipeServings,
                             std::optional<int> servings, std::optional<QString> customText) {
        return plans.updateMeal(std::move(planId), std::move(mealId), std::move(recipeId), std::move(recipeTitle),
            recipeServings, servings, std::move(customText));
    };
    backend.removeMeal = [plans](QString planId, QString mealId) {
        return plans.removeMeal(std::move(planId), std::move(mealId));
    };
    backend.updatePlan = [plans](QString planId, QString name, QDateTime start, QDateTime end) {
        return plans.updatePlan(std::move(planId), std::move(name), std::move(start), std::move(end));
    };
    // The repository takes `recipes` and `shopping` by reference, and here they refer to this
    // closure's own copies. The closure has to live as long as the task, which the local copy in
    // MenuPlannerDetailState::generateShoppingList sees to.
    backend.generateShoppingList = [plans, recipes, shopping](
                                       ShoppingPeriod period, QString planId, QString planName, QString shopName) {
        return plans.generateShoppingList(
            period, std::move(planId), std::move(planName), recipes, std::move(shopName), shopping);
    };
    backend.getMyRecipes = [recipes]() { return recipes.getMyRecipes(); };
    backend.getRecipe = [recipes](QString recipeId) { return recipes.getRecipe(std::move(recipeId)); };
    backend.sharePdf = [](MealPlan plan, std::vector<PlannedMeal> meals) {
        return MenuPlanPdfService::sharePdf(std::move(plan), std::move(meals));
    };
    return backend;
}

// Fills in the three prompts that need no view of their own. The dialog prompts stay empty until
// MenuPlannerDetailScreen::defaultPrompts adds them, and the actions check a prompt for being
// empty before calling it.
MenuPlannerDetailPrompts defaultMenuPlannerDetailPrompts()
{
    MenuPlannerDetailPrompts prompts;
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    prompts.dismissBanner = [](QString text) { BannerQueue::instance().dismiss(text); };
    // Opening a screen is not waited for: the push runs in the background, so the action that
    // asked for it can finish. The inner coroutine takes its values as parameters because captures
    // would be lost with the temporary closure.
    prompts.openScreen = [](QString screen, QVariantMap params) {
        runInBackground(
            [](QString name, QVariantMap p) -> QCoro::Task<> {
                static_cast<void>(co_await ScreenRegistry::instance().push(std::move(name), std::move(p)));
            }(std::move(screen), std::move(params)),
            u"MenuPlannerDetailScreen.open"_s, log::recipes());
    };
    return prompts;
}

MenuPlannerDetailState::MenuPlannerDetailState(MealPlan plan, MenuPlannerDetailBackend backend, QObject* parent)
    : QObject(parent)
    , plan_(std::move(plan))
    , backend_(std::move(backend))
{
    // Lists the days at once, so the screen can draw its grid before any meal has arrived. There
    // is nothing to regroup yet.
    refreshDays();
}

// Ends the live query. The QPointer in the callback covers a delivery that still arrives after
// this.
MenuPlannerDetailState::~MenuPlannerDetailState() { listener_.remove(); }

// Starts the live query of the plan's meals. Later calls do nothing, also after a failed first
// one, because started_ is set before the attempt. A failure is logged and the day grid stays
// without meals.
void MenuPlannerDetailState::start()
{
    if (started_ || !backend_.streamMeals)
        return;
    started_ = true;
    QPointer<MenuPlannerDetailState> self(this);
    try {
        listener_ = backend_.streamMeals(plan_.id, [self](const std::vector<PlannedMeal>& meals) {
            if (self)
                self->applyMeals(meals);
        });
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.start");
    }
}

// Takes the complete list, not a difference. The regrouping has to come before the signal, since
// the screen reads mealsFor and outsideMeals while handling it.
void MenuPlannerDetailState::applyMeals(std::vector<PlannedMeal> meals)
{
    meals_ = std::move(meals);
    regroup();
    emit mealsChanged();
}

// Puts in a changed plan without waiting for the meals again. refreshDays goes first because
// regroup reads datesUnshowable_. If a plan of seven days is cut to the first five, the meals of
// the last two move to the outside list right here.
void MenuPlannerDetailState::replacePlan(MealPlan plan)
{
    plan_ = std::move(plan);
    refreshDays();
    regroup();
    emit planChanged();
}

// plan_.days() gives nothing when the dates cannot be listed. That is kept apart in
// datesUnshowable_, so the screen can explain the empty day list and regroup can send all the
// meals to the outside list.
void MenuPlannerDetailState::refreshDays()
{
    std::optional<std::vector<QDateTime>> days = plan_.days();
    datesUnshowable_ = !days;
    days_ = days ? std::move(*days) : std::vector<QDateTime> {};
    if (datesUnshowable_)
        qCWarning(log::recipes()) << "MenuPlannerDetailState.days: plan" << plan_.id << "runs from"
                                  << plan_.startDate << "to" << plan_.endDate << "and its days are not listed";
}

// Uses the date in the zone the time carries, so a UTC time has to be converted to local by the
// caller. An invalid date gives an empty label.
QString MenuPlannerDetailState::dayLabel(const QDateTime& day)
{
    const QDate date = day.date();
    if (!date.isValid())
        return {};
    return MealPlan::weekdayName(date) + u"  "_s + MealPlan::shortDay(day);
}

bool MenuPlannerDetailState::isToday(const QDateTime& day) const { return menuDetailSameDay(day, Clock::now()); }

// Returns a reference into byDay_, good until the next regroup; copy what has to last longer. A
// day without meals has no entry, and the static empty list lets that case return a reference too.
const std::vector<PlannedMeal>& MenuPlannerDetailState::mealsFor(const QDateTime& day, MealType slot) const
{
    static const std::vector<PlannedMeal> kNone;
    const auto found = byDay_.find(day.toLocalTime().date());
    // The slot's enum value is the array index, here and in regroup, so the values of MealType
    // have to start at 0 and stay within the array's size.
    return found == byDay_.end() ? kNone : found->second[std::size_t(slot)];
}

// Rebuilds byDay_ and outside_ from meals_ and plan_. Each meal lands in exactly one of them, so
// none is lost from view or shown twice.
void MenuPlannerDetailState::regroup()
{
    byDay_.clear();
    outside_.clear();
    // Both bounds are whole local days and both belong to the plan. With an end stored as Sunday
    // 00:00, a meal at 19:00 that Sunday still counts as inside; comparing the times would push it
    // out.
    const QDate first = plan_.startDate.toLocalTime().date();
    const QDate last = plan_.endDate.toLocalTime().date();
    // Holds pointers into meals_ to sort without copying meals. They are good just within this
    // call, as the next delivery replaces the list, so the sorted meals are copied into outside_
    // at the end.
    std::vector<std::pair<QDate, const PlannedMeal*>> outside;
    for (const PlannedMeal& meal : meals_) {
        const QDate day = meal.date.toLocalTime().date();
        // No day is listed for unshowable dates, so every meal stays
        // reachable among the outside ones.
        if (datesUnshowable_ || day < first || day > last)
            outside.emplace_back(day, &meal);
        else
            byDay_[day][std::size_t(meal.mealType)].push_back(meal);
    }
    // The sort is stable, so meals with the same sortOrder stay as they were delivered: orders 2,
    // 0, 2 become 0 and then the two 2s in their old sequence.
    const auto byOrder = [](const PlannedMeal& a, const PlannedMeal& b) { return a.sortOrder < b.sortOrder; };
    for (auto& entry : byDay_) {
        for (std::vector<PlannedMeal>& slot : entry.second)
            std::stable_sort(slot.begin(), slot.end(), byOrder);
    }
    // Tuples compare from left to right: day first, then slot, and sortOrder just between meals of
    // the same day and slot.
    std::stable_sort(outside.begin(), outside.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.first, int(a.second->mealType), a.second->sortOrder)
            < std::tuple(b.first, int(b.second->mealType), b.second->sortOrder);
    });
    outside_.reserve(outside.size());
    for (const auto& entry : outside)
        outside_.push_back(*entry.second);
}

// Shows the servings set on the meal itself. Without them the text is empty and the tile leaves
// the label out, even if the recipe has a number of its own.
QString MenuPlannerDetailState::servingsText(const PlannedMeal& meal)
{
    if (!meal.servings)
        return {};
    return QString::number(*meal.servings) + u" srv"_s;
}

// The number the servings dialog opens with: 6 if the meal is set to 6, else 4 if its recipe is
// for 4, else kDefaultServings.
int MenuPlannerDetailState::initialServings(const PlannedMeal& meal)
{
    return meal.servings.value_or(meal.recipeServings.value_or(kDefaultServings));
}

// Accepts a whole number above zero with spaces around it, so " 4 " gives 4. "0", "-2", "2.5", an
// empty text and a number too large for int all give nothing.
std::optional<int> MenuPlannerDetailState::parseServings(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

// A note has no recipe to open and no quantities to scale, so it gets two of the four actions. The
// order here is the order in the menu.
std::vector<MenuMealAction> MenuPlannerDetailState::mealActions(const PlannedMeal& meal)
{
    if (meal.isRecipeMeal())
        return {MenuMealAction::viewRecipe, MenuMealAction::change, MenuMealAction::setServings, MenuMealAction::remove};
    return {MenuMealAction::change, MenuMealAction::remove};
}

MenuMenuEntry MenuPlannerDetailState::mealEntry(const PlannedMeal& meal, MenuMealAction action)
{
    switch (action) {
    case MenuMealAction::viewRecipe:
        return {u"View recipe"_s, u"visibility"_s, false};
    case MenuMealAction::change:
        return {meal.isRecipeMeal() ? u"Change recipe"_s : u"Change note"_s, u"swap_horiz"_s, false};
    case MenuMealAction::setServings:
        return {u"Set servings"_s, u"people"_s, false};
    case MenuMealAction::remove:
        return {u"Remove"_s, u"delete"_s, true};
    }
    return {};
}

std::vector<MenuAssignAction> MenuPlannerDetailState::assignActions()
{
    return {MenuAssignAction::fromCookbook, MenuAssignAction::note};
}

MenuMenuEntry MenuPlannerDetailState::assignEntry(MenuAssignAction action)
{
    if (action == MenuAssignAction::fromCookbook)
        return {u"Choose from cookbook"_s, u"menu_book"_s, false};
    return {u"Add a note"_s, u"note"_s, false};
}

// Takes the meal by value, so it lives in the coroutine's frame; the menu and tile that started
// this are often gone before the action ends.
QCoro::Task<> MenuPlannerDetailState::runMealAction(PlannedMeal meal, MenuMealAction action)
{
    switch (action) {
    case MenuMealAction::viewRecipe:
        static_cast<void>(co_await viewRecipe(std::move(meal)));
        break;
    case MenuMealAction::change:
        if (meal.isRecipeMeal())
            co_await changeRecipe(std::move(meal));
        else
            co_await editNote(std::move(meal));
        break;
    case MenuMealAction::setServings:
        co_await setServings(std::move(meal));
        break;
    case MenuMealAction::remove:
        co_await removeMeal(std::move(meal));
        break;
    }
}

QCoro::Task<> MenuPlannerDetailState::runAssignAction(QDateTime day, MealType slot, MenuAssignAction action)
{
    if (action == MenuAssignAction::fromCookbook)
        co_await chooseFromCookbook(std::move(day), slot);
    else
        co_await addNote(std::move(day), slot);
}

// Reads the person's recipes and lets them pick one. No result can mean a failed read, which is
// logged, a screen that has gone, a missing function or a picker closed without a choice; callers
// treat them alike and write nothing.
QCoro::Task<std::optional<Recipe>> MenuPlannerDetailState::pickRecipe()
{
    QPointer<MenuPlannerDetailState> self(this);
    const auto read = backend_.getMyRecipes;
    if (!read)
        co_return std::nullopt;
    std::vector<Recipe> recipes;
    try {
        recipes = co_await read();
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.pickRecipe");
        co_return std::nullopt;
    }
    if (!self || !self->prompts_.pickRecipe)
        co_return std::nullopt;
    // Copied so that the function outlives its own task, even if the state is destroyed while the
    // picker is open.
    const auto pick = self->prompts_.pickRecipe;
    std::optional<Recipe> chosen = co_await pick(std::move(recipes));
    co_return chosen;
}

QCoro::Task<> MenuPlannerDetailState::chooseFromCookbook(QDateTime day, MealType slot)
{
    QPointer<MenuPlannerDetailState> self(this);
    const std::optional<Recipe> recipe = co_await pickRecipe();
    if (!self || !recipe)
        co_return;
    const auto assign = self->backend_.assignMeal;
    const QString planId = self->plan_.id;
    try {
        const std::optional<QString> recipeId = recipe->id;
        const std::optional<QString> recipeTitle = recipe->title;
        const std::optional<int> recipeServings = recipe->servings;
        const std::optional<QString> noText;
        // The new meal is not added to meals_ here; its tile appears when the live query delivers
        // it. That keeps the list from holding a meal whose write failed.
        static_cast<void>(co_await assign(planId, day, slot, recipeId, recipeTitle, recipeServings, noText));
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.chooseFromCookbook");
    }
}

// Asks for a note's text and trims it. Blank text counts as no answer, so clearing a note in the
// edit dialog leaves it as it was; removing it is a separate action.
QCoro::Task<std::optional<QString>> MenuPlannerDetailState::askNoteText(MenuNoteDialogInput input)
{
    // Copied before the wait: only the answer is needed after it.
    const auto ask = prompts_.askNote;
    if (!ask)
        co_return std::nullopt;
    const std::optional<QString> text = co_await ask(input);
    if (!text || text->trimmed().isEmpty())
        co_return std::nullopt;
    const QString note = text->trimmed();
    co_return note;
}

QCoro::Task<> MenuPlannerDetailState::addNote(QDateTime day, MealType slot)
{
    QPointer<MenuPlannerDetailState> self(this);
    QCoro::Task<std::optional<QString>> asking = askNoteText(MenuNoteDialogInput {u"Add note"_s, QString()});
    const std::optional<QString> asked = co_await std::move(asking);
    if (!self || !asked)
        co_return;
    const QString note = *asked;
    const auto assign = self->backend_.assignMeal;
    const QString planId = self->plan_.id;
    try {
        const std::optional<QString> noText;
        const std::optional<int> noNumber;
        const std::optional<QString> customText = note;
        static_cast<void>(co_await assign(planId, day, slot, noText, noText, noNumber, customText));
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.addNote");
    }
}

QCoro::Task<> MenuPlannerDetailState::editNote(PlannedMeal meal)
{
    QPointer<MenuPlannerDetailState> self(this);
    QCoro::Task<std::optional<QString>> asking = askNoteText(MenuNoteDialogInput {u"Edit note"_s, meal.customText.value_or(QString())});
    const std::optional<QString> asked = co_await std::move(asking);
    if (!self || !asked)
        co_return;
    const QString note = *asked;
    const auto update = self->backend_.updateMeal;
    const QString planId = self->plan_.id;
    try {
        const std::optional<QString> noText;
        const std::optional<int> noNumber;
        const std::optional<QString> customText = note;
        // updateMeal writes all five fields together. The empty ones store null for recipe and
        // servings, which keeps the meal a plain note.
        co_await update(planId, meal.id, noText, noText, noNumber, noNumber, customText);
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.editNote");
    }
}

QCoro::Task<> MenuPlannerDetailState::changeRecipe(PlannedMeal meal)
{
    QPointer<MenuPlannerDetailState> self(this);
    const std::optional<Recipe> recipe = co_await pickRecipe();
    if (!self || !recipe)
        co_return;
    const auto update = self->backend_.updateMeal;
    const QString planId = self->plan_.id;
    try {
        // A new recipe starts again from its own servings.
        const std::optional<QString> recipeId = recipe->id;
        const std::optional<QString> recipeTitle = recipe->title;
        const std::optional<int> recipeServings = recipe->servings;
        const std::optional<int> noServings;
        const std::optional<QString> noText;
        // A meal set to 6 servings that changes to a recipe for 4 loses the 6, and the servings
        // dialog would then open with 4.
        co_await update(planId, meal.id, recipeId, recipeTitle, recipeServings, noServings, noText);
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.changeRecipe");
    }
}

// Stores how many servings to cook. Cancelling and text that parseServings rejects both end
// without a write and without a message.
QCoro::Task<> MenuPlannerDetailState::setServings(PlannedMeal meal)
{
    QPointer<MenuPlannerDetailState> self(this);
    const auto ask = prompts_.askServings;
    if (!ask)
        co_return;
    const std::optional<QString> text = co_await ask(initialServings(meal));
    if (!self || !text)
        co_return;
    const std::optional<int> servings = parseServings(*text);
    if (!servings)
        co_return;
    const auto update = self->backend_.updateMeal;
    const QString planId = self->plan_.id;
    try {
        const std::optional<QString> noText;
        // The recipe's id, title and own servings are passed back unchanged because updateMeal
        // replaces them too; left out, they would be written as null and the meal would lose its
        // recipe. The note text can go in empty, as mealActions offers this for recipe meals
        // alone.
        co_await update(planId, meal.id, meal.recipeId, meal.recipeTitle, meal.recipeServings, servings, noText);
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.setServings");
    }
}

// Removes at once, without asking first. Nothing of this object is used after the wait, so no
// QPointer is needed; the tile goes with the next delivery.
QCoro::Task<> MenuPlannerDetailState::removeMeal(PlannedMeal meal)
{
    const auto remove = backend_.removeMeal;
    const QString planId = plan_.id;
    try {
        co_await remove(planId, meal.id);
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.removeMeal");
    }
}

// Reads the recipe afresh and asks for its detail screen. True means that the screen was
// requested; a meal without a recipe, a failed read, a recipe that is no longer found or a closed
// plan screen gives false, with no message to the person.
QCoro::Task<bool> MenuPlannerDetailState::viewRecipe(PlannedMeal meal)
{
    if (!meal.recipeId)
        co_return false;
    QPointer<MenuPlannerDetailState> self(this);
    const auto read = backend_.getRecipe;
    std::optional<Recipe> recipe;
    try {
        recipe = co_await read(*meal.recipeId);
    } catch (...) {
        menuDetailLog(u"MenuPlannerDetailState.viewRecipe");
        co_return false;
    }
    if (!self || !recipe || !self->prompts_.openScreen)
        co_return false;
    QVariantMap params;
    params.insert(u"recipe"_s, QVariant::fromValue(*recipe));
    // The detail screen also has to know where the recipe lives. These values come from the same
    // cookBook() repository that the default backend reads recipes from.
    const RecipeRepository cookBook = RecipeRepository::cookBook();
    params.insert(u"collection"_s, cookBook.collection());
    params.insert(u"imageFolder"_s, cookBook.imageFolder());
    params.insert(u"isCocktail"_s, false);
    self->prompts_.openScreen(screens::kCookbookRecipeDetail, std::move(params));
    co_return true;
}

// Hands the edit dialog a copy of the plan and a function that saves. That function carries its
// own copies of the update call and the plan, so "Save" still works if this object goes while the
// dialog is open.
QCoro::Task<> MenuPlannerDetailState::editPlan()
{
    const auto edit = prompts_.editPlan;
    if (!edit)
        co_return;
    const QPointer<MenuPlannerDetailState> self(this);
    const auto update = backend_.updatePlan;
    const MealPlan plan = plan_;
    const MenuPlanSave save = [self, update, plan](QString name, QDateTime start, QDateTime end) {
        return menuDetailSavePlan(self, update, plan, std::move(name), std::move(start), std::move(end));
    };
    co_await edit(plan, save);
}

// Exports the plan and meals as they are now in memory, with no fresh read.
QCoro::Task<> MenuPlannerDetailState::exportPdf()
{
    QPointer<MenuPlannerDetailState> self(this);
    // Banners are dismissed by their text, so showing and dismissing have to use this same string.
    const QString busy = u"Generating PDF\u2026"_s;
    const auto show = prompts_.showBanner;
    const auto dismiss = prompts_.dismissBanner;
    const auto share = backend_.sharePdf;
    if (show)
        show(BannerRequest {busy, std::chrono::milliseconds(2000), std::nullopt, false});
    QString failure;
    try {
        co_await share(plan_, meals_);
    } catch (...) {
        failure = menuDetailFailureText();
    }
    // With the screen gone, neither the dismissal nor an error banner follows.
    // generateShoppingList differs here: it dismisses its banner first and checks afterwards.
    if (!self)
        co_return;
    if (dismiss)
        dismiss(busy);
    if (!failure.isEmpty() && show)
        show(menuDetailBanner(u"Error generating PDF: "_s + failure, true));
}

// Asks for shop and period, has the list written and then opens it. Progress and failure are told
// through banners.
QCoro::Task<> MenuPlannerDetailState::generateShoppingList()
{
    QPointer<MenuPlannerDetailState> self(this);
    const auto ask = prompts_.askGenerate;
    if (!ask)
        co_return;
    const std::optional<MenuGenerateAnswer> answer = co_await ask();
    if (!self || !answer)
        co_return;
    const auto show = self->prompts_.showBanner;
    const auto dismiss = self->prompts_.dismissBanner;
    const QString shopName = answer->shopName.trimmed();
    // The dialog has already closed by now, so a name of nothing but spaces is answered with a
    // banner and the person starts again from the header.
    if (shopName.isEmpty()) {
        if (show)
            show(menuDetailBanner(u"Please enter a shop name"_s));
        co_return;
    }
    const QString busy = u"Generating list\u2026"_s;
    if (show)
        show(BannerRequest {busy, std::chrono::milliseconds(4000), std::nullopt, false, false, true});
    const auto generate = self->backend_.generateShoppingList;
    const QString planId = self->plan_.id;
    // Taken before the wait and used again for the new screen's title, so that title matches the
    // name the list was made with even if the plan is renamed meanwhile.
    const QString planName = self->plan_.name;
    QString listId;
    QString failure;
    try {
        listId = co_await generate(answer->period, planId, planName, shopName);
    } catch (...) {
        failure = menuDetailFailureText();
    }
    // Uses the local copies of the prompts, so the busy banner goes, and a failure is reported,
    // even when the plan screen was closed during the wait.
    if (dismiss)
        dismiss(busy);
    if (!failure.isEmpty()) {
        if (show)
            show(menuDetailBanner(u"Error generating list: "_s + failure, true));
        co_return;
    }
    // The list has been written by this point. If the plan screen is gone it stays in place and is
    // just not opened.
    if (!self || !self->prompts_.openScreen)
        co_return;
    QVariantMap params;
    params.insert(u"listId"_s, listId);
    params.insert(u"listName"_s, planName);
    params.insert(u"shopName"_s, shopName);
    params.insert(u"period"_s, shoppingPeriodName(answer->period));
    self->prompts_.openScreen(screens::kShoppingListDetail, std::move(params));
}

} // namespace orvello
