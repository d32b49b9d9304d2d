#include "app/features/agenda/screens/agenda_days_view.h"

#include "app/features/agenda/screens/agenda_day_strip.h"
#include "app/features/agenda/screens/agenda_item_card.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/scroll_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
constexpr int kRoomBelow = 80;
// The chips and, under them when they overflow, the strip's scroll bar.
constexpr int kStripHeight = 56;
// What the first pass fills at least, before the view's size is known, and
// what each later batch adds.
constexpr int kFirstFill = 1080;
constexpr int kBatchHeight = 1600;
constexpr int kCardAhead = 160;

QString labelOf(const agenda::Day& day, const std::vector<agenda::Day>& days)
{
    return agenda::dayLabel(day, days);
}
} // namespace

AgendaDaysView::AgendaDaysView(AgendaScreenState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(u"agendaDaysView"_s);
    pages_ = new QStackedLayout(this);
    empty_ = makeAgendaEmptyPlaceholder(this);
    pages_->addWidget(empty_);

    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* stripScroll = new QScrollArea(page);
    stripScroll->setObjectName(u"agendaDayChips"_s);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setFixedHeight(kStripHeight);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stripScroll->setWidgetResizable(true);
    auto* chipHolder = new QWidget(stripScroll);
    chips_ = new QHBoxLayout(chipHolder);
    chips_->setContentsMargins(12, 4, 12, 4);
    chips_->setSpacing(8);
    stripScroll->setWidget(chipHolder);
    // The chips line up with the cards' column.
    strip_ = boundedColumn(stripScroll, PageWidth::List, page);
    outer->addWidget(strip_);

    auto* body = new QWidget(page);
    const ScrollPage scroll = makeScrollPage(body, QMargins(16, 8, 16, 0), 8, PageWidth::List);
    scroll_ = scroll.scroll;
    column_ = scroll.column;
    outer->addWidget(body, 1);
    pages_->addWidget(page);

    // A hidden view waits for its next showing to catch up; the rows of the
    // old snapshot point into items that are gone, so they go at once.
    connect(state_, &AgendaScreenState::itemsChanged, this, [this] {
        ++generation_;
        rows_.clear();
        headerRows_.clear();
        built_ = 0;
        dirty_ = true;
        if (isVisible())
            rebuild();
    });
    rebuild();
}

QLabel* AgendaDaysView::header(const QString& label) const
{
    const auto it = headers_.find(label);
    return it == headers_.end() ? nullptr : it->second.data();
}

void AgendaDaysView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (dirty_)
        rebuild();
}

