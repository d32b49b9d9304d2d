#pragma once

#include "app/features/todo/models/todo_member_labels.h"
#include "app/features/todo/models/todo_task.h"
#include "app/shared/widgets/row_actions.h"

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTimer>

#include <vector>

class QAbstractItemView;

namespace orvello {

// What a row of the list screen's model gives the card that draws it.
namespace TaskRoles {
enum : int {
    Task = Qt::UserRole + 1, // QVariant::fromValue(TodoTask)
    Muted,                   // bool: its reminders are muted, by its own or the global mute
    SelectionMode,           // bool
    Selected,                // bool
    Moves,                   // int: TaskMoves flags allowed for this row
};
} // namespace TaskRoles

enum TaskMove : int { moveTop = 1, moveUp = 2, moveDown = 4, moveBottom = 8 };

// Everything a card hands back to the screen, which carries it out.
enum class TaskCardAction {
    edit,
    archive,
    remove,
    mute,
    toggleTimer,
    moveToList,
    copy,
    toggleSelection,
    moveTop,
    moveUp,
    moveDown,
    moveBottom,
};

// The things on a card that answer a click.
enum class TaskCardControl {
    statusButton,
    dragHandle,
    selectBox,
    timer,
    quickStatus,
    comments,
    edit,
    more,
    subtaskRow,
    subtaskUp,
    subtaskDown,
};

struct TaskCardHit {
    TaskCardControl control = TaskCardControl::edit;
    QRect rect;
    // The status a quick status button sets.
    TodoStatus status = TodoStatus::notStarted;
    // The subtask row's index for the panel's controls, else -1.
    int subtask = -1;
    // An unavailable arrow is drawn lighter and does nothing.
    bool enabled = true;
    QString toolTip;
};

// What a card shows, worked out from the row's values and the time: the
// lines that are absent hold nothing.
struct TaskCardContent {
    TodoTask task;
    bool muted = false;
    bool selectionMode = false;
    bool selected = false;
    int moves = 0;
    // The displayed tracked seconds: the stored ones, plus the running
    // part while the timer runs.
    qint64 shownSeconds = 0;
    bool timerRunning = false;
    // "Start by 5 Mar 2025", "Due 7 Mar 2025"; empty when there is no date.
    QString startText, dueText;
    bool startOverdue = false, dueOverdue = false;
    // "2m 5s / 30m"; empty when the time chip is hidden.
    QString timeText;
    // The member's label, "Unknown" for an id without one; empty when the
    // task is unassigned.
    QString assigneeText;
    QString recurrenceText;
    // Each subtask's assignee label, empty when it shows none.
    QStringList subtaskAssignees;
    // The panel is drawn under the card.
    bool showsPanel = false;
};

// Where everything on one row stands, in the row's coordinates: painting
// and hit tests read the same rectangles.
struct TaskCardLayout {
    QRect card, strip;
    QRect title, description, priority, recurrence, assignee, time;
    QRect startChip, dueChip;
    QRect panel;
    std::vector<QRect> subtaskRows;
    std::vector<TaskCardHit> controls;

    // The first control of that kind (and subtask row), or null.
    const TaskCardHit* find(TaskCardControl control, int subtask = -1) const;
    const TaskCardHit* quickStatus(TodoStatus status) const;
    // The control under `point`, or null.
    const TaskCardHit* at(const QPoint& point) const;
};

// Draws each task row as its card, with the subtask panel under it while
// not selecting, and turns clicks on its controls into the signals below.
// Painted, not a widget per row, so a list of thousands scrolls smoothly;
// menus open as popups at the control. The comments button pushes the
// comments screen itself.
class TaskCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TaskCardDelegate(QObject* parent = nullptr);

    void setList(const QString& listId, const QString& listName, qint64 listColor);
    void setMemberLabels(const TodoMemberLabels& labels);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    TaskCardContent contentOf(const QModelIndex& index) const;
    TaskCardLayout layoutFor(const QRect& rect, const TaskCardContent& content) const;
    TaskCardLayout layoutFor(const QRect& rect, const QModelIndex& index) const
    {
        return layoutFor(rect, contentOf(index));
    }

    // The menus, built afresh each time they open; the caller pops them up.
    QMenu* statusMenu(const QModelIndex& index, QWidget* parent);
    QMenu* actionsMenu(const QModelIndex& index, QWidget* parent);
    // The bottom row's buttons as menu entries, in their order.
    std::vector<RowAction> rowActions(const QModelIndex& index);
    // The card's right-click menu: its buttons, then the actions menu.
    QMenu* contextMenu(const QModelIndex& index, QWidget* parent);
    // The bottom row's buttons are drawn only on the card under the pointer
    // or with the focus; a right click, the Menu key or Shift+F10 opens the
    // context menu, and Delete asks to delete the current task.
    void installRowActions(QAbstractItemView* view);
    // Whether the control is drawn on a card without the pointer or focus.
    static bool shownAtRest(TaskCardControl control, const TaskCardContent& content);
    // The last menu a click opened, while it is open.
    QMenu* openMenu() const { return openMenu_; }
    // The clock ticks only while a drawn row's timer runs.
    bool isTicking() const { return ticker_.isActive(); }

signals:
    void actionRequested(const QModelIndex& index, orvello::TaskCardAction action);
    void statusChosen(const QModelIndex& index, orvello::TodoStatus status);
    // The subtask panel: a tick, and a move whose `to` counts positions
    // before the row is taken out (one step down is from + 2).
    void subtaskToggled(const QModelIndex& index, const QString& subtaskId);
    void subtaskMoved(const QModelIndex& index, int from, int to);
    // The drag handle was pressed: the view starts the reorder drag.
    void dragRequested(const QModelIndex& index);

private:
    void tick();
    void openComments(const QModelIndex& index);
    void popup(QMenu* menu, const QWidget* view, const QRect& at);

    QString listId_, listName_;
    qint64 listColor_ = 0;
    TodoMemberLabels labels_;

    // The rows drawn with a running timer, per view: a tick repaints them
    // and forgets those that stopped or scrolled away.
    struct Running {
        QPointer<QAbstractItemView> view;
        QPersistentModelIndex index;
    };
    mutable std::vector<Running> running_;
    mutable QTimer ticker_;
    // The control a press landed on, so a release elsewhere does nothing.
    std::optional<TaskCardControl> pressed_;
    int pressedSubtask_ = -1;
    QPersistentModelIndex pressedIndex_;
    QPointer<QMenu> openMenu_;
};

// The task with one subtask ticked or unticked, nothing else changed.
QList<TodoSubtask> toggledSubtasks(const QList<TodoSubtask>& subtasks, const QString& subtaskId);

} // namespace orvello

Q_DECLARE_METATYPE(orvello::TodoTask)
