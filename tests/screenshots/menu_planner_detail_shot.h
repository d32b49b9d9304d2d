/*
 * Writes a sample week into the document store, opens MenuPlannerDetailScreen on it and waits
 * until the meals have arrived. The Shot value then decides what is laid over the screen or how
 * far it is scrolled. The order matters: the services and sign-in come before the store is filled,
 * and the tiles, scroll ranges and menu can only be used once the meals are loaded and laid out.
 * Dates are counted from the current week's Monday, so the picture changes with the day it is
 * taken.
 */
#pragma once

// A menu plan for this week with recipes, notes and servings (today's band
// highlighted) and, at its end, one meal left outside its dates; the menu of
// a meal, the recipe picker and the shopping-list dialog over it.

#include "app/features/cookbook/models/recipe.h"
#include "app/features/menu_planner/models/meal_plan.h"
#include "app/features/menu_planner/models/planned_meal.h"
#include "app/features/menu_planner/screens/menu_planner_detail_screen.h"
#include "app/features/menu_planner/screens/menu_planner_recipe_picker.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "tests/screenshots/shot_support.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace menu_planner_detail_shot {

using shot_support::await;
using shot_support::spinUntil;

enum class Shot { week, outside, slotMenu, recipePicker, shopping };

// A row of the recipe table that feeds both the stored documents and the picker. A null cuisine
// leaves the recipe's cuisineType untouched.
struct ShotRecipe {
    const char* id;
    const char* title;
    const char* cuisine;
    int servings;
};

inline const std::vector<ShotRecipe>& shotRecipes()
{
    static const std::vector<ShotRecipe> recipes {
        {"shotMenuPasta", "Creamy pasta bake", "Italian", 4},
        {"shotMenuChilli", "Chilli con carne", "Mexican", 6},
        {"shotMenuCurry", "Thai green curry", "Thai", 4},
        {"shotMenuOats", "Overnight oats", nullptr, 2},
        {"shotMenuSoup", "Red lentil soup", "Middle Eastern", 4},
        {"shotMenuSalmon", "Honey-glazed salmon", nullptr, 2},
        {"shotMenuShakshuka", "Shakshuka", "North African", 3},
    };
    return recipes;
}

inline QDateTime shotMonday()
{
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days, a Sunday
    // 6 and a Monday none.
    return QDateTime(today.addDays(1 - today.dayOfWeek()), QTime(0, 0));
}

// Called once to store the plan and once to open the screen. Both calls must give the same id and
// owner, or the screen would not find the stored meals.
inline orvello::MealPlan shotPlan(const QString& uid)
{
    orvello::MealPlan plan;
    plan.id = QStringLiteral("shotMenuPlan");
    plan.ownerId = uid;
    plan.name = QStringLiteral("Week of ") + orvello::MealPlan::shortDay(shotMonday());
    plan.startDate = shotMonday();
    plan.endDate = QDateTime(shotMonday().date().addDays(6), QTime(0, 0));
    plan.createdAt = shotMonday();
    return plan;
}

// A planned meal, with day counted from Monday as 0. A row sets either recipeId or text: when
// recipeId is set, text is not read.
struct ShotMeal {
    int day;
    orvello::MealType slot;
    int order;
    const char* recipeId;
    const char* text;
    std::optional<int> servings;
};

