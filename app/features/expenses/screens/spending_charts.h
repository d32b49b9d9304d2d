#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace orvello {

// What the spending summary's trend tab draws: one bar per bucket, its
// amount above it and its label below.
struct SpendingTrendChartData {
    std::vector<double> values;
    QStringList labels;
    QString currencySymbol;
    QColor barColor;
    QColor valueColor;
    QColor labelColor;
    QFont labelFont;
    // The index of the bar clicked.
    std::function<void(int)> onBarClicked;
};

// What the category tab draws: one slice per category, a thin gap after each.
struct SpendingCategoryPieData {
    std::vector<double> values;
    QStringList labels;
    std::vector<QColor> colors;
    QColor gapColor;
    // A click's offset from the pie's centre, the radius being 100.
    std::function<void(double, double)> onTap;
};

// The charts are drawn by a library of their own, opened when a summary
// first shows one: Qt's chart module and the OpenGL libraries under it
// are then not loaded before the app's first frame. Null, with the reason
// logged once, when that library cannot be opened.
QWidget* makeSpendingTrendChart(const SpendingTrendChartData& layout, QWidget* parent);
QWidget* makeSpendingCategoryPie(const SpendingCategoryPieData& layout, QWidget* parent);

} // namespace orvello

// The library's entry points, looked up by these names.
using OrvelloSpendingTrendChartFn = QWidget* (*)(const orvello::SpendingTrendChartData&, QWidget*);
using OrvelloSpendingCategoryPieFn = QWidget* (*)(const orvello::SpendingCategoryPieData&, QWidget*);
inline constexpr const char* kOrvelloSpendingTrendChartEntry = "orvello_spending_trend_chart";
inline constexpr const char* kOrvelloSpendingCategoryPieEntry = "orvello_spending_category_pie";
