/*
 * Draws an arc from two counters, angle_ for its position and phase_ for its length. One timer
 * advances both; showEvent starts it and hideEvent stops it, so a hidden spinner asks for no
 * repaints.
 */
#include "app/shared/widgets/spinner.h"

#include "app/shared/themes/app_themes.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace orvello {

Spinner::Spinner(QWidget* parent, int diameter)
    : QWidget(parent)
    , diameter_(diameter)
{
    setObjectName(QStringLiteral("spinner"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Loading"));
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Steps of 6 degrees make a turn in 60 ticks, about a second; the phase needs 120, so the
        // length runs through one cycle in two turns.
        angle_ = (angle_ + 6) % 360;
        phase_ = (phase_ + 1) % 120;
        update();
    });
}

void Spinner::setDiameter(int diameter)
{
    diameter_ = diameter;
    updateGeometry();
    update();
}

void Spinner::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    const QColor color = color_.isValid() ? color_ : AppThemes::current().colors.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the arc, so the box is smaller by one stroke: diameter 36 gives stroke 4
    // and side 32.
    const double stroke = std::max(2.0, diameter_ / 9.0);
    const double side = std::min(width(), height()) - stroke;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The arc grows and shrinks while it turns.
    const double sweep = 30 + 240 * (0.5 - 0.5 * std::cos(phase_ * 2 * std::numbers::pi / 120));
    // drawArc counts sixteenths of a degree, anticlockwise, so the minus sign makes the arc turn
    // clockwise. The sweep is 30 degrees at phase 0 and 270 at phase 60.
    p.drawArc(box, -angle_ * 16, static_cast<int>(sweep * 16));
}

void Spinner::showEvent(QShowEvent* event)
{
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace orvello
