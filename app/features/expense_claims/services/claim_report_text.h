#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"

#include <QString>

#include <utility>
#include <vector>

namespace orvello {

// The items of one category, in the order given.
struct ClaimItemGroup {
    QString categoryId;
    std::vector<claims::ExpenseItem> items;
    double subtotal = 0;
};

// Groups by category id, the groups in the order their first item comes
// in `items`; each keeps that order.
std::vector<ClaimItemGroup> groupClaimItems(const std::vector<claims::ExpenseItem>& items);
double claimTotal(const std::vector<claims::ExpenseItem>& items);
// "April 2025".
QString claimPeriod(const ExpenseReport& report);
// "5 Apr 2025".
QString claimDate(const QDateTime& date);
// "£1,234.50": the claim screens' and PDF's money.
QString claimMoney(double amount);
// "3 items", "1 item".
QString claimItemCount(int count);

// The plain-text report the view screen copies to the clipboard.
QString buildClaimTextReport(const ExpenseReport& report, const std::vector<claims::ExpenseItem>& items,
    const std::vector<ExpenseCategory>& categories);

// The claim e-mail's HTML body; every text from the user is escaped.
// `webAddress` and `webDomain` are the footer link's target and text.
QString buildClaimEmailHtml(const ExpenseReport& report, const QString& senderName, const QString& period,
    const std::vector<claims::ExpenseItem>& items, const std::vector<ExpenseCategory>& categories,
    const QString& webAddress, const QString& webDomain);

} // namespace orvello
