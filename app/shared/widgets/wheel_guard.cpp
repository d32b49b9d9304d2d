#include "app/shared/widgets/wheel_guard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QVariant>
#include <QWheelEvent>

namespace orvello {

namespace {

constexpr const char* kInstalled = "orvelloWheelGuard";

bool takesWheelValues(const QObject* object)
{
    // A slider, not every QAbstractSlider: scroll bars are what the wheel
    // is for.
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
        || qobject_cast<const QSlider*>(object);
}

// By default the toolkit gives these boxes the focus when a wheel turns over
// them, before any filter sees the wheel: the box then looks clicked into,
// and the field the user was typing in loses the focus.
void keepWheelFromFocusing(QObject* object)
{
    if (!takesWheelValues(object))
        return;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            keepWheelFromFocusing(watched);
            return false;
        }
        if (event->type() != QEvent::Wheel || !wheelGuardDiverts(watched, *static_cast<QWheelEvent*>(event)))
            return false;
        // Handed up the parents as the toolkit itself would (it does not
        // for an event that is not the system's own), so the scroll area
        // around the box scrolls.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QPointF at = wheel->position();
        for (QWidget* w = static_cast<QWidget*>(watched); !w->isWindow() && w->parentWidget();) {
            at = w->mapToParent(at);
            w = w->parentWidget();
            QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
            forwarded.ignore();
            if (QCoreApplication::sendEvent(w, &forwarded) && forwarded.isAccepted())
                break;
        }
        return true;
    }
};

} // namespace

bool wheelGuardDiverts(const QObject* target, const QWheelEvent& event)
{
    if (const auto* choice = qobject_cast<const QComboBox*>(target)) {
        // The focus says nothing here: the box keeps it after its list
        // closes, while the person goes on scrolling the form.
        return !(choice->view() && choice->view()->isVisible());
    }
    if (const auto* number = qobject_cast<const QAbstractSpinBox*>(target)) {
        // A gesture on a touchpad goes on reaching the box it began over
        // after the pointer has left it.
        return !number->hasFocus() || !number->rect().contains(event.position().toPoint());
    }
    if (const auto* slider = qobject_cast<const QSlider*>(target))
        return !slider->hasFocus() || !slider->rect().contains(event.position().toPoint());
    return false;
}

void installWheelGuard()
{
    auto* app = QCoreApplication::instance();
    if (!app || app->property(kInstalled).toBool())
        return;
    app->installEventFilter(new WheelGuard(app));
    app->setProperty(kInstalled, true);
}

} // namespace orvello
