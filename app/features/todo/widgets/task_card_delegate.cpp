/*
 * Draws each row of a task list as a card and turns clicks on it into signals or menus. contentOf
 * reads a row's model data into plain values and texts, and layoutFor turns those and a rectangle
 * into the rectangles of the card's parts and controls. sizeHint, paint, editorEvent and helpEvent
 * all go through layoutFor, so what is drawn, measured and clicked must change there together. A
 * press is remembered in the pressed fields until its release, which acts only if it matches. Rows
 * painted with a running timer are noted in running_, and a one-second ticker repaints them until
 * none is left.
 */
#include "app/features/todo/widgets/task_card_delegate.h"

#include "app/features/todo/widgets/task_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/painted_card.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

#include <algorithm>

namespace orvello {

namespace {

// Sizes in logical pixels.
constexpr int kOuterH = 10;
constexpr int kOuterV = 4;
// Width of the coloured band at the card's left edge; layoutFor adds it before placing the left
// column, so a wider band pushes the text to the right.
constexpr int kStrip = 5;
// Side of the square click area of a button. The glyphs are drawn smaller, at 20 to 26 pixels.
constexpr int kButton = 32;
// Height of the drag handle's area; its width is kButton, as it sits right under the status button
// or nowhere at all in selection mode.
constexpr int kHandle = 28;
// The text rows have fixed heights and don't follow the font's metrics. A larger pixel size in the
// font helpers below needs a larger height here too, or the text is cut.
constexpr int kTitleH = 22;
constexpr int kDescriptionH = 18;
constexpr int kChipH = 24;
constexpr int kLineH = 20;
constexpr int kBottomH = 36;
constexpr int kGap = 4;
constexpr int kPanelIndent = 28;
constexpr int kSubtaskH = 36;
// Added to kSubtaskH when the subtask has an assignee to show: 36 + 14 = 50 pixels for such a row,
// 36 for the others.
constexpr int kSubtaskAssigneeH = 14;
constexpr int kArrow = 28;
// Width that sizeHint reports, not the width a card is laid out for: that one comes from the view.
constexpr int kMinimumWidth = 240;

// The fixed tones the card uses whatever the theme, as its statuses and
// priorities do.
const QColor kGrey(0xFF9E9E9E);
// Tone of a subtask arrow that can't move its row any further; kGrey500 is the tone of one that
// can.
const QColor kGrey300(0xFFE0E0E0);
const QColor kGrey500(0xFF9E9E9E);
const QColor kBlueGrey(0xFF607D8B);
const QColor kGreen(0xFF4CAF50);
const QColor kRed(0xFFF44336);
const QColor kOrange(0xFFFF9800);

// Starts from the theme's font and overrides only size and weight, so a theme change reaches the
// card's texts at the next paint. Sizes are in pixels, like the layout constants they have to fit.
QFont textFont(int pixelSize, bool bold = false)
{
    QFont font = AppThemes::current().font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont titleFont(bool completed)
{
    QFont font = textFont(15, true);
    font.setStrikeOut(completed);
    return font;
}

QFont descriptionFont(bool completed)
{
    QFont font = textFont(12);
    font.setStrikeOut(completed);
    return font;
}

QFont chipFont() { return textFont(12); }

// fromRgba keeps the alpha byte of the stored colour, which QColor's plain QRgb constructor would
// ignore.
QColor statusColor(TodoStatus status) { return QColor::fromRgba(todoStatusColor(status)); }

// A chip's width: its icon, a gap, its text and the padding either side.
int chipWidth(const QString& text)
{
    // Every row's size asks for chip widths, thousands of times for a long
    // list: the metrics are made again only when the theme's font changes.
    static QFont font;
    // Empty until the first call. The test below needs this as well as the font comparison, since
    // a default-made font could happen to equal the chip font and leave no metrics to read.
    static std::optional<QFontMetrics> metrics;
    const QFont current = chipFont();
    if (!metrics || current != font) {
        font = current;
        metrics.emplace(font);
    }
    // Must agree with drawChip, which starts the text 28 pixels in (8 + 16 + 4) and gives it the
    // chip's width less 32. A text of 60 pixels makes a chip of 98, of which 66 are left for the
    // text, so it isn't cut.
    return 8 + 16 + 4 + metrics->horizontalAdvance(text) + 10;
}

// An outlined chip: an icon and a text in one colour.
void drawChip(QPainter* painter, const QRect& rect, const QString& iconName, const QString& text, const QColor& color)
{
    const AppTheme& theme = AppThemes::current();
    painter->setPen(QPen(withAlpha(color, 0.45), 1));
    painter->setBrush(withAlpha(color, 0.08));
    // Half a pixel in on each side puts the one-pixel outline on whole pixels, so it stays sharp
    // under antialiasing and inside the rectangle.
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), theme.components.chipRadius,
        theme.components.chipRadius);
    drawIconGlyph(painter, QRect(rect.left() + 8, rect.top(), 16, rect.height()), iconName, color, 15);
    painter->setFont(chipFont());
    painter->setPen(color);
    painter->drawText(QRect(rect.left() + 28, rect.top(), rect.width() - 32, rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text);
}

// An icon and a text without a frame. Unlike a chip, whose width follows its text, the line gets a
// fixed width, so a long text is shortened with an ellipsis. In a rectangle under 20 pixels wide
// the text's width is held at 0, not negative.
void drawLine(QPainter* painter, const QRect& rect, const QString& iconName, const QString& text, const QColor& color)
{
    drawIconGlyph(painter, QRect(rect.left(), rect.top(), 16, rect.height()), iconName, color, 15);
    const QFont font = textFont(12);
    painter->setFont(font);
    painter->setPen(color);
    const QRect textRect(rect.left() + 20, rect.top(), std::max(0, rect.width() - 20), rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
}

// For a quick status button the status is the one it would set; elsewhere it is the task's own or
// the default. A subtask of -1 marks a control that belongs to the card and not to a subtask row.
TaskCardHit hitOf(TaskCardControl control, const QRect& rect, TodoStatus status = TodoStatus::notStarted,
    int subtask = -1, bool enabled = true, const QString& toolTip = QString())
{
    TaskCardHit hit;
    hit.control = control;
    hit.rect = rect;
    hit.status = status;
    hit.subtask = subtask;
    hit.enabled = enabled;
    hit.toolTip = toolTip;
    return hit;
}

// layoutFor takes each subtask row's height from here, and sizeHint gets it through the layout, so
// a row that gains or loses its assignee changes the height of the whole item.
int subtaskRowHeight(const QString& assignee) { return kSubtaskH + (assignee.isEmpty() ? 0 : kSubtaskAssigneeH); }

// The option holds its widget as const, but the view has to be updated and remembered later, hence
// the cast. The result is null when there is no widget or it isn't an item view, and callers check
// for that.
QAbstractItemView* viewOf(const QStyleOptionViewItem& option)
{
    return qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
}

} // namespace

// Tells whether a control is drawn while the row has neither pointer nor focus. paint asks this
// for its bottom row; the status button, handle, box and subtask controls answer true and are
// drawn in other steps of paint.
bool TaskCardDelegate::shownAtRest(TaskCardControl control, const TaskCardContent& content)
{
    switch (control) {
    case TaskCardControl::timer:
        return content.timerRunning;
    case TaskCardControl::comments:
        return content.task.commentCount > 0;
    case TaskCardControl::quickStatus:
    case TaskCardControl::edit:
    case TaskCardControl::more:
        return false;
    case TaskCardControl::statusButton:
    case TaskCardControl::dragHandle:
    case TaskCardControl::selectBox:
    case TaskCardControl::subtaskRow:
    case TaskCardControl::subtaskUp:
    case TaskCardControl::subtaskDown:
        break;
    }
    return true;
}

// A negative subtask matches the first hit of that control whatever its row. The pointer leads
// into this layout's own controls, so it is good only while the layout lives and gets no more
// controls.
const TaskCardHit* TaskCardLayout::find(TaskCardControl control, int subtask) const
{
    for (const TaskCardHit& hit : controls)
        if (hit.control == control && (subtask < 0 || hit.subtask == subtask))
            return &hit;
    return nullptr;
}

// Needs its own search, because the quick status buttons share one control value and differ only
// in their status. The task's current status has no such button, so asking for it gives null.
const TaskCardHit* TaskCardLayout::quickStatus(TodoStatus status) const
{
    for (const TaskCardHit& hit : controls)
        if (hit.control == TaskCardControl::quickStatus && hit.status == status)
            return &hit;
    return nullptr;
}

// Two passes are needed because layoutFor adds each subtask row before its two arrows: a single
// pass would find the row first and the arrows could never be clicked. Null means that the point
// is on no control, though it may still be on the card.
const TaskCardHit* TaskCardLayout::at(const QPoint& point) const
{
    // The arrows sit on their subtask rows: the smaller target wins.
    for (const TaskCardHit& hit : controls)
        if (hit.control != TaskCardControl::subtaskRow && hit.rect.contains(point))
            return &hit;
    for (const TaskCardHit& hit : controls)
        if (hit.rect.contains(point))
            return &hit;
    return nullptr;
}

// Only sets the interval. paint starts the ticker when it draws a running timer, and tick stops
// it, so a list without running timers causes no wake-ups.
TaskCardDelegate::TaskCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &TaskCardDelegate::tick);
}

