/*
 * Holds the values the banner shows and announces changes through changed(), one signal per
 * setter, so a listener may run between two related updates. init() runs a check and then starts
 * the timer that repeats it.
 */
#include "update_service.h"

#include <QPointer>

namespace pellmar {

UpdateService& UpdateService::instance()
{
    // Never deleted, so its timer is not torn down after the application object has gone.
    static UpdateService* service = new UpdateService;
    return *service;
}

UpdateService::UpdateService(QObject* parent)
    : QObject(parent)
{
    timer_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval));
    connect(&timer_, &QTimer::timeout, this, [this] {
        [](QPointer<UpdateService> self) -> QCoro::Task<> {
            if (self)
                co_await self->check();
        }(QPointer<UpdateService>(this));
    });
}

QCoro::Task<> UpdateService::init()
{
    if (started_)
        co_return;
    // Set before the wait, so a second call during the first check returns at once.
    started_ = true;
    QPointer<UpdateService> self(this);
    co_await check();
    if (self)
        timer_.start();
}

void UpdateService::setStatus(UpdateStatus status)
{
    if (status_ == status)
        return;
    status_ = status;
    emit changed();
}

void UpdateService::setForced(bool forced)
{
    if (forced_ == forced)
        return;
    forced_ = forced;
    emit changed();
}

void UpdateService::setProgress(std::optional<double> progress)
{
    // No progress and 0.0 differ, so the start of a download is announced.
    if (progress_ == progress)
        return;
    progress_ = progress;
    emit changed();
}

void UpdateService::setError(std::optional<QString> error)
{
    if (error_ == error)
        return;
    error_ = std::move(error);
    emit changed();
}

QCoro::Task<> UpdateService::performUpdate()
{
    // Clearing first means that the same error, set again below, is announced again.
    setError(std::nullopt);
    if (status_ == UpdateStatus::webRefresh)
        co_return;
    // No check reads the release feed yet, so no installer is known.
    setError(QStringLiteral("No release information is loaded yet \u2014 please try again in a moment."));
}

QCoro::Task<> UpdateService::check()
{
    ++checksRun_;
    co_return;
}

} // namespace pellmar
