/*
 * Shows one list of agenda items as a scrolling column of cards, or a placeholder when there are
 * none, and lets the user pick cards and move them to another date. rebuild() is the single path
 * to the screen: state snapshots and selection changes all end there, and it makes the cards and
 * the selection bar anew from source_() and selection_. changeDate() is a coroutine that waits for
 * the date picker and then for the writes, so it checks after each wait that the list still
 * exists.
 */
#include "app/features/agenda/screens/agenda_item_list.h"

#include "app/features/agenda/screens/agenda_day_strip.h"
#include "app/features/agenda/screens/agenda_item_card.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/scroll_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
// Room under the last card for the add button, or for the selection bar.
constexpr int kAddButtonRoom = 80;
// Has to cover the bar's height plus the 12 pixels placeBar() leaves below it, or the last card
// could not be scrolled clear: a 48 pixel bar takes 60 of the 96.
constexpr int kSelectionBarRoom = 96;
} // namespace

// `state` is kept as a plain pointer and must outlive the list. `source` is already called from
// here through rebuild(), so it has to be ready to use.
AgendaItemList::AgendaItemList(AgendaScreenState* state, Source source, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , source_(std::move(source))
{
    setObjectName(u"agendaItemList"_s);
    pages_ = new QStackedLayout(this);
    empty_ = makeAgendaEmptyPlaceholder(this);
    pages_->addWidget(empty_);
    auto* page = new QWidget(this);
    const ScrollPage scroll = makeScrollPage(page, QMargins(16, 12, 16, 0), 10, PageWidth::List);
    scroll_ = scroll.scroll;
    column_ = scroll.column;
    pages_->addWidget(page);

    // The bar is a child of the list but in no layout, since it floats over the cards; placeBar()
    // sets its geometry by hand.
    bar_ = new QFrame(this);
    bar_->setObjectName(u"agendaSelectionBar"_s);
    const ColorScheme& c = AppThemes::current().colors;
    bar_->setStyleSheet(u"#agendaSelectionBar { background: %1; border-radius: 12px; } "
                        "#agendaSelectionBar QLabel { color: %2; font-weight: 600; }"_s.arg(
                            cssColor(c.primaryContainer), cssColor(c.onPrimaryContainer)));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 8, 12, 8);
    auto* cancel = new QToolButton(bar_);
    cancel->setObjectName(u"agendaCancelSelection"_s);
    cancel->setIcon(icon(u"close"_s, c.onPrimaryContainer));
    cancel->setToolTip(u"Cancel selection"_s);
    cancel->setAutoRaise(true);
    connect(cancel, &QToolButton::clicked, this, &AgendaItemList::clearSelection);
    row->addWidget(cancel);
    count_ = new QLabel(bar_);
    count_->setObjectName(u"agendaSelectedCount"_s);
    row->addWidget(count_);
    row->addStretch(1);
    all_ = new QPushButton(u"All"_s, bar_);
    all_->setObjectName(u"agendaSelectAll"_s);
    setButtonVariant(all_, ButtonVariant::text);
    connect(all_, &QPushButton::clicked, this, &AgendaItemList::selectAll);
    row->addWidget(all_);
    change_ = new QPushButton(icon(u"calendar_today"_s, c.onPrimary), u"Change date"_s, bar_);
    change_->setObjectName(u"agendaChangeDate"_s);
    setButtonVariant(change_, ButtonVariant::filled);
    connect(change_, &QPushButton::clicked, this,
        [this] { runInBackground(changeDate(), u"AgendaItemList.changeDate"_s); });
    row->addWidget(change_);
    bar_->hide();

    connect(state_, &AgendaScreenState::itemsChanged, this, &AgendaItemList::rebuild);
    rebuild();
}

// Spacers in the column have no widget, and the cast gives null for them, so only cards come out,
// in list order.
std::vector<AgendaItemCard*> AgendaItemList::cards() const
{
    std::vector<AgendaItemCard*> out;
    for (int i = 0; i < column_->count(); ++i)
        if (auto* card = qobject_cast<AgendaItemCard*>(column_->itemAt(i)->widget()))
            out.push_back(card);
    return out;
}

