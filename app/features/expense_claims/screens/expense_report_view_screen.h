#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"

#include <QWidget>

#include <vector>

namespace orvello {

// A claim as it is handed in, read-only; exports the PDF and copies the
// text report.
class ExpenseReportViewScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseReportViewScreen(ExpenseReport report, std::vector<claims::ExpenseItem> items,
        std::vector<ExpenseCategory> categories, QWidget* parent = nullptr);
    ~ExpenseReportViewScreen() override;
};

} // namespace orvello
