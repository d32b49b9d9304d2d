/*
 * Shows a number in a tinted pill beside a muted label; setCount() later changes only the number,
 * while the label and tint stay as built.
 */
#include "app/shared/widgets/count_chip.h"

#include "app/shared/themes/app_themes.h"

#include <QHBoxLayout>
#include <QLabel>

namespace orvello {

using namespace Qt::StringLiterals;

CountChip::CountChip(const QString& label, int count, const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , label_(label)
    , count_(count)
{
    // The name includes the label, so chips with different labels can be told apart by lookup.
    setObjectName(u"countChip_"_s + label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    value_ = new QLabel(QString::number(count), this);
    value_->setObjectName(u"countValue"_s);
    // One tint serves both parts: at 12% opacity behind the number and at its own strength for the
    // digits.
    value_->setStyleSheet(u"QLabel { background-color: %1; color: %2; font-weight: 700; border-radius: 8px; padding: 1px 7px; }"_s
                              .arg(cssColor(withAlpha(tint, 0.12)), cssColor(tint)));
    row->addWidget(value_);
    auto* text = new QLabel(label, this);
    text->setObjectName(u"countLabel"_s);
    // Keeps a label containing markup characters from being rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    setTextStyle(text, TextRole::bodySmall);
    setTextTone(text, TextTone::muted);
    row->addWidget(text);
}

void CountChip::setCount(int count)
{
    if (count == count_)
        return;
    count_ = count;
    value_->setText(QString::number(count));
}

} // namespace orvello
