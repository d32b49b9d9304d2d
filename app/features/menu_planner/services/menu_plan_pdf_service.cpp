#include "app/features/menu_planner/services/menu_plan_pdf_service.h"

#include <stdexcept>

namespace orvello {

// Placeholders until the document is built.
QCoro::Task<> MenuPlanPdfService::sharePdf(MealPlan, std::vector<PlannedMeal>, QWidget*)
{
    throw std::logic_error("MenuPlanPdfService.sharePdf");
    co_return;
}

QByteArray MenuPlanPdfService::build(const MealPlan&, const std::vector<PlannedMeal>&)
{
    throw std::logic_error("MenuPlanPdfService.build");
}

QString MenuPlanPdfService::fileNameFor(const MealPlan& plan) { return plan.name + QStringLiteral(".pdf"); }

} // namespace orvello
