#include "app/features/todo/screens/todo_calendar_screen.h"

#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Fixed colours, the same in every theme. They are written alpha first, and QColor's constructor
// from a QRgb makes them opaque whatever the alpha says.
const QColor kOverdueRed(0xFFF44336);
const QColor kTeal(0xFF009688);
const QColor kGrey(0xFF9E9E9E);
const QColor kDarkRed(0xFFB71C1C);
const QColor kLightRed(0xFFFFEBEE);
const QColor kDarkGrey(0xFF424242);

// One box of the summary strip: the count large above its label, tinted in
// its colour. text() is the label.
class SummaryBox : public QAbstractButton {
public:
    SummaryBox(const QString& label, QColor colour, QWidget* parent)
        : QAbstractButton(parent)
        , colour_(std::move(colour))
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The count is a dynamic property, so it can be read from outside through QObject although the
    // class is local to this file. Setting one doesn't repaint the widget, hence the update().
    void setCount(int count)
    {
        setProperty("count", count);
        update();
    }
    void setColour(QColor colour)
    {
        colour_ = std::move(colour);
        update();
    }
    QSize sizeHint() const override { return QSize(72, 64); }

protected:
    // The two texts meet around the middle of the box. At the hinted height of 64 the box runs
    // from 1 to 63: the count sits at the bottom of the band 7 to 38, the label at the top of the
    // band 36 to 57.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(withAlpha(colour_, 0.35), 1));
        p.setBrush(withAlpha(colour_, underMouse() ? 0.16 : 0.10));
        p.drawRoundedRect(box, 10, 10);
        QFont figure = AppThemes::current().font;
        figure.setPixelSize(22);
        figure.setBold(true);
        p.setFont(figure);
        p.setPen(colour_);
        p.drawText(box.adjusted(0, 6, 0, -box.height() / 2 + 6), Qt::AlignHCenter | Qt::AlignBottom,
            QString::number(property("count").toInt()));
        QFont label = AppThemes::current().font;
        label.setPixelSize(12);
        label.setWeight(QFont::DemiBold);
        p.setFont(label);
        p.drawText(box.adjusted(0, box.height() / 2 + 4, 0, -6), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    QColor colour_;
};

// Up to two lines of `text` in `width`, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, qreal width)
{
    // The layout decides where the first line breaks; the second takes the rest of the text and
    // elides it, so a long title ends in an ellipsis and isn't just cut after two lines.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        // The text ran out, so a short title gives a single line.
        if (!line.isValid())
            break;
        // This must come before the line's extent is read: the layout fills a line when its width
        // is set.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            const QFontMetricsF metrics(font);
            // Everything from the start of this line goes in, not the part the layout fitted, or
            // there would be nothing to elide.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

// Today's colour comes from the theme at the time of the call, so it follows a theme change on the
// next paint. Later dates leave the switch for the grey at the end.
QColor dueColour(CalendarDueTone tone)
{
    switch (tone) {
    case CalendarDueTone::past:
        return kOverdueRed;
    case CalendarDueTone::today:
        return AppThemes::current().colors.primary;
    case CalendarDueTone::later:
        break;
    }
    return kGrey;
}

} // namespace

// ---- Day cell ----

CalendarDayCell::CalendarDayCell(QDate day, bool isToday, bool selected, QList<QColor> dots, bool more, QWidget* parent)
    : QAbstractButton(parent)
    , day_(day)
    , today_(isToday)
    , selected_(selected)
    , dots_(std::move(dots))
    , more_(more)
{
    setObjectName(u"calendarDay"_s);
    // paintEvent draws the number from text(), so this is what shows in the cell.
    setText(QString::number(day.day()));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
}

// Draws the background, the number and the dots, in that order, since each goes over the one
// before. The shape is a rounded square centred in the cell: a cell 60 by 44 gives a side of 40,
// with its left edge at 10 and its top at 2.
void CalendarDayCell::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min<qreal>(width(), height()) - 4;
    const QRectF disc(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    // Selected wins over today, and today over the hover tint, so one background at most is drawn.
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.primary);
        p.drawRoundedRect(disc, 8, 8);
    } else if (today_) {
        p.setPen(QPen(colors.primary, 1.5));
        p.setBrush(colors.primaryContainer);
        // Pulled in by half the 1.5 pen width, so the outline stays within the square.
        p.drawRoundedRect(disc.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceContainerHigh);
        p.drawRoundedRect(disc, 8, 8);
    }
    QFont number = AppThemes::current().font;
    number.setPixelSize(13);
    number.setBold(selected_ || today_);
    p.setFont(number);
    p.setPen(selected_ ? QColor(Qt::white) : today_ ? colors.onPrimaryContainer : colors.onSurface);
    // The number keeps to the upper part to leave room for the dots. In a 40 square starting at 2
    // it has 5 to 27, and the dots lie at 32 to 37.
    const QRectF numberBox(disc.left(), disc.top() + 3, disc.width(), disc.height() * 0.55);
    p.drawText(numberBox, Qt::AlignCenter, text());

    // The row width below assumes at least one dot; without any, the plus isn't drawn either.
    if (dots_.isEmpty())
        return;
    constexpr qreal kDot = 5;
    constexpr qreal kGap = 2;
    QFont plus = AppThemes::current().font;
    plus.setPixelSize(9);
    plus.setBold(true);
    const qreal plusWidth = more_ ? QFontMetricsF(plus).horizontalAdvance(u"+"_s) + kGap : 0;
    // Three dots take 3 x 5 plus 2 x 2, so 19, and the row starts 9.5 left of the centre. The plus
    // counts towards the width, which keeps dots and plus centred together.
    const qreal rowWidth = dots_.size() * kDot + (dots_.size() - 1) * kGap + plusWidth;
    qreal x = disc.center().x() - rowWidth / 2;
    const qreal y = disc.bottom() - kDot - 5;
    p.setPen(Qt::NoPen);
    for (const QColor& dot : dots_) {
        p.setBrush(dot);
        p.drawEllipse(QRectF(x, y, kDot, kDot));
        // This also steps past the last dot, so the plus starts one gap after it.
        x += kDot + kGap;
    }
    if (more_) {
        p.setFont(plus);
        p.setPen(selected_ ? QColor(Qt::white) : kGrey);
        // Taller than a dot by 4 above and 4 below, so the plus has room and is centred on the
        // dots.
        p.drawText(QRectF(x, y - 4, plusWidth + 2, kDot + 8), Qt::AlignLeft | Qt::AlignVCenter, u"+"_s);
    }
}

