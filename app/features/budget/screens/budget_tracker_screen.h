#pragma once

#include <QWidget>

namespace orvello {

class BudgetTrackerState;

// This month's spending per budget category against its limit, with the
// alerts, the summary, the recurring payments and the editing dialogs.
class BudgetTrackerScreen : public QWidget {
    Q_OBJECT
public:
    explicit BudgetTrackerScreen(QWidget* parent = nullptr);
    ~BudgetTrackerScreen() override;

    BudgetTrackerState* state() const { return state_; }
    // Tests and screenshots feed the state themselves: the screen then
    // starts no load when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    BudgetTrackerState* state_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
};

} // namespace orvello
