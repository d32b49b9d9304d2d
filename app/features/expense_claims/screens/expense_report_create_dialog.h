#pragma once

#include "app/features/expense_claims/screens/expense_reports_state.h"
#include "app/shared/widgets/app_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace orvello {

// "New Expense Report": a title and a month of one of the last five years.
// The title starts as the default for this month and is replaced by the
// default whenever the month or the year changes, a typed title too.
class ExpenseReportCreateDialog : public AppDialog {
    Q_OBJECT
public:
    explicit ExpenseReportCreateDialog(QWidget* parent = nullptr);

    QLineEdit* titleField() const { return title_; }
    QComboBox* monthBox() const { return month_; }
    QComboBox* yearBox() const { return year_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }

    // What the fields hold now.
    NewExpenseReportChoice choice() const;

private:
    void chosen();

    QLineEdit* title_ = nullptr;
    QComboBox* month_ = nullptr;
    QComboBox* year_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Empty when cancelled or dismissed.
QCoro::Task<std::optional<NewExpenseReportChoice>> showExpenseReportCreateDialog(QWidget* parent);

} // namespace orvello
