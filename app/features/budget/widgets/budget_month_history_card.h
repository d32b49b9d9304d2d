#pragma once

#include "app/shared/widgets/rotating_arrow.h"

#include "app/features/budget/screens/budget_history_screen_state.h"
#include "app/shared/widgets/card.h"

#include <QString>
#include <QVariantAnimation>

class QLabel;

namespace orvello {

// One closed month: the month, how it stood against its budget and, once
// opened, a line per category against its limit. A click, Enter or Space
// opens and closes it, sliding over 200 ms while the chevron turns over.
class BudgetMonthHistoryCard : public Card {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    BudgetMonthHistoryCard(BudgetHistoryMonthSummary month, QString currencySymbol, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void toggle();
    const BudgetHistoryMonthSummary& month() const { return month_; }
    // The chevron's turn: 0 closed, 180 open (between them while sliding).
    double chevronAngle() const;
    QWidget* details() const { return details_; }

private:
    void applyProgress(double progress);

    BudgetHistoryMonthSummary month_;
    QString symbol_;
    RotatingArrow* chevron_ = nullptr;
    QWidget* details_ = nullptr;
    QVariantAnimation slide_;
    double progress_ = 0;
    bool expanded_ = false;
};

} // namespace orvello
