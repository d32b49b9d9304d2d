#include "app/shared/utils/relative_time_ticker.h"

#include <QCoreApplication>
#include <QDateTime>

namespace orvello {

namespace {

constexpr qint64 kTickMs = 60 * 1000;

} // namespace

RelativeTimeTicker& RelativeTimeTicker::instance()
{
    static RelativeTimeTicker ticker;
    return ticker;
}

RelativeTimeTicker::RelativeTimeTicker()
{
    // Rescheduled at each tick rather than repeating, so a laptop woken
    // from sleep lines up with the minute again.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &RelativeTimeTicker::tick);
    // The ticker outlives the application object; a timer left running
    // then would be stopped with no event loop to stop it in.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { timer_.stop(); });
}

int RelativeTimeTicker::msecsToNextTick(qint64 msecsSinceEpoch)
{
    const qint64 into = ((msecsSinceEpoch % kTickMs) + kTickMs) % kTickMs;
    return int(kTickMs - into);
}

void RelativeTimeTicker::subscribe(QObject* context, std::function<void()> onTick)
{
    if (!context || !onTick)
        return;
    connect(this, &RelativeTimeTicker::ticked, context, std::move(onTick));
    ++subscribers_;
    connect(context, &QObject::destroyed, this, [this] {
        if (--subscribers_ == 0)
            timer_.stop();
    });
    if (!timer_.isActive())
        schedule();
}

void RelativeTimeTicker::tick()
{
    emit ticked();
    if (subscribers_ > 0)
        schedule();
}

void RelativeTimeTicker::schedule()
{
    timer_.start(msecsToNextTick(QDateTime::currentMSecsSinceEpoch()));
}

} // namespace orvello
