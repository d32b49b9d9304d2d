#include "app/features/expense_claims/screens/expense_report_detail_screen.h"

namespace orvello {

ExpenseReportDetailScreen::ExpenseReportDetailScreen(QString, std::vector<ExpenseCategory>, QWidget* parent)
    : QWidget(parent)
{
}

ExpenseReportDetailScreen::~ExpenseReportDetailScreen() = default;

} // namespace orvello