// These values go only into the parameters of the comments screen. Nothing drawn or measured
// depends on them, so no repaint or new layout is asked for.
void TaskCardDelegate::setList(const QString& listId, const QString& listName, qint64 listColor)
{
    listId_ = listId;
    listName_ = listName;
    listColor_ = listColor;
}

void TaskCardDelegate::setMemberLabels(const TodoMemberLabels& labels)
{
    // Equal labels stop here, as the signal below makes the views measure their rows again.
    if (labels == labels_)
        return;
    labels_ = labels;
    // A subtask's assignee line comes and goes with its label, so the rows
    // may change height: the views lay themselves out again.
    emit sizeHintChanged(QModelIndex());
}

// Gathers all that the card needs from the model and the clock in one go. One instant serves the
// tracked time and both overdue tests, so they can't disagree within a paint.
TaskCardContent TaskCardDelegate::contentOf(const QModelIndex& index) const
{
    TaskCardContent c;
    c.task = index.data(TaskRoles::Task).value<TodoTask>();
    c.muted = index.data(TaskRoles::Muted).toBool();
    c.selectionMode = index.data(TaskRoles::SelectionMode).toBool();
    c.selected = index.data(TaskRoles::Selected).toBool();
    c.moves = index.data(TaskRoles::Moves).toInt();
    const TodoTask& task = c.task;
    const QDateTime now = Clock::now();
    c.timerRunning = task.timerStartedAt.has_value();
    // While the timer runs, the time shown is worked out from the start instant at each call,
    // which is why repainting the row is enough to make it advance.
    c.shownSeconds = c.timerRunning ? task.liveTrackedSeconds(now) : task.trackedSeconds;
    // Against the present instant, not today's date: a date stored as the
    // start of a day is overdue from that moment on.
    const bool open = task.status != TodoStatus::completed;
    if (task.startByDate) {
        c.startText = QStringLiteral("Start by ") + formatTaskDate(*task.startByDate);
        c.startOverdue = open && *task.startByDate < now;
    }
    if (task.completeByDate) {
        c.dueText = QStringLiteral("Due ") + formatTaskDate(*task.completeByDate);
        c.dueOverdue = open && *task.completeByDate < now;
    }
    // A task with neither tracked time nor an estimate leaves timeText empty, and layoutFor then
    // gives it no chip and no height. With an estimate alone the chip shows zero time before the
    // slash.
    if (c.shownSeconds > 0 || task.estimatedMinutes) {
        c.timeText = formatTaskDuration(c.shownSeconds);
        if (task.estimatedMinutes)
            c.timeText += QStringLiteral(" / ") + formatTaskMinutes(*task.estimatedMinutes);
    }
    if (task.assignedTo)
        c.assigneeText = labelOf(labels_, *task.assignedTo).value_or(QStringLiteral("Unknown"));
    if (task.recurrence)
        c.recurrenceText = task.recurrence->description();
    // Unlike the card's own assignee, a subtask's unknown member shows
    // nothing: the row has no room for a guess.
    for (const TodoSubtask& subtask : task.subtasks) {
        // An unassigned subtask and one with an unknown member both end as an empty string. One
        // entry is added for each subtask even so, because layoutFor and paint look the names up
        // by the subtask's position.
        const std::optional<QString> label
            = subtask.assignedTo ? labelOf(labels_, *subtask.assignedTo) : std::optional<QString>();
        c.subtaskAssignees.append(label.value_or(QString()));
    }
    // In selection mode the subtasks are hidden, so their rows and arrows get no click areas and
    // the items become shorter.
    c.showsPanel = !task.subtasks.isEmpty() && !c.selectionMode;
    return c;
}

