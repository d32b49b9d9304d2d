#include "app/shared/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QVariant>
#include <QWheelEvent>

namespace orvello {

namespace {

constexpr const char* kInstalled = "orvelloWheelGuard";

class WheelGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !wheelGuardDiverts(watched))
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

bool wheelGuardDiverts(const QObject* target)
{
    const auto* widget = qobject_cast<const QWidget*>(target);
    if (!widget || widget->hasFocus())
        return false;
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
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
