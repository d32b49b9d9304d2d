#pragma once

#include "app/features/expense_claims/models/expense_category.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace orvello {

// One claim report to work on: its status, summary, items and actions.
class ExpenseReportDetailScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseReportDetailScreen(QString reportId, std::vector<ExpenseCategory> categories, QWidget* parent = nullptr);
    ~ExpenseReportDetailScreen() override;
};

} // namespace orvello
