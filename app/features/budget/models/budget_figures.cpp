#include "app/features/budget/models/budget_figures.h"

#include "app/shared/services/category_service.h"

namespace orvello {

const std::vector<std::pair<QString, QString>>& budgetCategories()
{
    return CategoryService::parents();
}

QString budgetCategoryLabel(const QString& id)
{
    for (const auto& [parent, label] : budgetCategories())
        if (parent == id)
            return label;
    return id;
}

QString budgetMonthKey(const QDate& date)
{
    return QString::number(date.year()) + QLatin1Char('-') + QString::number(date.month()).rightJustified(2, QLatin1Char('0'));
}

double BudgetFigures::effectiveLimit(const QString&) const { return 0; }
QStringList BudgetFigures::forecastAlerts() const { return {}; }
QStringList BudgetFigures::thresholdAlerts() const { return {}; }
QStringList BudgetFigures::anomalyAlerts() const { return {}; }

namespace budget {

BudgetAmounts computeForecast(const BudgetAmounts&, const BudgetAmounts&, const BudgetAmounts&) { return {}; }
BudgetAmounts threeMonthAverage(const std::vector<BudgetAmounts>&) { return {}; }
BudgetAmounts rolloverFrom(const BudgetAmounts&, const BudgetAmounts&) { return {}; }
BudgetAmounts projectionOf(const BudgetAmounts&, int, int) { return {}; }
docstore::Map historyDocumentFields(const QString&, const BudgetAmounts&, const BudgetAmounts&) { return {}; }
void sortRecurringPayments(std::vector<BudgetRecurringPayment>&) {}

} // namespace budget

} // namespace orvello