void AgendaDaysView::rebuild()
{
    dirty_ = false;
    ++generation_;
    const std::vector<AgendaItem>& items = state_->items();
    const std::vector<agenda::Day>& days = state_->days();
    rows_.clear();
    headerRows_.clear();
    built_ = 0;
    while (QLayoutItem* old = column_->takeAt(0)) {
        if (QWidget* gone = old->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete old;
    }
    headers_.clear();
    if (items.empty()) {
        pages_->setCurrentWidget(empty_);
        return;
    }
    pages_->setCurrentIndex(1);
    chipDays_ = agenda::chipDays(items);
    rebuildChips();

    // The items come in the repository's order, so a day's items stand together.
    rows_.reserve(items.size() + chipDays_.size());
    auto addHeader = [&](const agenda::Day& day) {
        headerRows_[day ? labelOf(day, days) : u"Unscheduled"_s] = rows_.size();
        rows_.push_back({day, nullptr});
    };
    std::optional<QDate> previous;
    bool anyUndated = false;
    for (const AgendaItem& item : items) {
        const std::optional<QDate> day = item.day();
        if (!day) {
            anyUndated = true;
            continue;
        }
        if (!previous || *previous != *day)
            addHeader(day);
        previous = day;
        rows_.push_back({day, &item});
    }
    if (anyUndated) {
        addHeader(std::nullopt);
        for (const AgendaItem& item : items)
            if (!item.day())
                rows_.push_back({std::nullopt, &item});
    }
    column_->addSpacing(kRoomBelow);
    column_->addStretch(1);
    // A long itinerary draws what is in view at once and builds the rest a
    // batch at a time, so the view answers while it fills.
    // A card more than the view shows: the next batch follows in the next
    // turn of the event loop, before a first scroll can need it.
    const int viewport = scroll_->viewport()->height();
    buildRows((viewport > kStripHeight ? viewport : kFirstFill) + kCardAhead);
    buildRest();
}

void AgendaDaysView::buildRows(int height, std::size_t from)
{
    const std::vector<agenda::Day>& days = state_->days();
    QWidget* parent = column_->parentWidget();
    int filled = 0;
    while (built_ < rows_.size() && (built_ < from || filled < height)) {
        const Row& row = rows_[built_];
        QWidget* widget = nullptr;
        if (!row.item) {
            const QString label = row.day ? labelOf(row.day, days) : u"Unscheduled"_s;
            auto* header = new AgendaDaySectionHeader(label, parent);
            headers_[label] = header;
            widget = header;
        } else {
            auto* card = new AgendaItemCard(*row.item, state_, false, false, parent);
            card->setSelectable(false);
            widget = card;
        }
        // Ahead of the room under the last row.
        column_->insertWidget(column_->count() - 2, widget);
        widget->show();
        if (built_ >= from)
            filled += widget->sizeHint().height() + column_->spacing();
        ++built_;
    }
}

void AgendaDaysView::buildRest()
{
    if (built_ >= rows_.size())
        return;
    QTimer::singleShot(0, this, [this, generation = generation_] {
        if (generation != generation_)
            return;
        buildRows(kBatchHeight);
        buildRest();
    });
}

void AgendaDaysView::rebuildChips()
{
    while (QLayoutItem* old = chips_->takeAt(0)) {
        if (QWidget* gone = old->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete old;
    }
    strip_->setVisible(chipDays_.size() >= 2);
    const std::vector<agenda::Day>& days = state_->days();
    QWidget* holder = chips_->parentWidget();
    for (const agenda::Day& day : chipDays_) {
        auto* chip = new ChoiceChip(day ? labelOf(day, days) : u"Unscheduled"_s, holder);
        chip->setObjectName(u"agendaDayChip"_s);
        chip->setCheckable(true);
        // Two absent days are the same day: "Unscheduled" shows as picked
        // until another chip is.
        chip->setChecked(agenda::isSameDay(day, picked_));
        QFont f = chip->font();
        f.setPixelSize(11);
        chip->setFont(f);
        connect(chip, &QAbstractButton::clicked, this, [this, day] { scrollToDay(day); });
        chips_->addWidget(chip);
        chip->show();
    }
    chips_->addStretch(1);
}

void AgendaDaysView::scrollToDay(const agenda::Day& day)
{
    picked_ = day;
    rebuildChips();
    const QString label = day ? labelOf(day, state_->days()) : u"Unscheduled"_s;
    // The header, and a view's height under it, must exist to be scrolled to.
    if (const auto row = headerRows_.find(label); row != headerRows_.end())
        buildRows(scroll_->viewport()->height(), row->second);
    // After the layout has settled, so the header's place is known.
    QTimer::singleShot(0, this, [this, label] {
        QLabel* target = header(label);
        if (!target || !target->isVisibleTo(scroll_->widget()))
            return;
        QScrollBar* bar = scroll_->verticalScrollBar();
        const int top = target->mapTo(scroll_->widget(), QPoint(0, 0)).y();
        const int offset = std::clamp(top, bar->minimum(), bar->maximum());
        if (animation_)
            animation_->stop();
        animation_ = new QPropertyAnimation(bar, "value", this);
        animation_->setDuration(kScrollMs);
        animation_->setEasingCurve(QEasingCurve::InOutQuad);
        animation_->setEndValue(offset);
        animation_->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace orvello
