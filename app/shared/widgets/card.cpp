/*
 * Paints a rounded card with fill, border and shadow, and makes it act as a button when it is
 * clickable. Colours and measures are read from the current theme at each paint and adjusted by
 * variant_, so the setters and event handlers only record state and ask for a repaint. Mouse and
 * keyboard both end in clicked().
 */
#include "app/shared/widgets/card.h"

#include "app/shared/themes/app_themes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orvello {

namespace {
// Room kept at the edges for the shadow, so it is not clipped.
constexpr int kShadow = 3;
} // namespace

Card::Card(QWidget* parent)
    : Card(Variant::elevated, parent)
{
}

Card::Card(Variant variant, QWidget* parent)
    : QFrame(parent)
    , variant_(variant)
{
    setObjectName(QStringLiteral("card"));
    // The same insets as the box in paintEvent(), so the contents stay inside the painted card;
    // change them together.
    setContentsMargins(kShadow, kShadow - 2, kShadow, kShadow);
}

void Card::setVariant(Variant variant)
{
    variant_ = variant;
    update();
}

void Card::setClickable(bool clickable)
{
    clickable_ = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppThemes::current();
    const ComponentStyle& s = t.components;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow);
    const double radius = s.cardRadius;

    QColor fill = s.cardBackground;
    double borderWidth = s.cardBorderWidth;
    QColor border = s.cardBorder;
    int elevation = s.cardElevation;
    if (variant_ == Variant::filled) {
        fill = t.colors.surfaceContainerHighest;
        elevation = 0;
    } else if (variant_ == Variant::outlined) {
        fill = t.colors.surface;
        elevation = 0;
        if (borderWidth <= 0) {
            borderWidth = 1;
            border = t.colors.outlineVariant;
        }
    }

    p.setPen(Qt::NoPen);
    // Layers go from the widest and faintest to the narrowest. With elevation 3 the alphas are
    // 0.05, 0.08 and 0.11, and the offsets below the box 3, 2 and 1. The box leaves kShadow pixels
    // there, so a higher elevation would be clipped.
    for (int i = elevation; i > 0; --i) {
        p.setBrush(withAlpha(t.colors.shadow, 0.05 + 0.03 * (elevation - i)));
        p.drawRoundedRect(box.adjusted(-i * 0.5, 0, i * 0.5, i), radius + i * 0.5, radius + i * 0.5);
    }
    p.setBrush(fill);
    if (borderWidth > 0) {
        p.setPen(QPen(border, borderWidth));
        // A pen is centred on its path; moving in by half its width keeps the whole border inside
        // the box.
        const double inset = borderWidth / 2;
        p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    } else {
        p.drawRoundedRect(box, radius, radius);
    }
    if (clickable_ && (hovered_ || pressed_ || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(t.colors.onSurface, pressed_ ? 0.12 : 0.06));
        p.drawRoundedRect(box, radius, radius);
    }
}

void Card::mousePressEvent(QMouseEvent* event)
{
    if (clickable_ && event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent* event)
{
    if (clickable_ && pressed_ && event->button() == Qt::LeftButton) {
        // The release arrives here even if the pointer has left the card, so pressed_ is always
        // reset, but clicked() needs the pointer still inside.
        pressed_ = false;
        update();
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void Card::enterEvent(QEnterEvent* event)
{
    // Tracked even when not clickable, so a card made clickable under the pointer shows its
    // highlight at once.
    hovered_ = true;
    if (clickable_)
        update();
    QFrame::enterEvent(event);
}

void Card::leaveEvent(QEvent* event)
{
    hovered_ = false;
    if (clickable_)
        update();
    QFrame::leaveEvent(event);
}

void Card::keyPressEvent(QKeyEvent* event)
{
    if (clickable_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit clicked();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace orvello
