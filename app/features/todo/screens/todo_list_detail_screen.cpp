/*
 * Builds the screen of one to-do list: header, status filters, a stack with either the cards or an
 * empty message, a selection bar and a floating add button. The data sits in a state object, whose
 * signals refresh the header, bars and page, while a model feeds the cards from the same state.
 * Input travels the other way: signals from the list and its delegate become calls on the state,
 * with coroutines run in the background. When the state needs an answer, it calls prompts that
 * open sheets or dialogs. The state has its prompts before the first show event starts it.
 */
#include "app/features/todo/screens/todo_list_detail_screen.h"

#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/screens/todo_archived_tasks_screen.h"
#include "app/features/todo/screens/todo_calendar_screen.h"
#include "app/features/todo/widgets/task_card_delegate.h"
#include "app/features/todo/widgets/task_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Marks a drag as one of this view's rows. The drag and drop handlers below turn away data without
// this format, so files or text dragged in from elsewhere are ignored.
const QString kRowMime = u"application/x-orvello-task-row"_s;

QLabel* sheetHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    setTextStyle(heading, TextRole::titleMedium);
    // The text style sets the font through the style sheet, so the weight goes there too.
    heading->setStyleSheet(u"font-weight: 700;"_s);
    heading->setContentsMargins(16, 8, 16, 8);
    return heading;
}

QPushButton* sheetRow(const QIcon& rowIcon, const QString& text, QWidget* parent)
{
    auto* row = new QPushButton(rowIcon, text, parent);
    setButtonVariant(row, ButtonVariant::text);
    row->setIconSize(QSize(20, 20));
    row->setStyleSheet(u"text-align: left; padding: 12px 16px;"_s);
    row->setCursor(Qt::PointingHandCursor);
    return row;
}

// The colour arrives as a 64-bit number and the cast keeps its low 32 bits as alpha, red, green
// and blue, so 0xFFFF0000 gives an opaque red dot.
QIcon colourDot(qint64 argb)
{
    QPixmap dot(20, 20);
    // A new pixmap's content is undefined, so the corners around the circle have to be cleared
    // first.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(static_cast<QRgb>(argb)));
    painter.drawEllipse(QRectF(0, 0, 20, 20));
    return QIcon(dot);
}

// Joins words for a sentence: "A", "B" and "C" become "A, B or C", and "A" and "B" become "A or
// B".
QString joinedOr(const QStringList& items)
{
    // Handles none and one apart: an empty list gives an empty string, where last() below would
    // need at least one item, and a single item comes back without "or".
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(u", "_s) + u" or "_s + items.last();
}

} // namespace

// ---- The list view ----

