#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
#include "app/shared/services/balance_service.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QStackedWidget;
class QTabBar;

namespace orvello {

class AppHeader;

// What the ledger hands the summary after its own load; fixed while the
// summary is open.
struct SpendingSummaryInputs {
    QString groupName;
    std::vector<Expense> expenses;
    std::vector<ExpenseSplit> splits;
    std::vector<Payment> payments;
    // In the order member cards are listed when balances tie.
    std::vector<std::pair<QString, QString>> memberNames;
    QString currencySymbol;
    QString displayCurrency;
    QHash<QString, double> exchangeRates;
    QString userId;
    // The group's first currency: what an older payment without a currency
    // was made in. Empty: the display currency.
    QString groupCurrency;

    QString nameOf(const QString& userId) const;
    QHash<QString, QString> namesHash() const;

    // The registry's params (screens::kSpendingSummary): the records as maps
    // of plain values, each with its "id".
    QVariantMap toParams() const;
    // Never throws: entries of the wrong shape are skipped.
    static SpendingSummaryInputs fromParams(const QVariantMap& params);
};

// The figures of the summary, computed from the inputs each time they are
// asked for: nothing is cached, the inputs never change.
namespace spending_summary {

enum class Granularity { daily, weekly, monthly };

struct TrendBucket {
    QDateTime bucketStart; // inclusive, local time
    QDateTime bucketEnd;   // exclusive
    QString label;
    double value = 0;
};

struct TrendResult {
    std::vector<TrendBucket> buckets;
    Granularity granularity = Granularity::monthly;
    QString rangeLabel;
};

struct CategorySlice {
    QColor color;
    QString id;
    QString label;
    double value = 0;
};

struct PayerTotal {
    QString label;
    double value = 0;
};

struct MemberStats {
    QString userId;
    QString name;
    double paid = 0;
    int expenseCount = 0;
    double share = 0;
    double repaymentsMade = 0;
    double repaymentsReceived = 0;
    // Positive: the group owes the member.
    double netBalance() const { return paid - share + repaymentsMade - repaymentsReceived; }
};

// What a tapped figure lists.
struct ExpenseSelection {
    QString title;
    QColor accent;
    std::vector<Expense> expenses; // newest first
    std::vector<ExpenseSplit> splits;
};

double toDisplay(const SpendingSummaryInputs& in, const Expense& expense, double amount);
double paymentToDisplay(const SpendingSummaryInputs& in, const Payment& payment);
double grandTotal(const SpendingSummaryInputs& in);
TrendResult trendData(const SpendingSummaryInputs& in);
std::vector<CategorySlice> categoryData(const SpendingSummaryInputs& in);
std::vector<PayerTotal> personData(const SpendingSummaryInputs& in);
std::vector<MemberStats> memberBreakdown(const SpendingSummaryInputs& in);
std::vector<Settlement> suggestedSettlements(const SpendingSummaryInputs& in);

// The parent category's label and colour; an unknown id is its own label,
// in grey.
QString parentLabel(const QString& parentId);
QColor parentColour(const QString& parentId);

ExpenseSelection selectBucket(const SpendingSummaryInputs& in, const TrendBucket& bucket, const QColor& primary);
ExpenseSelection selectCategory(const SpendingSummaryInputs& in, const CategorySlice& slice);

// The slice under a tap at (dx, dy) from the centre of a pie of radius 100,
// measured clockwise from the top; none outside the circle.
std::optional<int> pieSliceAt(const std::vector<CategorySlice>& slices, double dx, double dy);

// "gets back " / "owes " / "settled " and the colours of a balance.
QString balanceWord(double net);
QColor balanceColour(double amount);

} // namespace spending_summary

// Trend, Category and People tabs over one group's spending; reads and writes
// nothing. A tapped bar, slice or row opens the list of its expenses.
class SpendingSummaryScreen : public QWidget {
    Q_OBJECT
public:
    explicit SpendingSummaryScreen(SpendingSummaryInputs inputs, QWidget* parent = nullptr);

    const SpendingSummaryInputs& inputs() const { return inputs_; }
    // The ledger changed while the summary is open (another device wrote):
    // the figures are drawn anew, on the tab and at the scroll position
    // they were on.
    void setInputs(SpendingSummaryInputs inputs);
    QTabBar* tabBar() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }
    AppHeader* header() const { return header_; }

    // Pushes the category expense list of the selection.
    void open(const spending_summary::ExpenseSelection& selection);

private:
    QWidget* buildTrend();
    QWidget* buildCategory();
    QWidget* buildPeople();
    QWidget* emptyPage();

    SpendingSummaryInputs inputs_;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
};

} // namespace orvello
