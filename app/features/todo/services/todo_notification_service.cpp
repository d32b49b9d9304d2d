#include "app/features/todo/services/todo_notification_service.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/core/service_error.h"
#include "platform/device/time_zone.h"
#include "platform/notifications/local_notifications.h"

#include <QPointer>
#include <QTimeZone>

namespace orvello {

TodoNotificationService& TodoNotificationService::instance()
{
    static TodoNotificationService* service = new TodoNotificationService;
    return *service;
}

TodoNotificationService::TodoNotificationService(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<> TodoNotificationService::init()
{
    if (started_)
        co_return;
    started_ = true;
    QPointer<TodoNotificationService> self(this);

    // Qt carries the zone database; only the system's zone name is asked.
    // Without one the machine's local time stays in force.
    if (auto zones = PlatformServices::get<platform::TimeZoneService>(QString::fromLatin1(platform::plugins::kTimeZone))) {
        QString name;
        try {
            name = co_await zones->localTimeZone();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (!name.isEmpty() && QTimeZone(name.toUtf8()).isValid())
            timeZoneName_ = name;
    }

    auto notifications =
        PlatformServices::get<platform::LocalNotifications>(QString::fromLatin1(platform::plugins::kLocalNotifications));
    if (!notifications)
        throw platform::ServiceError(QStringLiteral("unavailable"),
                                     QStringLiteral("Desktop notifications are not available."));
    co_await notifications->initialize();
}

} // namespace orvello
