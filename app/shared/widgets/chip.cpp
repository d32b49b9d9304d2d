/*
 * Sizes and paints the kit's chips from the current theme. The kind decides whether a chip can be
 * checked and which glyph leads its text. sizeHint() and paintEvent() both take glyph and font
 * from the same helpers, so the space reserved matches what is drawn; whatever may change the
 * glyph has to call updateGeometry() as well as update().
 */
#include "app/shared/widgets/chip.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QPainter>

namespace orvello {

namespace {
constexpr int kHeight = 32;
constexpr int kIconSize = 18;
constexpr int kPadding = 12;
constexpr int kGap = 6;

QFont chipFont(const AppTheme& t)
{
    QFont f = t.text.labelLarge.font();
    if (t.mode == AppThemeMode::highContrast)
        f.setWeight(QFont::Bold);
    return f;
}
} // namespace

Chip::Chip(Kind kind, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , kind_(kind)
{
    setText(text);
    setCheckable(kind != Kind::action);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Checking can add a glyph and so change the width: a choice chip without an icon grows by 18
    // + 6 = 24 pixels for its tick.
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateGeometry();
        update();
    });
}

void Chip::setIconName(const QString& name)
{
    iconName_ = name;
    updateGeometry();
    update();
}

// A selected filter chip swaps its icon for the tick, while a selected choice chip keeps its icon
// and shows the tick only if it has none. Empty means no space is reserved.
QString Chip::leadingGlyph() const
{
    if (kind_ == Kind::filter && isChecked())
        return iconGlyph(QStringLiteral("check"));
    if (kind_ == Kind::choice && isChecked() && iconName_.isEmpty())
        return iconGlyph(QStringLiteral("check"));
    return iconName_.isEmpty() ? QString() : iconGlyph(iconName_);
}

QSize Chip::sizeHint() const
{
    // For text 50 pixels wide this gives 24 + 50 = 74, or 98 with a glyph.
    const QFontMetrics fm(chipFont(AppThemes::current()));
    int width = 2 * kPadding + fm.horizontalAdvance(text());
    if (!leadingGlyph().isEmpty())
        width += kIconSize + kGap;
    return QSize(width, kHeight);
}

void Chip::setSelectedColors(const QColor& fill, const QColor& text)
{
    selectedFill_ = fill;
    selectedText_ = text;
    update();
}

void Chip::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppThemes::current();
    const ColorScheme& c = t.colors;
    const ComponentStyle& s = t.components;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const double bw = s.chipBorderWidth;
    // A stroke is centred on its path, so half the border is taken off each side to keep it inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    // The radius stops at a full pill: with a border of 1 the box is 31 high and the limit is
    // 15.5.
    const double radius = std::min<double>(s.chipRadius, box.height() / 2);

    QColor fill = Qt::transparent;
    QColor fg = c.onSurfaceVariant;
    QColor border = s.chipBorder;
    if (t.mode == AppThemeMode::classic && !selected)
        fill = c.surfaceContainerHighest;
    if (selected) {
        fill = c.secondaryContainer;
        fg = c.onSecondaryContainer;
        if (t.mode != AppThemeMode::highContrast)
            border = Qt::transparent;
        // Both colours must be valid; one alone is ignored.
        if (selectedFill_.isValid() && selectedText_.isValid()) {
            fill = selectedFill_;
            fg = selectedText_;
        }
    }
    if (kind_ == Kind::action && t.mode != AppThemeMode::highContrast)
        fg = c.onSurface;
    // Comes after the selection and kind so that its faded text and border win; the fill stays.
    if (!isEnabled()) {
        fg = withAlpha(c.onSurface, 0.38);
        border = withAlpha(c.onSurface, 0.12);
    }
    p.setBrush(fill);
    p.setPen(border.alpha() > 0 && bw > 0 ? QPen(border, bw) : Qt::NoPen);
    // An unselected chip in the classic theme is set off by its fill and has no outline.
    if (t.mode == AppThemeMode::classic && border.alpha() > 0 && !selected)
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, radius, radius);
    // A translucent layer over the finished fill, so it works for any chip colour.
    if (isEnabled() && (hovered_ || isDown() || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.onSurface, isDown() ? 0.12 : 0.08));
        p.drawRoundedRect(box, radius, radius);
    }

    int x = kPadding;
    const QString glyph = leadingGlyph();
    if (!glyph.isEmpty()) {
        p.setFont(iconFont(kIconSize));
        p.setPen(kind_ == Kind::action && isEnabled() ? c.primary : fg);
        p.drawText(QRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize), Qt::AlignCenter, glyph);
        x += kIconSize + kGap;
    }
    p.setFont(chipFont(t));
    p.setPen(fg);
    p.drawText(QRect(x, 0, width() - x - kPadding + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void Chip::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace orvello
