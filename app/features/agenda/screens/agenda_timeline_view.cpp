/*
 * Shows one day of the itinerary as blocks on an hour grid, with the day's items that have no
 * start time in rows above it, or the undated items as a plain list. refresh() is the one path
 * from state to screen: it settles the day, splits its items and picks the page of the stack to
 * show. The grid holds only the timed items and works out their rectangles afresh for painting and
 * for hit tests, so the two agree. A picked day goes to the state and comes back through
 * viewChanged; changes that arrive while the view is hidden wait for showEvent().
 */
#include "app/features/agenda/screens/agenda_timeline_view.h"

#include "app/features/agenda/screens/agenda_compact_row.h"
#include "app/features/agenda/screens/agenda_day_strip.h"
#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/features/agenda/screens/agenda_status_chip.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kLabelColumn = 52;
constexpr qreal kDividerWidth = 1;
constexpr qreal kBlockInset = 4;
constexpr qreal kBlockRadius = 6;
constexpr qreal kBarWidth = 3;
constexpr int kGridHeight = agenda::kTimelineHours * agenda::kTimelineHourHeight;

// A start time made of spaces counts as none, which sends the item to the rows above the grid.
bool hasStart(const AgendaItem& item) { return item.startTime && !item.startTime->trimmed().isEmpty(); }

QFont sized(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = AppThemes::current().font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Rows edge to edge. Made so before the column is bounded, which counts the
// layout's margins on top of the page width.
void tightColumn(QWidget* column)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QScrollArea* boundedScroll(QWidget* column, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area resize the column with the viewport; otherwise the column would stay at
    // its own size.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(boundedColumn(column, PageWidth::List));
    return scroll;
}

} // namespace

// ---- Hour grid ----

AgendaTimelineGrid::AgendaTimelineGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"agendaTimelineGrid"_s);
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not appear on hover.
    setMouseTracking(true);
    setFixedHeight(kGridHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AgendaTimelineGrid::setItems(std::vector<AgendaItem> timed)
{
    items_ = std::move(timed);
    // Forgets a press begun on the old items, so its release does not count as a click on the new
    // ones.
    pressed_.reset();
    update();
}

QSize AgendaTimelineGrid::sizeHint() const { return QSize(480, kGridHeight); }

QRectF AgendaTimelineGrid::gridArea() const
{
    // A widget 400 wide has its grid from 53 to 400, so 347 wide. The lower bound of 0 covers a
    // widget narrower than the label column.
    const qreal left = kLabelColumn + kDividerWidth;
    return QRectF(left, 0, std::max<qreal>(0, width() - left), kGridHeight);
}

// Gives one block per item in the order of items_, which paintEvent() relies on to pair the two by
// index. The rect is the whole box and visible the part of it inside the grid, empty if there is
// none. Blocks take the full width less the insets, 339 of 347, so items at overlapping times lie
// over one another.
std::vector<AgendaTimelineGrid::Block> AgendaTimelineGrid::blocks() const
{
    const QRectF area = gridArea();
    std::vector<Block> out;
    out.reserve(items_.size());
    for (const AgendaItem& item : items_) {
        const QRectF rect(area.left() + kBlockInset, agenda::timeToY(item.startTime),
            std::max<qreal>(0, area.width() - 2 * kBlockInset), agenda::itemHeight(item));
        const QRectF visible = rect.intersected(area);
        out.push_back({item.id, rect, visible.isValid() ? visible : QRectF()});
    }
    return out;
}

std::optional<QString> AgendaTimelineGrid::itemAt(const QPointF& point) const
{
    const std::vector<Block> all = blocks();
    // Later blocks are painted over earlier ones, so the search runs backwards to find the one on
    // top.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!it->visible.isEmpty() && it->visible.contains(point))
            return it->itemId;
    return std::nullopt;
}

void AgendaTimelineGrid::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QFont hourFont = sized(11);
    p.setFont(hourFont);
    p.setPen(c.onSurfaceVariant);
    const int hourHeight = agenda::kTimelineHourHeight;
    for (int row = 0; row < agenda::kTimelineHours; ++row) {
        // The label starts 2 below its hour's line and ends 8 short of the divider.
        const QRectF cell(0, row * hourHeight + 2, kLabelColumn - 8, hourHeight - 2);
        p.drawText(cell, Qt::AlignRight | Qt::AlignTop,
            QStringLiteral("%1").arg(agenda::kTimelineFirstHour + row, 2, 10, QLatin1Char('0')));
    }
    p.fillRect(QRectF(kLabelColumn, 0, kDividerWidth, kGridHeight), c.outlineVariant);

    const QRectF area = gridArea();
    p.save();
    // Keeps the lines and blocks out of the label column until restore() lifts the clip.
    p.setClipRect(area);
    p.setPen(QPen(withAlpha(c.outlineVariant, 0.5), 0.5));
    for (int row = 0; row < agenda::kTimelineHours; ++row) {
        // A pen 0.5 wide centred on 0.25 covers 0 to 0.5, so the first line lies wholly inside the
        // clip.
        const qreal y = row * hourHeight + 0.25;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    const std::vector<Block> all = blocks();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!all[i].visible.isEmpty())
            paintBlock(p, items_[i], all[i].rect);
    p.restore();
}