// Written once under fixed ids: the shots share one store.
inline QString sampleWeek(platform::HostContext& ctx)
{
    using orvello::MealType;
    const auto store = ctx.registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    const QString me = shot_support::signInSample(ctx, QStringLiteral("menu.cook@example.org"));
    // The store and uid are parameters so that the coroutine frame holds its own copies across
    // each co_await.
    await([](std::shared_ptr<docstore::DocumentStore> st, QString uid) -> QCoro::Task<> {
        // Goes down by one with each recipe, so the timestamps differ and a newest-first sort
        // keeps the order of the table.
        qint64 updated = 1765000000;
        for (const ShotRecipe& r : shotRecipes()) {
            orvello::Recipe recipe;
            recipe.title = QString::fromUtf8(r.title);
            recipe.servings = r.servings;
            if (r.cuisine)
                recipe.cuisineType = QString::fromUtf8(r.cuisine);
            docstore::Map data = recipe.toJson();
            // Set after toJson, so these two values replace whatever the model may have written
            // under the same keys.
            data[QStringLiteral("ownerId")] = docstore::Value(uid);
            data[QStringLiteral("updatedAt")] = docstore::Value(docstore::Timestamp {updated--, 0});
            const docstore::DocumentReference doc = st->doc(QStringLiteral("recipes/") + QString::fromLatin1(r.id));
            co_await doc.set(std::move(data));
        }
        const orvello::MealPlan plan = shotPlan(uid);
        const docstore::DocumentReference planDoc = st->doc(QStringLiteral("meal_plans/") + plan.id);
        co_await planDoc.set(plan.toJson());
        const std::vector<ShotMeal> meals {
            {0, MealType::breakfast, 0, "shotMenuOats", nullptr, std::nullopt},
            {0, MealType::dinner, 0, "shotMenuPasta", nullptr, 6},
            {1, MealType::lunch, 0, nullptr, "Leftover pasta bake", std::nullopt},
            {1, MealType::dinner, 0, "shotMenuCurry", nullptr, std::nullopt},
            {2, MealType::dinner, 0, "shotMenuChilli", nullptr, 8},
            {2, MealType::dinner, 1, nullptr, "Tortilla chips and guacamole", std::nullopt},
            {3, MealType::breakfast, 0, "shotMenuShakshuka", nullptr, 2},
            {3, MealType::dinner, 0, nullptr, "Eating out \u2014 Sam\u2019s birthday", std::nullopt},
            {4, MealType::lunch, 0, "shotMenuSoup", nullptr, std::nullopt},
            {4, MealType::dinner, 0, "shotMenuSalmon", nullptr, 4},
            {4, MealType::snack, 0, nullptr, "Fruit and yoghurt", std::nullopt},
            {5, MealType::dinner, 0, nullptr, "Takeaway night", std::nullopt},
            {6, MealType::lunch, 0, "shotMenuChilli", nullptr, 4},
            // Left behind when the plan was shortened.
            {8, MealType::dinner, 0, "shotMenuCurry", nullptr, 4},
        };
        // Numbers the documents in table order: the first row becomes m00, the Monday pasta dinner
        // m01 and the last row m13. The menu shot looks for m01, so a row put in ahead of it would
        // change which meal gets the menu.
        int n = 0;
        for (const ShotMeal& m : meals) {
            orvello::PlannedMeal meal;
            meal.date = QDateTime(shotMonday().date().addDays(m.day), QTime(0, 0));
            meal.mealType = m.slot;
            meal.sortOrder = m.order;
            if (m.recipeId) {
                // Copies title and servings from the recipe table into the meal. An id that is not
                // in the table would leave the meal with neither a recipe nor a text.
                for (const ShotRecipe& r : shotRecipes()) {
                    if (QLatin1String(r.id) == QLatin1String(m.recipeId)) {
                        meal.recipeId = QString::fromLatin1(r.id);
                        meal.recipeTitle = QString::fromUtf8(r.title);
                        meal.recipeServings = r.servings;
                    }
                }
            } else {
                meal.customText = QString::fromUtf8(m.text);
            }
            meal.servings = m.servings;
            const docstore::DocumentReference doc
                = st->doc(QStringLiteral("meal_plans/%1/meals/m%2").arg(plan.id).arg(n++, 2, 10, QLatin1Char('0')));
            co_await doc.set(meal.toJson());
        }
    }(store, me));
    return me;
}

// Makes the picker's list straight from the table without reading the store. The id is set by hand
// here, whereas the stored recipes carry it in their document path.
inline std::vector<orvello::Recipe> shotPickerRecipes()
{
    std::vector<orvello::Recipe> recipes;
    for (const ShotRecipe& r : shotRecipes()) {
        orvello::Recipe recipe;
        recipe.id = QString::fromLatin1(r.id);
        recipe.title = QString::fromUtf8(r.title);
        recipe.servings = r.servings;
        if (r.cuisine)
            recipe.cuisineType = QString::fromUtf8(r.cuisine);
        recipes.push_back(recipe);
    }
    return recipes;
}