TaskListView::TaskListView(QWidget* parent)
    : BoundedView<QListView>(PageWidth::List, parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Has to come after setDragDropMode, which switches dragging on for the DragDrop mode.
    setDragEnabled(false); // only the handle starts a drag
    // Picked tasks are kept in the state as ids, not in Qt's selection model, so the view's own
    // selection stays off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards may differ in height, so the view must ask for each row's size instead of reusing the
    // first one's.
    setUniformItemSizes(false);
    // Without tracking, mouse moves are delivered only while a button is held, and the delegate
    // would get no plain hover movement.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    // Cards take the view's width; nothing scrolls sideways.
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Runs a whole drag. exec() does not return until the card is dropped or the drag is cancelled, so
// a drop on this view emits rowDropped between dragBegan and dragFinished. dragFinished follows a
// cancelled drag too, which lets the receiver end its dragging state in both cases.
void TaskListView::startRowDrag(int row)
{
    auto* mime = new QMimeData;
    // The row travels as decimal text, so row 12 is sent as "12" and dropEvent reads it back with
    // toInt.
    mime->setData(kRowMime, QByteArray::number(row));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const QModelIndex at = model() ? model()->index(row, 0) : QModelIndex();
    // visualRect is in viewport coordinates, hence the grab from the viewport. Without a valid
    // index the drag still runs, only without a picture of the card.
    if (at.isValid())
        drag->setPixmap(viewport()->grab(visualRect(at)));
    emit dragBegan();
    drag->exec(Qt::MoveAction);
    emit dragFinished();
}

// Returns the gap a drop falls into, from 0 to the row count, counted with the dragged card still
// in its place. Over row 2, the upper half gives 2 and the lower half gives 3.
int TaskListView::dropPosition(const QPoint& pos) const
{
    const QModelIndex at = indexAt(pos);
    // A point on no card counts as the end: with five rows it gives 5. Without a model the answer
    // is 0.
    if (!at.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect rect = visualRect(at);
    return pos.y() < rect.center().y() ? at.row() : at.row() + 1;
}

void TaskListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kRowMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is not called, so the format is tested again here for each move, with the same
// answer as on entry.
void TaskListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(kRowMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Only announces the move and leaves the model alone, since the base class is not called. Dragging
// row 1 onto the lower half of row 3 emits rowDropped(1, 4), and the new order is up to the
// receiver.
void TaskListView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(kRowMime)) {
        event->ignore();
        return;
    }
    bool ok = false;
    const int from = event->mimeData()->data(kRowMime).toInt(&ok);
    event->acceptProposedAction();
    // If the payload is not a number, the drop counts as handled but nothing is emitted.
    if (ok)
        emit rowDropped(from, dropPosition(event->position().toPoint()));
}

// ---- Sheets ----

MutePickerSheet::MutePickerSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"mutePickerSheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(sheetHeading(u"Mute reminders for\u2026"_s, this));
    column->addWidget(new Divider(this));
    const QIcon bell = icon(u"notifications_off"_s, AppThemes::current().colors.onSurfaceVariant);
    for (const MuteChoice& choice : muteChoices()) {
        QPushButton* row = sheetRow(bell, choice.label, this);
        // The lambda takes a plain qint64 because the choice is only a loop variable. The pickMute
        // prompt reads the same type back and turns it into seconds.
        const qint64 seconds = choice.duration.count();
        connect(row, &QPushButton::clicked, this, [this, seconds] {
            // The enclosing sheet is looked up at the press, as this widget is built before it is
            // put into one. Outside a sheet the press does nothing.
            if (BottomSheet* sheet = BottomSheet::of(this))
                sheet->finishWith(QVariant::fromValue(seconds));
        });
        column->addWidget(row);
        rows_.append(row);
    }
}

MoveToListSheet::MoveToListSheet(const QList<TodoListSummary>& targets, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"moveToListSheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(sheetHeading(u"Move to list"_s, this));
    column->addWidget(new Divider(this));
    // Each row answers with its list's id, not its name, so two lists with the same name stay
    // distinct. Without targets the sheet shows just its heading.
    for (const TodoListSummary& target : targets) {
        QPushButton* row = sheetRow(colourDot(target.colorValue), target.name, this);
        // Copied for the lambda, since the list of targets need not exist any more when the row is
        // pressed.
        const QString id = target.id;
        connect(row, &QPushButton::clicked, this, [this, id] {
            if (BottomSheet* sheet = BottomSheet::of(this))
                sheet->finishWith(id);
        });
        column->addWidget(row);
        rows_.append(row);
    }
}

// ---- The screen ----

TodoListDetailScreen::TodoListDetailScreen(QString listId, QString listName, qint64 listColor, QWidget* parent)
    : TodoListDetailScreen(
          std::move(listId), std::move(listName), listColor, makeTodoListDetailBackend(), parent)
{
}

// The order matters: the model reads the state, build() uses both, and the two update methods
// touch widgets that build() creates. The state is a child of the screen and is destroyed with it.
// Loading does not begin here but in the first showEvent.
TodoListDetailScreen::TodoListDetailScreen(QString listId, QString listName, qint64 listColor,
    std::unique_ptr<TodoListDetailBackend> backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TodoListDetailScreen"_s);
    state_ = new TodoListDetailState(std::move(listId), std::move(listName), listColor, std::move(backend), this);
    state_->setPrompts(prompts());
    model_ = new TodoTaskListModel(state_, this);
    build();
    connect(state_, &TodoListDetailState::chromeChanged, this, &TodoListDetailScreen::updateChrome);
    connect(state_, &TodoListDetailState::tasksChanged, this, &TodoListDetailScreen::updateBody);
    // Member labels reach the cards through the delegate, not the model, so no dataChanged
    // announces them and the viewport has to be repainted by hand.
    connect(state_, &TodoListDetailState::memberLabelsChanged, this,
        [this] { delegate_->setMemberLabels(state_->memberLabels()); list_->viewport()->update(); });
    // Nothing has signalled yet, so the chip texts, bar visibility and page are set once by hand.
    updateChrome();
    updateBody();
}

