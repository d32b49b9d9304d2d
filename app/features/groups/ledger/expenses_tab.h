#pragma once

#include "app/features/groups/ledger/expense_filter.h"

#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orvello {

class ChoiceChip;
class CollapsibleSection;
class DateFilterButton;
class ExpenseListModel;
class ExpenseListView;
class ExpenseSelectionBar;
class WrapRow;

// The group detail's first tab: the search and filter panel, the three
// summary figures, one tile per listed expense, the per-member totals, and
// a multi-select in which several expenses get a new category at once. The
// filters stay as they are across reloads; each load arrives in setView().
class ExpensesTab : public QScrollArea {
    Q_OBJECT
public:
    explicit ExpensesTab(QWidget* parent = nullptr);
    ~ExpensesTab() override;

    void setView(const GroupLedgerView& view);
    void setView(std::shared_ptr<const GroupLedgerView> view);

    // The filters and what they list, also for the PDF export.
    const ExpenseFilterState& filterState() const { return filter_.state; }
    std::vector<Expense> filteredExpenses() const { return filter_.filteredExpenses(); }
    const ExpenseFilter& filter() const { return filter_; }

    // Filter changes made in code, as the panel's controls make them.
    void setSearchQuery(const QString& text);
    void setMinAmountText(const QString& text);
    void setMaxAmountText(const QString& text);
    void setFromDate(std::optional<QDate> date);
    void setToDate(std::optional<QDate> date);
    void toggleCategory(const QString& parentId);
    void clearCategory();
    void toggleSubcategory(const QString& categoryId);
    void setMyExpensesOnly(bool on);
    void setPaidByMeOnly(bool on);
    void setPaidByFilter(std::optional<QString> uid);
    void setAllocatedToFilter(std::optional<QString> uid);
    void clearViewFilters();
    // Clears the date and amount bounds and empties the amount boxes.
    void clearSearchFilters();
    // After an expense was edited: a date or amount bound may hide it, so
    // say so with a way out. Shows nothing when no such bound is set.
    void showFiltersBannerIfActive();

    // Multi-select.
    bool selectionMode() const { return selectionMode_; }
    const QSet<QString>& selectedExpenseIds() const { return selected_; }
    void enterSelectionMode(const QString& expenseId);
    void toggleExpenseSelection(const QString& expenseId);
    void exitSelectionMode();
    // The bar the screen shows in place of its header while selecting; it
    // belongs to the tab until the screen puts it in its own layout.
    ExpenseSelectionBar* selectionBar();
    // Opens the category sheet and writes the chosen category.
    QCoro::Task<> applyBulkCategory();
    // Writes `categoryId` into every selected expense in one batch. False
    // (with a banner, the selection kept) when the write failed.
    QCoro::Task<bool> writeBulkCategory(QString categoryId);

    // What the person sees, for the screen and its tests.
    ExpenseListView* listView() const { return list_; }
    ExpenseListModel* listModel() const { return model_; }
    QLineEdit* searchBox() const { return search_; }
    QLineEdit* minAmountBox() const { return minAmount_; }
    QLineEdit* maxAmountBox() const { return maxAmount_; }
    DateFilterButton* fromDateButton() const { return fromDate_; }
    DateFilterButton* toDateButton() const { return toDate_; }
    CollapsibleSection* categorySection() const { return categorySection_; }
    CollapsibleSection* viewSection() const { return viewSection_; }
    QLabel* tripTotalLabel() const { return tripTotal_; }
    QLabel* tripTotalNoteLabel() const { return tripTotalNote_; }
    QLabel* myTotalLabel() const { return myTotal_; }
    QLabel* myLiabilityLabel() const { return myLiability_; }
    QLabel* emptyLabel() const { return empty_; }
    QWidget* memberTotals() const { return totals_; }

signals:
    void selectionModeChanged(bool on);
    // The expense detail screen changed an expense: reload.
    void expenseEdited();
    // A bulk category change was written: reload.
    void categoriesChanged();

private:
    void buildPanel(QVBoxLayout* column);
    void refresh();
    void rebuildCategoryChips();
    void rebuildViewChips();
    void rebuildTotals(const FilterResult& result);
    void updateFigures();
    void updateSelection();
    QCoro::Task<> openExpenseDetail(Expense expense);
    QCoro::Task<> pickDateTask(bool from);
    void showMemberMenu(QWidget* anchor, bool payer);

    ExpenseFilter filter_;
    bool selectionMode_ = false;
    QSet<QString> selected_;

    QLineEdit* search_ = nullptr;
    QLineEdit* minAmount_ = nullptr;
    QLineEdit* maxAmount_ = nullptr;
    DateFilterButton* fromDate_ = nullptr;
    DateFilterButton* toDate_ = nullptr;
    CollapsibleSection* categorySection_ = nullptr;
    WrapRow* parentChips_ = nullptr;
    WrapRow* childChips_ = nullptr;
    CollapsibleSection* viewSection_ = nullptr;
    WrapRow* viewChips_ = nullptr;
    QLabel* tripTotal_ = nullptr;
    QLabel* tripTotalNote_ = nullptr;
    QLabel* myTotal_ = nullptr;
    QLabel* myLiability_ = nullptr;
    QLabel* empty_ = nullptr;
    ExpenseListModel* model_ = nullptr;
    ExpenseListView* list_ = nullptr;
    QWidget* totals_ = nullptr;
    QVBoxLayout* totalsLayout_ = nullptr;
    QPointer<ExpenseSelectionBar> bar_;
};

} // namespace orvello
