/*
 * Builds a clickable outlined card from an icon badge, two text lines and an arrow, coloured by
 * the theme or by an accent. The constructor settles the badge and title colours once, while the
 * accent's outline is kept in outline_ and drawn by paintEvent() on each repaint.
 */
#include "app/features/settings/widgets/settings_card.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orvello {

SettingsCard::SettingsCard(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent,
                           Accent accent)
    : Card(Card::Variant::outlined, parent)
    , outline_(accent.outline)
{
    setClickable(true);
    setAccessibleName(title);
    const ColorScheme& colors = AppThemes::current().colors;
    // Each accent colour falls back on its own, so an accent may set the foreground alone and keep
    // the theme's tinted badge.
    const QColor foreground = accent.foreground.isValid() ? accent.foreground : colors.primary;
    const QColor badgeFill = accent.badge.isValid() ? accent.badge : withAlpha(colors.primary, 0.12);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    QLabel* badge = iconLabel(iconName, 20, foreground, this);
    // The 18px corner radius in the style below is half of this side, which makes the badge a
    // circle; change the two together.
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 18px;")
                             .arg(cssColor(foreground), cssColor(badgeFill)));
    row->addWidget(badge);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(title, this);
    setTextStyle(title_, TextRole::titleSmall);
    if (accent.foreground.isValid())
        title_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(accent.foreground)));
    subtitle_ = new QLabel(subtitle, this);
    subtitle_->setWordWrap(true);
    setTextStyle(subtitle_, TextRole::bodySmall);
    setTextTone(subtitle_, TextTone::muted);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch gives the texts all spare width and so pushes the arrow to the right edge.
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, colors.onSurfaceVariant, this));
}

QString SettingsCard::title() const { return title_->text(); }

QString SettingsCard::subtitle() const { return subtitle_->text(); }

void SettingsCard::paintEvent(QPaintEvent* event)
{
    // The base card is painted first, since the accent outline must lie on top of it.
    Card::paintEvent(event);
    if (!outline_.isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outline_, 1.5));
    p.setBrush(Qt::NoBrush);
    const int radius = AppThemes::current().components.cardRadius;
    // The 1.5 wide pen reaches 0.75 to each side of the path, so the inset of 1 keeps the stroke
    // inside the widget. At width 200 it covers 0.25 to 199.75.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
}

} // namespace orvello
