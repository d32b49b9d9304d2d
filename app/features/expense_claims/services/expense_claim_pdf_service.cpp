#include "app/features/expense_claims/services/expense_claim_pdf_service.h"

namespace orvello {

QCoro::Task<QByteArray> ExpenseClaimPdfService::generate(std::vector<ExpenseCategory>, std::vector<claims::ExpenseItem>,
    ExpenseReport, bool, ReceiptReader)
{
    co_return QByteArray();
}

QString ExpenseClaimPdfService::fileName(const ExpenseReport&) { return QString(); }

} // namespace orvello
