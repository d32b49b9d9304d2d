/*
 * Paints and places a button that floats over a page, with or without a label. The text decides
 * the shape: when it is empty the size is a square with a centred glyph, otherwise the width grows
 * with the label. The setters store a value and ask for a repaint; paintEvent() then works out the
 * colours from the theme, the fill override and the button's state. placeInCorner() uses the
 * parent's size at the moment of the call, so it has to be called again when that size changes.
 */
#include "app/shared/widgets/floating_action_button.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QPainter>

namespace orvello {

namespace {
constexpr int kIcon = 24;
// Room at the edges for the shadow.
constexpr int kShadow = 4;
} // namespace

FloatingActionButton::FloatingActionButton(const QString& iconName, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , iconName_(iconName)
{
    setObjectName(QStringLiteral("fab"));
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes after setText(), because the width in sizeHint() depends on the label.
    resize(sizeHint());
}

void FloatingActionButton::setIconName(const QString& name)
{
    iconName_ = name;
    update();
}

void FloatingActionButton::placeInCorner()
{
    const QWidget* over = parentWidget();
    if (!over)
        return;
    const QSize size = sizeHint();
    // In a 400 by 600 parent the 56-pixel button lands at x = 400 - 56 - 16 = 328 and y = 528.
    setGeometry(over->width() - size.width() - 16, over->height() - size.height() - 16, size.width(), size.height());
    raise();
}

QSize FloatingActionButton::sizeHint() const
{
    if (!isExtended())
        return QSize(kSize, kSize);
    const QFontMetrics fm(AppThemes::current().text.labelLarge.font());
    // A label 50 pixels wide gives 16 + 24 + 12 + 50 + 20 = 122.
    return QSize(16 + kIcon + 12 + fm.horizontalAdvance(text()) + 20, kSize);
}

void FloatingActionButton::setFillColor(const QColor& color)
{
    fill_ = color;
    update();
}

void FloatingActionButton::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppThemes::current();
    const ComponentStyle& s = t.components;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 0, -1, -2);
    const double radius = std::min<double>(s.fabRadius, box.height() / 2);
    p.setPen(Qt::NoPen);
    if (t.mode != AppThemeMode::highContrast) {
        // Faint layers add up to a soft edge. The largest, at i = 4, reaches 1 pixel out to each
        // side and 2 down, exactly the margin that box leaves inside the widget.
        for (int i = kShadow; i > 0; --i) {
            p.setBrush(withAlpha(t.colors.shadow, 0.04));
            p.drawRoundedRect(box.adjusted(-i * 0.25, i * 0.5, i * 0.25, i * 0.5), radius, radius);
        }
    }
    QColor fill = fill_.isValid() ? fill_ : s.fabBackground;
    QColor fg = fill_.isValid() ? QColor(Qt::white) : s.fabForeground;
    // Comes after the choice of fill, so a disabled button looks the same with or without its own
    // colour.
    if (!isEnabled()) {
        fill = withAlpha(t.colors.onSurface, 0.12);
        fg = withAlpha(t.colors.onSurface, 0.38);
    }
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    if (isEnabled() && (hovered_ || isDown() || hasFocus())) {
        p.setBrush(withAlpha(fg, isDown() ? 0.16 : 0.08));
        p.drawRoundedRect(box, radius, radius);
    }
    p.setPen(fg);
    p.setFont(iconFont(kIcon));
    const QString glyph = iconGlyph(iconName_);
    if (!isExtended()) {
        p.drawText(box, Qt::AlignCenter, glyph);
        return;
    }
    const QRectF iconBox(box.left() + 16, box.center().y() - kIcon / 2.0, kIcon, kIcon);
    p.drawText(iconBox, Qt::AlignCenter, glyph);
    QFont f = t.text.labelLarge.font();
    if (t.mode == AppThemeMode::highContrast)
        f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(iconBox.right() + 12, box.top(), box.width(), box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

void FloatingActionButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FloatingActionButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace orvello