// Places the parts from top to bottom, with y as the next free line. Parts without content keep a
// null rectangle, which paint tests with isValid before it reads optional values. QRect's right
// and bottom are inclusive, hence the + 1 and - 1 below. For a row 400 wide at x 0 the card spans
// 10 to 389 and the text 61 to 377, 317 pixels.
TaskCardLayout TaskCardDelegate::layoutFor(const QRect& rect, const TaskCardContent& c) const
{
    TaskCardLayout l;
    const TodoTask& task = c.task;
    const int left = rect.left() + kOuterH;
    const int right = rect.right() - kOuterH;
    const int top = rect.top() + kOuterV;
    const int leftColumn = left + kStrip + 6;
    const int mainLeft = leftColumn + kButton + 8;
    const int mainRight = right - 12;
    // Held at 0 so that a very narrow view gives empty text areas and not negative widths.
    const int mainWidth = std::max(0, mainRight - mainLeft + 1);

    // The select box takes the status button's place and the drag handle goes. paint relies on
    // this same choice when it looks the controls up without a null check.
    if (c.selectionMode) {
        l.controls.push_back(hitOf(TaskCardControl::selectBox, QRect(leftColumn, top + 8, kButton, kButton)));
    } else {
        l.controls.push_back(hitOf(TaskCardControl::statusButton, QRect(leftColumn, top + 8, kButton, kButton),
            task.status, -1, true, QStringLiteral("Change status")));
        l.controls.push_back(hitOf(TaskCardControl::dragHandle, QRect(leftColumn, top + 8 + kButton, kButton, kHandle)));
    }

    int y = top + 10;
    l.title = QRect(mainLeft, y, mainWidth, kTitleH);
    y += kTitleH;
    // paint reads the description on the strength of this test: a valid rectangle means that the
    // text is there and not empty.
    if (task.description && !task.description->isEmpty()) {
        l.description = QRect(mainLeft, y, mainWidth, kDescriptionH);
        y += kDescriptionH;
    }
    if (task.priority) {
        y += kGap;
        l.priority = QRect(mainLeft, y, chipWidth(todoPriorityLabel(*task.priority)), kChipH);
        y += kChipH;
    }
    if (task.recurrence) {
        y += kGap;
        l.recurrence = QRect(mainLeft, y, mainWidth, kLineH);
        y += kLineH;
    }
    if (!c.startText.isEmpty() || !c.dueText.isEmpty()) {
        y += kGap;
        int x = mainLeft;
        if (!c.startText.isEmpty()) {
            l.startChip = QRect(x, y, std::min(mainWidth, chipWidth(c.startText)), kChipH);
            // right() is the last pixel inside the chip, so + 1 steps past it and 6 is the gap. A
            // chip 150 wide at 61 ends at 210, and the due chip may start at 217.
            x = l.startChip.right() + 1 + 6;
        }
        if (!c.dueText.isEmpty()) {
            const int width = std::min(mainWidth, chipWidth(c.dueText));
            // The two chips share a line while both fit, else the due one
            // wraps under the other.
            if (x != mainLeft && x + width - 1 > mainRight) {
                // With text from 61 to 377 and x at 217, a due chip of 170 would end at 386, so it
                // goes back to 61 and down by 24 + 4 = 28 pixels. Without a start chip x is still
                // mainLeft and no wrap is tried, since the width was already limited.
                x = mainLeft;
                y += kChipH + kGap;
            }
            l.dueChip = QRect(x, y, width, kChipH);
        }
        y += kChipH;
    }
    if (!c.timeText.isEmpty()) {
        y += kGap;
        l.time = QRect(mainLeft, y, chipWidth(c.timeText), kChipH);
        y += kChipH;
    }
    if (!c.assigneeText.isEmpty()) {
        y += kGap;
        l.assignee = QRect(mainLeft, y, mainWidth, kLineH);
        y += kLineH;
    }
    y += kGap;
    // Centres the 32-pixel buttons in the 36-pixel row, 2 pixels from its top and bottom.
    const int buttonTop = y + (kBottomH - kButton) / 2;
    int x = mainLeft - 6;
    l.controls.push_back(hitOf(TaskCardControl::timer, QRect(x, buttonTop, kButton, kButton), task.status, -1, true,
        c.timerRunning ? QStringLiteral("Stop timer") : QStringLiteral("Start timer")));
    x += kButton;
    // The task's current status is left out and the buttons close up, so a button's place alone
    // doesn't tell its status; the hit carries it.
    for (const TodoStatus status : kTodoStatuses) {
        if (status == task.status)
            continue;
        l.controls.push_back(hitOf(TaskCardControl::quickStatus, QRect(x, buttonTop, kButton, kButton), status, -1, true,
            todoStatusLabel(status)));
        x += kButton;
    }
    // The right group is placed from the edge inwards: more, then edit, then comments. With right
    // at 389 they start at 354, 322 and 286, and more ends at 385, 4 pixels short of the edge.
    int r = right - 4 - kButton + 1;
    l.controls.push_back(hitOf(TaskCardControl::more, QRect(r, buttonTop, kButton, kButton), task.status, -1, true,
        QStringLiteral("More actions")));
    r -= kButton;
    l.controls.push_back(hitOf(TaskCardControl::edit, QRect(r, buttonTop, kButton, kButton)));
    r -= kButton + 4;
    // Four pixels wider than the other buttons, to give the count badge room at the right; paint
    // takes the same 4 off again when it places the icon.
    l.controls.push_back(hitOf(TaskCardControl::comments, QRect(r, buttonTop, kButton + 4, kButton), task.status, -1,
        true, QStringLiteral("Comments")));
    y += kBottomH + 6;

    const int leftBottom = top + 8 + kButton + kHandle + 8;
    // The card must hold both the text column and the left column. With only a title the text side
    // needs 10 + 22 + 4 + 36 + 6 = 78 pixels and the left side 8 + 32 + 28 + 8 = 76, so taller
    // buttons or handles would soon decide the height.
    const int cardBottom = std::max(y, leftBottom);
    l.card = QRect(left, top, right - left + 1, cardBottom - top);
    l.strip = QRect(left, top, kStrip, l.card.height());

    if (c.showsPanel) {
        const int panelLeft = left + kPanelIndent;
        const int panelRight = right - 8;
        int rowTop = l.card.bottom() + 1;
        const int count = static_cast<int>(task.subtasks.size());
        for (int i = 0; i < count; ++i) {
            const int height = subtaskRowHeight(c.subtaskAssignees.value(i));
            const QRect row(panelLeft, rowTop, panelRight - panelLeft + 1, height);
            l.subtaskRows.push_back(row);
            // The row goes in before its arrows and lies under them; at() depends on skipping rows
            // in its first pass. The number i is a position in task.subtasks, which editorEvent
            // uses to find the subtask.
            l.controls.push_back(hitOf(TaskCardControl::subtaskRow, row, task.status, i));
            // Centred in the 36-pixel title part, 4 pixels down, so the arrows stay level with the
            // title even in a row made taller by an assignee.
            const int arrowTop = row.top() + (kSubtaskH - kArrow) / 2;
            const QRect down(row.right() - 4 - kArrow + 1, arrowTop, kArrow, kArrow);
            const QRect up(down.left() - kArrow, arrowTop, kArrow, kArrow);
            // The first row can't go up and the last can't go down. Their arrows stay as hits that
            // are off, so a click on one is swallowed and doesn't fall through to toggle the
            // subtask.
            l.controls.push_back(hitOf(TaskCardControl::subtaskUp, up, task.status, i, i > 0));
            l.controls.push_back(hitOf(TaskCardControl::subtaskDown, down, task.status, i, i + 1 < count));
            rowTop += height;
        }
        // rowTop is now just past the last row, so the height is the sum of the rows. With the
        // card's bottom at 81 and rows of 36 and 50, rowTop is 168 and the height 168 - 81 - 1 =
        // 86.
        l.panel = QRect(panelLeft, l.card.bottom() + 1, panelRight - panelLeft + 1, rowTop - l.card.bottom() - 1);
    }
    return l;
}

