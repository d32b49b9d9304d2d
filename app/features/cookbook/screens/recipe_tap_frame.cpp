/*
 * Turns mouse, key and context menu events into the frame's two callbacks; keys and menu requests
 * that no callback takes go on to QFrame.
 */
#include "app/features/cookbook/screens/recipe_tap_frame.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orvello {

RecipeTapFrame::RecipeTapFrame(QWidget* parent)
    : QFrame(parent)
{
    // A plain QFrame takes no focus, so without this neither Tab nor a click would bring keys
    // here.
    setFocusPolicy(Qt::StrongFocus);
}

void RecipeTapFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the frame before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
    QFrame::mouseReleaseEvent(event);
}

void RecipeTapFrame::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onClick) {
        onClick();
        return;
    }
    QFrame::keyPressEvent(event);
}

void RecipeTapFrame::contextMenuEvent(QContextMenuEvent* event)
{
    if (!onMenu) {
        QFrame::contextMenuEvent(event);
        return;
    }
    onMenu(event->globalPos());
    event->accept();
}

} // namespace orvello