TodoListDetailScreen::~TodoListDetailScreen() = default;

// Priority and status names are taken from the same label functions as elsewhere, so the help
// follows a renamed or added value without an edit here.
std::vector<HelpSection> TodoListDetailScreen::helpSections()
{
    QStringList priorities;
    for (TodoPriority priority : kTodoPriorities)
        priorities.append(todoPriorityLabel(priority));
    QStringList statuses;
    for (TodoStatus status : kTodoStatuses)
        statuses.append(todoStatusLabel(status));
    // The text promises "from the most urgent to the least", so kTodoPriorities has to stay in
    // that order for the help to be right.
    const QString priorityText = u"Tasks can be marked "_s + joinedOr(priorities)
        + u", from the most urgent to the least. Priority is shown as a colour-coded chip on the card."_s;
    const QString statusText = u"Tap the status icon on the left of any card to change it: "_s + joinedOr(statuses)
        + u". Completing a task stops its timer and schedules the next recurrence if applicable."_s;
    return {
        {u"add_task"_s, u"Adding a Task"_s,
            u"Tap + to add a task. Fill in the title and optionally a description, priority, start/due dates, "
            u"estimated time, subtasks and a recurrence rule."_s},
        {u"priority_high"_s, u"Priority Levels"_s, priorityText},
        {u"event"_s, u"Dates"_s,
            u"Set a \"to be started by\" date and a \"to be completed by\" date. Overdue dates are highlighted in "
            u"red."_s},
        {u"timer"_s, u"Time Tracking"_s,
            u"Tap the play button on a task card to start the built-in timer. Elapsed time updates live. Tap pause "
            u"to stop and save it. Time is tracked cumulatively across sessions."_s},
        {u"hourglass_empty"_s, u"Estimated Time"_s,
            u"Set a time estimate in hours and minutes when creating or editing a task. The time chip shows tracked "
            u"time vs estimate (e.g. 25m / 1h)."_s},
        {u"checklist"_s, u"Subtasks"_s,
            u"Add a checklist of sub-items to any task. Subtasks appear directly on the card and can be ticked off "
            u"without opening the edit dialog."_s},
        {u"repeat"_s, u"Recurring Tasks"_s,
            u"Toggle \"Recurring task\" when creating or editing a task to set a repeat schedule \u2014 daily, "
            u"weekly, monthly or yearly with a configurable interval. Completing a recurring task automatically "
            u"creates the next occurrence."_s},
        {u"chat_bubble_outline"_s, u"Comments & Voice Notes"_s,
            u"Tap the speech bubble icon to open the comments screen. Type a comment, tap the microphone to dictate "
            u"using voice-to-text, or tap the audio icon to record a voice note that is stored and played back "
            u"inline."_s},
        {u"flag"_s, u"Task Status"_s, statusText},
        {u"drag_handle"_s, u"Reordering"_s,
            u"Drag the drag-handle icon to reorder tasks manually. Use the \u25B2\u25BC arrows for precise "
            u"single-step moves."_s},
        {u"more_vert"_s, u"More Actions"_s,
            u"Tap \u22EE on a task card to access Mute reminders, Archive and Delete. Archived tasks are hidden "
            u"from the main list but can be restored via the archive icon in the header."_s},
    };
}

