#include "platform/core/post_ahead.h"

#include <QCoreApplication>
#include <QEvent>

namespace platform {

namespace {

class RunEvent final : public QEvent {
public:
    explicit RunEvent(std::function<void()> run)
        : QEvent(kind())
        , run(std::move(run))
    {
    }
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    std::function<void()> run;
};

// A child of the context, so the event goes with a context that is gone
// before it is delivered.
class RunReceiver final : public QObject {
public:
    using QObject::QObject;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != RunEvent::kind())
            return QObject::event(e);
        const std::function<void()> run = std::move(static_cast<RunEvent*>(e)->run);
        deleteLater();
        if (run)
            run();
        return true;
    }
};

} // namespace

void postAhead(QObject* context, std::function<void()> run)
{
    QCoreApplication::postEvent(new RunReceiver(context), new RunEvent(std::move(run)), Qt::HighEventPriority);
}

} // namespace platform