// ---- Task row ----

CalendarTaskRow::CalendarTaskRow(CalendarEntry entry, QWidget* parent)
    : QAbstractButton(parent)
    , entry_(std::move(entry))
{
    setObjectName(u"calendarTaskRow"_s);
    // The title is there for callers that read text(); paintEvent takes it from entry_.
    setText(entry_.task.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Gives the detail line as plain text. It picks the date as paintEvent does, the due date before
// the start date, and the two must be kept in step. The time is made local before its day is
// taken: 23:30 UTC already falls on the next day one hour east.
QString CalendarTaskRow::detailText() const
{
    QString text = entry_.listName;
    const TodoTask& task = entry_.task;
    if (task.completeByDate)
        text += u" \u00B7 \u2691 "_s + TodoCalendarState::shortDayLabel(task.completeByDate->toLocalTime().date());
    else if (task.startByDate)
        text += u" \u00B7 \u25B6 "_s + TodoCalendarState::shortDayLabel(task.startByDate->toLocalTime().date());
    return text;
}

// updateAgenda fixes each row at this height, so two title lines and the detail line have to fit
// in 62.
QSize CalendarTaskRow::sizeHint() const { return QSize(320, 62); }

// Works inwards from both edges: the colour bar on the left, the symbols on the right, and the
// texts in what remains between them. The text block is then centred by its measured height, which
// depends on whether the title takes one line or two.
void CalendarTaskRow::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppThemes::current();
    const TodoTask& task = entry_.task;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse())
        p.fillRect(rect(), theme.colors.surfaceContainerHigh);
    const QColor listColour = QColor::fromRgba(static_cast<QRgb>(entry_.listColor));
    p.fillRect(QRectF(16, 10, 4, height() - 20), listColour);

    // The right-hand symbols first, so the texts know their room.
    qreal right = width() - 16;
    const QColor statusColour = QColor::fromRgba(todoStatusColor(task.status));
    const QIcon status = orvello::icon(todoStatusIcon(task.status), statusColour);
    status.paint(&p, QRect(int(right - 20), (height() - 20) / 2, 20, 20));
    // A symbol of 20 and a gap of 6. In a row 400 wide the texts end at 358 with the status alone
    // and at 332 with a priority as well, leaving them 328 or 302 from the left edge at 30.
    right -= 26;
    if (task.priority) {
        const QIcon priority = orvello::icon(todoPriorityIcon(*task.priority), QColor::fromRgba(todoPriorityColor(*task.priority)));
        priority.paint(&p, QRect(int(right - 20), (height() - 20) / 2, 20, 20));
        right -= 26;
    }

    const qreal left = 30;
    // Never below 40, so a very narrow row still gives the text layout a usable width.
    const qreal width = std::max<qreal>(40, right - left);
    QFont titleFont = theme.font;
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::Medium);
    const QStringList lines = twoLines(task.title, titleFont, width);
    const QFontMetricsF titleMetrics(titleFont);
    QFont detailFont = theme.font;
    detailFont.setPixelSize(12);
    const QFontMetricsF detailMetrics(detailFont);
    const qreal blockHeight = lines.size() * titleMetrics.height() + 2 + detailMetrics.height();
    qreal y = (height() - blockHeight) / 2;
    p.setFont(titleFont);
    p.setPen(theme.colors.onSurface);
    for (const QString& line : lines) {
        // Drawing at a point places the baseline there, so the ascent is added to the top of the
        // line.
        p.drawText(QPointF(left, y + titleMetrics.ascent()), line);
        y += titleMetrics.height();
    }
    y += 2;

    // The list's name muted, then the date in its due colour.
    p.setFont(detailFont);
    qreal x = left;
    const qreal baseline = y + detailMetrics.ascent();
    // A long list name gives way to the date: with 302 to share it is elided at about 181. A
    // shorter one takes just its own width, and the date follows directly.
    const QString name = detailMetrics.elidedText(entry_.listName, Qt::ElideRight, width * 0.6);
    p.setPen(theme.colors.onSurfaceVariant);
    p.drawText(QPointF(x, baseline), name);
    x += detailMetrics.horizontalAdvance(name);
    // Stays empty for a task without dates, and the line then ends after the list's name.
    std::optional<QDateTime> shown;
    QString glyph;
    QColor colour = theme.colors.onSurfaceVariant;
    if (task.completeByDate) {
        shown = task.completeByDate;
        glyph = u"flag"_s;
        // The day is read on each paint, so a row moves from today's colour to the overdue one
        // when it is repainted after midnight. A start date has no such tone and stays muted.
        colour = dueColour(TodoCalendarState::dueTone(*task.completeByDate, Clock::now().toLocalTime().date()));
    } else if (task.startByDate) {
        shown = task.startByDate;
        glyph = u"play_arrow"_s;
    }
    if (shown) {
        const QString dot = u" \u00B7 "_s;
        p.drawText(QPointF(x, baseline), dot);
        x += detailMetrics.horizontalAdvance(dot);
        p.setPen(colour);
        p.setFont(iconFont(13));
        p.drawText(QPointF(x, baseline + 1), iconGlyph(glyph));
        // A fixed step past the symbol, not a measured one.
        x += 15;
        p.setFont(detailFont);
        p.drawText(QPointF(x, baseline), TodoCalendarState::shortDayLabel(shown->toLocalTime().date()));
    }
}