void AgendaTimelineGrid::paintBlock(QPainter& p, const AgendaItem& item, const QRectF& box) const
{
    const ColorScheme& c = AppThemes::current().colors;
    const AgendaStatusColors colors = agendaTimelineBlockColors(item.status);
    p.save();
    QPainterPath shape;
    shape.addRoundedRect(box, kBlockRadius, kBlockRadius);
    // Intersecting keeps the grid's clip in force; replacing it would let a block paint outside
    // the grid. The same clip rounds the bar's outer corners and cuts off text that a short block
    // has no room for.
    p.setClipPath(shape, Qt::IntersectClip);
    p.fillRect(box, colors.background);
    p.fillRect(QRectF(box.left(), box.top(), kBarWidth, box.height()), colors.foreground);

    // The agreed fill is the same light orange in every theme, so its text
    // stays dark; the others read the theme's text on its own container.
    const bool fixedFill = item.status == AgendaStatus::agreedPendingBooking;
    // The chip's text colour already falls back where a theme has no container.
    const QColor titleColour = fixedFill     ? QColor(0xFF3E2723)
        : item.status == AgendaStatus::proposed ? c.onSurface
                                                : agendaStatusChipColors(item.status).foreground;
    const QColor timeColour = fixedFill ? QColor(0xFF6D4C41) : withAlpha(titleColour, 0.72);

    // The text begins 11 from the block's left edge, past the bar of 3 and a gap of 8, and stops 8
    // before the right edge.
    const qreal left = box.left() + kBarWidth + 8;
    const qreal width = std::max<qreal>(0, box.right() - 8 - left);
    qreal y = box.top() + 4;
    // With 09:00 and 10:30 the line shows both with a dash between; without an end time the start
    // stands alone.
    QString timeLine = item.startTime.value_or(QString());
    if (item.endTime && !item.endTime->isEmpty())
        timeLine += u" \u2013 "_s + *item.endTime;
    const QFont timeFont = sized(10);
    const QFontMetricsF timeMetrics(timeFont);
    p.setFont(timeFont);
    p.setPen(timeColour);
    p.drawText(QRectF(left, y, width, timeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        timeMetrics.elidedText(timeLine, Qt::ElideRight, width));
    y += timeMetrics.height() + 1;

    QFont emojiFont = sized(12);
    const QString emoji = agendaCategoryEmoji(item.category);
    const QFontMetricsF emojiMetrics(emojiFont);
    const QFont titleFont = sized(12, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    // Emoji and title are drawn separately in fonts of different weight; centring both in the
    // taller line keeps them level.
    const qreal lineHeight = std::max(emojiMetrics.height(), titleMetrics.height());
    p.setFont(emojiFont);
    const qreal emojiWidth = emojiMetrics.horizontalAdvance(emoji);
    p.drawText(QRectF(left, y, emojiWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, emoji);
    const qreal titleLeft = left + emojiWidth + 4;
    const qreal titleWidth = std::max<qreal>(0, box.right() - 8 - titleLeft);
    p.setFont(titleFont);
    p.setPen(titleColour);
    p.drawText(QRectF(titleLeft, y, titleWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(item.title, Qt::ElideRight, titleWidth));
    p.restore();
}

void AgendaTimelineGrid::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? itemAt(event->position()) : std::nullopt;
    QWidget::mousePressEvent(event);
}

void AgendaTimelineGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Any release clears the remembered press. It is a click only if the left button comes up over
    // the item it went down on, so a drag from one block to another does nothing.
    const std::optional<QString> pressed = std::exchange(pressed_, std::nullopt);
    if (event->button() == Qt::LeftButton && pressed && itemAt(event->position()) == pressed)
        emit itemClicked(*pressed);
    QWidget::mouseReleaseEvent(event);
}

void AgendaTimelineGrid::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(itemAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

// ---- The view ----

AgendaTimelineView::AgendaTimelineView(AgendaScreenState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(u"agendaTimelineView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    strip_ = new AgendaDayStrip;
    layout->addWidget(boundedColumn(strip_, PageWidth::List, this));
    connect(strip_, &AgendaDayStrip::dayPicked, this, [this](agenda::Day day) {
        if (state_)
            state_->setTimelineDay(std::move(day));
    });

    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    placeholder_ = makeAgendaEmptyPlaceholder(pages_);
    pages_->addWidget(placeholder_);

    undatedRows_ = new QWidget;
    undatedRows_->setObjectName(u"agendaTimelineUndated"_s);
    tightColumn(undatedRows_);
    undatedScroll_ = boundedScroll(undatedRows_, pages_);
    pages_->addWidget(undatedScroll_);

    dayPage_ = new QWidget(pages_);
    auto* dayColumn = new QVBoxLayout(dayPage_);
    dayColumn->setContentsMargins(0, 0, 0, 0);
    dayColumn->setSpacing(0);
    allDay_ = new QWidget;
    allDay_->setObjectName(u"agendaAllDay"_s);
    tightColumn(allDay_);
    // The untimed rows sit above the scroll area, not in it, so they stay in place while the hours
    // scroll.
    dayColumn->addWidget(boundedColumn(allDay_, PageWidth::List, dayPage_));
    auto* gridColumn = new QWidget;
    auto* gridLayout = new QVBoxLayout(gridColumn);
    // The bottom margin lets the last hours be scrolled clear of the floating button.
    gridLayout->setContentsMargins(0, 0, 0, kFloatingButtonClearance);
    grid_ = new AgendaTimelineGrid(gridColumn);
    gridLayout->addWidget(grid_);
    gridScroll_ = boundedScroll(gridColumn, dayPage_);
    gridScroll_->setObjectName(u"agendaTimelineScroll"_s);
    dayColumn->addWidget(gridScroll_, 1);
    pages_->addWidget(dayPage_);
    connect(grid_, &AgendaTimelineGrid::itemClicked, this, [this](const QString& id) {
        if (state_)
            openAgendaItemDetail(*state_, id);
    });

    if (state_) {
        connect(state_, &AgendaScreenState::itemsChanged, this, &AgendaTimelineView::refreshSoon);
        connect(state_, &AgendaScreenState::viewChanged, this, &AgendaTimelineView::refreshSoon);
    }
    // Draws at once, since the state may already hold items whose signal was sent before the
    // connections above were made.
    refresh();
}

void AgendaTimelineView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        refresh();
}

void AgendaTimelineView::refreshSoon()
{
    // A hidden view (another mode is shown) catches up when it shows again.
    if (isVisible())
        refresh();
    else
        stale_ = true;
}

void AgendaTimelineView::fillRows(QVBoxLayout* column, const std::vector<AgendaItem>& items)
{
    // Each row becomes a child of the widget that owns the layout, so it goes with that widget if
    // clearLayout() has not deleted it first.
    for (const AgendaItem& item : items)
        column->addWidget(new AgendaCompactRow(item, state_, column->parentWidget()));
}

namespace {

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* entry = layout->takeAt(0)) {
        // takeAt() gives up the layout entry, but the widget remains a child of its parent and
        // would stay on screen, so both are deleted. A spacing or stretch has no widget, and only
        // its entry goes.
        if (QWidget* widget = entry->widget())
            delete widget;
        delete entry;
    }
}

} // namespace

void AgendaTimelineView::refresh()
{
    stale_ = false;
    if (!state_)
        return;
    const std::vector<AgendaItem>& items = state_->items();
    const std::vector<agenda::Day> offered = agenda::pickerDays(items, state_->days());
    const agenda::Day shown = agenda::shownTimelineDay(offered, state_->timelineDay());
    // Compared before shownDay_ is overwritten. The first draw always counts as a change, because
    // shownDay_ holds no drawn day until then.
    const bool dayChanged = !drawnOnce_ || !agenda::isSameDay(shown, shownDay_);
    shownDay_ = shown;
    drawnOnce_ = true;
    strip_->setDays(offered, shown, state_->days());

    const std::vector<AgendaItem> ofDay = agenda::itemsForDay(items, shown);
    // No day means the undated items, which have no place on an hour grid and fill a list instead.
    if (!shown) {
        auto* column = static_cast<QVBoxLayout*>(undatedRows_->layout());
        clearLayout(column);
        fillRows(column, ofDay);
        // clearLayout() removed the spacing and the stretch along with the rows, so both are added
        // again; the stretch holds a short list at the top.
        column->addSpacing(kFloatingButtonClearance);
        column->addStretch(1);
        pages_->setCurrentWidget(ofDay.empty() ? placeholder_ : undatedScroll_);
        return;
    }

    std::vector<AgendaItem> timed;
    std::vector<AgendaItem> untimed;
    // The conditional yields a reference to one of the two vectors, so the item lands in the
    // vector itself, and both keep the day's order. An item starting at 09:00 goes to timed, one
    // without a start to untimed.
    for (const AgendaItem& item : ofDay)
        (hasStart(item) ? timed : untimed).push_back(item);
    if (timed.empty() && untimed.empty()) {
        // The day page keeps its earlier content, unseen, until a day with items fills it again.
        pages_->setCurrentWidget(placeholder_);
        return;
    }

    auto* band = static_cast<QVBoxLayout*>(allDay_->layout());
    clearLayout(band);
    // Hidden when there are no untimed items, so the grid moves up to the day strip.
    allDay_->setVisible(!untimed.empty());
    if (!untimed.empty()) {
        auto* title = new QLabel(u"All day"_s, allDay_);
        title->setObjectName(u"agendaAllDayTitle"_s);
        const ColorScheme& c = AppThemes::current().colors;
        title->setStyleSheet(u"QLabel { background-color: %1; color: %2; font-size: 12px; font-weight: 600; padding: 6px 16px; }"_s
                                 .arg(cssColor(c.surfaceContainerLow), cssColor(c.onSurfaceVariant)));
        band->addWidget(title);
        fillRows(band, untimed);
        band->addWidget(new Divider(allDay_));
    }
    // The list may be empty here: a day with only untimed items shows the bare grid below them.
    grid_->setItems(std::move(timed));
    pages_->setCurrentWidget(dayPage_);
    // Only a change of day goes back to the first hour; new data for the same day leaves the
    // scroll position where the user put it.
    if (dayChanged)
        gridScroll_->verticalScrollBar()->setValue(0);
}

} // namespace orvello
