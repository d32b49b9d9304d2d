// The spending summary's charts, in a library of their own that the app
// opens when a summary first shows one (see spending_charts.h).
#include "app/features/expenses/screens/spending_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>
#include <utility>

namespace {

// Translates a click on the pie into an offset from its centre.
class SpendingPieClicks : public QObject {
public:
    // The filter is a child of the view, so the view deletes it and no caller has to keep a
    // pointer to it.
    SpendingPieClicks(QChartView* view, QChart* chart, std::function<void(double, double)> onTap)
        : QObject(view)
        , view_(view)
        , chart_(chart)
        , onTap_(std::move(onTap))
    {
        // Mouse events of a graphics view arrive at its viewport, not at the view itself, so the
        // filter has to sit there.
        view->viewport()->installEventFilter(this);
    }

protected:
    // Maps the release from viewport to scene to chart coordinates, then scales it so that the
    // pie's radius counts as 100 whatever its size in pixels. With a plot area of 160 by 160 the
    // radius is 80 and the scale 1.25, so a release 40 pixels right of the centre reports (50, 0).
    // The y offset grows downwards, so a point above the centre is negative.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QRectF plot = chart_->plotArea();
        const double radius = std::min(plot.width(), plot.height()) / 2;
        // Before the chart is laid out the plot area can be empty; returning here keeps the scale
        // from dividing by zero.
        if (radius <= 0)
            return false;
        const QPointF scene = view_->mapToScene(mouse->position().toPoint());
        const QPointF local = chart_->mapFromScene(scene);
        const double scale = 100.0 / radius;
        if (onTap_)
            onTap_((local.x() - plot.center().x()) * scale, (local.y() - plot.center().y()) * scale);
        return true;
    }

private:
    QChartView* view_;
    QChart* chart_;
    std::function<void(double, double)> onTap_;
};

QChart* spendingBareChart()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    return chart;
}

} // namespace

// The C linkage keeps the exported name unmangled, so it can be looked up by this plain name once
// the library is open. Callbacks and label texts are copied out of the data, which need not
// outlive the call.
extern "C" Q_DECL_EXPORT QWidget* orvello_spending_trend_chart(const orvello::SpendingTrendChartData& layout, QWidget* parent)
{
    // Starting from 0 means an empty or all-negative list leaves 0, which the value axis below
    // turns into a range of 0 to 1 instead of an empty one.
    double largest = 0;
    for (const double value : layout.values)
        largest = std::max(largest, value);

    auto* set = new QBarSet(QString());
    set->setColor(layout.barColor);
    set->setBorderColor(layout.barColor);
    set->setLabelColor(layout.valueColor);
    for (const double value : layout.values)
        *set << value;
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.8);
    QChart* chart = spendingBareChart();
    chart->addSeries(series);
    auto* xAxis = new QBarCategoryAxis;
    xAxis->append(layout.labels);
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    // The axis elides labels wider than their bar; they are drawn below the
    // bars instead, whole.
    xAxis->setLabelsVisible(false);
    // Replaces the zero margins of the bare chart: the 14 at the bottom make room for the bucket
    // labels drawn there.
    chart->setMargins(QMargins(0, 0, 0, 14));
    // An axis has to belong to the chart before the series can attach to it, and the series was
    // added first for the same reason.
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    // A largest value of 260 gives a range of 0 to 360, so its bar fills 260/360 of the plot
    // height.
    auto* yAxis = new QValueAxis;
    // The tallest bar is 130 of the chart's 180 units; the rest holds labels.
    yAxis->setRange(0, largest > 0 ? largest * 180.0 / 130.0 : 1);
    yAxis->setVisible(false);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(500);
    chart->setAnimationEasingCurve(QEasingCurve::OutCubic);
    // The chart's own labels print values in exponent form; whole amounts
    // are drawn above the bars instead.
    std::vector<std::pair<QGraphicsSimpleTextItem*, QPointF>> valueLabels;
    // The category axis centres bar i on x = i, so the index serves as the label's x value.
    // Skipping a bar without an amount therefore does not shift the labels after it.
    for (size_t i = 0; i < layout.values.size(); ++i) {
        if (layout.values[i] <= 0)
            continue;
        auto* item = new QGraphicsSimpleTextItem(layout.currencySymbol + QString::number(layout.values[i], 'f', 0), chart);
        item->setFont(layout.labelFont);
        item->setBrush(layout.valueColor);
        valueLabels.emplace_back(item, QPointF(static_cast<double>(i), layout.values[i]));
    }
    std::vector<std::pair<QGraphicsSimpleTextItem*, QPointF>> bucketLabels;
    for (qsizetype i = 0; i < layout.labels.size(); ++i) {
        auto* item = new QGraphicsSimpleTextItem(layout.labels[i], chart);
        item->setFont(layout.labelFont);
        item->setBrush(layout.labelColor);
        bucketLabels.emplace_back(item, QPointF(static_cast<double>(i), 0));
    }
    // Turns the stored chart values into pixels, centring each text on its bar: amounts end 2
    // above the bar's top, bucket names start 2 below the zero line. The lists are captured by
    // value because this runs after the function has returned; the items themselves belong to the
    // chart.
    const auto placeLabels = [chart, series, valueLabels, bucketLabels] {
        for (const auto& [item, point] : valueLabels) {
            const QPointF top = chart->mapToPosition(point, series);
            const QRectF box = item->boundingRect();
            item->setPos(top.x() - box.width() / 2, top.y() - box.height() - 2);
        }
        for (const auto& [item, point] : bucketLabels) {
            const QPointF bottom = chart->mapToPosition(point, series);
            item->setPos(bottom.x() - item->boundingRect().width() / 2, bottom.y() + 2);
        }
    };
    // Pixel positions hold only for one plot area, so the labels are placed again whenever it
    // changes. Connecting before the view exists lets the first layout place them too.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, placeLabels);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("trendChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(180);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    QObject::connect(set, &QBarSet::clicked, view, [onBarClicked = layout.onBarClicked](int index) {
        if (onBarClicked)
            onBarClicked(index);
    });
    return view;
}

extern "C" Q_DECL_EXPORT QWidget* orvello_spending_category_pie(const orvello::SpendingCategoryPieData& layout, QWidget* parent)
{
    auto* series = new QPieSeries;
    // The pie fills the plot area, so its radius is half the shorter side, the same figure the
    // click filter works with.
    series->setPieSize(1.0);
    series->setPieStartAngle(0);
    series->setPieEndAngle(360);
    // Labels and colours may be shorter than the values: a missing label becomes an empty string,
    // and a missing colour leaves the one the chart assigns.
    for (size_t i = 0; i < layout.values.size(); ++i) {
        QPieSlice* slice = series->append(layout.labels.value(qsizetype(i)), layout.values[i]);
        if (i < layout.colors.size())
            slice->setColor(layout.colors[i]);
        // The thin gap after every slice.
        slice->setBorderColor(layout.gapColor);
        slice->setBorderWidth(2);
    }
    QChart* chart = spendingBareChart();
    chart->addSeries(series);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("categoryPie"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedSize(200, 200);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    new SpendingPieClicks(view, chart, layout.onTap);
    return view;
}