// ---- The screen ----

TodoCalendarScreen::TodoCalendarScreen(QWidget* parent)
    : TodoCalendarScreen(makeTodoCalendarBackend(), parent)
{
}

// The order matters. build() connects the month buttons to state_, so that must exist first, and
// refreshView() uses the widgets build() makes. The call at the end sets the first page without
// waiting for a signal.
TodoCalendarScreen::TodoCalendarScreen(std::unique_ptr<TodoCalendarBackend> backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TodoCalendarScreen"_s);
    state_ = new TodoCalendarState(std::move(backend), this);
    state_->setBannerHandler([](QString text) { BannerQueue::instance().show(text); });
    build();
    connect(state_, &TodoCalendarState::changed, this, &TodoCalendarScreen::refreshView);
    refreshView();
}

TodoCalendarScreen::~TodoCalendarScreen() = default;

// build() gives these to the header. The words describe the strip, the dots and the tapping of
// dates, so a change to any of those needs one here.
std::vector<HelpSection> TodoCalendarScreen::helpSections()
{
    return {
        {u"calendar_month"_s, u"Calendar View"_s,
            u"Tasks from all your lists are placed on the calendar by their start and due dates. Colour-coded dots "
            u"indicate priority \u2014 red for Critical, down to grey for Low."_s},
        {u"insights"_s, u"Summary Strip"_s,
            u"The strip at the top shows task counts across four categories \u2014 Overdue, Today, This Week, and "
            u"Undated \u2014 so you can see your workload at a glance."_s},
        {u"filter_alt"_s, u"Filtering by Date"_s,
            u"Tap any date on the calendar to filter the task list below to that specific day. Tap the same date "
            u"again to clear the filter and see all tasks."_s},
        {u"view_agenda"_s, u"Upcoming & Overdue Sections"_s,
            u"Scroll below the calendar to find tasks grouped into Overdue, Today, and Upcoming sections across all "
            u"your lists."_s},
    };
}

void TodoCalendarScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    refresh_ = new QToolButton;
    refresh_->setObjectName(u"refreshButton"_s);
    // The header's strip sits on the brand gradient in every theme.
    refresh_->setIcon(icon(u"refresh"_s, Qt::white));
    refresh_->setIconSize(QSize(22, 22));
    refresh_->setAutoRaise(true);
    refresh_->setToolTip(u"Refresh"_s);
    // refreshView disables the button while the state is loading, so clicks in that time don't
    // start another load.
    connect(refresh_, &QToolButton::clicked, this,
        [this] { runInBackground(state_->load(), u"TodoCalendarState.load"_s); });

    AppHeaderOptions options;
    options.title = u"Task Calendar"_s;
    options.actions = {refresh_};
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new Spinner(loading);
    spinner->setObjectName(u"calendarSpinner"_s);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    // Added first, so the spinner is page 0 and the content page 1; refreshView and showsSpinner
    // go by these numbers.
    body_->addWidget(loading);

    auto* content = new QWidget(body_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(content);
    strip->setObjectName(u"summaryStrip"_s);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(12, 10, 12, 6);
    stripRow->setSpacing(8);
    // The order is shared by position with the colours below and with the counts in updateStrip,
    // so a box added or moved here must be added or moved in both.
    const std::array<std::pair<QString, CalendarFilter>, 4> boxes = {{{u"Overdue"_s, CalendarFilter::overdue},
        {u"Today"_s, CalendarFilter::today}, {u"This week"_s, CalendarFilter::thisWeek},
        {u"Undated"_s, CalendarFilter::undated}}};
    const std::array<QColor, 4> colours = {kOverdueRed, AppThemes::current().colors.primary, kTeal, kGrey};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto* box = new SummaryBox(boxes[i].first, colours[i], strip);
        // Copied for the click handler, which runs long after `boxes` has gone.
        const CalendarFilter filter = boxes[i].second;
        connect(box, &QAbstractButton::clicked, this, [this, filter] { state_->tapFilter(filter); });
        stripRow->addWidget(box);
        boxes_ << box;
    }
    // The counts, the month and the agenda share one bounded column; the
    // agenda scrolls with its bar at the window's edge.
    column->addWidget(boundedColumn(strip, PageWidth::List, content));
    column->addWidget(boundedColumn(buildGrid(content), PageWidth::List, content));
    column->addWidget(new Divider(content));

    agenda_ = new QScrollArea(content);
    agenda_->setObjectName(u"calendarAgenda"_s);
    agenda_->setFrameShape(QFrame::NoFrame);
    agenda_->setWidgetResizable(true);
    agenda_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    agendaContent_ = new QWidget;
    agendaColumn_ = new QVBoxLayout(agendaContent_);
    agendaColumn_->setContentsMargins(0, 0, 0, 12);
    agendaColumn_->setSpacing(0);
    // The stretch keeps a short agenda at the top. It has to stay the last item, because
    // updateAgenda clears what stands before it and inserts there.
    agendaColumn_->addStretch(1);
    agenda_->setWidget(boundedColumn(agendaContent_, PageWidth::List));

    noUpcoming_ = new QWidget(content);
    noUpcoming_->setObjectName(u"noUpcomingTasks"_s);
    auto* empty = new QVBoxLayout(noUpcoming_);
    empty->addStretch(1);
    empty->addWidget(iconLabel(u"task_alt"_s, 56, AppThemes::current().colors.onSurfaceVariant, noUpcoming_), 0,
        Qt::AlignHCenter);
    auto* emptyText = new QLabel(u"No upcoming tasks"_s, noUpcoming_);
    emptyText->setAlignment(Qt::AlignCenter);
    setTextTone(emptyText, TextTone::muted);
    empty->addWidget(emptyText);
    empty->addStretch(1);

    // The agenda and the empty message have the same stretch and take turns: updateAgenda hides
    // one of them, and a hidden widget takes no room in the layout.
    column->addWidget(agenda_, 1);
    column->addWidget(noUpcoming_, 1);
    body_->addWidget(content);
    layout->addWidget(body_, 1);
}