// Makes the callbacks through which the state asks the user something. For the pickers an empty
// optional means that the sheet was dismissed or the screen is gone, so no choice was made.
TodoListDetailPrompts TodoListDetailScreen::prompts()
{
    TodoListDetailPrompts prompts;
    // Captures of a coroutine lambda live in the function object, not in the coroutine frame. The
    // prompts below therefore read self before their first co_await and not after it; an addition
    // that needs the screen later should copy the pointer into a local first.
    const QPointer<TodoListDetailScreen> self(this);
    prompts.pickMute = [self]() -> QCoro::Task<std::optional<std::chrono::seconds>> {
        if (!self)
            co_return std::nullopt;
        auto* content = new MutePickerSheet;
        const std::optional<QVariant> value = co_await showBottomSheet(content);
        // Accepts only a value that can be read as a number: a row that sent 3600 becomes 3600
        // seconds, and a dismissed sheet becomes "no choice".
        if (!value || !value->canConvert<qint64>())
            co_return std::nullopt;
        co_return std::chrono::seconds(value->toLongLong());
    };
    prompts.pickMoveTarget = [self](QList<TodoListSummary> targets) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        auto* content = new MoveToListSheet(targets);
        const std::optional<QVariant> value = co_await showBottomSheet(content);
        if (!value)
            co_return std::nullopt;
        co_return value->toString();
    };
    prompts.confirmDelete = [self](TodoTask task) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Move to Recently Deleted"_s;
        options.message = u"\""_s + task.title
            + u"\" will be moved to Recently Deleted and permanently removed after 14 days."_s;
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        // If the screen is gone, the dialog is asked for without a parent instead of with a
        // dangling one.
        options.parent = self ? self->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.confirmUnmuteAll = [self](QDateTime end) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Reminders muted"_s;
        options.message = u"All task reminders are muted until "_s + formatTaskDate(end) + u".\n\nUnmute now?"_s;
        options.confirmText = u"Unmute all"_s;
        options.cancelText = u"Keep muted"_s;
        options.parent = self ? self->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    // Called by the state's importCsv once a file is parsed; tasks are created only if this
    // returns true.
    prompts.confirmImport = [self](QString listName, TodoImportResult result) -> QCoro::Task<bool> {
        QWidget* parent = self ? self->window() : nullptr;
        co_return co_await showTodoImportPreview(parent, std::move(listName), std::move(result));
    };
    return prompts;
}

