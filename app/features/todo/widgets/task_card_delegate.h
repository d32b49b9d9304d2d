#pragma once

#include "app/features/todo/models/todo_member_labels.h"
#include "app/features/todo/models/todo_task.h"

#include <QStyledItemDelegate>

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

signals:
    void actionRequested(const QModelIndex& index, orvello::TaskCardAction action);
    void statusChosen(const QModelIndex& index, orvello::TodoStatus status);
    // The subtask panel: a tick, and a move whose `to` counts positions
    // before the row is taken out (one step down is from + 2).
    void subtaskToggled(const QModelIndex& index, const QString& subtaskId);
    void subtaskMoved(const QModelIndex& index, int from, int to);
    // The drag handle was pressed: the view starts the reorder drag.
    void dragRequested(const QModelIndex& index);
};

// The task with one subtask ticked or unticked, nothing else changed.
QList<TodoSubtask> toggledSubtasks(const QList<TodoSubtask>& subtasks, const QString& subtaskId);

} // namespace orvello

Q_DECLARE_METATYPE(orvello::TodoTask)