// Makes the month bar, the row of weekday initials and an empty day grid. The cells change with
// the month, so updateGrid puts them in.
QWidget* TodoCalendarScreen::buildGrid(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    grid->setObjectName(u"monthGrid"_s);
    auto* column = new QVBoxLayout(grid);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(2);

    auto* top = new QHBoxLayout;
    const QColor iconColour = AppThemes::current().colors.onSurfaceVariant;
    previous_ = new QToolButton(grid);
    previous_->setObjectName(u"previousMonth"_s);
    previous_->setIcon(icon(u"chevron_left"_s, iconColour));
    previous_->setAutoRaise(true);
    previous_->setToolTip(u"Previous month"_s);
    connect(previous_, &QToolButton::clicked, state_, &TodoCalendarState::previousMonth);
    next_ = new QToolButton(grid);
    next_->setObjectName(u"nextMonth"_s);
    next_->setIcon(icon(u"chevron_right"_s, iconColour));
    next_->setAutoRaise(true);
    next_->setToolTip(u"Next month"_s);
    connect(next_, &QToolButton::clicked, state_, &TodoCalendarState::nextMonth);
    month_ = new QLabel(grid);
    month_->setObjectName(u"monthLabel"_s);
    month_->setAlignment(Qt::AlignCenter);
    setTextStyle(month_, TextRole::titleMedium);
    top->addWidget(previous_);
    top->addWidget(month_, 1);
    top->addWidget(next_);
    column->addLayout(top);

    auto* initials = new QHBoxLayout;
    initials->setSpacing(0);
    // The week starts on Monday. The column of a day in updateGrid counts from here, so another
    // first day would need a change in the leading blanks as well.
    for (const QString& initial : {u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s, u"S"_s}) {
        auto* label = new QLabel(initial, grid);
        label->setAlignment(Qt::AlignCenter);
        setTextStyle(label, TextRole::labelSmall);
        setTextTone(label, TextTone::muted);
        initials->addWidget(label, 1);
    }
    column->addLayout(initials);

    // A widget of its own for the days, so that clearing its layout leaves the month bar and the
    // initials alone.
    days_ = new QWidget(grid);
    dayGrid_ = new QGridLayout(days_);
    dayGrid_->setContentsMargins(0, 0, 0, 0);
    dayGrid_->setSpacing(0);
    // Equal shares, as the initials above have, so every day stands under its letter.
    for (int c = 0; c < 7; ++c)
        dayGrid_->setColumnStretch(c, 1);
    column->addWidget(days_);
    return grid;
}

// Runs at construction and after every change of the state. While loading it stops at the spinner
// page, and the strip, the grid and the agenda keep their old contents behind it.
void TodoCalendarScreen::refreshView()
{
    const bool loading = state_->isLoading();
    refresh_->setEnabled(!loading);
    body_->setCurrentIndex(loading ? 0 : 1);
    if (loading)
        return;
    updateStrip();
    updateGrid();
    updateAgenda();
}

void TodoCalendarScreen::updateStrip()
{
    // In the order of the boxes made in build(), since they are matched by index.
    const std::array<int, 4> counts
        = {state_->overdueCount(), state_->todayCount(), state_->thisWeekCount(), state_->undatedCount()};
    for (qsizetype i = 0; i < boxes_.size(); ++i)
        static_cast<SummaryBox*>(boxes_[i])->setCount(counts[std::size_t(i)]);
}

