#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// The closed months of the budget, newest first, each expandable to its
// categories. Reads only.
class BudgetHistoryScreen : public QWidget {
    Q_OBJECT
public:
    BudgetHistoryScreen(std::optional<QString> householdId, QString currencySymbol, QWidget* parent = nullptr);
    ~BudgetHistoryScreen() override;
};

} // namespace orvello
