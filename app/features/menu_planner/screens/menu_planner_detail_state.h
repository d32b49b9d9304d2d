#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/menu_planner/models/meal_plan.h"
#include "app/features/menu_planner/models/planned_meal.h"
#include "app/features/shopping/models/shopping_period.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The entries of a meal's menu, in the order they are offered.
enum class MenuMealAction { viewRecipe, change, setServings, remove };
// The entries of an empty place's "Add" menu.
enum class MenuAssignAction { fromCookbook, note };

struct MenuMenuEntry {
    QString text;
    QString iconName;
    // Drawn in the error colour ("Remove").
    bool destructive = false;
};

// The note dialog's title and the text it opens with.
struct MenuNoteDialogInput {
    QString title;
    QString text;
};

// The generate dialog as the person left it on "Generate".
struct MenuGenerateAnswer {
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::weekly;
};

// Runs on the edit dialog's "Save" with the trimmed, non-empty name; true
// closes the dialog, false (a failed write) keeps it open.
using MenuPlanSave = std::function<QCoro::Task<bool>(QString name, QDateTime start, QDateTime end)>;

// What the screen asks of the person and the navigator. The view fills these
// with its dialogs, the banner queue and the screen registry; tests answer
// directly. Each ask resolves empty when the person cancels.
struct MenuPlannerDetailPrompts {
    // The recipe picker over recipes already read.
    std::function<QCoro::Task<std::optional<Recipe>>(std::vector<Recipe> recipes)> pickRecipe {};
    // The text as typed on "Save".
    std::function<QCoro::Task<std::optional<QString>>(MenuNoteDialogInput input)> askNote {};
    // The servings field's text as typed on "Save".
    std::function<QCoro::Task<std::optional<QString>>(int initial)> askServings {};
    // Shows the edit dialog until `save` closes it or the person cancels.
    std::function<QCoro::Task<>(MealPlan plan, MenuPlanSave save)> editPlan {};
    std::function<QCoro::Task<std::optional<MenuGenerateAnswer>>()> askGenerate {};
    std::function<void(BannerRequest request)> showBanner {};
    // Ends the banner with this text, shown or waiting.
    std::function<void(QString text)> dismissBanner {};
    // Pushes a registered screen; nothing waits for it to pop.
    std::function<void(QString screen, QVariantMap params)> openScreen {};
};

// The reads and writes the screen makes; the default runs them on the
// plan repository, the cook book's recipes and the shopping lists. Tests
// replace one to see a failure.
struct MenuPlannerDetailBackend {
    using MealsHandler = std::function<void(const std::vector<PlannedMeal>&)>;
    std::function<docstore::ListenerRegistration(QString planId, MealsHandler onMeals)> streamMeals {};
    std::function<QCoro::Task<QString>(QString planId, QDateTime day, MealType slot, std::optional<QString> recipeId,
        std::optional<QString> recipeTitle, std::optional<int> recipeServings, std::optional<QString> customText)>
        assignMeal {};
    std::function<QCoro::Task<>(QString planId, QString mealId, std::optional<QString> recipeId,
        std::optional<QString> recipeTitle, std::optional<int> recipeServings, std::optional<int> servings,
        std::optional<QString> customText)>
        updateMeal {};
    std::function<QCoro::Task<>(QString planId, QString mealId)> removeMeal {};
    std::function<QCoro::Task<>(QString planId, QString name, QDateTime start, QDateTime end)> updatePlan {};
    // The new list's id.
    std::function<QCoro::Task<QString>(ShoppingPeriod period, QString planId, QString planName, QString shopName)>
        generateShoppingList {};
    std::function<QCoro::Task<std::vector<Recipe>>()> getMyRecipes {};
    std::function<QCoro::Task<std::optional<Recipe>>(QString recipeId)> getRecipe {};
    std::function<QCoro::Task<>(MealPlan plan, std::vector<PlannedMeal> meals)> sharePdf {};
};

// The cook book ("recipes") and the signed-in user's shopping lists; the
// PDF's save dialog opens over the active window.
MenuPlannerDetailBackend defaultMenuPlannerDetailBackend();
// The app's banner queue and screen registry; the view adds its dialogs.
MenuPlannerDetailPrompts defaultMenuPlannerDetailPrompts();

