#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace orvello {

// The downward arrow of an expandable header: it turns half a turn over
// 200 ms to point up while its header is open, and back when it closes.
class RotatingArrow : public QWidget {
    Q_OBJECT
public:
    explicit RotatingArrow(QColor color, QWidget* parent = nullptr, int pixelSize = 22);

    bool pointsUp() const { return up_; }
    void setPointsUp(bool up);
    // 0 pointing down, 180 pointing up; in between while turning.
    double angle() const { return angle_; }
    // For a header that turns the arrow with an animation of its own (a
    // card sliding open): stops the arrow's own turn.
    void setAngle(double angle);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int pixelSize_;
    bool up_ = false;
    double angle_ = 0;
    QVariantAnimation* turn_ = nullptr;
};

} // namespace orvello