// Creates the widgets once, from top to bottom, since the layout keeps the order in which they are
// added. Texts, checks and visibility that depend on the state are mostly left to updateChrome and
// updateBody, which must therefore run afterwards.
void TodoListDetailScreen::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildHeader();

    filterBar_ = new QScrollArea(this);
    filterBar_->setObjectName(u"statusFilterBar"_s);
    auto* scroll = static_cast<QScrollArea*>(filterBar_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(8, 6, 8, 6);
    chips->setSpacing(6);
    // updateChrome fills the chips by position, so this order must match that of the state's
    // filterChips(). The empty entry stands for no status filter.
    const std::array<std::optional<TodoStatus>, 4> statuses = {
        std::nullopt, TodoStatus::notStarted, TodoStatus::inProgress, TodoStatus::completed};
    for (const std::optional<TodoStatus>& status : statuses) {
        auto* chip = new FilterChip(QString(), chipRow);
        chip->setObjectName(status ? u"filter_"_s + todoStatusStoredName(*status) : u"filter_all"_s);
        connect(chip, &QAbstractButton::clicked, this, [this, status] { state_->tapFilter(status); });
        chips->addWidget(chip);
        chips_.append(chip);
    }
    chips->addStretch(1);
    // The chips start where the cards below them do.
    scroll->setWidget(boundedColumn(chipRow, PageWidth::List));
    // Measured after the loop, when the row holds its chips; on an empty row the hint would be too
    // small. A hint of 44 gives a bar 48 high.
    scroll->setFixedHeight(chipRow->sizeHint().height() + 4);
    layout_->addWidget(filterBar_);

    // Holds two pages, the empty message and the card list; updateBody decides which one is in
    // front.
    body_ = new QStackedWidget(this);
    emptyPage_ = new QWidget(body_);
    auto* empty = new QVBoxLayout(emptyPage_);
    empty->addStretch(1);
    emptyIcon_ = iconLabel(u"task_alt"_s, 72, AppThemes::current().colors.onSurfaceVariant, emptyPage_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    // The glyph label keeps its own size, so the layout centres it.
    empty->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    emptyTitle_ = new QLabel(emptyPage_);
    emptyTitle_->setObjectName(u"emptyTitle"_s);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    setTextStyle(emptyTitle_, TextRole::titleMedium);
    empty->addWidget(emptyTitle_);
    emptyHint_ = new QLabel(emptyPage_);
    emptyHint_->setObjectName(u"emptyHint"_s);
    emptyHint_->setAlignment(Qt::AlignCenter);
    setTextTone(emptyHint_, TextTone::muted);
    empty->addWidget(emptyHint_);
    empty->addStretch(1);
    body_->addWidget(emptyPage_);

    list_ = new TaskListView(body_);
    list_->setObjectName(u"taskList"_s);
    list_->setModel(model_);
    delegate_ = new TaskCardDelegate(list_);
    // The delegate receives id, name and colour once, so a later change to any of them in the
    // state would not reach it from here.
    delegate_->setList(state_->listId(), state_->listName(), state_->listColor());
    list_->setItemDelegate(delegate_);
    delegate_->installRowActions(list_);
    // Room under the last card for the add button.
    list_->setBottomRoom(FloatingActionButton::kSize + 24);
    body_->addWidget(list_);
    layout_->addWidget(body_, 1);

    // A changed task can need a taller or shorter card, for example after a subtask is added, so a
    // repaint of the old rectangle would not be enough.
    connect(model_, &QAbstractItemModel::dataChanged, list_, &TaskListView::relayout);
    connect(delegate_, &TaskCardDelegate::actionRequested, this,
        [this](const QModelIndex& index, TaskCardAction action) { runCardAction(index.row(), action); });
    // The delegate reports a row, and the task is looked up when the signal arrives. taskAt gives
    // null when no task stands there, and the action is then dropped; the two subtask handlers
    // below do the same.
    connect(delegate_, &TaskCardDelegate::statusChosen, this, [this](const QModelIndex& index, TodoStatus status) {
        if (const TodoTask* task = model_->taskAt(index.row()))
            runInBackground(state_->changeStatus(*task, status), u"TodoListDetailState.changeStatus"_s);
    });
    connect(delegate_, &TaskCardDelegate::subtaskToggled, this,
        [this](const QModelIndex& index, const QString& subtaskId) {
            if (const TodoTask* task = model_->taskAt(index.row()))
                runInBackground(state_->toggleSubtask(*task, subtaskId), u"TodoListDetailState.toggleSubtask"_s);
        });
    connect(delegate_, &TaskCardDelegate::subtaskMoved, this, [this](const QModelIndex& index, int from, int to) {
        if (const TodoTask* task = model_->taskAt(index.row()))
            runInBackground(state_->reorderSubtasks(*task, from, to), u"TodoListDetailState.reorderSubtasks"_s);
    });
    // The view's own dragging is off, so this request from the delegate is what begins a drag. In
    // selection mode it is refused and the order stays as it is.
    connect(delegate_, &TaskCardDelegate::dragRequested, this, [this](const QModelIndex& index) {
        if (!state_->selectionMode())
            list_->startRowDrag(index.row());
    });
    connect(list_, &TaskListView::dragBegan, state_, &TodoListDetailState::dragStarted);
    connect(list_, &TaskListView::dragFinished, state_, &TodoListDetailState::dragEnded);
    // Arrives while exec() is still running, so moveTask is called after dragStarted and before
    // dragEnded. Its target is a gap counted before the card is taken out.
    connect(list_, &TaskListView::rowDropped, state_, &TodoListDetailState::moveTask);

    selectionBar_ = new QWidget(this);
    selectionBar_->setObjectName(u"selectionBar"_s);
    auto* bar = new QHBoxLayout(selectionBar_);
    bar->setContentsMargins(16, 8, 16, 12);
    auto* cancel = new QPushButton(u"Cancel"_s, selectionBar_);
    cancel->setObjectName(u"selectionCancel"_s);
    setButtonVariant(cancel, ButtonVariant::text);
    connect(cancel, &QPushButton::clicked, state_, &TodoListDetailState::exitSelectMode);
    bar->addWidget(cancel);
    bar->addStretch(1);
    moveButton_ = new QPushButton(icon(u"drive_file_move"_s, Qt::white), u"Move"_s, selectionBar_);
    moveButton_->setObjectName(u"selectionMove"_s);
    setButtonVariant(moveButton_, ButtonVariant::filled);
    // The ids are read at the press, so the dialog gets the selection as it stands then. A single
    // card's move action takes the same route with one id.
    connect(moveButton_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->showMoveDialog(state_->selectedIds()), u"TodoListDetailState.showMoveDialog"_s);
    });
    bar->addWidget(moveButton_);
    layout_->addWidget(selectionBar_);

    // Not added to the layout: it floats over the list, and placeFab sets its position whenever
    // the screen is shown, resized or its chrome changes.
    fab_ = new FloatingActionButton(u"add"_s, QString(), this);
    fab_->setObjectName(u"addTaskButton"_s);
    fab_->setToolTip(u"Add task"_s);
    const QColor listColour = QColor::fromRgba(static_cast<QRgb>(state_->listColor()));
    fab_->setFillColor(listColour);
    connect(fab_, &QAbstractButton::clicked, this, &TodoListDetailScreen::openAddTask);
}

