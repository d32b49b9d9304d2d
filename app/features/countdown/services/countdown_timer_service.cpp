#include "app/features/countdown/services/countdown_timer_service.h"

#include "app/shared/utils/clock.h"

namespace orvello {

CountdownTimerService& CountdownTimerService::instance()
{
    static CountdownTimerService* service = new CountdownTimerService;
    return *service;
}

CountdownTimerService::CountdownTimerService(QObject* parent)
    : QObject(parent)
{
}

qint64 CountdownTimerService::swElapsed() const
{
    qint64 elapsed = swStoredElapsedMs_;
    if (swStartTime_)
        elapsed += swStartTime_->msecsTo(Clock::now());
    return elapsed;
}

bool CountdownTimerService::hasActivity() const
{
    return (totalSeconds_ > 0 && !finished_) || swElapsed() > 0;
}

void CountdownTimerService::raiseAlert()
{
    running_ = false;
    finished_ = true;
    remainingSeconds_ = 0;
    alert_ = true;
    emit changed();
}

void CountdownTimerService::dismissAlert()
{
    alert_ = false;
    finished_ = false;
    emit changed();
}

} // namespace orvello