// Keeps a grabbed menu under the tile it belongs to as the window resizes.
class MenuPlannerShotMenuPin : public QObject {
public:
    // The window is the parent and so owns the pin. The first placing is done here, since no
    // resize need follow.
    MenuPlannerShotMenuPin(QWidget* window, QLabel* shown, QWidget* anchor)
        : QObject(window)
        , window_(window)
        , shown_(shown)
        , anchor_(anchor)
    {
        window->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A layout request counts as well as a resize, because the tile can move while the window
        // keeps its size.
        if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            place();
        // Lets the event go on to the window, which still needs it for its own layout.
        return false;
    }
    void place()
    {
        // The pointers turn null when their widgets are destroyed. If the tile is rebuilt, the
        // label just stays where it last was.
        if (!window_ || !shown_ || !anchor_)
            return;
        // Starts 120 pixels in from the tile's right edge and 4 above its bottom: a tile of 300 by
        // 80 gives (180, 76) before mapping. mapTo needs the window to be an ancestor of the tile.
        const QPoint corner = anchor_->mapTo(window_, QPoint(anchor_->width() - 120, anchor_->height() - 4));
        shown_->move(corner);
        shown_->raise();
    }

private:
    QPointer<QWidget> window_;
    QPointer<QLabel> shown_;
    QPointer<QWidget> anchor_;
};

// Starts the dialog in the background and drops its result, so the caller gets control back while
// the dialog is still open. The dialog is passed as a parameter to keep the pointer in the
// coroutine frame.
inline void showDialog(orvello::AppDialog* dialog)
{
    orvello::runInBackground(
        [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog), QString());
    // The condition is never true, so this is a plain wait of 300 ms with events running.
    spinUntil([] { return false; }, 300);
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(Shot shot)
{
    return [shot](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        const QString me = sampleWeek(ctx);
        auto* screen = new MenuPlannerDetailScreen(shotPlan(me));
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // 14 is the number of rows in sampleWeek, including the one outside the dates. Change both
        // together: with fewer rows the condition is never met.
        spinUntil([screen] { return screen->state()->meals().size() >= 14; });
        spinUntil([] { return false; }, 300);

        switch (shot) {
        case Shot::week:
            break;
        case Shot::outside:
            // The end of the week and the meal left outside its dates.
            for (QScrollArea* scroll : screen->findChildren<QScrollArea*>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            spinUntil([] { return false; }, 200);
            break;
        case Shot::slotMenu: {
            QWidget* tile = nullptr;
            // Tiles share one object name, so the mealId property picks the right one. With no
            // visible match the shot falls back to the plain week.
            for (QWidget* t : screen->findChildren<QWidget*>(QStringLiteral("mealTile"))) {
                if (t->isVisible() && t->property("mealId").toString() == QStringLiteral("m01"))
                    tile = t;
            }
            if (!tile)
                break;
            // A local copy, so that begin, end and the iterator found all belong to one vector
            // that stays alive while the menu is built.
            const std::vector<PlannedMeal> meals = screen->state()->meals();
            const auto meal = std::find_if(meals.begin(), meals.end(), [](const PlannedMeal& m) { return m.id == QStringLiteral("m01"); });
            QMenu* menu = screen->mealMenu(*meal, screen);
            // popup returns at once, where exec would block until the menu was closed.
            menu->popup(QPoint(0, 0));
            spinUntil([] { return false; }, 200);
            // A menu is a window of its own and would not appear in a grab of the screen. Its
            // picture is put in a child label instead, taken while the menu is still open.
            auto* shown = new QLabel(screen);
            shown->setPixmap(menu->grab());
            shown->adjustSize();
            shown->show();
            menu->close();
            menu->deleteLater();
            new MenuPlannerShotMenuPin(screen, shown, tile);
            break;
        }
        case Shot::recipePicker:
            showDialog(makeMenuRecipePicker(shotPickerRecipes(), screen));
            break;
        case Shot::shopping:
            showDialog(screen->makeGenerateDialog());
            break;
        }
        return screen;
    };
}

} // namespace menu_planner_detail_shot