// The height depends on the width, because the date chips may wrap, so the layout is run for the
// real viewport width. The option's own rectangle serves when there is no view, and 400 when
// neither gives a usable width.
QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int width = option.rect.width();
    if (const QAbstractItemView* view = viewOf(option))
        width = view->viewport()->width();
    if (width <= 0)
        width = 400;
    // A height of 0 does no harm: layoutFor reads only the left, right and top of the rectangle
    // and works out the bottom itself. For a bare title the card's bottom is 81, and the hint is
    // 81 + 1 + 4 = 86.
    const TaskCardLayout l = layoutFor(QRect(0, 0, width, 0), index);
    const int bottom = l.panel.isValid() ? l.panel.bottom() : l.card.bottom();
    // The list stretches each row to its viewport; asking for the whole
    // width would bring a horizontal scroll bar once the vertical one
    // takes its share.
    return QSize(kMinimumWidth, bottom + 1 + kOuterV);
}

// Draws from back to front: the subtask panel, the card frame, the strip, then the texts and
// buttons. The layout comes from the same calls as in editorEvent, so the areas drawn are the
// areas that take clicks.
void TaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = AppThemes::current();
    const TaskCardContent c = contentOf(index);
    const TaskCardLayout l = layoutFor(option.rect, c);
    const TodoTask& task = c.task;
    const bool completed = task.status == TodoStatus::completed;

    // Painting is what enrols a row for the ticker, so rows out of sight cost nothing and join
    // again when they scroll back into view. The view is part of the test because the same index
    // may be shown in more than one view.
    if (c.timerRunning) {
        QAbstractItemView* view = viewOf(option);
        const bool known = std::any_of(running_.begin(), running_.end(),
            [&](const Running& r) { return r.view == view && r.index == index; });
        if (view && !known)
            running_.push_back({view, QPersistentModelIndex(index)});
        if (!ticker_.isActive())
            ticker_.start();
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The panel first, so the card's lower edge lies over its top.
    if (l.panel.isValid()) {
        QPainterPath panel;
        // Raised by 12 pixels so that the panel reaches under the card's rounded lower corners;
        // without it the background would show through there. Only the drawing is raised, not the
        // click areas.
        const QRectF p = QRectF(l.panel).adjusted(0, -12, 0, 0);
        const qreal radius = 10;
        panel.moveTo(p.topLeft());
        panel.lineTo(p.topRight());
        panel.lineTo(p.right(), p.bottom() - radius);
        panel.quadTo(p.bottomRight(), QPointF(p.right() - radius, p.bottom()));
        panel.lineTo(p.left() + radius, p.bottom());
        panel.quadTo(p.bottomLeft(), QPointF(p.left(), p.bottom() - radius));
        panel.closeSubpath();
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.colors.surfaceContainerLow);
        painter->drawPath(panel);
        // A thin line down the panel's left side, ended 6 pixels early because the corner curves
        // away there.
        painter->fillRect(QRect(l.panel.left(), l.panel.top(), 2, l.panel.height() - 6), theme.colors.outlineVariant);

        for (int i = 0; i < static_cast<int>(l.subtaskRows.size()); ++i) {
            const TodoSubtask& subtask = task.subtasks.at(i);
            const QRect row = l.subtaskRows.at(static_cast<std::size_t>(i));
            const QRect line(row.left(), row.top(), row.width(), kSubtaskH);
            drawIconGlyph(painter, QRect(line.left() + 10, line.top(), 24, kSubtaskH),
                subtask.completed ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                subtask.completed ? kGreen : kGrey, 20);
            const TaskCardHit* up = l.find(TaskCardControl::subtaskUp, i);
            const TaskCardHit* down = l.find(TaskCardControl::subtaskDown, i);
            const int textLeft = line.left() + 40;
            // up is used without a null check because layoutFor adds both arrows for each row in
            // subtaskRows. The title stops 4 pixels before the up arrow.
            const int textRight = up->rect.left() - 4;
            QFont font = textFont(13);
            font.setStrikeOut(subtask.completed);
            painter->setFont(font);
            painter->setPen(subtask.completed ? theme.colors.onSurfaceVariant : theme.colors.onSurface);
            const QString assignee = c.subtaskAssignees.value(i);
            // With an assignee the title's area shrinks to 28 pixels and the text sits at its
            // bottom, and the name starts 29 pixels below the row's top. Without one the title is
            // centred in the full 36.
            const QRect titleRect(textLeft, line.top(), std::max(0, textRight - textLeft),
                assignee.isEmpty() ? kSubtaskH : kSubtaskH - 8);
            painter->drawText(titleRect, Qt::AlignLeft | (assignee.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom),
                QFontMetrics(font).elidedText(subtask.title, Qt::ElideRight, titleRect.width()));
            if (!assignee.isEmpty()) {
                const QRect who(textLeft, titleRect.bottom() + 2, titleRect.width(), kSubtaskAssigneeH + 4);
                drawIconGlyph(painter, QRect(who.left(), who.top(), 14, who.height()), QStringLiteral("person"),
                    theme.colors.primary, 12);
                const QFont small = textFont(11);
                painter->setFont(small);
                painter->setPen(theme.colors.primary);
                const QRect whoText(who.left() + 16, who.top(), std::max(0, who.width() - 16), who.height());
                painter->drawText(whoText, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(assignee, Qt::ElideRight, whoText.width()));
            }
            drawIconGlyph(
                painter, up->rect, QStringLiteral("keyboard_arrow_up"), up->enabled ? kGrey500 : kGrey300, 20);
            drawIconGlyph(painter, down->rect, QStringLiteral("keyboard_arrow_down"),
                down->enabled ? kGrey500 : kGrey300, 20);
        }
    }

    // The card with its strip, clipped to the card's rounded shape.
    const QPainterPath card = paintCardFrame(painter, l.card);
    // The clip must end with the strip: this inner save and restore keeps it from cutting what is
    // drawn afterwards, while the outer pair gives the painter back to the view as it came.
    painter->save();
    painter->setClipPath(card);
    // A selected card shows the theme's primary colour in place of its status, but only in
    // selection mode; a leftover selected flag outside it changes nothing.
    const QColor stripColor = c.selectionMode && c.selected ? theme.colors.primary : statusColor(task.status);
    painter->fillRect(l.strip, stripColor);
    painter->restore();

    const QColor iconColor = theme.components.icon;
    if (c.selectionMode) {
        const QRect box = l.find(TaskCardControl::selectBox)->rect;
        drawIconGlyph(painter, box,
            c.selected ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
            c.selected ? theme.colors.primary : iconColor, 24);
    } else {
        drawIconGlyph(painter, l.find(TaskCardControl::statusButton)->rect, todoStatusIcon(task.status),
            statusColor(task.status), 26);
        drawIconGlyph(painter, l.find(TaskCardControl::dragHandle)->rect, QStringLiteral("drag_indicator"), kGrey, 22);
    }

    const QFont title = titleFont(completed);
    painter->setFont(title);
    painter->setPen(completed ? kGrey : theme.colors.onSurface);
    painter->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(title).elidedText(task.title, Qt::ElideRight, l.title.width()));
    if (l.description.isValid()) {
        const QFont font = descriptionFont(completed);
        painter->setFont(font);
        painter->setPen(kGrey);
        QString text = *task.description;
        // The description has a single line, so line breaks become spaces before the text is
        // measured and shortened. This works on a copy and the task keeps its breaks.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->drawText(l.description, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(text, Qt::ElideRight, l.description.width()));
    }
    if (l.priority.isValid()) {
        drawChip(painter, l.priority, todoPriorityIcon(*task.priority), todoPriorityLabel(*task.priority),
            QColor::fromRgba(todoPriorityColor(*task.priority)));
    }
    if (l.recurrence.isValid())
        drawLine(painter, l.recurrence, QStringLiteral("repeat"), c.recurrenceText, kBlueGrey);
    if (l.startChip.isValid())
        drawChip(painter, l.startChip, QStringLiteral("play_arrow"), c.startText, c.startOverdue ? kRed : kGrey);
    if (l.dueChip.isValid())
        drawChip(painter, l.dueChip, QStringLiteral("flag"), c.dueText, c.dueOverdue ? kRed : kGrey);
    if (l.time.isValid())
        drawChip(painter, l.time, QStringLiteral("timer"), c.timeText, c.timerRunning ? kGreen : kBlueGrey);
    if (l.assignee.isValid())
        drawLine(painter, l.assignee, QStringLiteral("person"), c.assigneeText, kBlueGrey);

    // The bottom row's buttons come with the pointer or the focus. What
    // tells the task's state stays: a running timer, and the comments
    // button while it carries a count.
    const bool actions = rowShowsActions(option);
    // Goes through all the hits, but the default branch passes over those drawn above or in the
    // panel.
    for (const TaskCardHit& hit : l.controls) {
        if (!actions && !shownAtRest(hit.control, c))
            continue;
        switch (hit.control) {
        case TaskCardControl::timer:
            drawIconGlyph(painter, hit.rect,
                c.timerRunning ? QStringLiteral("pause_circle_filled") : QStringLiteral("play_circle_outline"),
                c.timerRunning ? kGreen : kGrey, 24);
            break;
        case TaskCardControl::quickStatus:
            drawIconGlyph(painter, hit.rect, todoStatusIcon(hit.status), withAlpha(kGrey, 0.35), 22);
            break;
        case TaskCardControl::comments: {
            drawIconGlyph(
                painter, hit.rect.adjusted(0, 0, -4, 0), QStringLiteral("chat_bubble_outline"), iconColor, 20);
            if (task.commentCount > 0) {
                const QString count = QString::number(task.commentCount);
                const QFont font = textFont(10, true);
                // Never narrower than its height of 16, so with the corner radius of 8 a single
                // digit sits in a circle and longer counts stretch it to a pill. A count 20 pixels
                // wide gives a badge of 28.
                const int width = std::max(16, QFontMetrics(font).horizontalAdvance(count) + 8);
                const QRect badge(hit.rect.right() - width + 1, hit.rect.top() + 1, width, 16);
                painter->setPen(Qt::NoPen);
                painter->setBrush(theme.colors.error);
                painter->drawRoundedRect(badge, 8, 8);
                painter->setFont(font);
                painter->setPen(theme.colors.onError);
                painter->drawText(badge, Qt::AlignCenter, count);
            }
            break;
        }
        case TaskCardControl::edit:
            drawIconGlyph(painter, hit.rect, QStringLiteral("edit"), iconColor, 20);
            break;
        case TaskCardControl::more:
            drawIconGlyph(painter, hit.rect, QStringLiteral("more_vert"), iconColor, 20);
            break;
        default:
            break;
        }
    }
    painter->restore();
}

