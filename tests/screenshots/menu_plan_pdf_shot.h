/*
 * Builds a sample plan and its meals in memory, has MenuPlanPdfService turn them into PDF bytes
 * and passes those to pdfPageWindow, which supplies the widget. The dates are fixed, so the input
 * is the same on each run. The host context is ignored, and no services or theme are set up here.
 */
#pragma once

// The printed menu plan: the first page of a family's week, fitted to the
// window on grey as a viewer shows a page at "fit page".

#include "app/features/menu_planner/services/menu_plan_pdf_service.h"
#include "app/shared/themes/app_themes.h"
#include "tests/screenshots/pdf_page_shot_support.h"

#include <QBuffer>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QVBoxLayout>

#include <functional>

namespace menu_plan_pdf_shot {

inline QByteArray sampleMenuPdf()
{
    using orvello::MealType;
    const auto day = [](int d) { return QDateTime(QDate(2025, 3, d), QTime(0, 0)); };
    orvello::MealPlan plan;
    plan.id = QStringLiteral("shotPlan");
    plan.name = QStringLiteral("Family & Friends week");
    plan.startDate = day(3);
    // The end date is the last day itself: 3 to 9 March is Monday to Sunday, and the roast on the
    // 9th still belongs to the plan.
    plan.endDate = day(9);
    std::vector<orvello::PlannedMeal> meals;
    // Shared by both lambdas through their reference captures, so numbering runs on across notes
    // and recipes: the porridge is m1, the chilli is m2 with recipe id r2. The increment sits in
    // the id line, so the lines that read the counter must stay below it.
    int order = 0;
    const auto recipe = [&](int d, MealType type, const char* title, std::optional<int> servings = std::nullopt) {
        orvello::PlannedMeal m;
        m.id = QStringLiteral("m%1").arg(++order);
        m.date = day(d);
        m.mealType = type;
        m.recipeId = QStringLiteral("r%1").arg(order);
        m.recipeTitle = QString::fromUtf8(title);
        m.recipeServings = 4;
        // Left empty when the meal sets no number of its own. The tacos ask for 4, the same as the
        // recipe, and the soup asks for 2 against the recipe's 4.
        m.servings = servings;
        m.sortOrder = order;
        meals.push_back(m);
    };
    const auto note = [&](int d, MealType type, const char* text) {
        orvello::PlannedMeal m;
        m.id = QStringLiteral("m%1").arg(++order);
        m.date = day(d);
        m.mealType = type;
        m.customText = QString::fromUtf8(text);
        m.sortOrder = order;
        meals.push_back(m);
    };
    note(3, MealType::breakfast, "Porridge with berries");
    recipe(3, MealType::dinner, "Chilli con carne");
    recipe(3, MealType::dinner, "Corn tacos", 4);
    recipe(4, MealType::lunch, "Leek and potato soup", 2);
    recipe(4, MealType::dinner, "Crème fraîche chicken with tarragon");
    note(5, MealType::dinner, "Leftovers");
    recipe(6, MealType::breakfast, "Banana pancakes", 3);
    recipe(6, MealType::dinner, "Mushroom risotto");
    recipe(6, MealType::snack, "Flapjacks");
    // Nothing is added for the 7th, so the week also has an empty day.
    note(8, MealType::lunch, "Out at Grandma’s");
    recipe(8, MealType::dinner, "Margherita pizza", 6);
    recipe(9, MealType::lunch, "Roast chicken with all the trimmings", 8);
    return orvello::MenuPlanPdfService::build(plan, meals);
}

inline std::function<QWidget*(platform::HostContext&)> pdfPageShot()
{
    return [](platform::HostContext&) -> QWidget* { return shot_support::pdfPageWindow(sampleMenuPdf(), QStringLiteral("menuPlanPdfShot")); };
}

} // namespace menu_plan_pdf_shot
