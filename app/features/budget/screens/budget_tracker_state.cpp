#include "app/features/budget/screens/budget_tracker_state.h"

namespace orvello {

BudgetTrackerState::BudgetTrackerState(QObject* parent)
    : QObject(parent)
{
}

BudgetTrackerState::~BudgetTrackerState() = default;

void BudgetTrackerState::start()
{
    if (started_)
        return;
    started_ = true;
}

QCoro::Task<> BudgetTrackerState::load(bool) { co_return; }

void BudgetTrackerState::saveCategory(const QString&, std::optional<double>, std::optional<double>) {}
void BudgetTrackerState::clearCategory(const QString&) {}
bool BudgetTrackerState::hasStoredSetting(const QString&) const { return false; }
void BudgetTrackerState::setAlertThreshold(double) {}
QCoro::Task<> BudgetTrackerState::setRolloverEnabled(bool) { co_return; }
QString BudgetTrackerState::monthTitle() const { return QString(); }

void BudgetTrackerState::setFiguresForTesting(BudgetFigures figures)
{
    figures_ = std::move(figures);
    loading_ = false;
    loadFailed_ = false;
    emit changed();
}

const std::vector<double>& BudgetTrackerState::alertThresholdChoices()
{
    static const std::vector<double> choices {0.7, 0.75, 0.8, 0.85, 0.9};
    return choices;
}

std::vector<HelpSection> BudgetTrackerState::helpSections() { return {}; }
void BudgetTrackerState::persistBudget() {}

} // namespace orvello
