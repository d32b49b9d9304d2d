/*
 * An event filter on both the area and the button does the placing and dragging. The position is
 * held as distances from the left and bottom edges, empty until the first drag, and place() turns
 * it into pixels again when either widget resizes. Once a press has become a drag, its moves and
 * release are swallowed so that the button does not click.
 */
#include "app/shared/widgets/draggable_fab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace orvello {

namespace {
// The width the limits assume when the button has not been laid out.
constexpr double kFabSize = 56;
} // namespace

DraggableFab::DraggableFab(QAbstractButton* fab, double bottomOffset, QWidget* area)
    : QObject(area)
    , fab_(fab)
    , area_(area)
    , bottomOffset_(bottomOffset)
{
    // Reparenting hides a widget, hence the show() below. The area now owns the button as well as
    // this object.
    fab->setParent(area);
    fab->resize(fab->sizeHint());
    area->installEventFilter(this);
    fab->installEventFilter(this);
    place();
    fab->show();
    fab->raise();
}

double DraggableFab::initialLeft() const
{
    // Its own width: an extended button with a label is wider than the
    // round one, and would otherwise stand right of the centre.
    const double width = fab_ && fab_->width() > 0 ? fab_->width() : kFabSize;
    return ((area_ ? area_->width() : 0) - width) / 2.0;
}

double DraggableFab::clampLeft(double left) const
{
    const double width = fab_ && fab_->width() > 0 ? fab_->width() : kFabSize;
    // The upper bound must not fall below zero, as std::clamp needs ordered bounds. A 56 wide
    // button gets 0 to 244 in a 300 wide area, and just 0 in a 40 wide one.
    const double max = std::max(0.0, (area_ ? area_->width() : 0) - width);
    return std::clamp(left, 0.0, max);
}

double DraggableFab::bottom() const
{
    return bottom_.value_or(initialBottom());
}

double DraggableFab::left() const
{
    // Limited on reading without changing left_, so a button pushed inwards by a narrower area
    // returns when the area widens.
    return clampLeft(left_.value_or(initialLeft()));
}

void DraggableFab::dragBy(QPointF delta)
{
    // y grows downwards but bottom_ grows upwards: from 16, a move 30 down gives -14, held at 0.
    bottom_ = std::max(0.0, bottom() - delta.y());
    left_ = clampLeft(left() + delta.x());
    place();
}

void DraggableFab::place()
{
    if (!fab_ || !area_)
        return;
    const int y = static_cast<int>(std::lround(area_->height() - bottom() - fab_->height()));
    fab_->move(static_cast<int>(std::lround(left())), y);
}

bool DraggableFab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == area_ && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    if (watched != fab_)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // A label set later widens the button: it stays centred.
        place();
        return false;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            pressAt_ = e->globalPosition();
            lastAt_ = e->globalPosition();
            dragging_ = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressAt_)
            return false;
        if (!dragging_ && (e->globalPosition() - *pressAt_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) {
            // Global positions are used because the button moves under the pointer. lastAt_ still
            // holds the press point at the first step, so the distance covered before the
            // threshold is not lost.
            dragBy(e->globalPosition() - lastAt_);
            lastAt_ = e->globalPosition();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        const bool wasDrag = dragging_;
        pressAt_.reset();
        dragging_ = false;
        // The button never sees the swallowed release, so it must be lifted by hand or it would
        // stay pressed.
        if (wasDrag) {
            // A drag ends without a click.
            fab_->setDown(false);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace orvello
