/*
 * Lays out a clickable card as a row: icon badge, a column of texts, and a chevron. The subtitle
 * and the chip row exist from the start but stay hidden until setSubtitle() or addChip() gives
 * them something to show, so their place in the column is fixed. Theme colours are read once, in
 * the constructor.
 */
#include "app/shared/widgets/hub_card.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/count_chip.h"
#include "app/shared/widgets/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
// Also the size given to iconFont() for a stored icon, so changing it alters both circle and
// glyph.
constexpr int kBadgeRadius = 22;
}

HubCard::HubCard(const QString& iconName, const QString& title, QWidget* parent)
    : Card(parent)
{
    setClickable(true);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    badge_ = iconBadge(iconName, kBadgeRadius, colors.primaryContainer, colors.onPrimaryContainer, this);
    badge_->setObjectName(u"hubCardIcon"_s);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    texts_ = new QVBoxLayout;
    texts_->setSpacing(4);
    title_ = new QLabel(title, this);
    title_->setObjectName(u"hubCardTitle"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    setTextStyle(title_, TextRole::titleSmall);
    title_->setStyleSheet(u"font-weight: 700;"_s);
    texts_->addWidget(title_);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(u"hubCardSubtitle"_s);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    setTextStyle(subtitle_, TextRole::bodySmall);
    setTextTone(subtitle_, TextTone::muted);
    subtitle_->hide();
    texts_->addWidget(subtitle_);
    chips_ = new WrapRow(12, this);
    chips_->setObjectName(u"hubCardChips"_s);
    chips_->hide();
    texts_->addWidget(chips_);
    row->addLayout(texts_, 1);
    row->addWidget(iconLabel(u"chevron_right"_s, 24, colors.onSurfaceVariant, this), 0, Qt::AlignVCenter);
}

void HubCard::setIconCodePoint(char32_t codePoint)
{
    // The font is set along with the text, because the code point has to be drawn with the icon
    // font.
    badge_->setFont(iconFont(kBadgeRadius));
    badge_->setText(Icons::glyphFor(codePoint));
}

void HubCard::setTitle(const QString& title) { title_->setText(title); }

void HubCard::setSubtitle(const QString& text)
{
    subtitle_->setText(text);
    // A hidden label takes no room in the layout, so the title stands alone without a gap.
    subtitle_->setVisible(!text.isEmpty());
}

CountChip* HubCard::addChip(const QString& label, const QColor& tint, int count)
{
    auto* chip = new CountChip(label, count, tint);
    chips_->add(chip);
    chips_->show();
    return chip;
}

void HubCard::addContent(QWidget* content)
{
    content->setParent(this);
    // The constructor has already filled the column, so content lands below the chip row, even
    // when chips are added later.
    texts_->addWidget(content);
}

} // namespace orvello