// Asks for a repaint of each row still counting and drops the rest. The list is built anew so that
// nothing is erased during the loop. update only schedules a paint, so paint can't add to running_
// while the loop is reading it.
void TaskCardDelegate::tick()
{
    // Only rows still drawn with a running timer stay: the others get
    // their final value from the screen's next snapshot.
    std::vector<Running> still;
    for (const Running& r : running_) {
        // The view may have been destroyed, or the row removed from the model, since the row was
        // last painted.
        if (!r.view || !r.index.isValid())
            continue;
        const QRect rect = r.view->visualRect(r.index);
        // A row scrolled out of the viewport is dropped here and enrols again by being painted.
        if (!rect.intersects(r.view->viewport()->rect()))
            continue;
        // The model is asked afresh, since the timer may have been stopped after the row was
        // enrolled.
        if (!r.index.data(TaskRoles::Task).value<TodoTask>().timerStartedAt)
            continue;
        r.view->viewport()->update(rect);
        still.push_back(r);
    }
    running_ = std::move(still);
    if (running_.empty())
        ticker_.stop();
}

// Offers every status, the current one too, unlike the quick buttons. The menu stays open while
// the model goes on changing, so it holds a persistent index, which follows its row when it moves
// and turns invalid when the row is removed; a choice made after that does nothing.
QMenu* TaskCardDelegate::statusMenu(const QModelIndex& index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("taskStatusMenu"));
    const QPersistentModelIndex row(index);
    for (const TodoStatus status : kTodoStatuses) {
        QAction* action = menu->addAction(icon(todoStatusIcon(status), statusColor(status)), todoStatusLabel(status));
        connect(action, &QAction::triggered, this, [this, row, status] {
            if (row.isValid())
                emit statusChosen(row, status);
        });
    }
    return menu;
}

