/*
 * Turns an item's status into theme colours for the chip, the timeline block and the dot, and
 * paints the chip itself. Each mapping reads the current theme when it is called and stores
 * nothing. The agreed status is the exception, with its two fixed oranges. The chip measures and
 * paints with the same font, so its box fits its text.
 */
#include "app/features/agenda/screens/agenda_status_chip.h"

#include "app/shared/themes/app_themes.h"

#include <QFontMetrics>
#include <QPainter>

namespace orvello {

namespace {

const QColor kAgreedLight(0xFFFFE0B2);
const QColor kAgreedDeep(0xFFE65100);
constexpr int kChipPaddingX = 10;
constexpr int kChipPaddingY = 3;
constexpr qreal kChipRadius = 12;

// An invalid QColor marks a role the theme leaves unset; the plain colour then takes its place.
QColor orPlain(const QColor& container, const QColor& plain) { return container.isValid() ? container : plain; }

} // namespace

AgendaStatusColors agendaStatusChipColors(AgendaStatus status)
{
    const ColorScheme& c = AppThemes::current().colors;
    switch (status) {
    case AgendaStatus::proposed:
        return {orPlain(c.surfaceContainerHighest, c.surface), orPlain(c.onSurfaceVariant, c.onSurface)};
    case AgendaStatus::agreedPendingBooking:
        return {kAgreedLight, kAgreedDeep};
    case AgendaStatus::confirmed:
        // One test picks both fill and text, so the text colour belongs to the fill it is drawn
        // on: onPrimary goes with primary, onPrimaryContainer with the container.
        return {orPlain(c.primaryContainer, c.primary), c.primaryContainer.isValid() ? c.onPrimaryContainer : c.onPrimary};
    case AgendaStatus::cancelled:
        return {orPlain(c.errorContainer, c.error), c.errorContainer.isValid() ? c.onErrorContainer : c.onError};
    }
    // Reached only by a value that none of the cases names.
    return {c.surface, c.onSurface};
}

AgendaStatusColors agendaTimelineBlockColors(AgendaStatus status)
{
    const ColorScheme& c = AppThemes::current().colors;
    switch (status) {
    case AgendaStatus::proposed:
        return {orPlain(c.surfaceContainerHighest, c.surface), c.outline};
    case AgendaStatus::agreedPendingBooking:
        return {kAgreedLight, kAgreedDeep};
    case AgendaStatus::confirmed:
        return {orPlain(c.primaryContainer, c.primary), c.primary};
    case AgendaStatus::cancelled:
        return {orPlain(c.errorContainer, c.error), c.error};
    }
    return {c.surface, c.outline};
}

QColor agendaDotColor(AgendaStatus status)
{
    const ColorScheme& c = AppThemes::current().colors;
    switch (status) {
    case AgendaStatus::proposed:
        return c.onSurfaceVariant;
    case AgendaStatus::agreedPendingBooking:
        return kAgreedDeep;
    case AgendaStatus::confirmed:
        return c.primary;
    case AgendaStatus::cancelled:
        return c.error;
    }
    return c.onSurfaceVariant;
}

AgendaStatusChip::AgendaStatusChip(AgendaStatus status, QWidget* parent)
    : QWidget(parent)
    , status_(status)
{
    setObjectName(QStringLiteral("agendaStatusChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void AgendaStatusChip::setStatus(AgendaStatus status)
{
    if (status == status_)
        return;
    status_ = status;
    setAccessibleName(text());
    // The label's width changes with the status, so the layout must ask for the size again;
    // update() alone would repaint inside the old box.
    updateGeometry();
    update();
}

QFont AgendaStatusChip::chipFont() const
{
    QFont font = AppThemes::current().font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize AgendaStatusChip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    // A text 60 wide in a font 14 high gives a chip of 80 by 20.
    return QSize(metrics.horizontalAdvance(text()) + 2 * kChipPaddingX, metrics.height() + 2 * kChipPaddingY);
}

void AgendaStatusChip::paintEvent(QPaintEvent*)
{
    const AgendaStatusColors colors = agendaStatusChipColors(status_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.background);
    const QRectF box(rect());
    // Half the height caps the radius: a chip 20 high is rounded by 10 instead of 12, which makes
    // its ends full half circles.
    p.drawRoundedRect(box, std::min(kChipRadius, box.height() / 2), std::min(kChipRadius, box.height() / 2));
    p.setFont(chipFont());
    p.setPen(colors.foreground);
    p.drawText(box, Qt::AlignCenter, text());
}

} // namespace orvello
