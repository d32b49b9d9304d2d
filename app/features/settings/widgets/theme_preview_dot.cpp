/*
 * Paints a small round sample of a theme mode. The two static colour lookups map a mode to its
 * fill and its icon colour, and paintEvent asks both with the mode given at construction.
 */
#include "app/features/settings/widgets/theme_preview_dot.h"

#include "app/shared/utils/icons.h"

#include <QPainter>

namespace orvello {

ThemePreviewDot::ThemePreviewDot(AppThemeMode mode, QWidget* parent)
    : QWidget(parent)
    , mode_(mode)
{
    setFixedSize(kDiameter, kDiameter);
}

QColor ThemePreviewDot::fillFor(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light: return QColor(Qt::white);
    case AppThemeMode::dark: return QColor(0x1C, 0x1B, 0x1F);
    case AppThemeMode::classic: return QColor(0x3F, 0x51, 0xB5);
    // High contrast leaves the switch for the black below it.
    case AppThemeMode::highContrast: break;
    }
    return QColor(Qt::black);
}

QColor ThemePreviewDot::iconColorFor(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light: return QColor(0x67, 0x50, 0xA4);
    case AppThemeMode::dark: return QColor(0xD0, 0xBC, 0xFF);
    case AppThemeMode::classic:
    case AppThemeMode::highContrast: break;
    }
    return QColor(Qt::white);
}

void ThemePreviewDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A 1 px pen straddles its path, so the circle is inset by half a pixel: 36 px becomes 0.5 to
    // 35.5, and the border ends at the widget's edge.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1));
    p.setBrush(fillFor(mode_));
    p.drawEllipse(circle);
    p.setPen(iconColorFor(mode_));
    p.setFont(iconFont(18));
    p.drawText(rect(), Qt::AlignCenter, iconGlyph(QStringLiteral("format_paint")));
}

} // namespace orvello
