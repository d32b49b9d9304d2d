#pragma once

#include "app/features/budget/screens/budget_trends_rules.h"

#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace orvello {

// The monthly totals as bars: each month's whole total above its bar and
// its abbreviation below, this month in the theme's primary colour. The bars
// grow from nothing to their heights when first shown.
class BudgetMonthlyTotalsChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGrowMs = 600;

    explicit BudgetMonthlyTotalsChart(std::vector<BudgetTrendsColumn> columns, QWidget* parent = nullptr);

    const std::vector<BudgetTrendsColumn>& columns() const { return columns_; }
    // The heights the bars grow to.
    std::vector<double> targetHeights() const;
    // 0 before growing, 1 once grown.
    double growth() const { return growth_; }
    bool isGrowing() const { return grow_.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<BudgetTrendsColumn> columns_;
    QVariantAnimation grow_;
    double growth_ = 0;
    bool grown_ = false;
};

} // namespace orvello
