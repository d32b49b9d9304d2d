#pragma once

#include <QWidget>

#include <vector>

namespace orvello {

// Children laid out in a row at their preferred sizes, wrapping onto further
// rows when the width runs out; each row may be centred. A hidden child
// takes no room.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    explicit WrapRow(int spacing, QWidget* parent = nullptr);

    // Takes `child` over (it becomes a child of the row) and puts it last;
    // it shows with the row, also on a row already on screen, unless it was
    // hidden before.
    void add(QWidget* child);
    void setCentred(bool centred);
    bool isCentred() const { return centred_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return rows(width).height; }
    QSize sizeHint() const override;
    // As wide as the widest child, so that a narrow row still shows every
    // child whole, one under another.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A child whose size changed (a chip that gains its check mark) asks
    // for a new layout; the row places its children again.
    bool event(QEvent* event) override;

private:
    struct Placement {
        std::vector<QRect> rects;
        int height = 0;
    };

    Placement rows(int width) const;
    void place(int width);

    int spacing_;
    bool centred_ = false;
    std::vector<QWidget*> items_;
};

} // namespace orvello
