#pragma once

#include "app/features/budget/models/budget_figures.h"
#include "app/shared/help/help_section.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// The monthly budget of the signed-in user: loads this month's spending in
// every group against the limits of the budget's owner (the user's
// household when they have one, else the user), closes the months the
// spending cache lacks into the user's history, and stores edits of limits,
// planned amounts and settings. Reads that answer neutral values keep the
// load going; a failure of the household, group or expense reads ends the
// load with `loadFailed()` and leaves the figures as they were.
class BudgetTrackerState : public QObject {
    Q_OBJECT
public:
    explicit BudgetTrackerState(QObject* parent = nullptr);
    ~BudgetTrackerState() override;

    // The first load; once.
    void start();
    // Runs one load to its end; the newest load started is the one whose
    // figures are published, an older one finishing later is dropped.
    QCoro::Task<> load(bool forceRefresh = false);

    bool loading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }
    const BudgetFigures& figures() const { return figures_; }

    // Edits: applied in memory at once (changed() fires), then stored
    // without waiting, one write after another in the order made; writes
    // still queued when the state ends go out all the same. A failed write
    // is logged, not shown.
    void saveCategory(const QString& categoryId, std::optional<double> limit, std::optional<double> planned);
    void clearCategory(const QString& categoryId);
    // Whether the category has a stored limit or planned amount ("Clear").
    bool hasStoredSetting(const QString& categoryId) const;
    void setAlertThreshold(double threshold);
    // Stores the switch, then reloads while the state lives.
    QCoro::Task<> setRolloverEnabled(bool enabled);

    // "December 2026": the month the figures are of.
    QString monthTitle() const;

    // For tests and screenshots: publish figures without a load.
    void setFiguresForTesting(BudgetFigures figures);

    static const std::vector<double>& alertThresholdChoices();
    static std::vector<HelpSection> helpSections();

signals:
    void changed();

private:
    // A setting changed here that a running load may have read before its
    // write landed: it holds over the figures of every load started before
    // that write was done.
    template <typename T>
    struct LocalSetting {
        std::optional<T> value;
        quint64 edit = 0;
        // The newest load started before the write ended; none while it runs.
        std::optional<quint64> storedBeforeLoad;
    };

    // The limits and planned amounts waiting to be stored, oldest first.
    struct PlanQueue;

    void persistBudget();
    static QCoro::Task<> writePlans(std::shared_ptr<PlanQueue> queue);
    void applyLocalSettings(quint64 generation);
    QCoro::Task<> storeThreshold(double threshold);

    BudgetFigures figures_;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool started_ = false;
    quint64 loadGeneration_ = 0;
    LocalSetting<double> threshold_;
    LocalSetting<bool> rolloverSetting_;
    std::shared_ptr<PlanQueue> planQueue_;
};

} // namespace orvello
