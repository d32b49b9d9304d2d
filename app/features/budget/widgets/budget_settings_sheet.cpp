/*
 * Builds the sheet that edits the alert threshold and the rollover switch, and keeps both controls
 * in step with the tracker state. A change by the user goes straight to the state through the
 * control's signal. In the other direction, the state's changed signal leads to showSettings,
 * which writes the current figures into the controls with their signals blocked, so that the two
 * directions don't feed each other. The state is held by a QPointer and tested before use, because
 * the sheet doesn't own it.
 */
#include "app/features/budget/widgets/budget_settings_sheet.h"

#include "app/features/budget/screens/budget_tracker_state.h"
#include "app/shared/widgets/toggle_switch.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/bottom_sheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QString budgetSettingsSheetThresholdLabel(double threshold)
{
    // Rounded to a whole percent, so 0.8 reads "80%" and 0.804 reads the same.
    return QString::number(std::round(threshold * 100), 'f', 0) + u"%"_s;
}

// A setting's name over its explanation.
QWidget* budgetSettingsSheetCaption(const QString& title, const QString& explanation, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* name = new QLabel(title, box);
    QFont f = name->font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    column->addWidget(name);
    auto* line = new QLabel(explanation, box);
    line->setWordWrap(true);
    setTextTone(line, TextTone::muted);
    column->addWidget(line);
    return box;
}

} // namespace

BudgetSettingsSheet::BudgetSettingsSheet(BudgetTrackerState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(u"budgetSettingsSheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 28);
    column->setSpacing(20);
    auto* heading = new QLabel(u"Budget Settings"_s, this);
    setTextStyle(heading, TextRole::titleLarge);
    column->addWidget(heading);

    auto* thresholdRow = new QHBoxLayout;
    thresholdRow->setSpacing(16);
    thresholdRow->addWidget(
        budgetSettingsSheetCaption(u"Alert threshold"_s, u"Warn when this % of limit is used"_s, this), 1);
    threshold_ = new QComboBox(this);
    threshold_->setObjectName(u"budgetThresholdBox"_s);
    // The label is rounded text; the exact fraction travels as the item's data, and that is what
    // the handler below and showSettings read back.
    for (const double choice : BudgetTrackerState::alertThresholdChoices())
        threshold_->addItem(budgetSettingsSheetThresholdLabel(choice), choice);
    thresholdRow->addWidget(threshold_, 0, Qt::AlignVCenter);
    column->addLayout(thresholdRow);

    auto* rolloverRow = new QHBoxLayout;
    rolloverRow->setSpacing(16);
    rolloverRow->addWidget(budgetSettingsSheetCaption(u"Roll over unspent budget"_s,
                               u"Unused budget from last month is added to this month's limit"_s, this),
        1);
    rollover_ = new ToggleSwitch(this);
    rollover_->setObjectName(u"budgetRolloverSwitch"_s);
    rollover_->setAccessibleName(u"Roll over unspent budget"_s);
    rolloverRow->addWidget(rollover_, 0, Qt::AlignVCenter);
    column->addLayout(rolloverRow);

    // Filling the controls before their signals are connected keeps the first values from being
    // taken for a choice by the user.
    showSettings();
    connect(threshold_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (state_)
            state_->setAlertThreshold(threshold_->itemData(index).toDouble());
    });
    // A toggle that ends on the value already in force is dropped, so no needless write is
    // started.
    connect(rollover_, &ToggleSwitch::toggled, this, [this](bool on) {
        if (state_ && on != state_->figures().rolloverEnabled)
            runInBackground(state_->setRolloverEnabled(on), u"BudgetSettingsSheet.setRolloverEnabled"_s);
    });
    // A reload behind the sheet publishes the stored settings; the sheet
    // follows them once it has.
    connect(state, &BudgetTrackerState::changed, this, [this] {
        if (state_ && !state_->loading())
            showSettings();
    });
}

void BudgetSettingsSheet::showSettings()
{
    // The QPointer turns null once the tracker is destroyed, and the controls then keep what they
    // last showed.
    if (!state_)
        return;
    const BudgetFigures& f = state_->figures();
    // Both blockers last until the function returns. Without them, inserting or selecting an entry
    // would emit currentIndexChanged and send the displayed value back to the state as if it had
    // been picked.
    const QSignalBlocker quietBox(threshold_);
    const QSignalBlocker quietSwitch(rollover_);
    // A threshold stored by another client need not be one of the choices;
    // showing the nearest would claim a setting that is not in force. Its
    // entry is added in order and kept while the sheet is open, so a pick
    // never changes the list under the box's own signal.
    int index = 0;
    // This finds the first entry not below the stored value, which relies on the entries being in
    // ascending order. With entries 0.7, 0.8 and 0.9 and a stored 0.75 it stops at 1, and 0.75 is
    // inserted there, before 0.8. The 1e-9 margin lets a value that differs just by floating-point
    // error match its entry instead of adding a twin.
    while (index < threshold_->count() && threshold_->itemData(index).toDouble() < f.alertThreshold - 1e-9)
        ++index;
    if (index == threshold_->count() || std::abs(threshold_->itemData(index).toDouble() - f.alertThreshold) > 1e-9)
        threshold_->insertItem(index, budgetSettingsSheetThresholdLabel(f.alertThreshold), f.alertThreshold);
    threshold_->setCurrentIndex(index);
    rollover_->setChecked(f.rolloverEnabled);
}

BottomSheet* BudgetSettingsSheet::open(BudgetTrackerState* state, QWidget* host)
{
    BottomSheet::Options options;
    // The sheet is created without a parent and handed to BottomSheet::open; a null host passes no
    // window.
    return BottomSheet::open(new BudgetSettingsSheet(state), options, host ? host->window() : nullptr);
}

} // namespace orvello
