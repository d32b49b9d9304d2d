/*
 * Paints spent and forecast amounts as shares of a limit on a rounded track. setFigures stores the
 * three amounts, shows or hides the widget and asks for a repaint; shares and colours are worked
 * out from the stored amounts whenever they are needed.
 */
#include "app/features/budget/widgets/budget_forecast_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvello {

namespace {

constexpr int kBudgetForecastBarHeight = 8;

// Spending 150 of 200 gives 0.75, and 250 of 200 is capped at 1. A limit of zero or less gives 0
// and avoids the division.
double budgetForecastBarShare(double amount, double limit)
{
    return limit > 0 ? std::clamp(amount / limit, 0.0, 1.0) : 0.0;
}

} // namespace

BudgetForecastBar::BudgetForecastBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("budgetForecastBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVisible(false);
}

void BudgetForecastBar::setFigures(double spent, double forecast, double limit)
{
    spent_ = spent;
    forecast_ = forecast;
    limit_ = limit;
    setVisible(limit > 0);
    update();
}

double BudgetForecastBar::spentShare() const
{
    return budgetForecastBarShare(spent_, limit_);
}

double BudgetForecastBar::forecastShare() const
{
    return budgetForecastBarShare(forecast_, limit_);
}

// Compares the amounts, since the capped share is 1 both at the limit and beyond it. Spending
// exactly the limit stays green.
QColor BudgetForecastBar::spentColour() const
{
    return spent_ > limit_ ? QColor(0xE5, 0x39, 0x35) : QColor(0x43, 0xA0, 0x47);
}

QColor BudgetForecastBar::forecastColour() const
{
    return forecast_ > limit_ ? QColor(0xFF, 0xCC, 0x80) : QColor(0xA5, 0xD6, 0xA7);
}

QSize BudgetForecastBar::sizeHint() const
{
    return QSize(160, kBudgetForecastBarHeight);
}

QSize BudgetForecastBar::minimumSizeHint() const
{
    return QSize(40, kBudgetForecastBarHeight);
}

void BudgetForecastBar::paintEvent(QPaintEvent*)
{
    if (limit_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the track when the widget is taller than it: at height 20 it starts at 6.
    const QRectF track(0, (height() - kBudgetForecastBarHeight) / 2.0, width(), kBudgetForecastBarHeight);
    const double radius = track.height() / 2;
    QPainterPath rounded;
    rounded.addRoundedRect(track, radius, radius);
    p.fillPath(rounded, QColor(0xEE, 0xEE, 0xEE));
    // Both segments are cut by the track's rounded ends rather than rounding
    // each: where they meet the join stays square.
    p.setClipPath(rounded);
    const double spentEnd = track.width() * spentShare();
    const double forecastEnd = track.width() * forecastShare();
    // With width 200, limit 100, spent 60 and forecast 90, spent fills 0 to 120 and the forecast
    // 120 to 180. A forecast at or below spent draws nothing.
    if (forecastEnd > spentEnd)
        p.fillRect(QRectF(track.left() + spentEnd, track.top(), forecastEnd - spentEnd, track.height()), forecastColour());
    if (spentEnd > 0)
        p.fillRect(QRectF(track.left(), track.top(), spentEnd, track.height()), spentColour());
}

} // namespace orvello