// Replaces the header only if something it shows has changed. chromeChanged also fires for chips
// and the selection count, and a rebuild each time would throw away buttons and open menus for
// nothing.
void TodoListDetailScreen::rebuildHeader()
{
    const bool selecting = state_->selectionMode();
    const bool muted = state_->globalMuteEnd().has_value();
    const TaskSortMode sort = state_->sortMode();
    // Joins what the header depends on: the title "Chores", not selecting, muted and a sort mode
    // of value 0 give "Chores|010". Anything new that the header shows must be added here, or a
    // change to it would leave the old header standing.
    const QString key = state_->headerTitle() + u'|' + QString::number(selecting) + QString::number(muted)
        + QString::number(static_cast<int>(sort));
    if (header_ && key == headerKey_)
        return;
    headerKey_ = key;

    AppHeaderOptions options;
    options.title = state_->headerTitle();
    // Selecting tasks leaves a single way out in the header; the help, sort, mute and file actions
    // return with the rebuild after selection ends.
    if (selecting) {
        auto* close = headerActionButton(u"close"_s, u"Cancel selection"_s, u"cancelSelectionButton"_s, Qt::white);
        connect(close, &QToolButton::clicked, state_, &TodoListDetailState::exitSelectMode);
        options.actions = {close};
    } else {
        options.helpSections = helpSections();
        // Yellow tells the user that the cards are not in their default order.
        const QColor sortColour = sort == TaskSortMode::defaultOrder ? QColor(Qt::white) : QColor(Qt::yellow);
        auto* sortButton = headerActionButton(u"sort"_s, u"Sort tasks"_s, u"sortButton"_s, sortColour);
        sortButton->setPopupMode(QToolButton::InstantPopup);
        // The menu is the button's child and goes with it when the header is replaced.
        auto* sortMenu = new QMenu(sortButton);
        for (TaskSortMode mode : kTaskSortModes) {
            QString label = taskSortModeLabel(mode);
            // The tick is fixed when the menu is built. It moves to another mode because the sort
            // mode is part of the key, so a new mode brings a new header.
            if (mode == sort)
                label += u"  \u2713"_s;
            QAction* action = sortMenu->addAction(icon(taskSortModeIcon(mode)), label);
            connect(action, &QAction::triggered, state_, [this, mode] { state_->setSortMode(mode); });
        }
        sortButton->setMenu(sortMenu);

        auto* calendar = headerActionButton(u"calendar_month"_s, u"Calendar view"_s, u"calendarButton"_s, Qt::white);
        connect(calendar, &QToolButton::clicked, this, [] {
            runInBackground(pushPage(new TodoCalendarScreen), u"TodoListDetailScreen.calendar"_s);
        });
        auto* archived = headerActionButton(u"archive"_s, u"View archived tasks"_s, u"archivedButton"_s, Qt::white);
        connect(archived, &QToolButton::clicked, this, [this] {
            runInBackground(pushPage(new TodoArchivedTasksScreen(state_->listId(), state_->listName())),
                u"TodoListDetailScreen.archived"_s);
        });
        // Both forms share one object name and one handler, so the icon and tooltip only report
        // the state; globalMuteAction decides what a press does.
        auto* mute = muted ? headerActionButton(u"notifications_off"_s, u"Reminders muted \u2014 tap to manage"_s, u"globalMuteButton"_s, Qt::white)
                           : headerActionButton(u"notifications"_s, u"Mute all reminders"_s, u"globalMuteButton"_s, Qt::white);
        connect(mute, &QToolButton::clicked, this, [this] {
            runInBackground(state_->globalMuteAction(), u"TodoListDetailState.globalMuteAction"_s);
        });
        // The list's file entries join this menu with the exports.
        auto* exportButton = headerActionButton(u"import_export"_s, u"Export / Import"_s, u"exportButton"_s, Qt::white);
        exportButton->setPopupMode(QToolButton::InstantPopup);
        auto* exportMenu = new QMenu(exportButton);
        QAction* select = exportMenu->addAction(icon(u"checklist"_s), u"Select tasks"_s);
        connect(select, &QAction::triggered, state_, &TodoListDetailState::enterSelectMode);
        exportMenu->addSeparator();
        QAction* pdf = exportMenu->addAction(icon(u"picture_as_pdf"_s), u"Export as PDF"_s);
        connect(pdf, &QAction::triggered, this, [this] { runInBackground(exportPdf(), u"TodoListDetailScreen.exportPdf"_s); });
        QAction* csv = exportMenu->addAction(icon(u"table_chart"_s), u"Export as CSV"_s);
        connect(csv, &QAction::triggered, this, [this] { runInBackground(exportCsv(), u"TodoListDetailScreen.exportCsv"_s); });
        exportMenu->addSeparator();
        QAction* import = exportMenu->addAction(icon(u"upload_file"_s), u"Import from CSV"_s);
        connect(import, &QAction::triggered, this, [this] { runInBackground(importCsv(), u"TodoListDetailScreen.importCsv"_s); });
        exportButton->setMenu(exportMenu);
        options.actions = {sortButton, calendar, archived, mute, exportButton};
        // Set on this branch only, as the header for selecting has no such buttons.
        sortButton_ = sortButton;
        muteButton_ = mute;
        exportButton_ = exportButton;
    }
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"todoListHeader"_s);
    // The previous header goes in and the one now in use comes back. On the first call there is no
    // previous header.
    header_ = swapAppHeader(layout_, header_, header);
}

