/*
 * Draws the agenda's calendar mode: a painted month grid above a scrolling list of item rows. What
 * it shows is read from AgendaScreenState, and day taps and the previous and next buttons change
 * that state rather than the view. The state's itemsChanged and viewChanged signals come back
 * through refreshSoon to refresh, which passes month, today, selected day and items to the grid
 * and rebuilds the list. The grid keeps its own copy of these, so it paints and hit-tests without
 * the state. Only folding is held in the view itself.
 */
#include "app/features/agenda/screens/agenda_calendar_view.h"

#include "app/features/agenda/screens/agenda_compact_row.h"
#include "app/features/agenda/screens/agenda_day_strip.h"
#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/features/agenda/screens/agenda_status_chip.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kLettersHeight = 16;
constexpr qreal kLettersGap = 2;
constexpr qreal kCellHeight = 44;
constexpr qreal kCellMargin = 1;
// 44 px of cell and a 1 px margin above and below make 46. cellRect, dayAt and sizeHint share this
// value, which keeps painting, hit testing and the widget's height in step.
constexpr qreal kRowHeight = kCellHeight + 2 * kCellMargin;
constexpr qreal kCellRadius = 8;
constexpr qreal kDot = 5;
constexpr int kMaxDots = 3;
constexpr int kFoldMs = 200;
const QColor kGrey(0xFF9E9E9E);

QFont sized(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = AppThemes::current().font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The locale is fixed, so the title reads like "March 2025" whatever the system language is.
QString monthTitle(const QDate& month)
{
    static const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    return english.toString(month, u"MMMM yyyy"_s);
}

QLabel* centredNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(u"agendaCalendarEmpty"_s);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    setTextTone(label, TextTone::muted);
    return label;
}

} // namespace

// ---- Month grid ----

AgendaMonthGrid::AgendaMonthGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"agendaMonthGrid"_s);
    // Without tracking, move events arrive only while a button is held, and mouseMoveEvent could
    // not change the cursor on a plain hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes over everything the grid shows in one call. Any date in the month will do, as it is
// brought back to the 1st. Items without a day or in another month are passed over, and the rest
// keep their order, which decides whose dots are drawn first.
void AgendaMonthGrid::setMonth(
    const QDate& firstOfMonth, const QDate& today, const agenda::Day& selected, const std::vector<AgendaItem>& items)
{
    month_ = QDate(firstOfMonth.year(), firstOfMonth.month(), 1);
    today_ = today;
    selected_ = selected;
    grid_ = agenda::monthGrid(month_);
    // One slot more than the month has days, so that the day number is the index; slot 0 stays
    // empty.
    statuses_.assign(std::size_t(grid_.daysInMonth) + 1, {});
    for (const AgendaItem& item : items) {
        const std::optional<QDate> day = item.day();
        if (day && day->year() == month_.year() && day->month() == month_.month())
            statuses_[std::size_t(day->day())].push_back(item.status);
    }
    // The number of week rows differs between months, so the fixed height is set again each time:
    // 5 rows give 16 + 2 + 5 * 46 = 248.
    setFixedHeight(sizeHint().height());
    update();
}

QSize AgendaMonthGrid::sizeHint() const
{
    return QSize(7 * 48, int(kLettersHeight + kLettersGap + grid_.rows * kRowHeight));
}

QSize AgendaMonthGrid::minimumSizeHint() const { return QSize(7 * 32, sizeHint().height()); }

// Counts cells from the top left, with the blank ones before the 1st included. With an offset of
// 2, day 10 has index 11, which is column 4 of row 1; at a width of 350 its rectangle starts at x
// 201, y 65 and is 48 by 44.
QRectF AgendaMonthGrid::cellRect(int day) const
{
    if (day < 1 || day > grid_.daysInMonth)
        return {};
    const int index = grid_.offset + day - 1;
    const qreal columnWidth = width() / 7.0;
    return QRectF((index % 7) * columnWidth + kCellMargin, kLettersHeight + kLettersGap + (index / 7) * kRowHeight + kCellMargin,
        columnWidth - 2 * kCellMargin, kCellHeight);
}

// The reverse of cellRect, except that the margins between cells count as part of the nearest
// cell, so there are no dead strips between days.
std::optional<QDate> AgendaMonthGrid::dayAt(const QPointF& point) const
{
    const qreal top = kLettersHeight + kLettersGap;
    // Points above the cells must be turned away before the division, because int() rounds towards
    // zero: y = 10 would give -8 / 46 and land in row 0.
    if (point.y() < top || point.x() < 0 || point.x() >= width())
        return std::nullopt;
    const int row = int((point.y() - top) / kRowHeight);
    const int column = int(point.x() / (width() / 7.0));
    if (row >= grid_.rows || column > 6)
        return std::nullopt;
    const int day = grid_.dayAt(row, column);
    if (day == 0)
        return std::nullopt;
    return QDate(month_.year(), month_.month(), day);
}

