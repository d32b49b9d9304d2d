/*
 * Paints one bar per month and lets the bars rise together the first time the widget is shown. The
 * column data arrives with its texts and bar heights already worked out, so this code only places
 * and draws them. showEvent starts an animation that runs a shared growth factor from 0 to 1, each
 * change asks for a repaint, and paintEvent scales the heights by that factor. The height of the
 * widget is fixed, while its width is divided evenly among the columns.
 */
#include "app/features/budget/widgets/budget_monthly_totals_chart.h"

#include "app/shared/themes/app_themes.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kBudgetMonthlyTotalsChartTopText = 20;
constexpr int kBudgetMonthlyTotalsChartBottomText = 24;
// The month label starts 4 px below the baseline and is 24 px tall, so the extra 8 px leave 4 px
// free beneath it. Changing one of the text heights moves the baseline or the label along with
// this sum.
constexpr int kBudgetMonthlyTotalsChartHeight = kBudgetMonthlyTotalsChartTopText + int(kBudgetTrendsBarMaxHeight) + kBudgetMonthlyTotalsChartBottomText + 8;
constexpr double kBudgetMonthlyTotalsChartCorner = 6;

} // namespace

BudgetMonthlyTotalsChart::BudgetMonthlyTotalsChart(std::vector<BudgetTrendsColumn> columns, QWidget* parent)
    : QWidget(parent)
    , columns_(std::move(columns))
{
    setObjectName(u"budgetMonthlyTotalsChart"_s);
    setFixedHeight(kBudgetMonthlyTotalsChartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grow_.setDuration(kGrowMs);
    grow_.setStartValue(0.0);
    grow_.setEndValue(1.0);
    grow_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        growth_ = v.toDouble();
        update();
    });
    // The bars are painted rather than built from child widgets, so the accessible name is where
    // assistive tools find the figures, as abbreviation and total pairs joined by commas.
    QStringList names;
    for (const BudgetTrendsColumn& column : columns_)
        names << column.abbreviation + u' ' + column.totalText;
    setAccessibleName(names.join(u", "_s));
}

std::vector<double> BudgetMonthlyTotalsChart::targetHeights() const
{
    std::vector<double> heights;
    heights.reserve(columns_.size());
    for (const BudgetTrendsColumn& column : columns_)
        heights.push_back(column.barHeight);
    return heights;
}

QSize BudgetMonthlyTotalsChart::sizeHint() const
{
    return QSize(480, kBudgetMonthlyTotalsChartHeight);
}

QSize BudgetMonthlyTotalsChart::minimumSizeHint() const
{
    // 36 px a column gives a bar of 18 px at the narrowest, so twelve months ask for 432 px.
    return QSize(int(columns_.size()) * 36, kBudgetMonthlyTotalsChartHeight);
}

void BudgetMonthlyTotalsChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once: coming back to the screen does not replay the growth.
    if (!grown_) {
        grown_ = true;
        grow_.start();
    }
}

void BudgetMonthlyTotalsChart::paintEvent(QPaintEvent*)
{
    // Without columns the slot width below would divide by zero.
    if (columns_.empty())
        return;
    const AppTheme& theme = AppThemes::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double slot = double(width()) / double(columns_.size());
    // A bar takes half its slot, within 12 to 44 px: six columns over 480 px give slots of 80 and
    // bars of 40, while over 600 px the half of 100 is cut to 44.
    const double barWidth = std::clamp(slot * 0.5, 12.0, 44.0);
    const double baseline = kBudgetMonthlyTotalsChartTopText + kBudgetTrendsBarMaxHeight;

    QFont small = theme.font;
    small.setPixelSize(11);
    QFont label = theme.font;
    label.setPixelSize(12);
    QFont labelBold = label;
    labelBold.setBold(true);

    for (size_t i = 0; i < columns_.size(); ++i) {
        const BudgetTrendsColumn& column = columns_[i];
        const double centre = slot * (double(i) + 0.5);
        const double height = column.barHeight * growth_;
        const QRectF bar(centre - barWidth / 2, baseline - height, barWidth, height);

        // The total rides on top of the growing bar.
        p.setFont(small);
        p.setPen(theme.colors.onSurfaceVariant);
        const QRectF totalRect(centre - slot / 2, bar.top() - kBudgetMonthlyTotalsChartTopText, slot, kBudgetMonthlyTotalsChartTopText - 2);
        p.drawText(totalRect, Qt::AlignHCenter | Qt::AlignBottom, column.totalText);

        if (height > 0) {
            // The radius may not exceed the height of the moment. A bar 3 px tall early in the
            // growth gets a radius of 3, where the full 6 would start the curve below the
            // baseline.
            const double radius = std::min({kBudgetMonthlyTotalsChartCorner, barWidth / 2, height});
            QPainterPath path;
            path.moveTo(bar.bottomLeft());
            path.lineTo(bar.left(), bar.top() + radius);
            // The corner itself is the control point of the curve, which rounds the top; the
            // bottom corners stay square on the baseline.
            path.quadTo(bar.topLeft(), QPointF(bar.left() + radius, bar.top()));
            path.lineTo(bar.right() - radius, bar.top());
            path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + radius));
            path.lineTo(bar.bottomRight());
            path.closeSubpath();
            p.fillPath(path, column.thisMonth ? theme.colors.primary : theme.colors.primaryContainer);
        }

        p.setFont(column.thisMonth ? labelBold : label);
        p.setPen(theme.colors.onSurface);
        const QRectF labelRect(centre - slot / 2, baseline + 4, slot, kBudgetMonthlyTotalsChartBottomText);
        p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, column.abbreviation);
    }
}

} // namespace orvello
