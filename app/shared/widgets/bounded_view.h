#pragma once

#include "app/shared/widgets/scroll_page.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace orvello {

// A view that scrolls itself (a list of rows made only while in view, which a
// scroll page cannot hold) laid out like a scroll page: its rows sit in a
// centred column no wider than `width`, while the view, and so its scroll bar
// and the wheel, stays as wide as the window. The side margins are the
// view's own, so the rows' widgets and the delegate see the column's width.
template <class View>
class BoundedView : public View {
public:
    explicit BoundedView(PageWidth width, QWidget* parent = nullptr)
        : View(parent)
        , limit_(pageWidthLimit(width))
    {
    }

    void setPageWidth(PageWidth width)
    {
        limit_ = pageWidthLimit(width);
        updateSides();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        updateSides();
        View::resizeEvent(event);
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
        const int side = std::max(0, (room - limit_) / 2);
        const QMargins now = this->viewportMargins();
        if (now.left() != side || now.right() != side)
            this->setViewportMargins(side, now.top(), side, now.bottom());
        updating_ = false;
    }

    int limit_;
    bool updating_ = false;
};

} // namespace orvello