// Works out the marks of one day apart from the painting. A number outside the month gives a plain
// Look, which also keeps the index into statuses_ in range.
AgendaMonthGrid::Look AgendaMonthGrid::look(int day) const
{
    Look out;
    if (day < 1 || day > grid_.daysInMonth)
        return out;
    const QDate date(month_.year(), month_.month(), day);
    out.today = date == today_;
    out.selected = selected_ && *selected_ == date;
    const std::vector<AgendaStatus>& statuses = statuses_[std::size_t(day)];
    // At most three dots are taken: five items give three dots and set `more`. On the selected day
    // the dots are white, since they lie on the primary colour, and so no longer tell the statuses
    // apart.
    for (std::size_t i = 0; i < statuses.size() && i < std::size_t(kMaxDots); ++i)
        out.dots << (out.selected ? QColor(Qt::white) : agendaDotColor(statuses[i]));
    out.more = statuses.size() > std::size_t(kMaxDots);
    return out;
}

void AgendaMonthGrid::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const qreal columnWidth = width() / 7.0;
    p.setFont(sized(11, QFont::DemiBold));
    p.setPen(kGrey);
    // The letters start at Monday, so the offset in grid_ has to count from Monday as well.
    static const std::array<QString, 7> letters {u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s, u"S"_s};
    for (int col = 0; col < 7; ++col)
        p.drawText(QRectF(col * columnWidth, 0, columnWidth, kLettersHeight), Qt::AlignCenter, letters[std::size_t(col)]);

    const QFont plusFont = sized(8);
    for (int day = 1; day <= grid_.daysInMonth; ++day) {
        const QRectF cell = cellRect(day);
        const Look l = look(day);
        // Selection wins over today: a day that is both gets the filled cell without the outline.
        if (l.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawRoundedRect(cell, kCellRadius, kCellRadius);
        } else if (l.today) {
            p.setPen(QPen(c.primary, 1.5));
            p.setBrush(c.primaryContainer.isValid() ? c.primaryContainer : c.primary);
            // A pen is centred on the path, so the rectangle shrinks by half of the 1.5 px width
            // to keep the outline inside the cell.
            p.drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), kCellRadius, kCellRadius);
        }
        QFont number = sized(13, l.today || l.selected ? QFont::Bold : QFont::Normal);
        const QFontMetricsF numberMetrics(number);
        const qreal dotsHeight = l.dots.isEmpty() ? 0 : 2 + kDot;
        // Centres the number and its dots as one block. With a number 16 px high, the block starts
        // 10.5 px down when there are dots (7 px more) and 14 px down when there are none.
        const qreal contentTop = cell.top() + (cell.height() - numberMetrics.height() - dotsHeight) / 2;
        p.setFont(number);
        p.setPen(l.selected ? QColor(Qt::white) : l.today ? c.onPrimaryContainer : c.onSurface);
        p.drawText(QRectF(cell.left(), contentTop, cell.width(), numberMetrics.height()), Qt::AlignCenter,
            QString::number(day));
        if (l.dots.isEmpty())
            continue;
        const QFontMetricsF plusMetrics(plusFont);
        const qreal plusWidth = l.more ? plusMetrics.horizontalAdvance(u"+"_s) + 1 : 0;
        // Each dot takes 7 px, 1 px of it on either side, so three dots need 21 px plus the width
        // of any "+".
        const qreal rowWidth = l.dots.size() * (kDot + 2) + plusWidth;
        qreal x = cell.center().x() - rowWidth / 2;
        const qreal y = contentTop + numberMetrics.height() + 2;
        p.setPen(Qt::NoPen);
        for (const QColor& dot : l.dots) {
            p.setBrush(dot);
            p.drawEllipse(QRectF(x + 1, y, kDot, kDot));
            x += kDot + 2;
        }
        if (l.more) {
            p.setFont(plusFont);
            p.setPen(l.selected ? QColor(Qt::white) : kGrey);
            p.drawText(QRectF(x, y - 3, plusWidth + 2, kDot + 6), Qt::AlignLeft | Qt::AlignVCenter, u"+"_s);
        }
    }
}

void AgendaMonthGrid::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? dayAt(event->position()) : std::nullopt;
    QWidget::mousePressEvent(event);
}

void AgendaMonthGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The pressed day is cleared on every release, whatever the button. A tap counts only when
    // press and release hit the same day, so sliding off to another cell cancels it.
    const std::optional<QDate> pressed = std::exchange(pressed_, std::nullopt);
    if (event->button() == Qt::LeftButton && pressed && dayAt(event->position()) == pressed)
        emit dayTapped(*pressed);
    QWidget::mouseReleaseEvent(event);
}

