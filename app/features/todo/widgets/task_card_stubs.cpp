// The card's drawing is not yet built: rows draw as plain items.
#include "app/features/todo/widgets/task_card_delegate.h"
#include "app/features/todo/widgets/task_formats.h"

namespace orvello {

TaskCardDelegate::TaskCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}
void TaskCardDelegate::setList(const QString&, const QString&, qint64) {}
void TaskCardDelegate::setMemberLabels(const TodoMemberLabels&) {}
void TaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base class draws from the standard item roles, such as Qt::DisplayRole, and reads none
    // of the TaskRoles values.
    QStyledItemDelegate::paint(painter, option, index);
}
QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Asked of the same base class that paints, so the row's height fits what paint draws in it.
    return QStyledItemDelegate::sizeHint(option, index);
}
bool TaskCardDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The base class acts only on the check box of a user-checkable item; for other events it
    // returns false and the view carries on with its own handling.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
bool TaskCardDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Shows the text the model gives for Qt::ToolTipRole.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
QList<TodoSubtask> toggledSubtasks(const QList<TodoSubtask>& subtasks, const QString&) { return subtasks; }

QString formatTaskDate(const QDateTime& date) { return date.toString(); }
QString formatTaskMinutes(qint64 minutes) { return QString::number(minutes); }
QString formatTaskDuration(qint64 seconds) { return QString::number(seconds); }

} // namespace orvello