// Builds the menu from the row's state at the moment of opening. Its entries only emit
// actionRequested; nothing here changes the task.
QMenu* TaskCardDelegate::actionsMenu(const QModelIndex& index, QWidget* parent)
{
    const TaskCardContent c = contentOf(index);
    const QPersistentModelIndex row(index);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("taskActionsMenu"));
    // Makes the handler for one entry. The row's validity is tested when the entry is chosen and
    // not when the menu is built, as the row may be gone by then.
    const auto hand = [this, row](TaskCardAction action) {
        return [this, row, action] {
            if (row.isValid())
                emit actionRequested(row, action);
        };
    };
    struct Move {
        int flag;
        const char* text;
        const char* iconName;
        TaskCardAction action;
    };
    // The order here is the order in the menu. Each flag is one bit of the model's Moves value, so
    // a row offers any mix of the four, and an entry whose bit is not set is left out instead of
    // greyed.
    const Move moves[] = {
        {TaskMove::moveTop, "Move to top", "vertical_align_top", TaskCardAction::moveTop},
        {TaskMove::moveUp, "Move up", "arrow_upward", TaskCardAction::moveUp},
        {TaskMove::moveDown, "Move down", "arrow_downward", TaskCardAction::moveDown},
        {TaskMove::moveBottom, "Move to bottom", "vertical_align_bottom", TaskCardAction::moveBottom},
    };
    QFont small = menu->font();
    small.setPixelSize(12);
    bool anyMove = false;
    for (const Move& move : moves) {
        if (!(c.moves & move.flag))
            continue;
        QAction* action = menu->addAction(icon(QString::fromLatin1(move.iconName)), QString::fromLatin1(move.text));
        action->setFont(small);
        connect(action, &QAction::triggered, this, hand(move.action));
        anyMove = true;
    }
    // Without this test a task that can't be moved would have a menu that begins with a separator.
    if (anyMove)
        menu->addSeparator();
    connect(menu->addAction(icon(QStringLiteral("drive_file_move")), QStringLiteral("Move to list")),
        &QAction::triggered, this, hand(TaskCardAction::moveToList));
    // The only sign of a mute on the card.
    if (c.task.startByDate || c.task.completeByDate) {
        QAction* mute = c.muted
            ? menu->addAction(icon(QStringLiteral("notifications_off"), kOrange), QStringLiteral("Unmute reminders"))
            : menu->addAction(icon(QStringLiteral("notifications")), QStringLiteral("Mute reminders"));
        connect(mute, &QAction::triggered, this, hand(TaskCardAction::mute));
    }
    connect(menu->addAction(icon(QStringLiteral("content_copy")), QStringLiteral("Copy task")), &QAction::triggered,
        this, hand(TaskCardAction::copy));
    connect(menu->addAction(icon(QStringLiteral("archive")), QStringLiteral("Archive")), &QAction::triggered, this,
        hand(TaskCardAction::archive));
    TwoLineMenuEntry remove;
    remove.objectName = QStringLiteral("taskDeleteEntry");
    remove.iconName = QStringLiteral("delete");
    remove.title = QStringLiteral("Delete");
    remove.destructive = true;
    connect(addTwoLineMenuRow(menu, remove), &QAction::triggered, this, hand(TaskCardAction::remove));
    return menu;
}

