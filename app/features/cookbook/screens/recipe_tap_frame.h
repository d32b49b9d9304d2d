#pragma once

#include <QFrame>

#include <functional>

namespace orvello {

// A frame that runs `onClick` on a left click inside it, and on Return,
// Enter or Space while it has the focus: the cocktail book's season cards
// and drink tiles.
class RecipeTapFrame : public QFrame {
public:
    std::function<void()> onClick;

    explicit RecipeTapFrame(QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace orvello
