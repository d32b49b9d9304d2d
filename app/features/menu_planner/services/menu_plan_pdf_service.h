#pragma once

#include "app/features/menu_planner/models/meal_plan.h"
#include "app/features/menu_planner/models/planned_meal.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

// A plan printed day by day and slot by slot on A4 pages.
class MenuPlanPdfService {
public:
    // Builds the document and hands it to the platform to share or save
    // under fileNameFor(plan). A person cancelling the save is no failure;
    // a failure to build or save throws.
    static QCoro::Task<> sharePdf(MealPlan plan, std::vector<PlannedMeal> meals);

    // The document itself; throws pdf::PdfReportError when it cannot be
    // written.
    static QByteArray build(const MealPlan& plan, const std::vector<PlannedMeal>& meals);
    // The plan's name with everything but ASCII letters, digits and blanks
    // replaced by "_", then ".pdf".
    static QString fileNameFor(const MealPlan& plan);
};

} // namespace orvello