// The bottom row's commands as menu entries, for use without aiming at the small buttons. They
// follow the same rules as the buttons: the timer entry names what it will do, and the current
// status is left out.
std::vector<RowAction> TaskCardDelegate::rowActions(const QModelIndex& index)
{
    const TaskCardContent c = contentOf(index);
    const QPersistentModelIndex row(index);
    std::vector<RowAction> out;
    const auto add = [&](const QString& name, const QString& text, const QIcon& glyph, std::function<void()> run) {
        RowAction action;
        action.objectName = name;
        action.text = text;
        action.icon = glyph;
        // Every command is wrapped in the row test here, so the lambdas passed to add can emit
        // without testing again.
        action.run = [row, run = std::move(run)] {
            if (row.isValid())
                run();
        };
        out.push_back(std::move(action));
    };
    add(QStringLiteral("taskTimerEntry"), c.timerRunning ? QStringLiteral("Stop timer") : QStringLiteral("Start timer"),
        c.timerRunning ? icon(QStringLiteral("pause_circle_filled"), kGreen) : icon(QStringLiteral("play_circle_outline")),
        [this, row] { emit actionRequested(row, TaskCardAction::toggleTimer); });
    for (const TodoStatus status : kTodoStatuses) {
        if (status == c.task.status)
            continue;
        add(QStringLiteral("taskStatusEntry_") + todoStatusStoredName(status), todoStatusLabel(status),
            icon(todoStatusIcon(status), statusColor(status)), [this, row, status] { emit statusChosen(row, status); });
    }
    add(QStringLiteral("taskCommentsEntry"), QStringLiteral("Comments"), icon(QStringLiteral("chat_bubble_outline")),
        [this, row] { openComments(row); });
    add(QStringLiteral("taskEditEntry"), QStringLiteral("Edit task"), icon(QStringLiteral("edit")),
        [this, row] { emit actionRequested(row, TaskCardAction::edit); });
    return out;
}

// Joins the card's own menu and the bottom row's commands, and replaces the object name that
// actionsMenu gave, so the two menus can be told apart.
QMenu* TaskCardDelegate::contextMenu(const QModelIndex& index, QWidget* parent)
{
    QMenu* menu = actionsMenu(index, parent);
    menu->setObjectName(QStringLiteral("taskContextMenu"));
    // Taken before anything is added, so it still marks where the card's own entries begin; the
    // separator goes right in front of it. value(0) gives null for an empty menu, where
    // actions().at(0) would fail.
    QAction* first = menu->actions().value(0);
    addRowActions(menu, rowActions(index), first);
    if (first)
        menu->insertSeparator(first);
    return menu;
}

void TaskCardDelegate::installRowActions(QAbstractItemView* view)
{
    // The callbacks are handed to an object made for the view, which may call them after the
    // delegate is gone. The guarded pointer turns null then, and they give no menu and no keys.
    const QPointer<TaskCardDelegate> self(this);
    new RowActionsView(
        view,
        [self](const QModelIndex& index, QWidget* parent) -> QMenu* {
            return self ? self->contextMenu(index, parent) : nullptr;
        },
        [self](const QModelIndex& index) {
            std::vector<RowAction> keys;
            if (!self)
                return keys;
            // The menu's "Delete", from the keyboard: it asks first, as
            // the menu's does.
            RowAction remove;
            remove.shortcut = QKeySequence(Qt::Key_Delete);
            const QPersistentModelIndex row(index);
            // Both tests are repeated here, since the delegate or the row can disappear between
            // the making of this action and the key press.
            remove.run = [self, row] {
                if (self && row.isValid())
                    emit self->actionRequested(row, TaskCardAction::remove);
            };
            keys.push_back(std::move(remove));
            return keys;
        });
}

// Shows the menu without waiting for it, so the caller returns at once; the menu deletes itself
// when it closes. The rectangle is in the viewport's coordinates, as the layout's hits are, so it
// is mapped from the viewport and not from the view's outer frame. Without a widget it is taken as
// a screen position.
void TaskCardDelegate::popup(QMenu* menu, const QWidget* view, const QRect& at)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    openMenu_ = menu;
    const QWidget* host = view;
    if (const auto* itemView = qobject_cast<const QAbstractItemView*>(view))
        host = itemView->viewport();
    menu->popup(host ? host->mapToGlobal(at.bottomLeft()) : at.bottomLeft());
}

