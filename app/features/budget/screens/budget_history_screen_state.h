#pragma once

#include "app/features/budget/models/budget_figures.h"
#include "app/shared/help/help_section.h"
#include "platform/docstore/value.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

// How a closed month or one of its categories stood against its limit.
enum class BudgetHistoryStanding {
    over, // spent more than a limit above 0: red
    within, // spent at most a limit above 0: green
    noBudget, // no limit above 0: the plain text colour (muted for "No budget set")
};

QColor budgetHistoryStandingColour(BudgetHistoryStanding standing);

// One category line of an expanded month.
struct BudgetHistoryCategoryLine {
    QString categoryId;
    QString label;
    double spent = 0;
    // 0 when the month had none.
    double limit = 0;
    BudgetHistoryStanding standing = BudgetHistoryStanding::noBudget;
    friend bool operator==(const BudgetHistoryCategoryLine&, const BudgetHistoryCategoryLine&) = default;
};

// A closed month's document as its card reads it. Whatever was stored, it
// reads: a missing or non-number amount is 0 and a missing map is empty, so
// a document written by an older version (or by hand) still shows.
struct BudgetHistoryMonthSummary {
    QString label;
    double totalSpend = 0;
    double totalBudget = 0;
    BudgetAmounts perCategory;
    BudgetAmounts budgetLimits;

    static BudgetHistoryMonthSummary fromDocument(const docstore::Map& document);

    BudgetHistoryStanding standing() const;
    // "£12.00 over budget", "£0.00 under budget" or "No budget set".
    QString standingText(const QString& symbol) const;
    // The 13 categories in their order, less those with neither spending
    // nor a limit.
    std::vector<BudgetHistoryCategoryLine> categoryLines() const;
};

// The closed months of the signed-in user, newest first. The months live
// on the user's own document even inside a household (each member closes
// their own spending), so the household id is kept only as given.
class BudgetHistoryScreenState : public QObject {
    Q_OBJECT
public:
    explicit BudgetHistoryScreenState(std::optional<QString> householdId = std::nullopt, QObject* parent = nullptr);
    ~BudgetHistoryScreenState() override;

    // The first load; once.
    void start();
    // Reads the months again; a failed read leaves none. Only the newest of
    // overlapping loads publishes.
    QCoro::Task<> load();

    bool loading() const { return loading_; }
    const std::vector<docstore::Map>& months() const { return months_; }
    const std::optional<QString>& householdId() const { return householdId_; }

    // For tests and screenshots: months as if a load had read them.
    void setMonthsForTesting(std::vector<docstore::Map> months);

    static std::vector<HelpSection> helpSections();

signals:
    void changed();

private:
    std::optional<QString> householdId_;
    std::vector<docstore::Map> months_;
    bool loading_ = true;
    bool started_ = false;
    quint64 loadGeneration_ = 0;
};

} // namespace orvello