void AgendaItemList::rebuild()
{
    const std::vector<AgendaItem> items = source_();
    while (QLayoutItem* old = column_->takeAt(0)) {
        if (QWidget* gone = old->widget()) {
            // A card may be the sender of the press that led here.
            gone->hide();
            // The deletion waits for the event loop, so the hide() above is what takes the old
            // card off the screen now.
            gone->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget; spacers and the
        // stretch are freed here too.
        delete old;
    }
    const bool selecting = selection_.selecting();
    for (const AgendaItem& item : items) {
        auto* card = new AgendaItemCard(item, state_, selecting, selection_.contains(item.id), column_->parentWidget());
        connect(card, &AgendaItemCard::toggleRequested, this, &AgendaItemList::toggle);
        connect(card, &AgendaItemCard::holdRequested, this, &AgendaItemList::toggle);
        column_->addWidget(card);
    }
    column_->addSpacing(selecting ? kSelectionBarRoom : kAddButtonRoom);
    column_->addStretch(1);
    pages_->setCurrentWidget(items.empty() ? empty_ : scroll_->parentWidget());

    bar_->setVisible(selecting);
    count_->setText(QString::number(selection_.count()) + u" selected"_s);
    all_->setVisible(selection_.offersAll(items));
    // A snapshot can arrive while changeDate() is writing; reading changing_ keeps the button off
    // through such a rebuild.
    change_->setEnabled(!changing_);
    placeBar();
}

void AgendaItemList::toggle(const QString& itemId)
{
    selection_.toggle(itemId);
    rebuild();
    // Emitted after the rebuild, so a listener finds cards() and selection() already in step.
    emit selectionChanged();
}

void AgendaItemList::selectAll()
{
    selection_.selectAll(source_());
    rebuild();
    emit selectionChanged();
}

void AgendaItemList::clearSelection()
{
    selection_.clear();
    rebuild();
    emit selectionChanged();
}

QCoro::Task<> AgendaItemList::changeDate()
{
    // The list may be destroyed while the picker is open or the writes run; no member is touched
    // after a wait before this pointer is checked.
    QPointer<AgendaItemList> self(this);
    if (!selection_.selecting() || changing_)
        co_return;
    DatePickerOptions options;
    options.initial = state_->bulkDateStart(selection_.picked(source_()));
    options.first = QDate(2020, 1, 1);
    options.last = QDate(2100, 1, 1);
    options.parent = this;
    const std::optional<QDate> day = co_await showAppDatePicker(options);
    if (!self || !day)
        co_return;
    // The run works on the items as they are when the date is picked, so an
    // edit streamed in while the picker was open is kept.
    std::vector<AgendaItem> picked = selection_.picked(source_());
    if (picked.empty())
        co_return;
    changing_ = true;
    change_->setEnabled(false);
    // The run gets its own repository, items and date, so it needs nothing from this widget while
    // it is suspended.
    const AgendaRepository repo = state_->repository();
    const QDate target = *day;
    try {
        co_await AgendaScreenState::changeDates(repo, std::move(picked), target);
    } catch (...) {
        // The items already written keep their new date; the picks stay for
        // another try.
        if (self) {
            changing_ = false;
            change_->setEnabled(true);
        }
        throw;
    }
    if (!self)
        co_return;
    // Reset before clearSelection(), whose rebuild() sets the button from this flag and would
    // otherwise leave it disabled.
    changing_ = false;
    clearSelection();
}

void AgendaItemList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBar();
}

void AgendaItemList::placeBar()
{
    // rebuild() calls this after setVisible(), so a bar that has just appeared is placed at once.
    if (!bar_->isVisible())
        return;
    // The 16 equals the side margin given to makeScrollPage(), which lines the bar up with the
    // cards.
    const int side = pageSideMargin(width(), PageWidth::List) + 16;
    const int h = bar_->sizeHint().height();
    // With a list 600 high and a bar 48 high the top is 600 - 48 - 12 = 540. The max() keeps the
    // width from going negative in a very narrow list.
    bar_->setGeometry(side, height() - h - 12, std::max(0, width() - 2 * side), h);
    bar_->raise();
}

} // namespace orvello
