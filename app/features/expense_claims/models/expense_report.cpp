#include "app/features/expense_claims/models/expense_report.h"

namespace orvello {

QString expenseReportStatusName(ExpenseReportStatus) { return QStringLiteral("draft"); }
QString expenseReportStatusLabel(ExpenseReportStatus) { return QStringLiteral("Draft"); }
ExpenseReportStatus expenseReportStatusFromFirestore(const QString&) { return ExpenseReportStatus::draft; }
ExpenseReport ExpenseReport::fromJson(const QString& id, const docstore::Map&)
{
    ExpenseReport report;
    report.id = id;
    return report;
}

} // namespace orvello