// Builds the whole month anew, even when just the selection changed, since a cell's day, selection
// and dots are set in its constructor.
void TodoCalendarScreen::updateGrid()
{
    const QDate month = state_->focusedMonth();
    month_->setText(TodoCalendarState::monthLabel(month));
    // takeAt() hands over the layout item but leaves the widget a child of days_, so the two are
    // disposed of separately. The widget waits for the event loop, because the refresh may have
    // come from a click on that very cell.
    while (QLayoutItem* item = dayGrid_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const int blanks = TodoCalendarState::leadingBlanks(month);
    const std::optional<QDate> selected = state_->selectedDay();
    for (int d = 1; d <= month.daysInMonth(); ++d) {
        const QDate day(month.year(), month.month(), d);
        const QList<CalendarEntry> entries = state_->tasksForDay(day);
        const bool isSelected = selected && *selected == day;
        auto* cell = new CalendarDayCell(day, day == state_->today(), isSelected,
            TodoCalendarState::dotColors(entries, isSelected), TodoCalendarState::hasMoreDots(entries), days_);
        connect(cell, &QAbstractButton::clicked, state_, [this, day] { state_->tapDay(day); });
        // Counts grid places from 0, blanks included. In a month of 31 days with 2 blanks, day 1
        // has index 2, so row 0 and column 2, and day 31 has index 32, so row 4 and column 4.
        const int index = blanks + d - 1;
        dayGrid_->addWidget(cell, index / 7, index % 7);
    }
}

// Replaces the headers and rows with those of the current sections. Without sections the agenda
// gives way to the empty message.
void TodoCalendarScreen::updateAgenda()
{
    // Stops at one item to spare the stretch at the end. The rows go through deleteLater() as the
    // day cells do.
    while (agendaColumn_->count() > 1) {
        QLayoutItem* item = agendaColumn_->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<CalendarSection> sections = state_->sections();
    agenda_->setVisible(!sections.isEmpty());
    noUpcoming_->setVisible(sections.isEmpty());
    const ColorScheme& colors = AppThemes::current().colors;
    // The next free place before the stretch. Sections of 2 and 1 tasks give a header at 0, rows
    // at 1 and 2, a header at 3, a row at 4, and the stretch ends up at 5.
    int at = 0;
    for (const CalendarSection& section : sections) {
        auto* header = new QLabel(section.label, agendaContent_);
        header->setObjectName(u"sectionHeader"_s);
        const QColor fg = section.overdue ? kDarkRed : kDarkGrey;
        const QColor bg = section.overdue ? kLightRed : colors.surfaceContainerLow;
        // The rule names the object set just above, so the two must match or the header loses its
        // colours and padding.
        header->setStyleSheet(u"QLabel#sectionHeader { color: %1; background: %2; padding: 6px 16px; "
                              u"font-weight: 600; }"_s.arg(cssColor(fg), cssColor(bg)));
        agendaColumn_->insertWidget(at++, header);
        for (const CalendarEntry& entry : section.entries) {
            auto* row = new CalendarTaskRow(entry, agendaContent_);
            row->setFixedHeight(row->sizeHint().height());
            // The entry is captured by value, since `sections` ends with this call.
            connect(row, &QAbstractButton::clicked, this, [this, entry] { openList(entry); });
            agendaColumn_->insertWidget(at++, row);
        }
    }
}

// Opens the task's list, not the task: the page is given the list's id, name and colour.
void TodoCalendarScreen::openList(const CalendarEntry& entry)
{
    // The calendar does not reload on the way back: Refresh does.
    runInBackground(pushPage(new TodoListDetailScreen(entry.listId, entry.listName, entry.listColor)),
        u"TodoCalendarScreen.openList"_s);
}

// Reads the layout, not the children of days_: cells waiting for deletion are still children there
// but have left the layout. The result runs from the first day to the last, the order in which
// updateGrid adds them.
QList<CalendarDayCell*> TodoCalendarScreen::dayCells() const
{
    QList<CalendarDayCell*> cells;
    for (int i = 0; i < dayGrid_->count(); ++i)
        if (auto* cell = qobject_cast<CalendarDayCell*>(dayGrid_->itemAt(i)->widget()))
            cells << cell;
    return cells;
}

QStringList TodoCalendarScreen::sectionLabels() const
{
    QStringList labels;
    // Rows aren't labels and the stretch has no widget, so the cast gives null for both and leaves
    // the headers.
    for (int i = 0; i < agendaColumn_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(agendaColumn_->itemAt(i)->widget()))
            labels << label->text();
    return labels;
}

// Top to bottom across the sections, without their headers.
QList<CalendarTaskRow*> TodoCalendarScreen::taskRows() const
{
    QList<CalendarTaskRow*> rows;
    for (int i = 0; i < agendaColumn_->count(); ++i)
        if (auto* row = qobject_cast<CalendarTaskRow*>(agendaColumn_->itemAt(i)->widget()))
            rows << row;
    return rows;
}

// Asks isHidden() and not isVisible(), which would also be false whenever the screen itself isn't
// showing.
bool TodoCalendarScreen::showsNoUpcomingTasks() const { return !noUpcoming_->isHidden() && agenda_->isHidden(); }

bool TodoCalendarScreen::showsSpinner() const { return body_->currentIndex() == 0; }

void TodoCalendarScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget is shown again each time it comes back into view; the flag keeps that from loading
    // again, so later loads come from the refresh button.
    if (!started_) {
        started_ = true;
        runInBackground(state_->load(), u"TodoCalendarState.load"_s);
    }
}

} // namespace orvello