void AgendaMonthGrid::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(dayAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

// ---- The view ----

AgendaCalendarView::AgendaCalendarView(AgendaScreenState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(u"agendaCalendarView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* calendar = new QWidget;
    calendar->setObjectName(u"agendaMonthCalendar"_s);
    auto* column = new QVBoxLayout(calendar);
    column->setContentsMargins(12, 4, 12, 8);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    const QColor iconColour = AppThemes::current().colors.onSurfaceVariant;
    previous_ = new QToolButton(calendar);
    previous_->setObjectName(u"agendaPreviousMonth"_s);
    previous_->setIcon(icon(u"chevron_left"_s, iconColour));
    previous_->setAutoRaise(true);
    previous_->setToolTip(u"Previous month"_s);
    month_ = new QPushButton(calendar);
    month_->setObjectName(u"agendaMonthLabel"_s);
    month_->setFlat(true);
    month_->setCursor(Qt::PointingHandCursor);
    // The app's sheet fills push buttons; this one reads as a title.
    month_->setStyleSheet(u"QPushButton { font-size: 15px; font-weight: 600; border: none; background: transparent; color: %1; padding: 6px 12px; }"_s
                              .arg(cssColor(AppThemes::current().colors.onSurface)));
    fold_ = new QToolButton(calendar);
    fold_->setObjectName(u"agendaFoldCalendar"_s);
    fold_->setAutoRaise(true);
    next_ = new QToolButton(calendar);
    next_->setObjectName(u"agendaNextMonth"_s);
    next_->setIcon(icon(u"chevron_right"_s, iconColour));
    next_->setAutoRaise(true);
    next_->setToolTip(u"Next month"_s);
    header->addWidget(previous_);
    header->addStretch(1);
    header->addWidget(month_);
    header->addWidget(fold_);
    header->addStretch(1);
    header->addWidget(next_);
    column->addLayout(header);

    foldable_ = new QWidget(calendar);
    foldable_->setObjectName(u"agendaCalendarGrid"_s);
    auto* foldColumn = new QVBoxLayout(foldable_);
    foldColumn->setContentsMargins(0, 0, 0, 0);
    grid_ = new AgendaMonthGrid(foldable_);
    foldColumn->addWidget(grid_);
    column->addWidget(foldable_);
    // Animating the maximum height makes the layout squeeze the grid step by step, and the list
    // below takes the space that is freed.
    folding_ = new QPropertyAnimation(foldable_, "maximumHeight", this);
    folding_->setDuration(kFoldMs);
    folding_->setEasingCurve(QEasingCurve::InOutQuad);
    // Once folded, the area is hidden. Once unfolded, the height cap is lifted; otherwise a month
    // of 5 rows (248 px) would leave a cap too low for one of 6 (294 px).
    connect(folding_, &QPropertyAnimation::finished, this, [this] {
        if (folded_)
            foldable_->hide();
        else
            foldable_->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    // Cells as wide as a list's column would be three times their height.
    layout->addWidget(boundedColumn(calendar, PageWidth::Form, this));
    layout->addWidget(new Divider(this));

    listColumn_ = new QWidget;
    listColumn_->setObjectName(u"agendaCalendarList"_s);
    auto* listLayout = new QVBoxLayout(listColumn_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listScroll_ = new QScrollArea(this);
    listScroll_->setFrameShape(QFrame::NoFrame);
    listScroll_->setWidgetResizable(true);
    listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll_->setWidget(boundedColumn(listColumn_, PageWidth::List));
    layout->addWidget(listScroll_, 1);

    connect(previous_, &QToolButton::clicked, this, [this] {
        if (state_)
            state_->setCalendarMonth(agenda::previousMonth(state_->calendarMonth()));
    });
    connect(next_, &QToolButton::clicked, this, [this] {
        if (state_)
            state_->setCalendarMonth(agenda::nextMonth(state_->calendarMonth()));
    });
    connect(month_, &QPushButton::clicked, this, [this] { setFolded(!folded_); });
    connect(fold_, &QToolButton::clicked, this, [this] { setFolded(!folded_); });
    // The tapped day is not marked here. The mark moves when refresh passes the state's
    // calendarDay back to the grid.
    connect(grid_, &AgendaMonthGrid::dayTapped, this, [this](const QDate& day) {
        if (state_)
            state_->tapCalendarDay(day);
    });
    if (state_) {
        connect(state_, &AgendaScreenState::itemsChanged, this, &AgendaCalendarView::refreshSoon);
        connect(state_, &AgendaScreenState::viewChanged, this, &AgendaCalendarView::refreshSoon);
    }
    // folded_ is already false, so this only sets the icon and tooltips and starts no animation.
    setFolded(false);
    refresh();
}

// The icon and tooltips are set on every call, but the animation runs only on a real change.
void AgendaCalendarView::setFolded(bool folded)
{
    const bool changed = folded != folded_;
    folded_ = folded;
    const QColor iconColour = AppThemes::current().colors.onSurfaceVariant;
    fold_->setIcon(icon(folded ? u"expand_more"_s : u"expand_less"_s, iconColour));
    fold_->setToolTip(folded ? u"Expand calendar"_s : u"Collapse calendar"_s);
    month_->setToolTip(fold_->toolTip());
    if (!changed)
        return;
    folding_->stop();
    // Measured at each change, because the month, and with it the number of rows, may have changed
    // while the grid was folded.
    const int full = foldable_->sizeHint().height();
    if (folded) {
        // Starts from the present height, so folding during an unfinished unfold goes on from
        // where it stands.
        folding_->setStartValue(foldable_->height());
        folding_->setEndValue(0);
    } else {
        // The cap goes to 0 before show(), or the grid could appear at full height for a moment
        // before it opens.
        foldable_->setMaximumHeight(0);
        foldable_->show();
        folding_->setStartValue(0);
        folding_->setEndValue(full);
    }
    folding_->start();
}

void AgendaCalendarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        refresh();
}

// Several changes while hidden cost one rebuild, done by showEvent.
void AgendaCalendarView::refreshSoon()
{
    // A hidden view (another mode is shown) catches up when it shows again.
    if (isVisible())
        refresh();
    else
        stale_ = true;
}

// Does nothing but clear stale_ once the state is gone, as state_ then reads null. fillList does
// not test state_ itself and relies on this check.
void AgendaCalendarView::refresh()
{
    stale_ = false;
    if (!state_)
        return;
    month_->setText(monthTitle(state_->calendarMonth()));
    grid_->setMonth(state_->calendarMonth(), state_->today(), state_->calendarDay(), state_->items());
    fillList();
}

void AgendaCalendarView::fillList()
{
    auto* column = static_cast<QVBoxLayout*>(listColumn_->layout());
    // takeAt hands over the layout entry but not its widget, which is still a child of
    // listColumn_, so both are deleted. Stretches and spacings have no widget.
    while (QLayoutItem* entry = column->takeAt(0)) {
        if (QWidget* widget = entry->widget())
            delete widget;
        delete entry;
    }
    const std::vector<AgendaItem>& items = state_->items();
    const std::vector<agenda::Day>& tripDays = state_->days();
    const agenda::Day& selected = state_->calendarDay();

    if (selected) {
        column->addWidget(new AgendaDaySectionHeader(agenda::dayLabel(selected, tripDays), listColumn_));
        const std::vector<AgendaItem> ofDay = agenda::itemsForDay(items, selected);
        if (ofDay.empty()) {
            // Equal stretches above and below hold the note in the middle of the free height.
            column->addStretch(1);
            column->addWidget(centredNote(u"No items for this day."_s, listColumn_));
            column->addStretch(1);
            return;
        }
        for (const AgendaItem& item : ofDay)
            column->addWidget(new AgendaCompactRow(item, state_, listColumn_));
        // Room for the floating add button, which is more than the list needs.
        column->addSpacing(std::max(80, kFloatingButtonClearance));
        column->addStretch(1);
        return;
    }

    if (items.empty()) {
        column->addStretch(1);
        column->addWidget(centredNote(u"No agenda items."_s, listColumn_));
        column->addStretch(1);
        return;
    }
    agenda::Day previous;
    bool anyDated = false;
    // Dated items come first. A header is added when the day differs from the last dated item's,
    // so items on the 3rd, 3rd and 5th get two headers. Items of one day share a header only if no
    // other day comes between them in the list.
    for (const AgendaItem& item : items) {
        const agenda::Day day = item.day();
        if (!day)
            continue;
        if (!anyDated || !agenda::isSameDay(day, previous))
            column->addWidget(new AgendaDaySectionHeader(agenda::dayLabel(day, tripDays), listColumn_));
        anyDated = true;
        previous = day;
        column->addWidget(new AgendaCompactRow(item, state_, listColumn_));
    }
    bool headed = false;
    // A second pass gathers the undated items at the end under one header, wherever they stood in
    // the list.
    for (const AgendaItem& item : items) {
        if (item.day())
            continue;
        if (!headed)
            column->addWidget(new AgendaDaySectionHeader(agenda::dayLabel(std::nullopt, tripDays), listColumn_));
        headed = true;
        column->addWidget(new AgendaCompactRow(item, state_, listColumn_));
    }
    column->addSpacing(std::max(24, kFloatingButtonClearance));
    // Takes up the spare height, so that a short list stays at the top.
    column->addStretch(1);
}

} // namespace orvello
