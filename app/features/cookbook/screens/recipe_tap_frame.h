#pragma once

#include <QFrame>
#include <QPoint>

#include <functional>

namespace orvello {

// A frame that runs `onClick` on a left click inside it, and on Return,
// Enter or Space while it has the focus; a right click (or the keyboard's
// menu key) asks `onMenu` for a menu at a point. The cocktail book's season
// cards and drink tiles, and the tiles of other books' lists.
class RecipeTapFrame : public QFrame {
public:
    std::function<void()> onClick;
    std::function<void(QPoint globalPos)> onMenu;

    explicit RecipeTapFrame(QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace orvello
