#pragma once

#include "app/shared/services/group_ledger_view.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// What the person chose in the expenses tab's search and filter panel.
struct ExpenseFilterState {
    QString searchQuery; // trimmed
    std::optional<double> minAmount;
    std::optional<double> maxAmount;
    std::optional<QDate> fromDate; // both inclusive
    std::optional<QDate> toDate;
    std::optional<QString> categoryFilter; // a parent id
    QSet<QString> subcategoryFilter;
    // The four view filters exclude one another: the setters below keep it so.
    bool myExpensesOnly = false;
    bool paidByMeOnly = false;
    std::optional<QString> paidByFilter;
    std::optional<QString> allocatedToFilter;

    void setMyExpensesOnly(bool on);
    void setPaidByMeOnly(bool on);
    // A member turns the other three off; none clears only this one.
    void setPaidByFilter(std::optional<QString> uid);
    void setAllocatedToFilter(std::optional<QString> uid);
    void clearViewFilters();
    // Tapping a parent chip: selects it, or clears it when it was selected;
    // the subcategories start afresh either way.
    void toggleCategory(const QString& parentId);
    void clearCategory();
    void toggleSubcategory(const QString& categoryId);

    int viewFilterCount() const;
    // The "Expense Type" badge.
    int categoryBadgeCount() const;
    // Date or amount bounds, which may hide an expense just edited.
    bool hasSearchBounds() const;
    // Clears the date and amount bounds; the text and the other filters stay.
    void clearSearchBounds();
};

// A bound typed into an amount box: trimmed, a point as the separator; none
// for empty or anything that is not a finite number (so "1,5" sets none).
std::optional<double> parseAmountBound(const QString& text);

// The colour and Material icon of a parent category.
QColor colorForCategory(const QString& parentId);
QString iconForCategory(const QString& parentId);

enum class ShareStatus { none, paid, partPaid };

// What an expense tile shows, in the order it shows it.
struct ExpenseTile {
    QString expenseId;
    QString parentId;
    QString title;
    bool isPrivate = false;
    QString dateLine;     // "5 Mar 2024  ·  Paid by Ana"
    QString categoryLine; // "Food & Drink  ›  Groceries"
    QString amountLine;   // "$12.00 (£9.60)"
    QString recurrence;   // "Weekly", "Monthly", "Yearly" or empty
    QString rateLine;     // "1 USD = £0.8000" or empty
    QString unallocated;  // "$0.01 unallocated" or empty
    bool hasReceipt = false;
    bool receiptIsPdf = false;
    std::optional<QString> shareAmount; // none: no share, just a chevron
    QString shareLabel;
    ShareStatus status = ShareStatus::none;
};

// A row of the per-member totals.
struct MemberTotal {
    QString userId;
    QString name; // "Unknown" when the member has no name
    double amount = 0;
};

// The listed expenses and what follows the filters.
struct FilterResult {
    // Indices into GroupLedgerView::visibleExpenses, in their order.
    std::vector<int> rows;
    std::vector<MemberTotal> paidByMember;
    std::vector<MemberTotal> expenseByMember;
};

// The expenses tab's algorithms over one load. setView() indexes the load
// once (splits by expense, my shares, my payments to each payer), so that
// filtering, the figures and a tile cost no scan of the other lists.
class ExpenseFilter {
public:
    ExpenseFilter();

    void setView(std::shared_ptr<const GroupLedgerView> view);
    const GroupLedgerView& view() const { return *view_; }
    std::shared_ptr<const GroupLedgerView> sharedView() const { return view_; }

    ExpenseFilterState state;

    // The amount, date and text tests of the search panel.
    bool matchesSearch(int row, const QString& query) const;
    bool passes(int row) const;
    FilterResult apply() const;
    // The listed expenses themselves, in order.
    std::vector<Expense> filteredExpenses() const;

    double tripTotal() const { return tripTotal_; }
    double myTotal() const { return myTotal_; }
    // My entry of the balances, 0 below the zero threshold.
    double myLiability() const;
    QString tripTotalText() const;
    // Under "Trip Total": it leaves private expenses out while the member
    // totals count them, so the two disagree by exactly those; empty when no
    // visible expense is private.
    QString tripTotalNote() const;
    // Under the member totals: they follow the filters, the cards above do
    // not; empty when the filters leave every visible expense listed.
    QString memberTotalsNote(const FilterResult& result) const;
    QString myTotalText() const;
    QString myLiabilityText() const; // "Settled", "+£5.00" or "-£5.00"

    // The parents the visible expenses use, in the table's order.
    QStringList presentParents() const;
    // The category ids under `parentId` in order of first use; shown only
    // when there is more than one.
    QStringList subcategoriesOf(const QString& parentId) const;

    // My part of the expense that my payments to its payer cover, 0 to 1.
    double expensePaidFraction(int row) const;
    ExpenseTile tile(int row) const;
    // How many lines the tile shows under its title (3 to 6).
    int subtitleLines(int row) const { return 3 + rows_[static_cast<size_t>(row)].extraLines; }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const Expense& expense(int row) const;

    // "Paid by …" / "Allocated to …" labels and the member menus.
    QString memberLabel(const QString& uid, const QString& fallback) const;

private:
    struct Row {
        double rate = 1;
        double splitSum = 0;
        double myOwed = 0;
        bool iShare = false;
        bool hasMyPayment = false;
        double paid = 0;
        std::vector<int> splits; // into view().data.splits
        QString parentId;
        QString lowerTitle;
        QString amountText; // two decimals
        QDate date;
        int extraLines = 0; // the rate, unallocated and receipt lines
    };

    bool hasSplitOf(const Row& row, const QString& uid) const;
    std::vector<MemberTotal> sortedTotals(const QHash<QString, double>& totals, const QStringList& order) const;

    std::shared_ptr<const GroupLedgerView> view_;
    std::vector<Row> rows_;
    QHash<QString, int> rowOfExpense_;
    double tripTotal_ = 0;
    int privateCount_ = 0;
    double myTotal_ = 0;
    QStringList parents_;
    QHash<QString, QStringList> subcategories_;
};

} // namespace orvello
