#pragma once

#include "app/features/budget/models/budget_figures.h"
#include "app/shared/widgets/app_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

// What the person chose in a category's edit dialog.
struct BudgetCategoryEdit {
    enum class Action { save, clear };
    Action action = Action::save;
    // Saved: the typed amounts as read under the user's number format;
    // none for an empty or unreadable field, which removes that setting.
    std::optional<double> limit;
    std::optional<double> planned;
};

// A category's monthly limit and planned spend, prefilled with the stored
// ones. "Save" and "Clear" close it with the person's choice, "Cancel"
// with nothing.
class BudgetCategoryDialog : public AppDialog {
    Q_OBJECT
public:
    BudgetCategoryDialog(const BudgetFigures& figures, const QString& categoryId, bool hasStoredSetting,
        QWidget* parent = nullptr);

    QLineEdit* limitField() const { return limit_; }
    QLineEdit* plannedField() const { return planned_; }
    QLabel* rolloverLabel() const { return rollover_; }
    // Null when the category has nothing stored.
    QPushButton* clearButton() const { return clear_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

    // Shows the dialog and reads its answer; empty when cancelled or
    // dismissed.
    static QCoro::Task<std::optional<BudgetCategoryEdit>> ask(
        BudgetFigures figures, QString categoryId, bool hasStoredSetting, QWidget* parent);

private:
    QLineEdit* limit_ = nullptr;
    QLineEdit* planned_ = nullptr;
    QLabel* rollover_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace orvello
