/*
 * Draws one icon glyph turned by angle_, which either the widget's own animation or setAngle
 * writes before asking for a repaint. up_ holds the side being turned to, so it changes at once
 * while the angle may still be on its way.
 */
#include "app/shared/widgets/rotating_arrow.h"

#include "app/shared/utils/icons.h"

#include <QPainter>
#include <QVariantAnimation>

namespace orvello {

RotatingArrow::RotatingArrow(QColor color, QWidget* parent, int pixelSize)
    : QWidget(parent)
    , color_(std::move(color))
    , pixelSize_(pixelSize)
    , turn_(new QVariantAnimation(this))
{
    setFixedSize(pixelSize + 4, pixelSize + 4);
    // Clicks fall through to the header beneath the arrow.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_->setDuration(200);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
}

void RotatingArrow::setPointsUp(bool up)
{
    if (up_ == up)
        return;
    up_ = up;
    const double target = up ? 180.0 : 0.0;
    turn_->stop();
    // Nobody would see the turn in a hidden window, so the arrow jumps to its final angle.
    if (!window() || !window()->isVisible()) {
        angle_ = target;
        update();
        return;
    }
    // Starting from the current angle keeps a reversal smooth: closing at 120 degrees turns from
    // 120 back to 0.
    turn_->setStartValue(angle_);
    turn_->setEndValue(target);
    turn_->start();
}

void RotatingArrow::setAngle(double angle)
{
    // A turn still running would overwrite the given angle on its next step.
    turn_->stop();
    angle_ = angle;
    up_ = angle >= 90;
    update();
}

void RotatingArrow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The painter rotates about its origin, so the origin is moved to the centre for the turn and
    // then back.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle_);
    p.translate(-width() / 2.0, -height() / 2.0);
    p.setPen(color_);
    p.setFont(iconFont(pixelSize_));
    p.drawText(rect(), Qt::AlignCenter, iconGlyph(QStringLiteral("expand_more")));
}

} // namespace orvello