// Brings everything around the cards in line with the state. It can run any number of times,
// because it sets values and creates nothing except a changed header.
void TodoListDetailScreen::updateChrome()
{
    rebuildHeader();
    const QList<StatusFilterChip> chips = state_->filterChips();
    // Stops at the shorter of the two lists, so a differing number of chips cannot index past the
    // end.
    for (qsizetype i = 0; i < chips.size() && i < chips_.size(); ++i) {
        chips_[i]->setText(chips[i].text());
        chips_[i]->setChecked(chips[i].selected);
    }
    filterBar_->setVisible(state_->showsFilterBar());
    const bool selecting = state_->selectionMode();
    selectionBar_->setVisible(selecting);
    fab_->setVisible(!selecting);
    // With nothing selected the button reads "Move" and is disabled; with three tasks it reads
    // "Move (3)".
    const int count = static_cast<int>(state_->selectedIds().size());
    moveButton_->setText(count == 0 ? u"Move"_s : u"Move ("_s + QString::number(count) + u")"_s);
    moveButton_->setEnabled(count > 0);
    // The space under the last card is there for the add button, which is hidden while selecting;
    // the selection bar has its own place in the layout and covers no card.
    list_->setBottomRoom(selecting ? 0 : FloatingActionButton::kSize + 24);
    // Comes after the selection bar is shown or hidden, because the position depends on that.
    placeFab();
}

// An empty title from the state means that there are cards to show. Otherwise the message page
// comes to the front with its text already set.
void TodoListDetailScreen::updateBody()
{
    const QString title = state_->emptyTitle();
    if (title.isEmpty()) {
        body_->setCurrentWidget(list_);
        return;
    }
    // Tells two cases apart: without tasks the page invites the user to add one, and with tasks
    // but still a title it shows the filter icon and no hint.
    const bool noTasks = state_->visibleTasks().isEmpty();
    emptyTitle_->setText(title);
    emptyHint_->setText(noTasks ? u"Tap + to add your first task"_s : QString());
    emptyHint_->setVisible(noTasks);
    emptyIcon_->setText(iconGlyph(noTasks ? u"task_alt"_s : u"filter_alt_off"_s));
    body_->setCurrentWidget(emptyPage_);
}

// Puts the button 16 pixels from the right and bottom edges. On a 400 by 800 screen a 56 by 56
// button lands at 328, 728; a visible selection bar 60 high lifts it to 328, 668.
void TodoListDetailScreen::placeFab()
{
    // Show and resize events may arrive before the button exists. build() creates it after the
    // selection bar, so this one test covers both.
    if (!fab_)
        return;
    const QSize size = fab_->sizeHint();
    const int bottom = selectionBar_->isVisible() ? selectionBar_->height() : 0;
    fab_->setGeometry(width() - size.width() - 16, height() - size.height() - 16 - bottom, size.width(), size.height());
    // The button overlaps its siblings, and a header swapped in later is stacked above older
    // widgets, so it is raised again each time.
    fab_->raise();
}

void TodoListDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeFab();
    // Show events come again whenever the screen is hidden and reshown, for instance after another
    // page covered it, but the state is started once. The flag is set before the call so that a
    // nested show event cannot start it twice.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void TodoListDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

