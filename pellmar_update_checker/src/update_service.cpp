#include "update_service.h"

#include <QPointer>

namespace pellmar {

UpdateService& UpdateService::instance()
{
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
    started_ = true;
    QPointer<UpdateService> self(this);
    co_await check();
    if (self)
        timer_.start();
}

QCoro::Task<> UpdateService::check()
{
    ++checksRun_;
    co_return;
}

} // namespace pellmar
