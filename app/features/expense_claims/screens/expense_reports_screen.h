#pragma once

#include <QWidget>

namespace orvello {

// The user's claim reports by year, filtered by status; creates, opens and
// deletes reports.
class ExpenseReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseReportsScreen(QWidget* parent = nullptr);
    ~ExpenseReportsScreen() override;
};

} // namespace orvello
