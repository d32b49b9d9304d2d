/*
 * Builds three pieces of the agenda's display: a sideways row of day chips, a coloured band with a
 * day's label, and a centred note for an empty list. The strip keeps days, labels and chips in
 * three vectors that share one index, so chip i stands for day i. A caller hands over the offered
 * days and the selection together. A tap only emits the chip's day, and the strip keeps no record
 * of the selection, so the caller passes it in again to move the mark.
 */
#include "app/features/agenda/screens/agenda_day_strip.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/chip.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
constexpr int kStripHeight = 44;
} // namespace

AgendaDayStrip::AgendaDayStrip(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(u"agendaDayStrip"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A scroll bar that comes with many days must not cover the chips.
    setFixedHeight(kStripHeight + horizontalScrollBar()->sizeHint().height());
    row_ = new QWidget(this);
    row_->setObjectName(u"agendaDayStripRow"_s);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(12, 6, 12, 6);
    rowLayout_->setSpacing(8);
    rowLayout_->addStretch(1);
    setWidget(row_);
}

// Chips are rebuilt only when the labels differ from those shown, so a call that changes just the
// selection keeps the widgets.
void AgendaDayStrip::setDays(
    const std::vector<agenda::Day>& offered, const agenda::Day& selected, const std::vector<agenda::Day>& tripDays)
{
    std::vector<QString> labels;
    labels.reserve(offered.size());
    for (const agenda::Day& day : offered)
        labels.push_back(agenda::dayLabel(day, tripDays));
    if (labels != labels_) {
        // Deleting a chip also takes it out of the row's layout, which leaves the stretch alone at
        // index 0 for the inserts below.
        for (ChoiceChip* chip : chips_)
            delete chip;
        chips_.clear();
        days_ = offered;
        labels_ = std::move(labels);
        for (std::size_t i = 0; i < days_.size(); ++i) {
            auto* chip = new ChoiceChip(labels_[i], row_);
            chip->setObjectName(u"agendaDayChip"_s);
            const agenda::Day day = days_[i];
            connect(chip, &QAbstractButton::clicked, this, [this, day] { emit dayPicked(day); });
            // Inserting at i keeps the chips in day order and ahead of the stretch, which holds
            // them to the left.
            rowLayout_->insertWidget(int(i), chip);
            chips_.push_back(chip);
        }
    }
    markSelected(selected);
}

void AgendaDayStrip::markSelected(const agenda::Day& selected)
{
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // setChecked would emit toggled; with signals blocked the mark changes without telling a
        // chip's listeners.
        const QSignalBlocker quiet(chips_[i]);
        chips_[i]->setChecked(agenda::isSameDay(days_[i], selected));
    }
}

AgendaDaySectionHeader::AgendaDaySectionHeader(const QString& label, QWidget* parent)
    : QLabel(label, parent)
{
    setObjectName(u"agendaDayHeader"_s);
    setTextFormat(Qt::PlainText);
    const ColorScheme& c = AppThemes::current().colors;
    // Both colours are fixed into the style sheet at construction.
    setStyleSheet(u"QLabel { background-color: %1; color: %2; font-size: 12px; font-weight: 600; padding: 8px 16px; }"_s
                      .arg(cssColor(c.surfaceContainerLow), cssColor(c.primary)));
}

QWidget* makeAgendaEmptyPlaceholder(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(u"agendaEmpty"_s);
    auto* column = new QVBoxLayout(holder);
    // Equal stretches above and below hold the icon and text at mid-height.
    column->addStretch(1);
    QLabel* glyph = iconLabel(u"event_note"_s, 48, QColor(), holder);
    setTextTone(glyph, TextTone::muted);
    glyph->setAlignment(Qt::AlignCenter);
    // The glyph keeps its own size, so the column centres the widget.
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto* text = new QLabel(u"No items yet.\nTap + to add one."_s, holder);
    text->setObjectName(u"agendaEmptyText"_s);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    setTextTone(text, TextTone::muted);
    column->addWidget(text);
    column->addStretch(1);
    return holder;
}

} // namespace orvello
