#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QAbstractButton;
class QWidget;

namespace orvello {

// Places a floating button over an area and lets the user drag it out of
// the way. Until the first drag it stands centred, `bottomOffset` above the
// bottom edge. Dragging keeps it fully inside the area sideways and above
// the bottom edge; upwards there is no limit. A press that moves further
// than the drag distance is a drag, not a click. The position lives only
// as long as this object.
class DraggableFab : public QObject {
    Q_OBJECT
public:
    DraggableFab(QAbstractButton* fab, double bottomOffset, QWidget* area);

    QAbstractButton* fab() const { return fab_; }
    // Distance of the button's bottom edge from the area's bottom edge.
    double bottom() const;
    // The left edge as shown (after limiting).
    double left() const;
    bool wasDragged() const { return bottom_.has_value(); }

    void dragBy(QPointF delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double initialBottom() const { return bottomOffset_; }
    double initialLeft() const;
    double clampLeft(double left) const;
    void place();

    QPointer<QAbstractButton> fab_;
    QPointer<QWidget> area_;
    double bottomOffset_;
    std::optional<double> bottom_;
    std::optional<double> left_;
    std::optional<QPointF> pressAt_;
    QPointF lastAt_;
    bool dragging_ = false;
};

} // namespace orvello