// Made afresh for each dialog, so name and member labels are those of the moment it opens and do
// not follow later changes while it stays open.
TaskDialogContext TodoListDetailScreen::dialogContext()
{
    TaskDialogContext context;
    context.parent = window();
    context.listId = state_->listId();
    context.listName = state_->listName();
    context.memberLabels = state_->memberLabels();
    // The dialog may outlast the screen and its state, so the callback holds a guarded pointer and
    // does nothing once the state is gone.
    const QPointer<TodoListDetailState> state(state_);
    context.changeStatus = [state](TodoTask task, TodoStatus status) -> QCoro::Task<> {
        if (state)
            co_await state->changeStatus(std::move(task), status);
    };
    context.showBanner = [](const QString& message) { BannerQueue::instance().show(message); };
    return context;
}

void TodoListDetailScreen::openAddTask()
{
    // One add dialog at a time: a second press while one is open would
    // otherwise write the task twice.
    if (addOpen_)
        return;
    // Set before the coroutine begins, as addTask may run up to the open dialog within the next
    // call. Its Reset object clears the flag again.
    addOpen_ = true;
    runInBackground(addTask(), u"TodoListDetailScreen.addTask"_s);
}

QCoro::Task<> TodoListDetailScreen::addTask()
{
    const QPointer<TodoListDetailScreen> self(this);
    // Clears addOpen_ from a destructor, so this happens on a normal end, on an exception and when
    // the coroutine is destroyed. Otherwise one failed dialog would block the add button for good.
    struct Reset {
        QPointer<TodoListDetailScreen> screen;
        ~Reset()
        {
            // The screen can be closed while the dialog is open, and then there is no flag left to
            // clear.
            if (screen)
                screen->addOpen_ = false;
        }
    } reset{self};
    TaskDialogContext context = dialogContext();
    static_cast<void>(co_await runAddTaskDialog(std::move(context)));
}

// The task is taken by value because the coroutine goes on after runCardAction has returned and
// its local copy is gone.
QCoro::Task<> TodoListDetailScreen::editTask(TodoTask task)
{
    TaskDialogContext context = dialogContext();
    static_cast<void>(co_await runEditTaskDialog(std::move(context), std::move(task)));
}

// Carries out what a card's buttons and menu ask for. Actions that wait for storage or for the
// user run in the background, while selecting and reordering are direct calls.
void TodoListDetailScreen::runCardAction(int row, TaskCardAction action)
{
    const TodoTask* shown = model_->taskAt(row);
    if (!shown)
        return;
    // Copied because the pointer leads into the model's data, which can change while an action
    // waits for a dialog or for storage.
    const TodoTask task = *shown;
    switch (action) {
    case TaskCardAction::edit:
        runInBackground(editTask(task), u"TodoListDetailScreen.editTask"_s);
        return;
    case TaskCardAction::archive:
        runInBackground(state_->archiveTask(task), u"TodoListDetailState.archiveTask"_s);
        return;
    case TaskCardAction::remove:
        runInBackground(state_->deleteTaskDialog(task), u"TodoListDetailState.deleteTaskDialog"_s);
        return;
    case TaskCardAction::mute:
        runInBackground(state_->taskMuteAction(task), u"TodoListDetailState.taskMuteAction"_s);
        return;
    case TaskCardAction::toggleTimer:
        runInBackground(state_->toggleTimer(task), u"TodoListDetailState.toggleTimer"_s);
        return;
    case TaskCardAction::moveToList:
        runInBackground(state_->showMoveDialog({task.id}), u"TodoListDetailState.showMoveDialog"_s);
        return;
    case TaskCardAction::copy:
        runInBackground(state_->copyTask(task), u"TodoListDetailState.copyTask"_s);
        return;
    case TaskCardAction::toggleSelection:
        state_->toggleTaskSelection(task.id);
        return;
    case TaskCardAction::moveTop:
        state_->moveToTop(task.id);
        return;
    case TaskCardAction::moveUp:
        // The target is a gap counted before the card is taken out, so row 3 moves up by going to
        // gap 2.
        state_->moveTask(row, row - 1);
        return;
    case TaskCardAction::moveDown:
        // Gaps 3 and 4 both touch row 3 and would leave it where it is, so moving down by one
        // means gap 5, just after the next card.
        state_->moveTask(row, row + 2);
        return;
    case TaskCardAction::moveBottom:
        state_->moveToBottom(task.id);
        return;
    }
}

} // namespace orvello
