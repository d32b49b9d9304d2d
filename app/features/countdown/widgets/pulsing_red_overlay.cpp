/*
 * Chains two opacity animations into an endless loop and repaints the whole widget with the
 * current value, so the red swells and fades once every 1.4 seconds.
 */
#include "app/features/countdown/widgets/pulsing_red_overlay.h"

#include "app/shared/themes/app_themes.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <tuple>

namespace orvello {

PulsingRedOverlay::PulsingRedOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pulsingRedOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* up = new QVariantAnimation(&ctrl_);
    auto* down = new QVariantAnimation(&ctrl_);
    // Each animation starts at the value where the other ends, 0.12 or 0.4, so the loop turns
    // round without a jump.
    for (auto [a, from, to] : {std::tuple{up, 0.12, 0.4}, std::tuple{down, 0.4, 0.12}}) {
        a->setStartValue(from);
        a->setEndValue(to);
        a->setDuration(700);
        a->setEasingCurve(QEasingCurve::InOutQuad);
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toDouble();
            update();
        });
        // The group plays its animations in the order they were added: up first, then down.
        ctrl_.addAnimation(a);
    }
    ctrl_.setLoopCount(-1);
    ctrl_.start();
}

void PulsingRedOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(QColor(Qt::red), opacity_));
}

} // namespace orvello