// One plan day by day without widgets: the plan, its meals as the stream
// delivers them, what each day and slot holds, the menus' entries and the
// flows behind them. The writes only write: what the screen shows changes
// when the stream delivers, and a failed write shows nothing.
class MenuPlannerDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOutsideHeading = "Outside the plan\u2019s dates";
    static constexpr const char* kUnshowableDates = "This plan’s dates cannot be shown";
    static constexpr int kDefaultServings = 4;

    explicit MenuPlannerDetailState(
        MealPlan plan, MenuPlannerDetailBackend backend = defaultMenuPlannerDetailBackend(), QObject* parent = nullptr);
    ~MenuPlannerDetailState() override;

    void setPrompts(MenuPlannerDetailPrompts prompts) { prompts_ = std::move(prompts); }
    // Follows the plan's meals. Called once.
    void start();
    bool isListening() const { return listener_.isActive(); }

    const MealPlan& plan() const { return plan_; }
    const std::vector<PlannedMeal>& meals() const { return meals_; }
    // What the stream delivers; tests may call it directly.
    void applyMeals(std::vector<PlannedMeal> meals);
    // After the plan was edited here: the header and the days follow.
    void replacePlan(MealPlan plan);

    // Each day from the start to the end, both included, as local midnights;
    // none when the end lies before the start or the dates are unshowable.
    const std::vector<QDateTime>& days() const { return days_; }
    // The plan spans more days than can be listed (a damaged document): the
    // screen lists none and says so.
    bool datesUnshowable() const { return datesUnshowable_; }
    // "Monday  3 Mar": English names whatever the machine's language.
    static QString dayLabel(const QDateTime& day);
    bool isToday(const QDateTime& day) const;
    // The meals of one day and slot, by sortOrder.
    const std::vector<PlannedMeal>& mealsFor(const QDateTime& day, MealType slot) const;
    // The meals on no day of the plan, by day, slot and sortOrder: they still
    // count in the shopping list, so they stay within reach.
    const std::vector<PlannedMeal>& outsideMeals() const { return outside_; }

    // "6 srv", or nothing while the meal's servings are unset.
    static QString servingsText(const PlannedMeal& meal);
    // The servings dialog's first value: set, else the recipe's, else 4.
    static int initialServings(const PlannedMeal& meal);
    // A whole number above 0 from the trimmed text; none otherwise.
    static std::optional<int> parseServings(const QString& text);

    static std::vector<MenuMealAction> mealActions(const PlannedMeal& meal);
    static MenuMenuEntry mealEntry(const PlannedMeal& meal, MenuMealAction action);
    static std::vector<MenuAssignAction> assignActions();
    static MenuMenuEntry assignEntry(MenuAssignAction action);

    QCoro::Task<> runMealAction(PlannedMeal meal, MenuMealAction action);
    QCoro::Task<> runAssignAction(QDateTime day, MealType slot, MenuAssignAction action);

    // The flows behind the menus and the header.
    QCoro::Task<> chooseFromCookbook(QDateTime day, MealType slot);
    QCoro::Task<> addNote(QDateTime day, MealType slot);
    QCoro::Task<> editNote(PlannedMeal meal);
    QCoro::Task<> changeRecipe(PlannedMeal meal);
    QCoro::Task<> setServings(PlannedMeal meal);
    QCoro::Task<> removeMeal(PlannedMeal meal);
    // Gives whether the recipe detail opened.
    QCoro::Task<bool> viewRecipe(PlannedMeal meal);
    QCoro::Task<> editPlan();
    QCoro::Task<> exportPdf();
    QCoro::Task<> generateShoppingList();

    // The user's own recipes for the picker, then the person's choice; none
    // when the read fails or the screen closed meanwhile.
    QCoro::Task<std::optional<Recipe>> pickRecipe();

signals:
    void mealsChanged();
    // The name or dates changed: the header and every day follow.
    void planChanged();

private:
    // The note dialog's text, trimmed; none when cancelled or blank.
    QCoro::Task<std::optional<QString>> askNoteText(MenuNoteDialogInput input);
    void refreshDays();
    // Sorts the meals into their days and slots once per delivery or plan
    // change, so that drawing a week reads each meal once.
    void regroup();

    MealPlan plan_;
    std::vector<QDateTime> days_;
    bool datesUnshowable_ = false;
    MenuPlannerDetailBackend backend_;
    MenuPlannerDetailPrompts prompts_;
    std::vector<PlannedMeal> meals_;
    std::map<QDate, std::array<std::vector<PlannedMeal>, kMealTypes.size()>> byDay_;
    std::vector<PlannedMeal> outside_;
    docstore::ListenerRegistration listener_;
    bool started_ = false;
};

} // namespace orvello
