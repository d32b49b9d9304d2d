#pragma once

#include <QSequentialAnimationGroup>
#include <QWidget>

namespace orvello {

// The countdown alarm over the whole window: red, pulsing between faint and
// strong. Every click goes through to the page beneath, so the alarm never
// blocks what the person was doing.
class PulsingRedOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PulsingRedOverlay(QWidget* parent);

    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Owned by value: the animation ends with the layer.
    QSequentialAnimationGroup ctrl_;
    double opacity_ = 0.12;
};

} // namespace orvello