// Copies all that the screen needs before the background work starts, so later changes to the row,
// the labels or the list don't affect it.
void TaskCardDelegate::openComments(const QModelIndex& index)
{
    const TodoTask task = index.data(TaskRoles::Task).value<TodoTask>();
    QStringList memberIds;
    for (const TodoMemberLabel& entry : labels_)
        memberIds.append(entry.uid);
    QVariantMap params;
    params.insert(QStringLiteral("listId"), listId_);
    params.insert(QStringLiteral("listName"), listName_);
    params.insert(QStringLiteral("memberIds"), memberIds);
    params.insert(QStringLiteral("taskId"), task.id);
    params.insert(QStringLiteral("taskTitle"), task.title);
    params.insert(QStringLiteral("colorValue"), listColor_);
    // The lambda has no captures and takes the parameters by value on purpose. A coroutine's
    // arguments live in its own frame until it ends, while captures belong to the lambda object,
    // which is gone after this statement though the coroutine may still be waiting.
    runInBackground(
        [](QVariantMap p) -> QCoro::Task<> {
            const QString screen = screens::kTodoTaskComments;
            static_cast<void>(co_await ScreenRegistry::instance().push(screen, std::move(p)));
        }(std::move(params)),
        QStringLiteral("TaskCardDelegate.openComments"));
}

// Handles the left button only. A press records the control, the subtask and the row; the release
// acts if it finds them again, so sliding off a button before letting go cancels the click. The
// result is whether the event was used: outside the card and its panel it is false.
bool TaskCardDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const TaskCardContent c = contentOf(index);
    const TaskCardLayout l = layoutFor(option.rect, c);
    const QPoint pos = mouse->position().toPoint();
    const TaskCardHit* hit = l.at(pos);
    const bool onCard = l.card.contains(pos) || l.panel.contains(pos);

    // In a quick second click Qt sends a double click in place of the press. Treating it as a
    // press lets the second click act too, so fast clicking on a subtask toggles it each time.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        pressed_.reset();
        pressedSubtask_ = -1;
        pressedIndex_ = index;
        if (hit) {
            pressed_ = hit->control;
            pressedSubtask_ = hit->subtask;
            if (hit->control == TaskCardControl::dragHandle && type == QEvent::MouseButtonPress) {
                // A drag begins on the press, so the remembered control is cleared first: the
                // release that follows must not count as a click on the handle.
                pressed_.reset();
                emit dragRequested(index);
            }
        }
        return onCard;
    }

    // A release: it acts only on the control its press landed on.
    const bool same = hit && pressed_ && *pressed_ == hit->control && pressedSubtask_ == hit->subtask
        && pressedIndex_ == QPersistentModelIndex(index);
    // Tests the row and not the control, for clicks on the card's bare areas. It has to be worked
    // out before pressedIndex_ is cleared below.
    const bool pressedOnCard = pressedIndex_ == QPersistentModelIndex(index);
    pressed_.reset();
    pressedIndex_ = QPersistentModelIndex();
    if (!onCard)
        return false;
    // In selection mode the whole card works as a check box: a click beside the controls toggles
    // it if it was also pressed on this row. In normal mode such a click is used up without
    // effect.
    if (!hit) {
        if (c.selectionMode && pressedOnCard)
            emit actionRequested(index, TaskCardAction::toggleSelection);
        return true;
    }
    if (!same)
        return true;
    const QWidget* view = option.widget;
    switch (hit->control) {
    case TaskCardControl::statusButton:
        popup(statusMenu(index, const_cast<QWidget*>(view)), view, hit->rect);
        break;
    // Reached after a double click, which remembers the handle but starts no drag.
    case TaskCardControl::dragHandle:
        break;
    case TaskCardControl::selectBox:
        emit actionRequested(index, TaskCardAction::toggleSelection);
        break;
    case TaskCardControl::timer:
        emit actionRequested(index, TaskCardAction::toggleTimer);
        break;
    case TaskCardControl::quickStatus:
        emit statusChosen(index, hit->status);
        break;
    case TaskCardControl::comments:
        openComments(index);
        break;
    case TaskCardControl::edit:
        emit actionRequested(index, TaskCardAction::edit);
        break;
    case TaskCardControl::more:
        popup(actionsMenu(index, const_cast<QWidget*>(view)), view, hit->rect);
        break;
    case TaskCardControl::subtaskRow:
        // The position is valid because the hit comes from a layout made from this same content a
        // few lines above. The signal carries the subtask's id, which still fits if the order
        // changes.
        emit subtaskToggled(index, c.task.subtasks.at(hit->subtask).id);
        break;
    case TaskCardControl::subtaskUp:
        // A click on an arrow that is off ends here without a signal. From position 2 the signal
        // says 2 to 1.
        if (hit->enabled)
            emit subtaskMoved(index, hit->subtask, hit->subtask - 1);
        break;
    case TaskCardControl::subtaskDown:
        // The list's convention: the new place counts positions before the
        // row is taken out, so one step down is two on.
        if (hit->enabled)
            emit subtaskMoved(index, hit->subtask, hit->subtask + 2);
        break;
    }
    return true;
}

// Finds the control under the pointer from the same layout as a click does. The edit button, the
// drag handle, the select box and the subtask controls carry no text, so for them, as for bare
// areas, an empty text is passed on.
bool TaskCardDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const TaskCardLayout l = layoutFor(option.rect, index);
    const TaskCardHit* hit = l.at(event->pos());
    showCardToolTip(event, view, hit ? hit->toolTip : QString(), hit ? hit->rect : QRect());
    return true;
}

// Returns a changed copy and leaves the given list as it was, so the caller can still compare or
// go back. An id that isn't found gives an equal list, and if several subtasks share the id, each
// of them is flipped.
QList<TodoSubtask> toggledSubtasks(const QList<TodoSubtask>& subtasks, const QString& subtaskId)
{
    QList<TodoSubtask> result = subtasks;
    for (TodoSubtask& subtask : result)
        if (subtask.id == subtaskId)
            subtask.completed = !subtask.completed;
    return result;
}

} // namespace orvello
