#include "app/features/expense_claims/services/claim_report_text.h"

namespace orvello {

std::vector<ClaimItemGroup> groupClaimItems(const std::vector<claims::ExpenseItem>&) { return {}; }
double claimTotal(const std::vector<claims::ExpenseItem>&) { return 0; }
QString claimPeriod(const ExpenseReport&) { return QString(); }
QString claimDate(const QDateTime&) { return QString(); }
QString claimMoney(double) { return QString(); }
QString claimItemCount(int) { return QString(); }
QString buildClaimTextReport(const ExpenseReport&, const std::vector<claims::ExpenseItem>&, const std::vector<ExpenseCategory>&)
{
    return QString();
}
QString buildClaimEmailHtml(const ExpenseReport&, const QString&, const QString&, const std::vector<claims::ExpenseItem>&,
    const std::vector<ExpenseCategory>&, const QString&, const QString&)
{
    return QString();
}

} // namespace orvello
