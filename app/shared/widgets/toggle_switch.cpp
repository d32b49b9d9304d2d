/*
 * Draws a switch on top of QAbstractButton, which supplies the clicks, the keyboard handling and
 * the checked state. paintEvent reads the checked, enabled and focus states afresh each time, so
 * there is no second copy to keep in step.
 */
#include "app/shared/widgets/toggle_switch.h"

#include "app/shared/themes/app_themes.h"

#include <QPainter>

namespace orvello {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const { return {52, 32}; }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn 1 pixel in, so that the 2-pixel outline centred on the edge is not cut off: 52 by 32
    // leaves a track of 50 by 30 with radius 15.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    const bool on = isChecked();
    const double alpha = isEnabled() ? 1.0 : 0.38;
    p.setPen(on ? Qt::NoPen : QPen(withAlpha(colors.outline, alpha), 2));
    p.setBrush(on ? withAlpha(colors.primary, alpha) : withAlpha(colors.surfaceContainerHighest, alpha));
    p.drawRoundedRect(track, radius, radius);
    // The thumb is 22 across when on and 16 when off, centred in the track's round end.
    const double thumb = on ? track.height() - 8 : track.height() - 14;
    const double cx = on ? track.right() - radius : track.left() + radius;
    const QPointF centre(cx, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(on ? withAlpha(colors.onPrimary, alpha) : withAlpha(colors.outline, alpha));
    p.drawEllipse(centre, thumb / 2, thumb / 2);
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(colors.primary, 0.4), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track, radius, radius);
    }
}

} // namespace orvello
