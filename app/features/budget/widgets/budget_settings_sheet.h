#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;

namespace orvello {

class BottomSheet;
class BudgetTrackerState;
class ToggleSwitch;

// The budget's two settings in a sheet from the bottom: the share of a
// limit at which the approaching-limit alert starts, and whether unspent
// budget rolls over. Each change is taken by the tracker at once.
class BudgetSettingsSheet : public QWidget {
    Q_OBJECT
public:
    explicit BudgetSettingsSheet(BudgetTrackerState* state, QWidget* parent = nullptr);

    QComboBox* thresholdBox() const { return threshold_; }
    ToggleSwitch* rolloverSwitch() const { return rollover_; }

    // Opens the sheet over `host`'s window.
    static BottomSheet* open(BudgetTrackerState* state, QWidget* host);

private:
    void showSettings();

    QPointer<BudgetTrackerState> state_;
    QComboBox* threshold_ = nullptr;
    ToggleSwitch* rollover_ = nullptr;
};

} // namespace orvello
