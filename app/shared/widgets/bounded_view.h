#pragma once

#include "app/shared/widgets/scroll_page.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QListView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace orvello {

// A view that scrolls itself (a list of rows made only while in view, which a
// scroll page cannot hold) laid out like a scroll page: its rows sit in a
// centred column no wider than `width`, while the view, and so its scroll bar
// and the wheel, stays as wide as the window. The side margins are the
// view's own, so the rows' widgets and the delegate see the column's width,
// and the wheel over them scrolls the view.
template <class View>
class BoundedView : public View {
public:
    explicit BoundedView(PageWidth width, QWidget* parent = nullptr)
        : View(parent)
        , width_(width)
        , limit_(pageWidthLimit(width))
    {
    }

    void setPageWidth(PageWidth width)
    {
        width_ = width;
        limit_ = pageWidthLimit(width);
        updateSides();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        updateSides();
        View::resizeEvent(event);
    }

    // A scroll area passes the wheel over its own margins on to the page
    // behind it; here they are part of the list.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            this->wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        }
        return View::event(event);
    }

    // A scroll bar that comes or goes narrows the room without resizing the
    // view itself.
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            updateSides();
        return View::viewportEvent(event);
    }

private:
    void updateSides()
    {
        if (limit_ <= 0 || updating_)
            return;
        updating_ = true;
        const QScrollBar* bar = this->verticalScrollBar();
        const int barWidth = bar && bar->isVisibleTo(this) ? bar->sizeHint().width() : 0;
        const int room = this->contentsRect().width() - barWidth;
        const int side = pageSideMargin(room, width_);
        const QMargins now = this->viewportMargins();
        if (now.left() != side || now.right() != side)
            this->setViewportMargins(side, now.top(), side, now.bottom());
        updating_ = false;
    }

    PageWidth width_;
    int limit_;
    bool updating_ = false;
};

// The list most screens scroll their rows in.
using BoundedListView = BoundedView<QListView>;

} // namespace orvello
