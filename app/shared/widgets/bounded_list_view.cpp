#include "app/shared/widgets/bounded_list_view.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace orvello {

BoundedListView::BoundedListView(PageWidth width, QWidget* parent)
    : QListView(parent)
    , width_(width)
{
    // The scroll bar comes and goes as rows are added: the column is centred
    // again in the room it leaves.
    verticalScrollBar()->installEventFilter(this);
}

void BoundedListView::placeColumn()
{
    // Top and bottom margins belong to the list (room for a floating button):
    // only the sides are the column's.
    const QMargins margins = viewportMargins();
    const QScrollBar* bar = verticalScrollBar();
    const int available = width() - 2 * frameWidth() - (bar->isVisibleTo(this) ? bar->width() : 0);
    const int side = pageSideMargin(available, width_);
    if (side != margins.left() || side != margins.right())
        setViewportMargins(side, margins.top(), side, margins.bottom());
}

void BoundedListView::resizeEvent(QResizeEvent* event)
{
    placeColumn();
    QListView::resizeEvent(event);
}

bool BoundedListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        // Not now: the view is placing its scroll bars at this moment.
        QMetaObject::invokeMethod(this, &BoundedListView::placeColumn, Qt::QueuedConnection);
    return QListView::eventFilter(watched, event);
}

bool BoundedListView::event(QEvent* event)
{
    // A scroll area passes the wheel over its own margins on to the page
    // behind it; here they are part of the list.
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QListView::event(event);
}

} // namespace orvello
